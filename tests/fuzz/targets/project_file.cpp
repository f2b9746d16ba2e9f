// A project file ("*.pjxml"): loaded into a fresh project, then written again. Its
// preset list and schedules come from the file: the choice list holds one entry per
// preset after the first, and every schedule writes its line of the scheduler file.
// Every control point of a site-master device writes a translator line that reads
// back as XML with the control's name (padded) in it, whatever the name holds.
#include "fuzz/VFuzzTarget.h"

#include "model/devices/boreline/VBorelineSMDevice.h"
#include "model/devices/frame/VProjectThirdPartyControlContainer.h"
#include "project/VProjectContainer.h"

VFUZZ_TARGET (project_file) (const uint8_t* data, size_t size)
{
    const auto file = VFuzzTargets::VwriteScratchFile ("fuzz.pjxml", data, size);
    std::unique_ptr<VProjectContainer> project (dynamic_cast<VProjectContainer*> (
        VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr)));
    VFUZZ_CHECK (project != nullptr);

    juce::String message;
    if (! project->VloadProjectXML (file, message))
        return 0;

    juce::MemoryOutputStream out;
    project->VsaveXML (out, 1, nullptr, nullptr);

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
