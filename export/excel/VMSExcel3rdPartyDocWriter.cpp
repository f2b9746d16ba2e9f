/*
 * Collects the third-party control rows in memory and turns them, with the unpacked template, into
 * a workbook. Preparing unpacks the template, cuts its worksheet into the static sheet and enters
 * the headings; each added row becomes finished XML text in that sheet; generating writes the
 * parts back over the template's and packs the folder. The calls must come in that order, since
 * each step relies on what the one before left in the static sheet, the shared-string table and
 * the temporary folder.
 */
#include "export/excel/VMSExcel3rdPartyDocWriter.h"

#include "core/VLog.h"
#include "texts/VTextTables.h"

namespace
{
// Created on first use and kept until the program ends, so rows from one export would still be
// there in the next without the reset in the prepare step.
VExcelSheet& thirdPartyControlSheet()
{
    static VExcelSheet sheet;
    return sheet;
}

// Has to match the width of `VControlRow`: fifteen cells starting at A end at O.
constexpr const char* thirdPartyLastColumn = "O";
} // namespace

bool VMSExcel3rdPartyDocWriter::Vprepare3rdPartyTempDocument (const juce::String& projectName,
                                                              const juce::String& companyName,
                                                              const juce::String& author)
{
    // Comes first because the worksheet read below exists only once the template is unpacked.
    if (! VMSExcelDocWriter::VprepareTempDocument (templateResourceName, tempFolderName))
        return false;

    auto& sheet = thirdPartyControlSheet();
    // Reset before the first check that can fail, so a failed preparation does not keep the rows
    // of an earlier export.
    sheet.Vreset();

    const auto sheetFile = VMSExcelDocWriter::VgetTempFolder (tempFolderName).getChildFile ("xl/worksheets/sheet1.xml");
    if (! sheetFile.existsAsFile())
    {
        VUtility::VlogMessage (1, "VMSExcel3rdPartyDocWriter::Vprepare3rdPartyTempDocument: Cannot locate sheet file");
        return false;
    }

    juce::String text;
    if (! VMSExcelDocWriter::VreadSheetText (sheetFile, text))
        return false;
    // Only `cut` goes on to the headings; the other two results end the preparation, each with its
    // own log line.
    switch (VMSExcelDocWriter::VcutSheet (text, thirdPartyLastColumn, sheet))
    {
        case VMSExcelDocWriter::VSheetCut::cut:
            break;
        case VMSExcelDocWriter::VSheetCut::noDimension:
            VUtility::VlogMessage (1, "VMSExcel3rdPartyDocWriter::Vprepare3rdPartyTempDocument: Cannot locate sheet dimension");
            return false;
        case VMSExcelDocWriter::VSheetCut::noSheetData:
            VUtility::VlogMessage (1, "VMSExcel3rdPartyDocWriter::Vprepare3rdPartyTempDocument: Cannot locate sheet data");
            return false;
    }

    // The template's heading cells refer to these indexes: each heading takes the
    // next one, equal to another heading or not.
    using VUtility::VgetCaptionText;
    // A text's position here is its index, so inserting or removing one shifts every later heading
    // in the sheet. Empty values still need an entry for the same reason.
    const juce::String headings[] = {
        VgetCaptionText (298), // 0 "Project: "
        VgetCaptionText (569), // 1 "Company :"
        projectName,
        companyName.isEmpty() ? juce::String ("N/A") : companyName,
        VgetCaptionText (401), // 4 "Author :"
        author.isEmpty() ? juce::String ("Unknown") : author,
        VgetCaptionText (564), // 6 "Control Element List:"
        VgetCaptionText (131), // 7 "Device Name"
        VgetCaptionText (506), // 8 "Items"
        VgetCaptionText (547), // 9 "Module"
        VgetCaptionText (548), // 10 "In Ch."
        VgetCaptionText (549), // 11 "Ch./Band"
        VgetCaptionText (550), // 12 "Parameter"
        VgetCaptionText (493), // 13 "Control Name"
        VgetCaptionText (494), // 14 "Data Type"
        VgetCaptionText (159), // 15 "Capability"
        VgetCaptionText (474), // 16 "Control Max"
        VgetCaptionText (475), // 17 "Control Min"
        VgetCaptionText (495), // 18 "Max (Raw)"
        VgetCaptionText (496), // 19 "Min (Raw)"
        VgetCaptionText (497), // 20 "Support Toggle"
        VgetCaptionText (498), // 21 "Support Increment"
    };
    // The first heading must land on index 0, so no other shared string may be added between the
    // unpacking and this loop.
    for (const auto& heading : headings)
        VMSExcelDocWriter::VappendSharedString (heading);
    return true;
}

void VMSExcel3rdPartyDocWriter::VaddControlRow (const VControlRow& cells)
{
    auto& sheet = thirdPartyControlSheet();
    // The increment happens first: the first element lands in row 8, the second in row 9. Rows 1
    // to 7 are left to the template's headings.
    const int row = ++sheet.rowCount + 7;
    juce::String text = VMSExcelDocWriter::VrowStart (row, (int) cells.size());
    char column = 'A';
    for (const auto& cell : cells)
        text << VMSExcelDocWriter::VsharedStringCell (column++, row, cell);
    sheet.rows.add (text + "</row>");
}

// Takes nothing but the stream so that it can be handed to `VwritePartFile` as the writer; the
// sheet comes from the static.
bool VMSExcel3rdPartyDocWriter::VwriteControlSheet (juce::OutputStream& stream)
{
    return VMSExcelDocWriter::VwriteSheet (stream, thirdPartyControlSheet(), thirdPartyLastColumn);
}

bool VMSExcel3rdPartyDocWriter::Vgenerate3rdPartyExcelFile (const juce::String& targetPath)
{
    const auto folder = VMSExcelDocWriter::VgetTempFolder (tempFolderName);
    // Catches a call without a prepared folder before anything is written.
    if (! folder.isDirectory())
    {
        VUtility::VlogMessageString (1, juce::String ("VMSExcel3rdPartyDocWriter::Vgenerate3rdPartyExcelFile: directory does not exists: ") + tempFolderName);
        return false;
    }

    if (! VMSExcelDocWriter::VwritePartFile (folder.getChildFile ("xl/sharedStrings.xml"), VMSExcelDocWriter::VwriteSharedStrings))
    {
        VUtility::VlogMessage (1, "VMSExcel3rdPartyDocWriter::Vgenerate3rdPartyExcelFile: cannot create share string file");
        return false;
    }
    if (! VMSExcelDocWriter::VwritePartFile (folder.getChildFile ("xl/worksheets/sheet1.xml"), VwriteControlSheet))
    {
        VUtility::VlogMessage (1, "VMSExcel3rdPartyDocWriter::Vgenerate3rdPartyExcelFile: cannot create equipment file");
        return false;
    }
    // Packing comes last because it needs both parts in the folder; if either failed, no workbook
    // is made.
    return VMSExcelDocWriter::VgenerateExcelFile (targetPath, tempFolderName);
}
