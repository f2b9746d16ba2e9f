/*
 * Loads wall items from XML attribute text and checks what they write back, how they name their
 * values, which property rows they offer and which edits they accept. Most tests start from
 * item(), then read the object through its getters, ownAttributes or a property table filled by
 * rowsOf. Edits go through VupdateObjectProperty, and the warnings they raise are collected by a
 * scripted prompt service. The action type has two numberings that must not be mixed: the stored
 * one starts at 0, while property row 178 shows the stored value plus 1.
 */
#include "VPanelItemFixture.h"

#include "control/panel/VControlPendrelControlComponent.h"
#include "support/VScriptedPromptService.h"

namespace
{
constexpr int32_t wallItemKind = 113003;
} // namespace

class VControlPendrelControlComponentTest : public VPanelItemFixture
{
protected:
    // The attributes are inserted as XML source, so special characters must arrive escaped.
    // Without children the item is unbound; tests that need a bound one pass child (...).
    VControlPendrelControlComponent* item (const juce::String& attributes, const juce::String& children = {})
    {
        return load<VControlPendrelControlComponent> (wallItemKind, attributes, children);
    }
};

//==============================================================================
// XML

TEST_F (VControlPendrelControlComponentTest, AttributesWriteWhatDiffersFromTheDefaults)
{
    // An item with nothing but defaults writes no attribute at all, which is the baseline for the
    // cases below.
    auto* fresh = create<VControlPendrelControlComponent> (wallItemKind);
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (ownAttributes (*fresh), juce::String());

    // Each written attribute carries a leading space. Input and output may differ: controller 300
    // comes back as 44, which is 300 - 256, and a value equal to the default, such as a time-out
    // of 0, disappears.
    struct Case { const char* attributes; const char* written; };
    const Case cases[] = {
        { "CONTROLLER_ID=\"300\"", " CONTROLLER_ID=\"44\"" },
        { "REVERSE=\"2\"", "" },
        { "REVERSE=\"1\" ACTION_TYPE=\"5\" TOGGLE_ON_TEXT=\"O&lt;n\" TOGGLE_OFF_TEXT=\"Off\"",
          " REVERSE=\"1\" ACTION_TYPE=\"5\" TOGGLE_ON_TEXT=\"O&lt;n\" TOGGLE_OFF_TEXT=\"Off\"" },
        { "PENDREL_LABEL=\"Hall &amp; 1\" ADVANCE=\"TRUE\" LABEL_IMAGE=\"TRUE\" IMAGE=\"a.bmp\"",
          " PENDREL_LABEL=\"Hall &amp; 1\" ADVANCE=\"TRUE\" LABEL_IMAGE=\"TRUE\" IMAGE=\"a.bmp\"" },
        { "ACTION_TYPE=\"3\" SLIDER_TIMEOUT=\"0\"", " ACTION_TYPE=\"3\"" },
        { "ACTION_TYPE=\"3\" SLIDER_TIMEOUT=\"-1\"", " ACTION_TYPE=\"3\" SLIDER_TIMEOUT=\"-1\"" },
        { "OPT_STR=\"A,'B,C',D\"", " OPT_STR=\"A,&apos;B,C&apos;,D\"" },
        // Every text is escaped: a quote in an entry cannot end the attribute.
        { "OPT_STR=\"x&quot;y,&lt;z&gt;\"", " OPT_STR=\"x&quot;y,&lt;z&gt;\"" },
    };
    for (const auto& c : cases)
    {
        auto* loaded = item (c.attributes);
        const auto written = ownAttributes (*loaded);
        EXPECT_EQ (written, c.written) << c.attributes;
        // What was written is loaded again and must write the same text, so a corrected value such
        // as 44 stays stable over further saves. The trim removes the leading space.
        auto* again = item (written.trim());
        EXPECT_EQ (ownAttributes (*again), written) << c.attributes;
        auto* copy = create<VControlPendrelControlComponent> (wallItemKind);
        // The clone starts as a fresh item, so an attribute the copy forgets would fall back to
        // its default and be missing from the text.
        loaded->VobjectClone (copy, true);
        EXPECT_EQ (ownAttributes (*copy), written) << c.attributes;
    }

    // This points into the first item, which has to stay alive while the next line loads two more.
    const auto* options = &item ("OPT_STR=\"A,'B,C',D\"")->VgetOptions();
    // A comma inside single quotes does not split, and the quotes stay part of the entry: three
    // entries, not four.
    EXPECT_EQ (*options, juce::StringArray ({ "A", "'B,C'", "D" }));
    EXPECT_EQ (item (ownAttributes (*item ("OPT_STR=\"A,'B,C',D\"")).trim())->VgetOptions(), *options) << "the same three after a save";
    EXPECT_EQ (item ("OPT_STR=\"x&quot;y,&lt;z&gt;\"")->VgetOptions(), juce::StringArray ({ "x\"y", "<z>" }));

    // Reading an action button makes it send its value on every press.
    EXPECT_EQ (item ("ACTION_TYPE=\"2\"")->VgetForceValueSend(), 1);
    EXPECT_EQ (item ("ACTION_TYPE=\"1\"")->VgetForceValueSend(), 0);
}

