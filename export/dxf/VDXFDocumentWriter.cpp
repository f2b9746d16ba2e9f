/*
 * Writes a DXF file by joining embedded template sections with the entities that each drawing
 * generates, then lists the pictures recorded in the export state and saves them in a folder
 * beside the file. VsaveDXF puts the output folder and base name into that shared state before
 * writing, because the picture step reads them back from there. The state also holds the x
 * position of the next drawing. After the write, failed or not, the pictures and the position are
 * reset for the next export.
 */
#include "export/dxf/VDXFDocumentWriter.h"

#include "core/VPictureDecoder.h"

#include "core/VEmbeddedResources.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"

#include <locale>
#include <sstream>

namespace
{
constexpr int32_t firstHandle = 1000;
constexpr int32_t firstDrawingX = 50;
constexpr int32_t drawingTop = 50;
constexpr int32_t drawingGap = 50;

// Copies the template's bytes unchanged, so the line break between two templates has to be in the
// templates themselves. An empty template counts as written; a missing one is logged and ends the
// document.
bool writeTemplate (juce::OutputStream& stream, const char* name)
{
    int size = 0;
    const void* data = VUtility::VgetEmbeddedResource (name, size);
    if (data == nullptr)
    {
        VUtility::VlogMessageString (1, juce::String ("VDXFDocumentWriter::VsaveDXF: Missing template ") + name);
        return false;
    }
    return size == 0 || stream.write (data, (size_t)size);
}

bool writeLines (juce::OutputStream& stream, std::initializer_list<juce::String> lines)
{
    for (const auto& line : lines)
        if (! VUtility::VwriteDXFString (stream, line))
            return false;
    return true;
}

bool writeDocument (juce::OutputStream& stream, const std::vector<VDXFDrawing>& drawings)
{
    using namespace VUtility;
    auto& state = VDXFExportState::VgetInstance();

    for (auto* name : {"HEADER_dxf", "CLASSES_dxf", "TABLES_dxf", "BLOCKS_dxf"})
        if (! writeTemplate (stream, name))
            return false;
    if (! VwriteDXFEntitiesStart (stream))
        return false;

    int32_t handleCounter = firstHandle;
    for (const auto& drawing : drawings)
    {
        if (! drawing.isDocumentContainer)
            continue;

        juce::Point<int> origin (state.nextDrawingX, drawingTop);
        juce::Point<int> size (drawing.width, drawing.height);
        // A drawing that fails keeps what it wrote; the export goes on with the next.
        if (drawing.generate)
            drawing.generate (stream, origin, size, handleCounter);
        // Drawings stand in one row from left to right: with origin.x at 50 and a width of 300,
        // the next one starts at 50 + 50 + 300 = 400. Skipped drawings take no room, but a
        // container without a generate function does.
        state.nextDrawingX = origin.x + drawingGap + drawing.width;
    }

    // The picture definitions follow the drawings, since only those in the export state by then
    // are written.
    if (! VwriteDXFEndSection (stream) || ! writeTemplate (stream, "OBJECTS_dxf"))
        return false;
    // The objects template leaves its section open for the picture definitions.
    if (! VwriteDXFImageDefinitions (stream) || ! VwriteDXFEndSection (stream))
        return false;
    return VwriteDXFEndOfFile (stream);
}
} // namespace

//==============================================================================
bool VDXFDocumentWriter::VsaveDXF (const std::vector<VDXFDrawing>& drawings, const juce::String& targetPath)
{
    if (drawings.empty())
        return false;

    if (! juce::File::isAbsolutePath (targetPath))
    {
        VUtility::VlogMessageString (1, "VDXFDocumentWriter::VsaveDXF: Invalid file path " + targetPath);
        return false;
    }

    auto& state = VDXFExportState::VgetInstance();
    const int lastSeparator = juce::jmax (targetPath.lastIndexOfChar ('\\'), targetPath.lastIndexOfChar ('/'));
    state.outputFolder = targetPath.substring (0, lastSeparator + 1);
    state.baseName = VUtility::VgetFileBaseName (targetPath);

    const bool written = VUtility::VwriteFileThroughTemp (juce::File (targetPath), [&drawings] (juce::OutputStream& out)
                                                          { return writeDocument (out, drawings); });

    // Done on failure too, or the next export would begin with this one's pictures and x position.
    // It has to wait for the write, which still needs the definitions.
    state.VclearImageDefinitions();
    state.nextDrawingX = firstDrawingX;

    if (! written)
        VUtility::VlogMessageString (1, "VDXFDocumentWriter::VsaveDXF: Error writing file " + targetPath);
    return written;
}

// The three lists share one index, so skipped drawings need their entries too, and each folder
// must end in a separator because the file name is appended as it is. One failed file does not
// stop the others. An empty list gives true, where VsaveDXF gives false.
bool VDXFDocumentWriter::VsaveDXFPerDrawing (const std::vector<VDXFDrawing>& drawings,
                                             const juce::StringArray& folders,
                                             const juce::StringArray& fileNames)
{
    bool allWritten = true;
    for (size_t i = 0; i < drawings.size(); ++i)
    {
        if (! drawings[i].isDocumentContainer)
            continue;
        const auto path = folders[(int)i] + fileNames[(int)i];
        if (! VsaveDXF ({drawings[i]}, path))
            allWritten = false;
    }
    return allWritten;
}

