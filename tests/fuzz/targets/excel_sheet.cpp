// A template worksheet as the workbook export reads it back from its temporary
// folder: the bytes are read as the sheet file and cut for each last column the
// workbooks use. A cut must give back the text around the dropped dimension element:
// head before the marker, middle from the views, tail from the end of the sheet data.
#include "fuzz/VFuzzTarget.h"

#include "export/excel/VMSExcelDocWriter.h"

VFUZZ_TARGET (excel_sheet) (const uint8_t* data, size_t size)
{
    const auto file = VFuzzTargets::VwriteScratchFile ("sheet1.xml", data, size);
    juce::String text;
    if (! VMSExcelDocWriter::VreadSheetText (file, text))
        return 0;

    for (const char* column : { "E", "G", "O" })
    {
        VExcelSheet sheet;
        const auto result = VMSExcelDocWriter::VcutSheet (text, column, sheet);
        if (result != VMSExcelDocWriter::VSheetCut::cut)
        {
            VFUZZ_CHECK (sheet.head.isEmpty() && sheet.middle.isEmpty() && sheet.tail.isEmpty());
            continue;
        }
        const juce::String marker = juce::String ("<dimension ref=\"A1:") + column;
        VFUZZ_CHECK (text.startsWith (sheet.head + marker));
        VFUZZ_CHECK (! sheet.head.contains (marker));
        VFUZZ_CHECK (sheet.middle.startsWith ("<sheetViews"));
        VFUZZ_CHECK (! sheet.middle.contains ("</sheetData>"));
        VFUZZ_CHECK (sheet.tail.startsWith ("</sheetData>"));
        VFUZZ_CHECK (text.endsWith (sheet.middle + sheet.tail));

        sheet.rowCount = 1;
        sheet.rows.add ("<row r=\"8\"/>");
        juce::MemoryOutputStream out;
        VFUZZ_CHECK (VMSExcelDocWriter::VwriteSheet (out, sheet, column));
        VFUZZ_CHECK (out.toUTF8() == sheet.head + marker + "8\"/>" + sheet.middle + "<row r=\"8\"/>" + sheet.tail);
    }
    return 0;
}
