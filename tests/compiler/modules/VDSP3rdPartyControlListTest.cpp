/*
 * Tests a list of third-party control entries, each stored under a packed 32-bit address and
 * carrying a unique name. The name registry and the entry count belong to the caller and are
 * passed into each add, rename or removal, so several lists can share them. The tests follow an
 * entry from there through XML and cloning, into sorted rows for display, and finally into two
 * kinds of binary table. That last step also needs the module definition, which supplies the
 * parameter's properties.
 */
#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"
#include "model/ids/VUniqueName.h"
#include "compiler/modules/VDSP3rdPartyControlList.h"
#include "core/VXmlReader.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
    // Packs the four address parts into one key, first part in the top byte: key (1, 2, 0, 17)
    // gives 0x01020011. The casts come before the shifts because a uint8_t promotes to signed int,
    // where a first part of 128 or more would not fit after shifting by 24.
    constexpr uint32_t key (uint8_t mt, uint8_t c, uint8_t a, uint8_t p)
    {
        return ((uint32_t) mt << 24) | ((uint32_t) c << 16) | ((uint32_t) a << 8) | p;
    }

    // Parses the written text again, so the tests compare unescaped attribute values and not raw
    // text. Callers must check the result for null before using it.
    std::unique_ptr<juce::XmlElement> saved (VDSP3rdPartyControlList& list)
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE (list.VsaveXML (out, 0, nullptr, nullptr));
        return VUtility::VparseXml (out.toString());
    }
}

class VDSP3rdPartyControlListTest : public VTempDataFolder {};

TEST_F (VDSP3rdPartyControlListTest, NamesAndDeviceCount)
{
    VDSP3rdPartyControlList list;
    VUniqueName names;
    int32_t count = 0;
    ASSERT_TRUE (list.VsetConfig (key (1, 2, 0, 17), "Volume", names, count));
    EXPECT_EQ (count, 1);
    EXPECT_TRUE (names.VhasName ("Volume"));
    EXPECT_EQ (list.VgetConfig (key (1, 2, 0, 17))->VgetAddress().VgetParamID(), 17);
    EXPECT_EQ (list.VgetConfig (key (1, 2, 0, 17))->VgetConfigKey(), 0x01020011u);

    ASSERT_TRUE (list.VsetConfig (key (1, 3, 0, 1), "Mute", names, count));
    EXPECT_TRUE (list.VsetConfig (key (1, 2, 0, 17), "Volume", names, count));  // own name
    EXPECT_FALSE (list.VsetConfig (key (1, 2, 0, 17), "mute", names, count));   // another's, any case
    EXPECT_FALSE (list.VsetConfig (key (1, 4, 0, 1), "Mute", names, count));    // new entry, taken name
    // Only the two new addresses were counted; setting an entry again under its own name and the
    // two refusals leave the count alone.
    EXPECT_EQ (count, 2);

    // At the device's limit a new entry is refused but a rename still works.
    count = 100;
    // The list holds just two entries here, so the refusal comes from the count passed in and not
    // from the list's own size.
    EXPECT_FALSE (list.VsetConfig (key (1, 5, 0, 1), "Fresh", names, count));
    EXPECT_TRUE (list.VsetConfig (key (1, 2, 0, 17), "Level", names, count));
    EXPECT_FALSE (names.VhasName ("Volume"));
    EXPECT_TRUE (names.VhasName ("Level"));
    juce::String name;
    EXPECT_TRUE (list.VgetConfigName (key (1, 2, 0, 17), name));
    EXPECT_EQ (name, "Level");

    // Back to the real number of entries, since removal subtracts from whatever the caller passes.
    // The failed second removal must not subtract again, so 2 becomes 1.
    count = 2;
    EXPECT_TRUE (list.VremoveConfigByKey (key (1, 3, 0, 1), names, count));
    EXPECT_FALSE (list.VremoveConfigByKey (key (1, 3, 0, 1), names, count));
    EXPECT_EQ (count, 1);
    EXPECT_FALSE (names.VhasName ("Mute"));

    ASSERT_TRUE (list.VsetConfig (key (1, 6, 0, 1), "Other", names, count));
    count = 1; // fewer than the entries: never below 0
    EXPECT_TRUE (list.VremoveAllConfigs (names, count));
    EXPECT_EQ (count, 0);
    EXPECT_EQ (list.VgetConfigCount(), 0);
    EXPECT_FALSE (names.VhasName ("Level"));
}

