#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/**
    One worksheet that an export rewrites: the template worksheet cut into the part
    before its `dimension` element (head), the part from `sheetViews` up to the end tag
    of `sheetData` (middle: views, formats, columns and the template's own heading
    rows 1 to 7) and the rest (tail), plus the generated rows as finished XML texts.
    The k-th generated row (from 1) is row k + 7.
*/
struct VExcelSheet
{
    juce::String head;
    juce::String middle;
    juce::String tail;
    juce::StringArray rows;
    int rowCount = 0;

    /** Empties the texts and the rows. */
    void Vreset();
};

/**
    What every workbook export needs: unpacking a built-in template workbook into a
    temporary folder of the data folder, the shared-strings table, cutting a template
    worksheet and writing it back around generated rows, and packing the folder into
    the ".xlsx" archive at the user's path.

    An export runs in three phases driven by a workbook writer (the bill of material,
    the third-party control list): prepare (unpack, reset, cut, enter the heading
    texts), add rows, generate (write the parts, build the archive). The state is
    global and has no lock: message thread only, one export at a time.

    Texts enter the table as they are and are escaped for XML when the part is
    written. The table keys entries by their text (the 64-bit text hash only speeds
    up the look-up), so two texts with equal hashes keep their own entries. Heading
    texts are appended with `VappendSharedString`, which always gives the next index,
    so the template's heading cells keep their indexes even when two headings are
    equal; later equal texts reuse the first entry.

    The archive replaces its target through `VwriteFileThroughTemp`: a failed export
    leaves the earlier file as it was and nothing beside it.
*/
class VMSExcelDocWriter
{
public:
    //==============================================================================
    /** The temporary folder of a workbook: the data folder's child of that name. */
    static juce::File VgetTempFolder (const juce::String& folderName);

    /** Resets the shared-strings table, deletes the temporary folder with its content,
        creates it anew and unpacks the embedded template into it. False, with the log
        line "VMSExcelDocWriter::VprepareTempDocument: Error unzip resource: " and the
        name, when the resource is unknown or cannot be unpacked. */
    static bool VprepareTempDocument (const juce::String& resourceName, const juce::String& folderName);

    //==============================================================================
    /** Empties the shared-strings table (entries, look-up and counts). */
    static void VresetSharedStrings();

    /** Enters a text (unescaped) and gives its index: the index of an equal text
        entered before, else a new entry's. Every call counts one addition. */
    static int VaddSharedString (const juce::String& text);

    /** Enters a text as a new entry whatever the table holds and gives its index
        (the count of entries before it); equal texts added later find the first
        entry of that text. Every call counts one addition. */
    static int VappendSharedString (const juce::String& text);

    /** The additions since the last reset (`count`). */
    static int VgetAdditionCount();

    /** The entries of the table (`uniqueCount`). */
    static int VgetUniqueCount();

    /** The text of an entry; empty for an index out of range. */
    static juce::String VgetSharedString (int index);

    /** Writes the whole shared-strings part, every entry escaped for XML. */
    static bool VwriteSharedStrings (juce::OutputStream& stream);

    //==============================================================================
    /** How cutting a worksheet ended. */
    enum class VSheetCut
    {
        cut,          ///< head, middle and tail are set
        noDimension,  ///< no `<dimension ref="A1:` with the last column
        noSheetData   ///< no `sheetViews` after the dimension, or no `sheetData` end tag after it
    };

    /** Reads a worksheet part as UTF-8 text; false, logged, when it cannot be read or
        is not well-formed UTF-8. */
    static bool VreadSheetText (const juce::File& file, juce::String& text);

    /** Cuts a template worksheet (see `VExcelSheet`). The template's own `dimension`
        element, between head and middle, is dropped. On any result other than `cut`
        the sheet's texts are left empty. */
    static VSheetCut VcutSheet (const juce::String& text, const juce::String& lastColumn, VExcelSheet& sheet);

    /** Writes head, the dimension "A1:" + last column + (rows + 7), middle, the rows
        and tail. */
    static bool VwriteSheet (juce::OutputStream& stream, const VExcelSheet& sheet, const juce::String& lastColumn);

    //==============================================================================
    /** The start of a generated row: `row` with `r`, `spans` "1:<columns>" and
        `x14ac:dyDescent` "0.45". */
    static juce::String VrowStart (int row, int columns);

    /** A shared-string cell: the text is entered into the table. */
    static juce::String VsharedStringCell (char column, int row, const juce::String& text);

    /** A number cell (no type, no style). */
    static juce::String VnumberCell (char column, int row, int value);

    //==============================================================================
    /** Writes one part file of the temporary folder; false when it cannot be
        created or written. */
    static bool VwritePartFile (const juce::File& file, const std::function<bool (juce::OutputStream&)>& writer);

    /** Packs the temporary folder into the archive at the target path. False, with
        the log line "VMSExcelDocWriter::VgenerateExcelFile: directory does not
        exists: " and the folder name, when the folder is missing; the target is
        touched only by a complete archive. */
    static bool VgenerateExcelFile (const juce::String& targetPath, const juce::String& folderName);

    /** Every file below the folder (folders are no entries), named by its path
        relative to the folder with "/" separators, deflated at level 9 with its
        modification time, "[Content_Types].xml" first and the rest sorted by name.
        The archive replaces the target through a temporary file beside it. False
        for a target path that is not absolute or an archive that cannot be
        written. */
    static bool VzipDirectory (const juce::String& targetPath, const juce::File& folder);
};