//==============================================================================
namespace VUtility
{
// The line break goes before the text, so a value does not end its own line and whatever is
// written next has to begin with a break.
bool VwriteDXFString (juce::OutputStream& stream, const juce::String& text)
{
    return VwriteToStream (stream, "\n" + text);
}

bool VwriteDXFInteger (juce::OutputStream& stream, int32_t value)
{
    return VwriteDXFString (stream, juce::String (value));
}

bool VwriteDXFFloat (juce::OutputStream& stream, float value)
{
    // The general format of a default output stream, in the C locale.
    std::ostringstream text;
    // A new stream takes the global locale, which could bring a decimal comma or digit grouping.
    // The default precision is six significant digits: 1234.567 is written as 1234.57.
    text.imbue (std::locale::classic());
    text << (double)value;
    return VwriteDXFString (stream, juce::String (text.str()));
}

bool VwriteDXFUnicodeText (juce::OutputStream& stream, const juce::String& text)
{
    juce::String escaped;
    // Each character becomes seven: \U+ and four hexadecimal digits, so A (0x41) gives \U+0041.
    // Line breaks in the text are escaped as well and cannot split the value.
    escaped.preallocateBytes ((size_t)text.length() * 7 + 1);
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto code = (uint32_t)p.getAndAdvance();
        escaped << "\\U+" << juce::String::toHexString ((int)(code & 0xFFFF)).toUpperCase().paddedLeft ('0', 4);
    }
    return VwriteDXFString (stream, escaped);
}

bool VwriteDXFEndSection (juce::OutputStream& stream)
{
    return writeLines (stream, {"0", "ENDSEC"});
}

bool VwriteDXFEntitiesStart (juce::OutputStream& stream)
{
    return writeLines (stream, {"0", "SECTION", "2", "ENTITIES"});
}

bool VwriteDXFEndOfFile (juce::OutputStream& stream)
{
    return writeLines (stream, {"0", "EOF"});
}

bool VwriteDXFImageDefinition (juce::OutputStream& stream, int width, int height,
                               const VDXFImageDefinition& definition, const juce::String& relativeFileName)
{
    // Group codes and values alternate, so lines are added or removed in pairs.
    return writeLines (stream, {"0", "IMAGEDEF",
                                "5", juce::String (definition.handle),
                                "100", "AcDbRasterImageDef",
                                "1", relativeFileName,
                                "10", juce::String (width), // size in pixels
                                "20", juce::String (height),
                                "280", "1"});
}

bool VwriteDXFImageDefinitions (juce::OutputStream& stream)
{
    auto& state = VDXFExportState::VgetInstance();
    const auto folderName = state.baseName + "_images";
    const juce::File pictureFolder (state.outputFolder + folderName);

    for (auto* definition : state.imageDefinitions)
    {
        const void* data = nullptr;
        size_t size = 0;
        // A definition without bytes is left out of the document and does not fail the export.
        if (! VgetDXFPictureBytes (*definition, data, size))
            continue;

        const auto picture = VgetDXFPictureSize (*definition);
        const auto fileName = definition->name + ".png";
        if (! VwriteDXFImageDefinition (stream, picture.x, picture.y, *definition,
                                        ".\\" + folderName + "\\" + fileName))
            return false;

        // A picture that cannot be saved leaves a dangling reference, not a failed export.
        const auto file = pictureFolder.getChildFile (fileName);
        // The folder is made only here, so an export without pictures creates none.
        if (! pictureFolder.createDirectory() || ! VwriteDataToFile (file, data, size))
            VlogMessageString (2, "VDXFDocumentWriter::VwriteDXFImageDefinitions: Cannot write picture " + file.getFullPathName());
    }
    return true;
}

void VclearDXFImageDefinitions()
{
    VDXFExportState::VgetInstance().VclearImageDefinitions();
}

VDXFImageDefinition* VaddDXFImageDefinition (VDXFExportState& state, const juce::String& name, int32_t& handleCounter)
{
    return state.VaddImageDefinition (name, handleCounter);
}

juce::String VgetFileBaseName (const juce::String& path)
{
    // Without a separator the index is -1 and the name starts at 0. Only the last dot counts:
    // a.b.dxf gives a.b, and a name without a dot is returned whole.
    const int lastSeparator = juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
    const auto fileName = path.substring (lastSeparator + 1);
    const int dot = fileName.lastIndexOfChar ('.');
    return dot >= 0 ? fileName.substring (0, dot) : fileName;
}

bool VgetDXFPictureBytes (const VDXFImageDefinition& definition, const void*& data, size_t& size)
{
    // The definition's own data wins over the resources. The caller gets a pointer into that data,
    // not a copy, so the definition has to keep it meanwhile.
    if (definition.data != nullptr)
    {
        data = definition.data->getData();
        size = definition.data->getSize();
        return true;
    }
    // Definitions name their pictures by file name ("dev_mdsp_816.png"); the
    // resources know them by the converted name.
    int resourceSize = 0;
    data = VgetEmbeddedResource (definition.name.toRawUTF8(), resourceSize);
    if (data == nullptr)
        data = VgetEmbeddedResource (VconvertToResourceName (definition.name).toRawUTF8(), resourceSize);
    size = (size_t)resourceSize;
    return data != nullptr;
}

juce::Point<int> VgetDXFPictureSize (const VDXFImageDefinition& definition)
{
    const void* data = nullptr;
    size_t size = 0;
    // No bytes, empty bytes and an undecodable picture all give 0 x 0.
    if (! VgetDXFPictureBytes (definition, data, size) || size == 0)
        return {};
    // A drawing's picture comes from the project: it goes through the checked
    // decoding. Its size is the one its header holds, as the library read it, also
    // for a photograph decoded at a reduced scale.
    VPictureDecodeReport report;
    const auto image = VdecodeCheckedPicture (data, size, VPictureDecodeLimits(), &report);
    return image.isValid() ? juce::Point<int> (report.libraryWidth, report.libraryHeight) : juce::Point<int>();
}
} // namespace VUtility
