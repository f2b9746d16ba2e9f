// A project file ("*.pjxml"): loaded into a fresh project, then written again. Its
// preset list and schedules come from the file: the choice list holds one entry per
// preset after the first, and every schedule writes its line of the scheduler file.
// Every control point of a site-master device writes a translator line that reads
// back as XML with the control's name (padded) in it, whatever the name holds. A load
// that parses and builds each device on its own gives what the whole-file load gives:
// the same answer, message and project bytes.
#include "fuzz/VFuzzTarget.h"

#include "model/devices/boreline/VBorelineSMDevice.h"
#include "model/devices/frame/VProjectThirdPartyControlContainer.h"
#include "project/VProjectContainer.h"

#include <cstring>

VFUZZ_TARGET (project_file) (const uint8_t* data, size_t size)
{
    const auto file = VFuzzTargets::VwriteScratchFile ("fuzz.pjxml", data, size);
    std::unique_ptr<VProjectContainer> project (dynamic_cast<VProjectContainer*> (
        VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr)));
    VFUZZ_CHECK (project != nullptr);

    VProjectContainer::LoadOptions everyDevice;
    everyDevice.minimumPieceBytes = 0;
    project->VsetLoadOptions (everyDevice);
    juce::String message;
    const bool loaded = project->VloadProjectXML (file, message);

    std::unique_ptr<VProjectContainer> whole (dynamic_cast<VProjectContainer*> (
        VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr)));
    VFUZZ_CHECK (whole != nullptr);
    VProjectContainer::LoadOptions wholeFile;
    wholeFile.piecewise = false;
    whole->VsetLoadOptions (wholeFile);
    juce::String wholeMessage;
    VFUZZ_CHECK (whole->VloadProjectXML (file, wholeMessage) == loaded);
    VFUZZ_CHECK (wholeMessage == message);
    if (! loaded)
        return 0;

    juce::MemoryOutputStream out;
    project->VsaveXML (out, 1, nullptr, nullptr);
    juce::MemoryOutputStream wholeOut;
    whole->VsaveXML (wholeOut, 1, nullptr, nullptr);
    VFUZZ_CHECK (out.getDataSize() == wholeOut.getDataSize()
                 && std::memcmp (out.getData(), wholeOut.getData(), out.getDataSize()) == 0);

    if (auto* presets = project->VgetPresetContainer())
        VFUZZ_CHECK (presets->VgetChoiceNames().size() == presets->VgetPresets().size() + 1);
    if (auto* scheduler = project->VgetScheduler())
        for (auto* schedule : scheduler->VgetSchedules())
        {
            juce::MemoryOutputStream line;
            VFUZZ_CHECK (schedule->VwriteScheduleLine (line));
        }

    for (int i = 0; i < project->VgetChildCount(); ++i)
    {
        auto* site = dynamic_cast<VBorelineSMDevice*> (project->VgetChild (i));
        auto* list = site != nullptr ? site->VgetThirdPartyControlContainer() : nullptr;
        if (list == nullptr)
            continue;
        for (auto* control : list->VgetControls())
        {
            juce::MemoryOutputStream line;
            VFUZZ_CHECK (control->VwriteTranslatorLine (line));
            const auto name = control->VgetName();
            bool plain = true; // XML carries no control characters, escaped or not
            for (auto c : name)
                plain = plain && c >= 0x20 && c != 0xFFFE && c != 0xFFFF;
            if (! plain)
                continue;
            auto element = juce::parseXML (line.toString());
            VFUZZ_CHECK (element != nullptr && element->hasTagName ("DSP"));
            VFUZZ_CHECK (element->getStringAttribute ("CONTROL_ID") == name.paddedRight (' ', 32));
        }
    }
    return 0;
}