// The bytes are stored as a decimal size, a dot and the encoded data, so a damaged file can
// declare a size that does not match its data.
TEST_F (VControlPendrelControlComponentTest, LabelPictureBytesOfAFileAreCheckedBeforeTheyAreTaken)
{
    // Three control bytes plus the seven letters of "picture" make the 10 given here.
    juce::MemoryBlock bytes ("\x01\x02\x03picture", 10);
    auto* holder = item ("IMAGE_DATA=\"" + bytes.toBase64Encoding() + "\"");
    ASSERT_EQ (holder->VgetImageData(), bytes);
    const auto written = ownAttributes (*holder);
    EXPECT_EQ (written, " IMAGE_DATA=\"" + bytes.toBase64Encoding() + "\"");

    // A declared size the text cannot fill, or a negative one, is refused and logged;
    // the item keeps the bytes it had.
    for (const char* text : { "2000000000.AAAA", "-4.AAAA" })
    {
        auto element = juce::parseXML ("<COMPONENT IMAGE_DATA=\"" + juce::String (text) + "\"/>");
        // The load itself still succeeds with a refused picture; only the log and the unchanged
        // bytes show the refusal.
        ASSERT_TRUE (holder->VloadXMLAttribute (*element)) << text;
        EXPECT_EQ (holder->VgetImageData(), bytes) << text;
    }
    EXPECT_TRUE (log->contains ("IMAGE_DATA refused"));

    // Clearing the flag first proves that setting the image file is what marks the item as
    // modified.
    holder->VsetModified (false);
    holder->VsetPendrelImageFile ("label.bmp");
    EXPECT_EQ (holder->VgetImage(), "label.bmp");
    EXPECT_TRUE (holder->VisModified());
    holder->VsetPendrelOptionStrings ("One,'Two,2'");
    EXPECT_EQ (holder->VgetOptions(), juce::StringArray ({ "One", "'Two,2'" }));
}

//==============================================================================
// Value texts

