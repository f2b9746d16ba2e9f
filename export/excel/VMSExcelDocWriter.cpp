/*
 * Collects cell texts in one process-wide shared-string table, rebuilds worksheets from slices of
 * an unpacked template and zips the folder into a workbook. A text cell stores only an index into
 * the table, so the shared-strings part must be written after the last row is built and before the
 * next reset, or the sheets would refer to missing or different texts. VcutSheet and VwriteSheet
 * are the two halves of a worksheet rewrite, with the generated rows placed between middle and
 * tail. VgenerateExcelFile packs whatever the folder holds at that moment, so the rewritten parts
 * must already be in it.
 */
#include "export/excel/VMSExcelDocWriter.h"

#include "core/VAppDataFolder.h"
#include "core/VChecksum.h"
#include "core/VEmbeddedResources.h"
#include "core/VLog.h"
#include "core/VUTF8.h"
#include "core/VXmlEnvelope.h"
#include "core/VZipUtil.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace
{
/** Buckets by the 64-bit text hash; entries are still told apart by their text. */
struct ExcelSharedStringHash
{
    size_t operator() (const juce::String& text) const noexcept
    {
        // Where size_t has 32 bits the cast drops the upper half of the hash, which only makes
        // collisions more likely, since the map still compares the texts.
        return (size_t) VUtility::VgetStringHash64 (text);
    }
};

// An entry's position is the index that cells refer to, so entries are only added at the end,
// never moved or removed singly. indexOfText can be smaller than entries when headings repeat. The
// count of additions is raised by the callers of append, not by append itself.
struct ExcelSharedStrings
{
    juce::StringArray entries;
    std::unordered_map<juce::String, int, ExcelSharedStringHash> indexOfText;
    int additionCount = 0;

    void reset()
    {
        entries.clear();
        entries.minimiseStorageOverheads();
        // Swapping with an empty temporary also gives back the bucket array, which clear() may
        // keep after a large export.
        std::unordered_map<juce::String, int, ExcelSharedStringHash>().swap (indexOfText);
        additionCount = 0;
    }

    // Appending "Item", "Model", "Model" to an empty table gives 0, 1 and 2; a later look-up of
    // "Model" finds 1, because emplace does not overwrite an existing key.
    int append (const juce::String& text)
    {
        const int index = entries.size();
        entries.add (text);
        indexOfText.emplace (text, index); // keeps the first entry of an equal text
        return index;
    }
};

ExcelSharedStrings& excelSharedStrings()
{
    static ExcelSharedStrings table;
    return table;
}

constexpr const char* excelMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* excelSheetViewsTag = "<sheetViews";
constexpr const char* excelSheetDataEndTag = "</sheetData>";
} // namespace

void VExcelSheet::Vreset()
{
    head = {};
    middle = {};
    tail = {};
    rows.clear();
    rows.minimiseStorageOverheads();
    rowCount = 0;
}

juce::File VMSExcelDocWriter::VgetTempFolder (const juce::String& folderName)
{
    return VAppDataFolder::VgetDataFolder().getChildFile (folderName);
}

bool VMSExcelDocWriter::VprepareTempDocument (const juce::String& resourceName, const juce::String& folderName)
{
    const auto folder = VgetTempFolder (folderName);
    VresetSharedStrings();

    // Files left from an earlier run must go, because VzipDirectory packs every file it finds. A
    // plain file of the same name would keep the folder from being created.
    if (folder.exists())
    {
        if (folder.isDirectory())
            folder.deleteRecursively();
        else
            folder.deleteFile();
    }
    folder.createDirectory();

    int size = 0;
    const void* data = VUtility::VgetEmbeddedResource (resourceName.toRawUTF8(), size);
    // The result of createDirectory is not looked at above; the isDirectory test covers a folder
    // that could not be made.
    if (data != nullptr && folder.isDirectory() && VUtility::VunzipToDirectory (data, (size_t) size, folder))
        return true;

    VUtility::VlogMessageString (1, "VMSExcelDocWriter::VprepareTempDocument: Error unzip resource: " + resourceName);
    return false;
}

