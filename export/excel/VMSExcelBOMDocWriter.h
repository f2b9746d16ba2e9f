#pragma once

#include "export/excel/VMSExcelDocWriter.h"

#include <juce_core/juce_core.h>

/**
    The project's bill of material as a workbook from the built-in template
    "BOM_Excel_xlsx": the sheet "Equipment List" (columns A to G, one row per record)
    and the sheet "Cable List" (columns A to E, one row per record with a cable; the
    cable number is the one number cell). The twenty heading texts always take the
    shared-string indexes 0 to 19 that the template's heading cells use.

    Call `VprepareBOMTempDocument`, then the rows, then `VgenerateBOMExcelFile`.
    Static operations on global state (see `VMSExcelDocWriter`): message thread only,
    one export at a time. Failures are logged at level 1 and answered with false;
    showing a message is the caller's.
*/
class VMSExcelBOMDocWriter
{
public:
    static constexpr const char* templateResourceName = "BOM_Excel_xlsx";
    static constexpr const char* tempFolderName = "BOM_Excel_temp";

    /** Unpacks the template, resets both sheets, cuts both template worksheets and
        enters the heading texts; the empty project, company and author become one,
        two and three blanks. */
    static bool VprepareBOMTempDocument (const juce::String& projectName, const juce::String& companyName,
                                         const juce::String& author);

    /** Appends one equipment row (every cell text). */
    static void VaddEquipmentRow (const juce::String& item, const juce::String& deviceName,
                                  const juce::String& manufacturer, const juce::String& model,
                                  const juce::String& options, const juce::String& inputConnection,
                                  const juce::String& relatedCable);

    /** Appends one cable row: the number cell A, then four text cells B to E. */
    static void VaddCableRow (int cableNumber, const juce::String& wireType, const juce::String& cableID,
                              const juce::String& length, const juce::String& description);

    /** Writes the shared strings and both sheets into the temporary folder and packs
        it into the workbook at the full target path. */
    static bool VgenerateBOMExcelFile (const juce::String& targetPath);

    /** The sheet writers (last columns G and E). */
    static bool VwriteEquipmentSheet (juce::OutputStream& stream);
    static bool VwriteCableSheet (juce::OutputStream& stream);
};