TEST_F (VControlPendrelControlComponentTest, GenericItemNamesItsValuesByItsSelectionList)
{
    // An entry is found by (value - MIN) / STEP, so value 1 gives B. Value 3 lies past the last
    // entry and falls back to the base class text.
    auto* generic = item ("GENERIC=\"TRUE\" MIN=\"0\" MAX=\"2\" STEP=\"1\" OPT_STR=\"A,B,C\"");
    EXPECT_EQ (generic->VgetValueLabels(), juce::StringArray ({ "A", "B", "C" }));
    EXPECT_EQ (generic->VgetValueText (1), "B");
    EXPECT_EQ (generic->VgetValueText (3), generic->VControlBaseComponent::VgetValueText (3));

    // Every step counts for one entry; a step of 0 counts as 1.
    auto* stepped = item ("GENERIC=\"TRUE\" MIN=\"10\" MAX=\"40\" STEP=\"10\" OPT_STR=\"A,B,C\"");
    // (30 - 10) / 10 is 2, the third entry. Value 40 is within the range but would need a fourth
    // entry, so it gets the base class text.
    EXPECT_EQ (stepped->VgetValueText (30), "C");
    EXPECT_EQ (stepped->VgetValueText (40), stepped->VControlBaseComponent::VgetValueText (40));
    auto* flat = item ("GENERIC=\"TRUE\" MIN=\"0\" MAX=\"2\" STEP=\"0\" OPT_STR=\"A,B,C\"");
    // Taken literally, a step of 0 would mean dividing by zero; counted as 1, value 2 reaches the
    // third entry.
    EXPECT_EQ (flat->VgetValueText (2), "C");

    // An action button chooses its value among the entries: each stands for its value.
    auto* action = item ("GENERIC=\"TRUE\" ACTION_TYPE=\"2\" MIN=\"10\" MAX=\"40\" STEP=\"10\" OPT_STR=\"A,B,C\"");
    VObjectPropertyTable table;
    rowsOf (*action, table);
    // The row offers each value plus 1: A, B and C stand for 10, 20 and 30 and are listed as 11,
    // 21 and 31. The fixed value stored below is the plain 30.
    EXPECT_EQ (table.VgetEntry (27).VgetChoiceValues(), (juce::Array<int32_t> { 11, 21, 31 }));
    ASSERT_TRUE (action->VupdateObjectProperty (27, "C"));
    EXPECT_EQ (action->VgetFixedValue(), 30);
    // A text that is not among the entries is refused.
    EXPECT_FALSE (action->VupdateObjectProperty (27, "D"));

    // Other kinds keep the parameter's labels.
    auto* own = item ("OPT_STR=\"A,B,C\"", child (2));
    // Without GENERIC the item ignores its own selection list for naming values, even though one
    // is loaded.
    EXPECT_EQ (own->VgetValueLabels(), juce::StringArray ({ "Low", "Mid", "High" }));
    EXPECT_EQ (own->VgetValueText (1), "Mid");
}

//==============================================================================
// Properties

TEST_F (VControlPendrelControlComponentTest, RowsFollowTheActionType)
{
    VObjectPropertyTable table;
    auto* unbound = item ("");
    auto rows = rowsOf (*unbound, table);
    EXPECT_FALSE (rows.contains (178)) << "the type is chosen once the item is bound";
    EXPECT_FALSE (rows.contains (95));

    // The lists name only the rows that tell the types apart; rows in neither list are not
    // checked. Type is the stored number.
    struct Case { int type; juce::Array<int> present, absent; };
    const Case cases[] = {
        { 0, { 178, 183 }, { 23, 179, 32, 78, 26, 27 } },
        { 1, { 32, 78, 79 }, { 23, 179, 27 } },
        { 2, { 27 }, { 23, 32, 78 } },
        { 3, { 23, 24, 25, 179 }, { 32, 27 } },
        { 5, { 32, 78, 79 }, { 179 } },
    };
    for (const auto& c : cases)
    {
        auto* bound = item ("ACTION_TYPE=\"" + juce::String (c.type) + "\" SLIDER_TIMEOUT=\"0\"", child (2));
        rows = rowsOf (*bound, table);
        for (auto row : c.present)
            EXPECT_TRUE (rows.contains (row)) << c.type << " " << row;
        for (auto row : c.absent)
            EXPECT_FALSE (rows.contains (row)) << c.type << " " << row;
        // The row is one higher than the stored type, so stored 5 shows as 6.
        EXPECT_EQ (table.VgetEntry (178).VgetValue(), juce::var (c.type + 1));
        if (c.type == 3)
            EXPECT_EQ (table.VgetEntry (179).VgetValue(), juce::var (99)) << "the default time-out";
    }
    // The table still holds the last case here. The choices are not in numeric order: 6, the
    // stored type 5, comes third.
    EXPECT_EQ (table.VgetEntry (178).VgetChoiceValues(), (juce::Array<int32_t> { 1, 2, 6, 3, 4, 5 }));
}

