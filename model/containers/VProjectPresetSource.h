#pragma once

#include <juce_core/juce_core.h>

/**
    What the schematic compiler reads of a project's preset list: whether the
    project keeps a list at all and which preset numbers it defines (an entry with
    a non-empty name). The project container implements it; the compiler finds it
    up the parent chain with `VComponent::VgetProjectContainer<VProjectPresetSource>()`.
    Message thread only.
*/
class VProjectPresetSource
{
public:
    virtual ~VProjectPresetSource() = default;

    /** False when the project has no preset list. */
    virtual bool VhasProjectPresetList() const = 0;
    /** True when the list holds preset `number` (0 to 199) with a non-empty name. */
    virtual bool VisPresetDefined (int number) const = 0;
    /** The name of preset `number`; empty when it is not defined. */
    virtual juce::String VgetDefinedPresetName (int number) const = 0;
};
