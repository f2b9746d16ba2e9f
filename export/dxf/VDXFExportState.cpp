#include "export/dxf/VDXFExportState.h"

VDXFExportState& VDXFExportState::VgetInstance()
{
    static VDXFExportState instance;
    return instance;
}

VDXFImageDefinition* VDXFExportState::VaddImageDefinition (const juce::String& name, int32_t& handleCounter)
{
    // Picture names come from project files and end up in output paths: keep only
    // the last path component so that no name can lead out of the picture folder.
    auto* definition = new VDXFImageDefinition();
    definition->name = name.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    definition->handle = handleCounter++;
    return imageDefinitions.add (definition);
}

void VDXFExportState::VclearImageDefinitions()
{
    imageDefinitions.clear();
}

void VDXFExportState::Vreset()
{
    outputFolder = {};
    baseName = {};
    nextDrawingX = 50;
    containerOffsetX = 0;
    containerOffsetY = 0;
    imageDefinitions.clear();
}