TEST_F (VControlPendrelControlComponentTest, LabelsLongerThanTheDisplayOrEmptyAreRefusedWithAWarning)
{
    VScriptedPromptService::Guard prompts;
    auto* wall = item ("PENDREL_LABEL=\"Old\"", child (1));

    // Ten characters are exactly the limit and still pass.
    ASSERT_TRUE (wall->VupdateObjectProperty (33, "0123456789"));
    EXPECT_EQ (wall->VgetPendrelLabel(), "0123456789");
    // Ten characters of two bytes each: 20 bytes, yet within the limit of 10.
    EXPECT_TRUE (wall->VupdateObjectProperty (33, juce::String::fromUTF8 ("\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f")))
        << "counted in characters, not bytes";

    struct Case { const char* label; const char* warning; };
    const Case cases[] = {
        { "0123456789A", "Number of characters in control object label is over display limit of : 10" },
        { "", "Control object label cannot be empty." },
    };
    for (const auto& c : cases)
    {
        const auto before = wall->VgetPendrelLabel();
        // The answer has to be queued before the edit, because the warning is raised and answered
        // inside that call.
        prompts.service.VqueueAlertAnswer (0);
        EXPECT_FALSE (wall->VupdateObjectProperty (33, c.label)) << c.label;
        ASSERT_FALSE (prompts.service.prompts.empty());
        EXPECT_EQ (prompts.service.prompts.back().text, c.warning);
        // A refused label leaves the previous one in place, here the ten accented characters
        // accepted above.
        EXPECT_EQ (wall->VgetPendrelLabel(), before);
    }
}

TEST_F (VControlPendrelControlComponentTest, TypeChangesCheckTheSelectionListAndNeverChooseNone)
{
    VScriptedPromptService::Guard prompts;
    auto* wide = item ("", child (1));
    prompts.service.VqueueAlertAnswer (0);
    // Row value 5 means stored type 4, the one that needs a selection list, and this item's range
    // exceeds the 64 values allowed.
    EXPECT_FALSE (wide->VupdateObjectProperty (178, 5)) << "100 steps";
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].text, "Selection list has too many values. Max supported items : 64");
    EXPECT_EQ (wide->VgetActionType(), 0);

    // A maximum of 63 counted from 0 gives 64 values, exactly the limit.
    auto* narrow = item ("MAX=\"63\"", child (1));
    narrow->VsetModified (false);
    ASSERT_TRUE (narrow->VupdateObjectProperty (178, 5));
    EXPECT_EQ (narrow->VgetActionType(), 4);
    EXPECT_TRUE (narrow->VisModified());
    // The count is still the one from the wide item, so this change raised no warning.
    EXPECT_EQ (prompts.service.prompts.size(), 1u);

    // To an action button the value starts at the minimum; away from it, none.
    auto* action = item ("MIN=\"5\"", child (1));
    // Row value 3 is stored type 2, the action button, and its value is taken from MIN.
    ASSERT_TRUE (action->VupdateObjectProperty (178, 3));
    EXPECT_EQ (action->VgetFixedValue(), 5);
    EXPECT_EQ (action->VgetForceValueSend(), 0) << "only reading sets the send policy";
    ASSERT_TRUE (action->VupdateObjectProperty (178, 2));
    EXPECT_EQ (action->VgetFixedValue(), -1);
    // Setting the current value again reports false, as do the two invalid choices after it, and
    // the type stays at 1.
    EXPECT_FALSE (action->VupdateObjectProperty (178, 2)) << "unchanged";
    EXPECT_FALSE (action->VupdateObjectProperty (178, 1)) << "None";
    EXPECT_FALSE (action->VupdateObjectProperty (178, 9));
    EXPECT_EQ (action->VgetActionType(), 1);

    // The time-out row stores its default as 0 and "Never" as -1.
    ASSERT_TRUE (action->VupdateObjectProperty (179, -1));
    // The item has stored type 1 here, for which row 179 is not offered, yet the edit is accepted.
    EXPECT_EQ (action->VgetSliderTimeout(), -1);
    ASSERT_TRUE (action->VupdateObjectProperty (179, 99));
    // The row's 99 turns into 0, the default that is left out of the XML.
    EXPECT_EQ (action->VgetSliderTimeout(), 0);
}
