#pragma once

#include "export/excel/VMSExcelDocWriter.h"

#include <array>
#include <juce_core/juce_core.h>

/**
    The project's third-party control elements as a workbook from the built-in
    template "ThirdParty_Excel_xlsx": the one sheet "Control Elements", one row per
    element with fifteen text cells A to O. The 22 heading texts always take the
    shared-string indexes 0 to 21 that the template's heading cells use.

    Call `Vprepare3rdPartyTempDocument`, then the rows, then
    `Vgenerate3rdPartyExcelFile`. Static operations on global state (see
    `VMSExcelDocWriter`): message thread only, one export at a time. Failures are
    logged at level 1 and answered with false; showing a message is the caller's.
*/
class VMSExcel3rdPartyDocWriter
{
public:
    static constexpr const char* templateResourceName = "ThirdParty_Excel_xlsx";
    static constexpr const char* tempFolderName = "ThirdParty_Excel_temp";

    /** The texts of one row, columns A to O. */
    using VControlRow = std::array<juce::String, 15>;

    /** Unpacks the template, resets the sheet, cuts the template worksheet and enters
        the heading texts; an empty company becomes "N/A", an empty author "Unknown". */
    static bool Vprepare3rdPartyTempDocument (const juce::String& projectName, const juce::String& companyName,
                                              const juce::String& author);

    /** Appends one row. */
    static void VaddControlRow (const VControlRow& cells);

    /** Writes the shared strings and the sheet into the temporary folder and packs
        it into the workbook at the full target path. */
    static bool Vgenerate3rdPartyExcelFile (const juce::String& targetPath);

    /** The sheet writer (last column O). */
    static bool VwriteControlSheet (juce::OutputStream& stream);
};