void VMSExcelDocWriter::VresetSharedStrings() { excelSharedStrings().reset(); }

int VMSExcelDocWriter::VaddSharedString (const juce::String& text)
{
    auto& table = excelSharedStrings();
    // Counted before the look-up because the count covers repeated texts too: adding A, B, A gives
    // 3 additions but 2 entries.
    ++table.additionCount;
    const auto found = table.indexOfText.find (text);
    if (found != table.indexOfText.end())
        return found->second;
    return table.append (text);
}

int VMSExcelDocWriter::VappendSharedString (const juce::String& text)
{
    auto& table = excelSharedStrings();
    ++table.additionCount;
    return table.append (text);
}

int VMSExcelDocWriter::VgetAdditionCount() { return excelSharedStrings().additionCount; }

int VMSExcelDocWriter::VgetUniqueCount() { return excelSharedStrings().entries.size(); }

juce::String VMSExcelDocWriter::VgetSharedString (int index)
{
    return excelSharedStrings().entries[index];
}

bool VMSExcelDocWriter::VwriteSharedStrings (juce::OutputStream& stream)
{
    const auto& table = excelSharedStrings();
    juce::String text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         << "<sst xmlns=\"" << excelMainNamespace << "\" count=\"" << table.additionCount
         << "\" uniqueCount=\"" << table.entries.size() << "\">";
    if (! VUtility::VwriteToStream (stream, text))
        return false;
    // No index is written with an entry; readers number the items by position, so the loop must
    // keep the table's order.
    for (const auto& entry : table.entries)
        if (! VUtility::VwriteToStream (stream, "<si><t>" + VUtility::VescapeXMLString (entry) + "</t></si>"))
            return false;
    return VUtility::VwriteToStream (stream, "</sst>");
}

bool VMSExcelDocWriter::VreadSheetText (const juce::File& file, juce::String& text)
{
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
    {
        VUtility::VlogMessageString (1, "VMSExcelDocWriter::VreadSheetText: Cannot read sheet " + file.getFullPathName());
        return false;
    }
    if (! VUtility::VdecodeUTF8 (bytes.getData(), bytes.getSize(), text))
    {
        VUtility::VlogMessageString (1, "VMSExcelDocWriter::VreadSheetText: Sheet is not UTF-8 text: " + file.getFullPathName());
        return false;
    }
    return true;
}

VMSExcelDocWriter::VSheetCut VMSExcelDocWriter::VcutSheet (const juce::String& text, const juce::String& lastColumn,
                                                           VExcelSheet& sheet)
{
    // Cleared first so that the early returns leave no slices of an earlier template. The rows and
    // rowCount are not touched.
    sheet.head = {};
    sheet.middle = {};
    sheet.tail = {};

    // The search text stops after the column because the template's last row may vary: with "G" it
    // matches both A1:G7 and A1:G40.
    const int dimension = text.indexOf ("<dimension ref=\"A1:" + lastColumn);
    if (dimension < 0)
        return VSheetCut::noDimension;

    // The views must follow the dimension, or head and middle would overlap and the
    // sheet would be written with parts twice.
    const int views = text.indexOf (dimension, excelSheetViewsTag);
    const int dataEnd = views < 0 ? -1 : text.indexOf (views, excelSheetDataEndTag);
    if (views < 0 || dataEnd < 0)
        return VSheetCut::noSheetData;

    sheet.head = text.substring (0, dimension);
    // The middle stops just before the sheetData end tag, which opens the tail, so rows written
    // between the two land inside sheetData. A self-closed sheetData has no such end tag and ends
    // in noSheetData.
    sheet.middle = text.substring (views, dataEnd);
    sheet.tail = text.substring (dataEnd);
    return VSheetCut::cut;
}

