// A project file ("*.pjxml"): loaded into a fresh project, then written again. Its
// preset list and schedules come from the file: the choice list holds one entry per
// preset after the first, and every schedule writes its line of the scheduler file.
#include "fuzz/VFuzzTarget.h"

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
    return 0;
}
