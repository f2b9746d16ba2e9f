// The default designs the wall-panel I/O devices are given back when found empty:
// each built-in netlist is what the compiler makes of its built-in schematic for its
// model. With PELORA_UPDATE_GOLDEN set the test writes both files anew instead.
#include "VProxyTestSupport.h"
#include "support/VTestFiles.h"

#include "compiler/VSchematicContainer.h"
#include "compiler/data/VDSPMarwenNetlist.h"
#include "compiler/data/VDSPMarwenPreset.h"
#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"
#include "compiler/modules/VDSPCompilableComponent.h"
#include "model/connectivity/VIO.h"
#include "core/VEmbeddedResources.h"
#include "devices/marwen/VMarwenQDPIODeviceProxy.h"
#include "model/definitions/VDeviceProcessorDefinition.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "support/VScriptedPromptService.h"

namespace
{
// One row drives one pass of the test and, in an update run, the design that is built for that
// model.
struct DefaultDesignModel
{
    // Serves both to look up the definition in the library and to create the device, so the checks
    // on the definition and the compiled schematic concern the same model.
    int32_t definitionID;
    const char* model;
    // Gives the resource names and the file names: "ZuvXLR" stands for ZuvXLR_Netlist_dat and
    // ZuvXLR_Schematic_xml in the program, and for ZuvXLR_Netlist.dat and ZuvXLR_Schematic.xml in
    // the defaults folder.
    const char* fileStem;
    // The inputs are the divisor when outputs are assigned, so a row with outputs needs at least
    // one input.
    int inputs, outputs;
    bool usbAudio;
};

const DefaultDesignModel defaultDesignModels[] = {
    { 701023, "QDP-IO-XLR", "ZuvXLR", 2, 2, false },
    { 701025, "QDP-IO-USB", "ZuvUSB", 2, 2, true },
    { 701028, "QDP-IO-BT", "ZuvBT", 2, 2, false },
    { 701030, "TOVIL-AMP", "TovilAmp", 2, 4, false },
};

constexpr int32_t audioInputModule = 3, audioOutputModule = 4, gainModule = 1, usbOutputModule = 117;

// Returns null if the type does not give a compilable component. The schematic receives the module
// only once its group counts are set and its points are rebuilt.
VDSPCompilableComponent* addDefaultModule (VSchematicContainer& schematic, int32_t type, int inputs, int outputs)
{
    auto* module = dynamic_cast<VDSPCompilableComponent*> (VBaseObject::VcreateObject (type, &schematic, nullptr));
    if (module == nullptr)
        return nullptr;
    // The counts must be set before the points are rebuilt, because the links are later made by
    // point index up to these counts.
    module->VsetInputGroupCount (inputs);
    module->VsetOutputGroupCount (outputs);
    module->VreConstructIOPointsFromDefinition();
    schematic.VaddChild (module);
    return module;
}

// The link starts at the output point of the source and names both ends by object ID and index. A
// missing point or a refused link gives false, which buildDefaultDesign passes on at once.
bool linkDefaultModules (VDSPCompilableComponent& from, int output, VDSPCompilableComponent& to, int input)
{
    auto* point = from.VgetOutputPoint (output);
    return point != nullptr && point->VcreateNewOutputLink (from.VgetObjectID(), output, to.VgetObjectID(), input) != nullptr;
}

/** The design a model starts from when its schematic holds no module yet: its inputs
    through a gain stage to its outputs (an output beyond the inputs takes the input
    of its number modulo the inputs), and to the USB audio output of a USB model. */
bool buildDefaultDesign (VSchematicContainer& schematic, const DefaultDesignModel& model)
{
    // A failure part way leaves the modules made so far in the schematic. The caller then ends the
    // test, so a half-built design is not saved.
    auto* in = addDefaultModule (schematic, audioInputModule, model.inputs, model.inputs);
    auto* gain = addDefaultModule (schematic, gainModule, model.inputs, model.inputs);
    auto* out = addDefaultModule (schematic, audioOutputModule, model.outputs, model.outputs);
    if (in == nullptr || gain == nullptr || out == nullptr)
        return false;
    for (int channel = 0; channel < model.inputs; ++channel)
        if (! linkDefaultModules (*in, channel, *gain, channel))
            return false;
    // With 2 inputs and 4 outputs, outputs 0, 1, 2 and 3 take gain channels 0, 1, 0 and 1.
    for (int channel = 0; channel < model.outputs; ++channel)
        if (! linkDefaultModules (*gain, channel % model.inputs, *out, channel))
            return false;
    if (! model.usbAudio)
        return true;
    auto* usb = addDefaultModule (schematic, usbOutputModule, model.inputs, model.inputs);
    if (usb == nullptr)
        return false;
    // The USB output is fed from the gain stage as well, so each gain channel of a USB model has
    // two links, for example channel 0 to audio output 0 and to USB output 0.
    for (int channel = 0; channel < model.inputs; ++channel)
        if (! linkDefaultModules (*gain, channel, *usb, channel))
            return false;
    return true;
}

// An update run writes to the source tree, while the comparison reads the embedded resources. New
// files therefore count only after they have been built into the program.
juce::File defaultDesignFolder()
{
    return juce::File (PELORA_SOURCE_DIR).getChildFile ("resources/defaults");
}

// Any text that is not empty switches the update on, even "0".
bool updatingDefaultDesigns()
{
    return juce::SystemStats::getEnvironmentVariable ("PELORA_UPDATE_GOLDEN", {}).isNotEmpty();
}
} // namespace