bool VMSExcelDocWriter::VwriteSheet (juce::OutputStream& stream, const VExcelSheet& sheet, const juce::String& lastColumn)
{
    using VUtility::VwriteToStream;
    // With three rows and last column G the range is A1:G10. rowCount is used as it stands and not
    // taken from rows.size(), so whoever adds a row must raise both.
    const auto dimension = "<dimension ref=\"A1:" + lastColumn + juce::String (sheet.rowCount + 7) + "\"/>";
    if (! (VwriteToStream (stream, sheet.head) && VwriteToStream (stream, dimension) && VwriteToStream (stream, sheet.middle)))
        return false;
    for (const auto& row : sheet.rows)
        if (! VwriteToStream (stream, row))
            return false;
    return VwriteToStream (stream, sheet.tail);
}

// Leaves the row element open: the caller adds the cells and the end tag. The x14ac prefix has to
// be declared in the template's head, which is copied unchanged.
juce::String VMSExcelDocWriter::VrowStart (int row, int columns)
{
    return "<row r=\"" + juce::String (row) + "\" spans=\"1:" + juce::String (columns) + "\" x14ac:dyDescent=\"0.45\">";
}

// Column 'B', row 8 and a text with index 20 give the cell B8 with the value 20. Pass the text
// unescaped, since VwriteSharedStrings escapes it and a second pass would show up in the sheet.
juce::String VMSExcelDocWriter::VsharedStringCell (char column, int row, const juce::String& text)
{
    const int index = VaddSharedString (text);
    return "<c r=\"" + juce::String::charToString ((juce::juce_wchar) column) + juce::String (row) + "\" t=\"s\"><v>"
           + juce::String (index) + "</v></c>";
}

juce::String VMSExcelDocWriter::VnumberCell (char column, int row, int value)
{
    return "<c r=\"" + juce::String::charToString ((juce::juce_wchar) column) + juce::String (row) + "\"><v>"
           + juce::String (value) + "</v></c>";
}

bool VMSExcelDocWriter::VwritePartFile (const juce::File& file, const std::function<bool (juce::OutputStream&)>& writer)
{
    return VUtility::VwriteFileThroughTemp (file, writer);
}

bool VMSExcelDocWriter::VgenerateExcelFile (const juce::String& targetPath, const juce::String& folderName)
{
    // The target is left alone until a whole archive replaces it.
    const auto folder = VgetTempFolder (folderName);
    if (! folder.isDirectory())
    {
        VUtility::VlogMessageString (1, "VMSExcelDocWriter::VgenerateExcelFile: directory does not exists: " + folderName);
        return false;
    }
    return VzipDirectory (targetPath, folder);
}

bool VMSExcelDocWriter::VzipDirectory (const juce::String& targetPath, const juce::File& folder)
{
    if (! juce::File::isAbsolutePath (targetPath))
    {
        VUtility::VlogMessageString (1, "VMSExcelDocWriter::VzipDirectory: Not a full path: " + targetPath);
        return false;
    }

    struct Entry
    {
        juce::File file;
        juce::String name;
    };
    std::vector<Entry> entries;
    // ZIP entry names use forward slashes, while relative paths on Windows come with backslashes.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        entries.push_back ({ file, file.getRelativePathFrom (folder).replaceCharacter ('\\', '/') });

    // Readers that stream the package expect the content types first.
    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b)
               {
                   const bool aTypes = a.name == "[Content_Types].xml";
                   const bool bTypes = b.name == "[Content_Types].xml";
                   if (aTypes != bTypes)
                       return aTypes;
                   // The directory listing has no promised order; sorting by name gives the same
                   // entry order for the same set of files.
                   return a.name < b.name;
               });

    juce::ZipFile::Builder builder;
    // addFile only notes the file; its content is read when writeToStream runs, so the part files
    // must stay in place until then.
    for (const auto& entry : entries)
        builder.addFile (entry.file, 9, entry.name);

    return VUtility::VwriteFileThroughTemp (juce::File (targetPath), [&builder] (juce::OutputStream& out)
                                            { return builder.writeToStream (out, nullptr); });
}
