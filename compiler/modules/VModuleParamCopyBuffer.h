#pragma once

#include "compiler/modules/VModulePreset.h"

/**
    The one parameter copy buffer of the application: the current values last copied
    from a module (`VCompilableComponent::VcopyParameters`) together with what the
    module was, its definition name, `NUM_IN`, `NUM_OUT` and aux count, so that they
    are pasted only into a module of the same kind and layout.

    Created on first use, empty with an empty name and zero counts, and kept until the
    process ends; pasting leaves it as it is. Message thread only.
*/
class VModuleParamCopyBuffer : public VModulePreset
{
public:
    VModuleParamCopyBuffer();
    ~VModuleParamCopyBuffer() override;

    /** The application's buffer. */
    static VModuleParamCopyBuffer& VgetInstance();

    /** Deletes every value. */
    void VclearBuffer();
    /** Records what the copied values came from. */
    void VsetSource (const juce::String& definitionName, int32_t inputGroups, int32_t outputGroups, int32_t auxCount);

    const juce::String& VgetSourceDefinitionName() const noexcept   { return sourceDefinitionName; }
    int32_t VgetSourceInputGroups() const noexcept                  { return sourceInputGroups; }
    int32_t VgetSourceOutputGroups() const noexcept                 { return sourceOutputGroups; }
    int32_t VgetSourceAuxCount() const noexcept                     { return sourceAuxCount; }

private:
    juce::String sourceDefinitionName;
    int32_t sourceInputGroups = 0, sourceOutputGroups = 0, sourceAuxCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VModuleParamCopyBuffer)
};
