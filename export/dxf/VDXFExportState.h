#pragma once

#include "export/dxf/VDXFImageDefinition.h"

#include <cstdint>
#include <juce_core/juce_core.h>

/**
    The state of the drawing export that is running, reached by every model object
    while it draws itself: output folder and base name of the file, where the next
    drawing goes, the origin of the document container whose children are drawing,
    and the pictures registered so far.

    One instance for the whole run (`VgetInstance`). Message thread only and not
    locked: exports never overlap. An export ends with no pictures and the next
    drawing x back at 50; folder and base name keep their last values.
*/
class VDXFExportState
{
public:
    static VDXFExportState& VgetInstance();

    /** Registers a picture under its name reduced to the part after the last '/' or
        '\\', with the counter's value as handle (the counter then advances). Every
        call appends, also for a name already registered. The caller may point the
        entry's data at bytes it owns. */
    VDXFImageDefinition* VaddImageDefinition (const juce::String& name, int32_t& handleCounter);

    /** Deletes every registered picture. */
    void VclearImageDefinitions();

    /** Puts everything back as it is before the first export. */
    void Vreset();

    juce::String outputFolder; ///< folder of the file being written, ending with its separator
    juce::String baseName;     ///< the file's name without its extension
    int32_t nextDrawingX = 50; ///< x at which the next drawing is placed
    int32_t containerOffsetX = 0;
    int32_t containerOffsetY = 0;
    juce::OwnedArray<VDXFImageDefinition> imageDefinitions;

private:
    VDXFExportState() = default;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDXFExportState)
};