TEST_F (VDSP3rdPartyControlListTest, SaveLoadAndClone)
{
    VDSP3rdPartyControlList list;
    list.VsetMaxConfig (1000);
    VUniqueName names;
    int32_t count = 0;
    // The markup characters and quotes in this name must be escaped on saving, or the text would
    // not parse back to the same name.
    ASSERT_TRUE (list.VsetConfig (key (1, 2, 0, 17), "A<b>\"c\"", names, count));
    ASSERT_TRUE (list.VsetConfig (key (3, 0, 1, 2), "Second", names, count));

    auto xml = saved (list);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "DSP_3RDPARTY_LIST");
    EXPECT_EQ (xml->getIntAttribute ("MAX_CONFIG"), 1000);
    ASSERT_EQ (xml->getNumChildElements(), 2);
    auto* first = xml->getChildElement (0);
    EXPECT_EQ (first->getIntAttribute ("MT"), 1);
    EXPECT_EQ (first->getIntAttribute ("C"), 2);
    EXPECT_EQ (first->getIntAttribute ("P"), 17);
    EXPECT_EQ (first->getStringAttribute ("N"), "A<b>\"c\"");

    // A repeated address keeps the first entry.
    auto* duplicate = new juce::XmlElement (*first);
    // The copy keeps the address and differs only in name, so the name found after loading shows
    // which entry won. The parent element takes ownership of the copy.
    duplicate->setAttribute ("N", "Later");
    xml->addChildElement (duplicate);
    VDSP3rdPartyControlList loaded;
    ASSERT_TRUE (loaded.VloadXML (*xml));
    EXPECT_EQ (loaded.VgetMaxConfig(), 1000);
    EXPECT_EQ (loaded.VgetConfigCount(), 2);
    juce::String name;
    EXPECT_TRUE (loaded.VgetConfigName (key (1, 2, 0, 17), name));
    EXPECT_EQ (name, "A<b>\"c\"");

    VDSP3rdPartyControlList copy;
    // Cloning from the loaded list means that "Second" has passed through saving, loading and
    // cloning by the time it is checked.
    loaded.VobjectClone (&copy, true);
    EXPECT_EQ (copy.VgetMaxConfig(), 1000);
    EXPECT_TRUE (copy.VgetConfigName (key (3, 0, 1, 2), name));
    EXPECT_EQ (name, "Second");

    VLogCapture log;
    VDSP3rdPartyControlConfigEntry stranger;
    EXPECT_FALSE (copy.vremoveConfig (&stranger));
    EXPECT_FALSE (copy.vaddConfig (nullptr));
    EXPECT_TRUE (log.contains ("VDSP3rdPartyControlList::vremoveConfig: Error removing 3rd party config from list"));
    EXPECT_TRUE (log.contains ("VDSP3rdPartyControlList::vaddConfig: Error adding 3rd party config to list"));
}