class VWallPanelDefaultDesignTest : public VProxyTest
{
protected:
    void SetUp() override
    {
        VProxyTest::SetUp();
        // The guard is made after the base set-up and released before the base tear-down, so it
        // lives wholly within the base fixture's lifetime.
        prompts = std::make_unique<VScriptedPromptService::Guard>();
    }

    void TearDown() override
    {
        prompts.reset();
        VProxyTest::TearDown();
    }

    /** A project device of the model as the palette makes one, its schematic the
        model's default (its definition's `CHILD`). */
    static std::unique_ptr<VMarwenDSPDevice> newDevice (int32_t definitionID)
    {
        // The smart pointer still owns the object while its type is checked, so an object of
        // another type is freed on the early return.
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (definitionID, nullptr, nullptr));
        auto* device = dynamic_cast<VMarwenDSPDevice*> (object.get());
        if (device == nullptr)
            return nullptr;
        // From here until the return the device is held by a plain pointer, which is why the
        // failure branch below deletes it by hand.
        object.release();
        device->VobjectInitialize();
        device->VreConstructIOPointsFromDefinition();
        if (! device->VcreateDefaultChild())
        {
            delete device;
            return nullptr;
        }
        return std::unique_ptr<VMarwenDSPDevice> (device);
    }

    std::unique_ptr<VScriptedPromptService::Guard> prompts;
};

TEST_F (VWallPanelDefaultDesignTest, EachModelsNetlistIsWhatItsSchematicCompilesTo)
{
    // A failed ASSERT ends the whole test, so the models after it are not checked; a failed EXPECT
    // lets the loop go on. The trace names the model in either case.
    for (const auto& m : defaultDesignModels)
    {
        SCOPED_TRACE (m.model);
        juce::String netlistResource, schematicResource;
        ASSERT_TRUE (VMarwenQDPIODeviceProxy::VgetDefaultDesignResources (m.model, netlistResource, schematicResource));
        EXPECT_EQ (netlistResource, juce::String (m.fileStem) + "_Netlist_dat");
        EXPECT_EQ (schematicResource, juce::String (m.fileStem) + "_Schematic_xml");

        auto* definition = dynamic_cast<VMarwenDeviceDefinition*> (VDefinitionLibraryManager::VgetInstance().VgetDefinition (m.definitionID));
        ASSERT_NE (definition, nullptr);
        EXPECT_EQ (definition->VgetName(), m.model);
        EXPECT_EQ (definition->VgetChildTemplate(), schematicResource);
        EXPECT_EQ (definition->VgetProxyID(), 300013);
        // Must hold before the compile step, which takes the number of DSP cores for the netlist
        // header from this definition.
        ASSERT_NE (definition->VgetProcessorDefinition(), nullptr);

        auto device = newDevice (m.definitionID);
        ASSERT_NE (device, nullptr);
        auto* schematic = device->VgetSchematic();
        ASSERT_NE (schematic, nullptr);
        // Only an empty schematic gets the built design. One that already has modules is compiled
        // and saved as it stands, so an update run keeps a design that was changed in the XML.
        if (updatingDefaultDesigns() && schematic->VgetDSPModules().isEmpty())
            ASSERT_TRUE (buildDefaultDesign (*schematic, m));
        // Three modules are the inputs, the gain stage and the outputs; the USB model has its USB
        // output as the fourth.
        if (! updatingDefaultDesigns())
            EXPECT_EQ (schematic->VgetDSPModules().size(), m.usbAudio ? 4 : 3) << "inputs, gain stage and outputs";

        VDSPMarwenNetlist::Ptr netlist = new VDSPMarwenNetlist();
        // The result is compared byte for byte, so the ID is a constant here and the same one goes
        // to the presets. The update run and the check thus start from equal values.
        ASSERT_TRUE (netlist->VinitializeNetlistHeader (0x00AA00000001ull, (uint32_t) definition->VgetProcessorDefinition()->VgetNumberOfDSPCores()));
        VDSPMarwenPreset::Ptr presets = new VDSPMarwenPreset();
        presets->VinitializePresets (0x00AA00000001ull);
        juce::ReferenceCountedObjectPtr<VDSPMarwen3rdPartyControlConfig> thirdParty = new VDSPMarwen3rdPartyControlConfig();
        int32_t status = 0;
        juce::String message;
        ASSERT_TRUE (schematic->VcompileSchematic (device.get(), netlist.get(), presets.get(), thirdParty.get(), status, message))
            << message;
        uint32_t size = 0;
        // The call also sets the size, so it has to come before the block is made. The block takes
        // its own copy of the bytes.
        const auto* bytes = netlist->VgetUsedNetlistBuffer (size);
        const juce::MemoryBlock compiled (bytes, size);

        if (updatingDefaultDesigns())
        {
            ASSERT_TRUE (schematic->VsaveSchematicXML (defaultDesignFolder().getChildFile (juce::String (m.fileStem) + "_Schematic.xml")));
            ASSERT_TRUE (VTestFiles::Vwrite (defaultDesignFolder().getChildFile (juce::String (m.fileStem) + "_Netlist.dat"), bytes, size));
            // The embedded netlist is still the one from before this update, so comparing it now
            // would say nothing about the new files.
            continue;
        }
        const auto embedded = VUtility::VgetEmbeddedResourceData (netlistResource);
        EXPECT_EQ (embedded, compiled) << "the built-in netlist is not what the schematic compiles to";
        // Two empty blocks would also be equal, so the comparison above needs this lower limit to
        // mean anything.
        EXPECT_GE (embedded.getSize(), (size_t) VDSPMarwenNetlist::coreBlockSize);
    }
}
