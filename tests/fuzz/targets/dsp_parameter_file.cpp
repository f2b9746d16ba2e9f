// A DSP parameter file ("*.dspxml") imported into a module: the input is the file's
// text, read the way a built-in parameter resource is (the same reader as the file
// import after its header check). The module is a two-channel "TestGain", the shape
// of the files the test suite exports into the seed corpus; an imported list is
// written back out.
#include "fuzz/VFuzzTarget.h"

#include "compiler/modules/VCompilableComponent.h"
#include "model/definitions/VDSPModuleDefinition.h"

namespace
{
const VDSPModuleDefinition& fuzzDefinition()
{
    static const auto definition = []
    {
        auto d = std::make_unique<VDSPModuleDefinition>();
        auto e = juce::parseXML ("<DEFINITION ID=\"66101\" NAME=\"TestGain\">"
                                 "<DSP_PARAMETER ID=\"1\" NAME=\"Gain\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"5\"/>"
                                 "<DSP_PARAMETER ID=\"2\" NAME=\"Mute\" MODTYPE=\"3\" DUPLICATE_POLICY=\"MODULE\" DEFAULT=\"0\"/>"
                                 "</DEFINITION>");
        d->VloadXML (e.get());
        return d;
    }();
    return *definition;
}

/** A module whose definition is the target's own and whose resource is the input. */
class FuzzModule : public VCompilableComponent
{
public:
    FuzzModule (const uint8_t* data, size_t size) : input (data, size)
    {
        VobjectInitialize();
        VsetInputGroupCount (2);
        vreGenerateCurrentValueList (true, false, 0, 0);
    }

    const VDSPModuleDefinition* VgetDSPModuleDefinition() const override { return &fuzzDefinition(); }
    uint16_t VgetNextIOBuffer (int32_t, uint16_t&, uint16_t&) override { return 0xFFFF; }
    void VreleaseIOBuffer (int32_t, uint16_t) override {}
    uint16_t VgetEmptyInputIOBuffer (int32_t, uint16_t&, uint16_t&) override { return 0xFFFF; }
    uint16_t VgetEmptyOutputIOBuffer (int32_t, uint16_t&, uint16_t&) override { return 0xFFFF; }
    int32_t VgetParameterProcessorType (int32_t) override { return 0; }

protected:
    juce::MemoryBlock vgetResourceData (const juce::String&) override { return input; }

private:
    juce::MemoryBlock input;
};
} // namespace

VFUZZ_TARGET (dsp_parameter_file) (const uint8_t* data, size_t size)
{
    FuzzModule module (data, size);
    juce::String error;
    if (module.VimportCurrentValueFromResource ("input", error))
    {
        juce::MemoryOutputStream out;
        module.VgetCurrentValueList()->VsaveXML (out, 1, nullptr, nullptr);
    }
    return 0;
}
