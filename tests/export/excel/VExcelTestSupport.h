#pragma once

#include "core/VXmlReader.h"
#include "core/VZipUtil.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <map>
#include <memory>

/**
    Reading a written workbook back the way the system reads archives and XML: the
    archive unpacked with the zip code, each part parsed with the checked reader.
*/
namespace VExcelTestSupport
{
/** Unpacks the workbook into a fresh folder beside it ("<name>.unpacked"). */
inline juce::File unpackWorkbook (const juce::File& workbook)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (workbook.loadFileAsData (bytes)) << workbook.getFullPathName();
    const auto folder = workbook.getSiblingFile (workbook.getFileName() + ".unpacked");
    folder.deleteRecursively();
    EXPECT_TRUE (folder.createDirectory());
    EXPECT_TRUE (VUtility::VunzipToDirectory (bytes.getData(), bytes.getSize(), folder)) << workbook.getFullPathName();
    return folder;
}

/** A part's text. */
inline juce::String partText (const juce::File& folder, const juce::String& part)
{
    return folder.getChildFile (part).loadFileAsString();
}

/** A part parsed by the checked reader (a failed expectation when it does not parse). */
inline std::unique_ptr<juce::XmlElement> parsePart (const juce::File& folder, const juce::String& part)
{
    juce::String reason;
    auto xml = VUtility::VparseXmlFile (folder.getChildFile (part), &reason);
    EXPECT_NE (xml, nullptr) << part << ": " << reason;
    return xml;
}

/** The texts of the shared-strings part in order. The part is checked by the
    reader, but the texts are taken from the part's text: the reader drops text that
    is only blanks, which the workbooks use for empty values. */
inline juce::StringArray sharedStrings (const juce::File& folder)
{
    juce::StringArray texts;
    auto sst = parsePart (folder, "xl/sharedStrings.xml");
    if (sst == nullptr)
        return texts;
    auto rest = partText (folder, "xl/sharedStrings.xml");
    while (rest.contains ("<si><t>"))
    {
        rest = rest.fromFirstOccurrenceOf ("<si><t>", false, false);
        texts.add (rest.upToFirstOccurrenceOf ("</t>", false, false)
                       .replace ("&lt;", "<").replace ("&gt;", ">").replace ("&quot;", "\"")
                       .replace ("&apos;", "'").replace ("&amp;", "&"));
    }
    EXPECT_EQ (texts.size(), sst->getNumChildElements());
    return texts;
}

/** A cell as written: its style, its type and its value. */
struct Cell
{
    juce::String style, type, value;
};

/** Every cell of a worksheet part by its reference ("A7"). */
inline std::map<juce::String, Cell> sheetCells (const juce::File& folder, const juce::String& part)
{
    std::map<juce::String, Cell> cells;
    auto sheet = parsePart (folder, part);
    if (sheet == nullptr)
        return cells;
    if (auto* data = sheet->getChildByName ("sheetData"))
        for (auto* row : data->getChildWithTagNameIterator ("row"))
            for (auto* c : row->getChildWithTagNameIterator ("c"))
            {
                auto* v = c->getChildByName ("v");
                cells[c->getStringAttribute ("r")] = { c->getStringAttribute ("s"), c->getStringAttribute ("t"),
                                                       v != nullptr ? v->getAllSubText() : juce::String() };
            }
    return cells;
}

/** The text a cell shows: its shared string, or its value for a number cell. */
inline juce::String shownText (const std::map<juce::String, Cell>& cells, const juce::StringArray& strings,
                               const juce::String& ref)
{
    const auto found = cells.find (ref);
    if (found == cells.end())
        return "<no cell>";
    return found->second.type == "s" ? strings[found->second.value.getIntValue()] : found->second.value;
}

/** The `ref` of the worksheet's dimension. */
inline juce::String dimensionOf (const juce::File& folder, const juce::String& part)
{
    auto sheet = parsePart (folder, part);
    auto* dimension = sheet != nullptr ? sheet->getChildByName ("dimension") : nullptr;
    return dimension != nullptr ? dimension->getStringAttribute ("ref") : juce::String();
}
} // namespace VExcelTestSupport
