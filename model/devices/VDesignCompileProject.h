#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/**
    What a first-line DSP device's compile reads of the project that holds it: the
    project ID text and power-on preset its compiled schematic carries, and the
    presets its compiled preset set enables. The project container implements it;
    a device finds it with `VComponent::VgetProjectContainer<VDesignCompileProject>()`.
    Message thread only.
*/
class VDesignCompileProject
{
public:
    virtual ~VDesignCompileProject() = default;

    /** False when the project keeps no preset list. */
    virtual bool VhasCompilePresetList() const = 0;
    /** `PROJECT_ID` as text. */
    virtual juce::String VgetCompileProjectID() const = 0;
    /** `POWERON_PRESET`. */
    virtual uint16_t VgetCompilePowerOnPreset() const = 0;
    /** True when preset `number` (0 to 199) has a non-empty name in the list and the
        project holds a preset of that number; its name and `NOMUTE` go out. */
    virtual bool VgetCompilePreset (int number, juce::String& name, bool& noMute) const = 0;
};
