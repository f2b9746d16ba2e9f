/*
 * Fills in the preset that serves as copy buffer and the description of its source.
 */
#include "compiler/modules/VModuleParamCopyBuffer.h"

VModuleParamCopyBuffer::VModuleParamCopyBuffer()
{
    VsetObjectTypeID (objectTypeID);
    VobjectInitialize();
}

VModuleParamCopyBuffer::~VModuleParamCopyBuffer() = default;

VModuleParamCopyBuffer& VModuleParamCopyBuffer::VgetInstance()
{
    static VModuleParamCopyBuffer buffer;
    return buffer;
}

void VModuleParamCopyBuffer::VclearBuffer()
{
    // The source name and counts keep their last setting, so `VsetSource` has to follow when new
    // values are copied in.
    VremoveAllValues();
}

void VModuleParamCopyBuffer::VsetSource (const juce::String& definitionName, int32_t inputGroups, int32_t outputGroups,
                                         int32_t auxCount)
{
    sourceDefinitionName = definitionName;
    sourceInputGroups = inputGroups;
    sourceOutputGroups = outputGroups;
    sourceAuxCount = auxCount;
}
