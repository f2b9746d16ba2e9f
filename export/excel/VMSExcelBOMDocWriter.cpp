/*
 * Builds the bill of materials workbook from a template with two worksheets, one for equipment and
 * one for cables. Preparing unpacks the template, cuts both worksheets into static sheets and
 * enters the headings; rows are then added to either sheet in any mixture, and generating writes
 * the parts and packs them. Both sheets draw their texts from one shared-string table, so that
 * table is written once for the two. Preparation must succeed before rows are added, and
 * generating comes last.
 */
#include "export/excel/VMSExcelBOMDocWriter.h"

#include "core/VLog.h"
#include "texts/VTextTables.h"

namespace
{
// Holds the equipment rows between the calls. It outlives an export, which is why preparing resets
// it.
VExcelSheet& bomEquipmentSheet()
{
    static VExcelSheet sheet;
    return sheet;
}

// A separate object from the equipment sheet, so that each list counts its own rows.
VExcelSheet& bomCableSheet()
{
    static VExcelSheet sheet;
    return sheet;
}

// The last columns follow from the row writers below: seven equipment cells end at G, five cable
// cells at E. A new cell in a row needs a change here too.
constexpr const char* bomEquipmentColumn = "G";
constexpr const char* bomCableColumn = "E";

/** Reads and cuts one template worksheet; false with the workbook's log line. */
bool bomCutSheet (const juce::File& file, const juce::String& lastColumn, VExcelSheet& sheet, const char* dimensionMessage)
{
    juce::String text;
    if (! VMSExcelDocWriter::VreadSheetText (file, text))
        return false;
    // A missing dimension is logged with the caller's message, which tells the two sheets apart;
    // missing sheet data leaves the switch and shares one message for both.
    switch (VMSExcelDocWriter::VcutSheet (text, lastColumn, sheet))
    {
        case VMSExcelDocWriter::VSheetCut::cut:
            return true;
        case VMSExcelDocWriter::VSheetCut::noDimension:
            VUtility::VlogMessage (1, dimensionMessage);
            return false;
        case VMSExcelDocWriter::VSheetCut::noSheetData:
            break;
    }
    VUtility::VlogMessage (1, "VMSExcelBOMDocWriter::VprepareBOMTempDocument: Cannot locate sheet data");
    return false;
}
} // namespace

bool VMSExcelBOMDocWriter::VprepareBOMTempDocument (const juce::String& projectName, const juce::String& companyName,
                                                    const juce::String& author)
{
    // Must run before the worksheets are looked up, as it puts them into the temporary folder.
    if (! VMSExcelDocWriter::VprepareTempDocument (templateResourceName, tempFolderName))
        return false;

    auto& equipment = bomEquipmentSheet();
    auto& cables = bomCableSheet();
    // Both sheets are emptied before any file check, so a failed preparation leaves no rows of the
    // previous workbook in them.
    equipment.Vreset();
    cables.Vreset();

    const auto folder = VMSExcelDocWriter::VgetTempFolder (tempFolderName);
    const auto equipmentFile = folder.getChildFile ("xl/worksheets/sheet1.xml");
    const auto cableFile = folder.getChildFile ("xl/worksheets/sheet2.xml");
    // Both worksheets are required before either is cut.
    if (! equipmentFile.existsAsFile() || ! cableFile.existsAsFile())
    {
        VUtility::VlogMessage (1, "VMSExcelBOMDocWriter::VprepareBOMTempDocument: Cannot locate sheet file");
        return false;
    }

    if (! bomCutSheet (equipmentFile, bomEquipmentColumn, equipment,
                       "VMSExcelBOMDocWriter::VprepareBOMTempDocument: Cannot locate equipment dimension"))
        return false;
    // If this fails, the equipment sheet has already been cut while no heading has been entered.
    // The caller has to prepare again from the start and not add rows.
    if (! bomCutSheet (cableFile, bomCableColumn, cables,
                       "VMSExcelBOMDocWriter::VprepareBOMTempDocument: Cannot locate cable dimension"))
        return false;

    // The template's heading cells refer to these indexes: each heading takes the
    // next one, equal to another heading or not.
    using VUtility::VgetCaptionText;
    // Position equals index, from 0 to 19, and the order is not that of the columns: "Device
    // Options" is last here, while the options themselves go into column E. A new text belongs at
    // the end, where it shifts no other index.
    const juce::String headings[] = {
        VgetCaptionText (566), // 0 "Equipment List"
        VgetCaptionText (506), // 1 "Items"
        VgetCaptionText (131), // 2 "Device Name"
        VgetCaptionText (111), // 3 "Manufacturer"
        VgetCaptionText (152), // 4 "Model/Part"
        VgetCaptionText (555), // 5 "Input Connections"
        VgetCaptionText (567), // 6 "Related Cable Item"
        VgetCaptionText (568), // 7 "Cable List"
        VgetCaptionText (556), // 8 "Cable #"
        VgetCaptionText (557), // 9 "Wire Type"
        VgetCaptionText (147), // 10 "Cable ID"
        VgetCaptionText (558), // 11 "Cable Length"
        VgetCaptionText (559), // 12 "Description"
        VgetCaptionText (298), // 13 "Project: "
        VgetCaptionText (569), // 14 "Company :"
        // Blanks of different lengths keep the three empty values apart.
        projectName.isEmpty() ? juce::String (" ") : projectName,
        companyName.isEmpty() ? juce::String ("  ") : companyName,
        VgetCaptionText (401), // 17 "Author :"
        author.isEmpty() ? juce::String ("   ") : author,
        VgetCaptionText (831), // 19 "Device Options"
    };
    // The loop relies on the shared-string table being empty, so that these texts take the first
    // indexes and the row texts follow.
    for (const auto& heading : headings)
        VMSExcelDocWriter::VappendSharedString (heading);
    return true;
}

