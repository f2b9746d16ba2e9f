#pragma once

#include "export/dxf/VDXFExportState.h"

#include <cstdint>
#include <functional>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>
#include <vector>

/**
    One drawing of an export as the document writer sees it: a document container
    (the system view or a schematic) with its size and the operation that draws it.
    The project fills one entry per chosen drawing; entries that are not document
    containers are skipped. `generate` receives the stream, the drawing's origin and
    size (both may be changed by the drawing) and the export's handle counter.
*/
struct VDXFDrawing
{
    using Generator = std::function<bool (juce::OutputStream& stream, juce::Point<int>& origin,
                                          juce::Point<int>& size, int32_t& handleCounter)>;

    bool isDocumentContainer = true;
    int width = 0;
    int height = 0;
    Generator generate;
};

/**
    Writes a project's drawings as one text DXF file (AC1018): the embedded sections
    "HEADER_dxf", "CLASSES_dxf", "TABLES_dxf" and "BLOCKS_dxf", the entities of every
    drawing, "OBJECTS_dxf" with one image definition per registered picture, and
    "EOF". Lines end with a single line feed and the file has none after "EOF".
    The file replaces its target through a temporary file beside it, so a failed
    export leaves the old file; pictures go to "<base name>_images" beside it.

    Message thread only; one export at a time.
*/
class VDXFDocumentWriter
{
public:
    /** Writes the drawings into the file at the full path. False, with nothing
        written, for no drawings or a path that is not absolute; false when the file
        could not be written or put in place. Handles start at 1000. */
    static bool VsaveDXF (const std::vector<VDXFDrawing>& drawings, const juce::String& targetPath);

    /** Writes every document container into its own file, the path being the folder
        and file name at the drawing's index joined as they stand (a missing entry is
        empty). True when every file was written. */
    static bool VsaveDXFPerDrawing (const std::vector<VDXFDrawing>& drawings,
                                    const juce::StringArray& folders,
                                    const juce::StringArray& fileNames);
};

/**
    The value writers shared by the document and the entity writers. Each writes a
    line feed and then its text, and answers whether the stream took it.
*/
namespace VUtility
{
bool VwriteDXFString (juce::OutputStream& stream, const juce::String& text);
bool VwriteDXFInteger (juce::OutputStream& stream, int32_t value);
/** The shortest general form with six significant digits ("0.5", "1.23457e+06"). */
bool VwriteDXFFloat (juce::OutputStream& stream, float value);
/** Every character as "\U+" and four upper-case hex digits of its code's low 16 bits. */
bool VwriteDXFUnicodeText (juce::OutputStream& stream, const juce::String& text);

bool VwriteDXFEndSection (juce::OutputStream& stream);
bool VwriteDXFEntitiesStart (juce::OutputStream& stream);
bool VwriteDXFEndOfFile (juce::OutputStream& stream);

/** One IMAGEDEF object with the definition's handle, the relative file name and
    the picture's size in pixels. */
bool VwriteDXFImageDefinition (juce::OutputStream& stream, int width, int height,
                               const VDXFImageDefinition& definition, const juce::String& relativeFileName);

/** The image definition objects of every registered picture, and each picture's
    bytes as "<name>.png" in "<output folder><base name>_images". Pictures without
    bytes are left out; a picture file that cannot be written is logged and does
    not stop the export. False only when the stream refused a write. */
bool VwriteDXFImageDefinitions (juce::OutputStream& stream);

/** Deletes every registered picture. */
void VclearDXFImageDefinitions();

/** Registers a picture for this export (see `VDXFExportState::VaddImageDefinition`). */
VDXFImageDefinition* VaddDXFImageDefinition (VDXFExportState& state, const juce::String& name, int32_t& handleCounter);

/** The file name after the last '\\' or '/', without the extension that follows
    its last '.' ("C:\out\Plan.old.dxf" gives "Plan.old"). */
juce::String VgetFileBaseName (const juce::String& path);

/** The picture's bytes: its data block, else the embedded resource of its name.
    False when there are none. */
bool VgetDXFPictureBytes (const VDXFImageDefinition& definition, const void*& data, size_t& size);

/** The picture's size in pixels; 0 by 0 when it has no bytes or they do not decode. */
juce::Point<int> VgetDXFPictureSize (const VDXFImageDefinition& definition);
} // namespace VUtility