TEST_F (VDSP3rdPartyControlListTest, CollectedRowsAreSortedAndNumbered)
{
    VUniqueName names;
    int32_t count = 0;
    VDSP3rdPartyControlList mixer, gain;
    // Added in descending address order, and collected before the other list, so the expected
    // order cannot come from insertion alone.
    ASSERT_TRUE (mixer.VsetConfig (key (2, 3, 0, 1), "m3", names, count));
    ASSERT_TRUE (mixer.VsetConfig (key (2, 1, 0, 1), "m1", names, count));
    ASSERT_TRUE (gain.VsetConfig (key (1, 0, 0, 5), "g", names, count));

    juce::Array<VDSP3rdPartyControlConfigEntry*> rows;
    int32_t counter = 0;
    // Rows and counter carry on from one call to the next. The result follows ascending keys
    // across both lists: 0x01000005, 0x02010001, 0x02030001.
    mixer.VcollectConfigs (rows, counter, 1, "Dev", 10, "Mixer", nullptr);
    gain.VcollectConfigs (rows, counter, 1, "Dev", 11, "Gain", nullptr);
    ASSERT_EQ (rows.size(), 3);
    EXPECT_EQ (rows[0]->VgetName(), "g");
    EXPECT_EQ (rows[1]->VgetName(), "m1");
    EXPECT_EQ (rows[2]->VgetName(), "m3");
    EXPECT_EQ (counter, 3);

    // A second collection renumbers and takes the names as they are now (a renamed
    // device or module must not be listed under its old name), but keeps the other
    // first details.
    juce::Array<VDSP3rdPartyControlConfigEntry*> again;
    gain.VcollectConfigs (again, counter, 2, "Renamed", 12, "Other", nullptr);
    // The counter stood at 3 after the first collection, so this row becomes 4 even though the
    // array is new.
    EXPECT_EQ (again[0]->VgetDetails().number, 4);
    EXPECT_EQ (again[0]->VgetDetails().deviceName, "Renamed");
    EXPECT_EQ (again[0]->VgetDetails().moduleName, "Other");
    EXPECT_EQ (again[0]->VgetDetails().deviceValue, 1);
    EXPECT_EQ (again[0]->VgetDetails().moduleComponentID, 11);

    // Without a parameter definition nothing is written into the table.
    VDSPBoreline3rdPartyControlConfig table;
    EXPECT_FALSE (gain.VwriteConfigData (11, &table, nullptr));
    EXPECT_EQ (table.VgetConfigCount(), 0);
}

TEST_F (VDSP3rdPartyControlListTest, EntriesCompileIntoBothTableKinds)
{
    auto xml = VUtility::VparseXml (juce::String (
        "<DEFINITION ID=\"10\" NAME=\"Gain\">"
        "<DSP_PARAMETER ID=\"5\" NAME=\"Level\" MODTYPE=\"3\" THIRD_TYPE=\"2\" THIRD_TOGGLE=\"TRUE\" THIRD_STRING_TYPE=\"4\""
        " PRECISION=\"2\" D_MIN=\"-1000\" D_MAX=\"1200\" VT=\"1\"/>"
        "</DEFINITION>"));
    ASSERT_NE (xml, nullptr);
    VDSPModuleDefinition definition;
    ASSERT_EQ (definition.VloadXML (xml.get()), 10);

    VDSP3rdPartyControlList list;
    VUniqueName names;
    int32_t count = 0;
    // The last address part, 5, matches the ID of the DSP_PARAMETER above, from which the type,
    // precision and toggle values are taken.
    ASSERT_TRUE (list.VsetConfig (key (3, 2, 1, 5), "Main", names, count));

    VDSPBoreline3rdPartyControlConfig second;
    ASSERT_TRUE (list.VwriteConfigData (7, &second, &definition));
    uint32_t size = 0;
    const auto* r = second.VgetConfigBuffer (size) + 1;
    // The flags add up to 25.
    EXPECT_EQ (r[33], 1 + 4 * 2 + 16); // toggle, type 2, module type not 1
    EXPECT_EQ (r[34], 4);
    EXPECT_EQ (r[39], 100);            // scale 10^2
    EXPECT_EQ (r[51], 7);              // module ID
    EXPECT_EQ (r[55], 2);
    EXPECT_EQ (r[59], 1);
    EXPECT_EQ (r[63], 5);

    VDSPMarwen3rdPartyControlConfig first;
    ASSERT_TRUE (list.VwriteConfigData (7, &first, &definition));
    const auto* m = first.VgetConfigBuffer (size) + 2;
    // The path joins the definition's name, the module ID 7 passed to the write, and the four
    // address parts 3, 2, 1 and 5. The entry's own name, "Main", does not appear in it. No length
    // is given, so the text must end in a zero byte.
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) m + 48), "/D_B/Gain/7/3/2/1/5");
}