void VMSExcelBOMDocWriter::VaddEquipmentRow (const juce::String& item, const juce::String& deviceName,
                                             const juce::String& manufacturer, const juce::String& model,
                                             const juce::String& options, const juce::String& inputConnection,
                                             const juce::String& relatedCable)
{
    auto& sheet = bomEquipmentSheet();
    // Seven rows stay free for the headings: the count goes from 0 to 1 for the first device,
    // which gives row 8.
    const int row = ++sheet.rowCount + 7;
    juce::String text = VMSExcelDocWriter::VrowStart (row, 7);
    char column = 'A';
    // The order of this list is the order of the columns, from the item in A to the related cable
    // in G. Pointers spare a copy of each string. The number of entries must agree with the 7
    // passed to `VrowStart`.
    for (const auto* cell : { &item, &deviceName, &manufacturer, &model, &options, &inputConnection, &relatedCable })
        text << VMSExcelDocWriter::VsharedStringCell (column++, row, *cell);
    sheet.rows.add (text + "</row>");
}

void VMSExcelBOMDocWriter::VaddCableRow (int cableNumber, const juce::String& wireType, const juce::String& cableID,
                                         const juce::String& length, const juce::String& description)
{
    auto& sheet = bomCableSheet();
    // Counted apart from the equipment, so the first cable is also in row 8, but of its own sheet.
    const int row = ++sheet.rowCount + 7;
    // The cable number is written as a numeric cell and takes no shared string; the four texts
    // after it start at column B.
    juce::String text = VMSExcelDocWriter::VrowStart (row, 5) + VMSExcelDocWriter::VnumberCell ('A', row, cableNumber);
    char column = 'B';
    for (const auto* cell : { &wireType, &cableID, &length, &description })
        text << VMSExcelDocWriter::VsharedStringCell (column++, row, *cell);
    sheet.rows.add (text + "</row>");
}

// Has the signature `VwritePartFile` is given for a part, so the sheet and its last column are
// fixed here and not passed in.
bool VMSExcelBOMDocWriter::VwriteEquipmentSheet (juce::OutputStream& stream)
{
    return VMSExcelDocWriter::VwriteSheet (stream, bomEquipmentSheet(), bomEquipmentColumn);
}

// The cable counterpart, bound to the other static sheet and to column E.
bool VMSExcelBOMDocWriter::VwriteCableSheet (juce::OutputStream& stream)
{
    return VMSExcelDocWriter::VwriteSheet (stream, bomCableSheet(), bomCableColumn);
}

bool VMSExcelBOMDocWriter::VgenerateBOMExcelFile (const juce::String& targetPath)
{
    const auto folder = VMSExcelDocWriter::VgetTempFolder (tempFolderName);
    // Without a prepared folder there are no template parts to complete, so the call ends before
    // writing.
    if (! folder.isDirectory())
    {
        VUtility::VlogMessageString (1, juce::String ("VMSExcelBOMDocWriter::VgenerateBOMExcelFile: directory does not exists: ") + tempFolderName);
        return false;
    }

    // Holds the headings and the texts of both lists, so it is written only now, when all rows
    // have been added.
    if (! VMSExcelDocWriter::VwritePartFile (folder.getChildFile ("xl/sharedStrings.xml"), VMSExcelDocWriter::VwriteSharedStrings))
    {
        VUtility::VlogMessage (1, "VMSExcelBOMDocWriter::VgenerateBOMExcelFile: cannot create share string file");
        return false;
    }
    // The file numbers must agree with those read during preparation: equipment is sheet1 and
    // cables are sheet2. Swapping them would put each list under the other's headings.
    if (! VMSExcelDocWriter::VwritePartFile (folder.getChildFile ("xl/worksheets/sheet1.xml"), VwriteEquipmentSheet))
    {
        VUtility::VlogMessage (1, "VMSExcelBOMDocWriter::VgenerateBOMExcelFile: cannot create equipment file");
        return false;
    }
    if (! VMSExcelDocWriter::VwritePartFile (folder.getChildFile ("xl/worksheets/sheet2.xml"), VwriteCableSheet))
    {
        VUtility::VlogMessage (1, "VMSExcelBOMDocWriter::VgenerateBOMExcelFile: cannot create cable file");
        return false;
    }
    // Reached only when all three parts were written; an earlier failure returns before the target
    // path is used.
    return VMSExcelDocWriter::VgenerateExcelFile (targetPath, tempFolderName);
}
