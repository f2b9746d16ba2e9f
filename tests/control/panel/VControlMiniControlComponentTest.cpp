/*
 * Checks the mini and CAN panel items all the way from XML to compiled bytes. Items come from the
 * fixture's load and create and are read back as attribute text, as property rows and as 64-byte
 * records in a VBorelineMiniPanelConfig. Within a record test the buffer is shared, so each step
 * either resets it or builds on its fill count. The last test goes through a whole page instead:
 * items are added to it, load their XML, and the compile turns project device numbers into
 * addresses.
 */
#include "VPanelItemFixture.h"

#include "compiler/data/VBorelineMiniPanelConfig.h"
#include "control/panel/VControlCANControlComponent.h"
#include "control/panel/VControlMiniControlComponent.h"
#include "control/panel/VControlPanelMiniContainer.h"
#include "model/devices/frame/VDeviceMaps.h"
#include "texts/VTextTables.h"

namespace
{
constexpr int32_t miniButtonKind = 113000;
constexpr int32_t miniDialKind = 113001;
constexpr int32_t canButtonKind = 113004;
constexpr int32_t canDialKind = 113005;

/** The "GAIN" parameter 2 of module 3 (type 0) on device 0x0000000100000002, channel 1. */
const char* const gainChild = "<DSP_CONTROL DSP_TYPE=\"0\" MN=\"GAIN\" MID=\"3\" DEVICE_PHYSICAL_ID=\"4294967298\" MT=\"0\" C=\"1\" A=\"0\" P=\"2\"/>";

// Group size 1 puts a blank between the bytes. JUCE writes hex in lower case, and the expected
// records are spelled in capitals.
juce::String miniHex (const uint8_t* bytes, int size)
{
    return juce::String::toHexString (bytes, size, 1).toUpperCase();
}
} // namespace

class VControlMiniControlComponentTest : public VPanelItemFixture
{
};

//==============================================================================
// XML

TEST_F (VControlMiniControlComponentTest, ItemNumbersAreKeptInEightBits)
{
    // The text in written is compared exactly, leading blanks included; an empty one means that
    // the item writes no attribute of its own.
    struct Case { int32_t kind; const char* attributes; const char* written; };
    // The low byte is what survives: 300 is 0x12C and comes back as 0x2C = 44, 258 is 0x102 and
    // comes back as 2. The CAN button's 0 is left out of the text. The label row also shows that
    // "a<b" is escaped again on writing.
    const Case cases[] = {
        { miniDialKind, "CONTROLLER_ID=\"300\"", " CONTROLLER_ID=\"44\"" },
        { miniButtonKind, "CONTROLLER_ID=\"300\" MINI_LABEL=\"a&lt;b\"", " CONTROLLER_ID=\"44\" MINI_LABEL=\"a&lt;b\"" },
        { canDialKind, "CONTROL_ID=\"258\"", " CONTROL_ID=\"2\"" },
        { canButtonKind, "CONTROL_ID=\"0\"", "" },
    };
    for (const auto& c : cases)
    {
        // Loaded through the common base because the table mixes two class families. The casts
        // below pick the class whose own attributes are compared, and a kind that is neither fails
        // the test.
        auto* item = load<VControlBaseComponent> (c.kind, c.attributes);
        ASSERT_NE (item, nullptr) << c.kind;
        if (auto* mini = dynamic_cast<VControlMiniControlComponent*> (item))
            EXPECT_EQ (ownAttributes (*mini), c.written) << c.attributes;
        else if (auto* can = dynamic_cast<VControlCANControlComponent*> (item))
            EXPECT_EQ (ownAttributes (*can), c.written) << c.attributes;
        else
            ADD_FAILURE() << c.kind;

        // A copy writes the same.
        auto* copy = create<VControlBaseComponent> (c.kind);
        item->VobjectClone (copy, true);
        // The whole attribute text is compared here, base classes included, so a written member
        // that VobjectClone leaves behind shows up as a difference.
        juce::MemoryOutputStream original, copied;
        ASSERT_TRUE (item->VsaveXMLAttribute (original, nullptr, nullptr));
        ASSERT_TRUE (copy->VsaveXMLAttribute (copied, nullptr, nullptr));
        EXPECT_EQ (copied.toString(), original.toString()) << c.attributes;
    }
}

TEST_F (VControlMiniControlComponentTest, MiniButtonKeepsAnyReverseValueAndWritesItsFlagsAfterAnExtraBlank)
{
    // REVERSE is kept as a number, not as a flag: 2 survives loading and saving, while row 32
    // shows false for it.
    auto* button = load<VControlMiniButtonComponent> (miniButtonKind, "REVERSE=\"2\" AS_ACTION=\"TRUE\"");
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->VgetReverse(), 2);
    // Both flags come out with two blanks before them, where the attributes in the test above have
    // one. The comparison is on exact text, so a change of spacing in the writer fails here.
    EXPECT_EQ (ownAttributes (*button), "  REVERSE=\"2\"  AS_ACTION=\"TRUE\"");
    VObjectPropertyTable table;
    rowsOf (*button, table);
    EXPECT_EQ (table.VgetEntry (32).VgetValue(), juce::var (false)) << "the row shows only a reverse of 1";

    // The dial reads no reverse.
    auto* dial = load<VControlMiniDialComponent> (miniDialKind, "REVERSE=\"1\"");
    EXPECT_EQ (dial->VgetReverse(), 0);
    EXPECT_EQ (ownAttributes (*dial), juce::String());
}

//==============================================================================
// Properties

TEST_F (VControlMiniControlComponentTest, RowsOfTheMiniItems)
{
    auto* dial = load<VControlMiniDialComponent> (miniDialKind, "MINI_LABEL=\"Vol\"", child (1));
    VObjectPropertyTable table;
    auto rows = rowsOf (*dial, table);
    EXPECT_FALSE (rows.contains (95));
    EXPECT_TRUE (rows.contains (23));
    EXPECT_EQ (table.VgetEntry (33).VgetValue(), juce::var ("Vol"));
    EXPECT_FALSE (rows.contains (28));

    // Without AS_ACTION the button is a toggle, and row 27 is hidden. The same row turns up once
    // the button is in action mode, as the next test shows.
    auto* button = load<VControlMiniButtonComponent> (miniButtonKind, "", child (2));
    rows = rowsOf (*button, table);
    for (int row : { 23, 24, 25, 95, 26, 27 })
        EXPECT_FALSE (rows.contains (row)) << row;
    EXPECT_EQ (table.VgetEntry (28).VgetValue(), juce::var (VUtility::VgetCaptionText (781)));
    EXPECT_EQ (table.VgetEntry (28).VgetChoiceTexts(), juce::StringArray ({ "Act as toggle button", "Act as action button" }));

    // Either mode flag off locks the rows.
    table.VclearAll();
    ASSERT_TRUE (button->VfillObjectProperties (table, true, false));
    EXPECT_TRUE (table.VgetEntry (33).VisReadOnly());
    EXPECT_TRUE (table.VgetEntry (28).VisReadOnly());

    auto* can = load<VControlCANDialComponent> (canDialKind, "", child (1));
    rows = rowsOf (*can, table);
    EXPECT_FALSE (rows.contains (95));
    EXPECT_FALSE (rows.contains (33));
}

TEST_F (VControlMiniControlComponentTest, SwitchingToActionModeMarksTheButtonAndResetsItsValue)
{
    auto* button = load<VControlMiniButtonComponent> (miniButtonKind, "", child (2));
    // Cleared so that the VisModified checks below speak for the edits alone.
    button->VsetModified (false);
    const auto action = VUtility::VgetCaptionText (780);
    const auto toggle = VUtility::VgetCaptionText (781);

    EXPECT_FALSE (button->VupdateObjectProperty (28, toggle)) << "already a toggle";
    EXPECT_FALSE (button->VisModified());

    ASSERT_TRUE (button->VupdateObjectProperty (28, action));
    EXPECT_TRUE (button->VisAsAction());
    EXPECT_TRUE (button->VisModified()) << "else closing the project loses the change";
    // Action mode starts from a real value, 0 here, against the -1 that toggle mode goes back to
    // further down.
    EXPECT_EQ (button->VgetFixedValue(), 0) << "the effective minimum";

    // In action mode the value is chosen among the labels.
    VObjectPropertyTable table;
    const auto rows = rowsOf (*button, table);
    EXPECT_TRUE (rows.contains (27));
    EXPECT_EQ (table.VgetEntry (27).VgetValue(), juce::var ("Low"));
    // Row 27 takes a label and stores its value: "Low" stands for 0 and "High" for 2. The label
    // already chosen, or one that is not in the list, returns false.
    EXPECT_TRUE (button->VupdateObjectProperty (27, "High"));
    EXPECT_EQ (button->VgetFixedValue(), 2);
    EXPECT_FALSE (button->VupdateObjectProperty (27, "High"));
    EXPECT_FALSE (button->VupdateObjectProperty (27, "Loudest"));

    // A clone keeps mode and value.
    auto* copy = create<VControlMiniButtonComponent> (miniButtonKind);
    button->VobjectClone (copy, true);
    EXPECT_TRUE (copy->VisAsAction());
    EXPECT_EQ (copy->VgetFixedValue(), 2);

    // The edits above have set the flag, so it is cleared again: the way back to toggle must mark
    // the button by itself.
    button->VsetModified (false);
    ASSERT_TRUE (button->VupdateObjectProperty (28, toggle));
    EXPECT_EQ (button->VgetFixedValue(), -1);
    EXPECT_TRUE (button->VisModified());

    EXPECT_TRUE (button->VupdateObjectProperty (32, true));
    EXPECT_EQ (button->VgetReverse(), 1);
    EXPECT_TRUE (button->VupdateObjectProperty (33, "Mute"));
    EXPECT_EQ (button->VgetMiniLabel(), "Mute");
    EXPECT_TRUE (button->VupdateObjectProperty (33, "Mute")) << "a label edit is always taken";
}

//==============================================================================
// Mini panel records

TEST_F (VControlMiniControlComponentTest, DialRecordCarriesAddressRangeItemNumberAndFill)
{
    auto* dial = load<VControlMiniDialComponent> (miniDialKind, "CONTROLLER_ID=\"5\" MAX=\"100\" MIN=\"0\" STEP=\"1\"", gainChild);
    ASSERT_NE (dial, nullptr);
    // With no parameter definition behind the dial, the range in the record can be traced to the
    // MAX, MIN and STEP given above.
    ASSERT_EQ (dial->VgetParameterDefinition(), nullptr);
    VBorelineMiniPanelConfig buffer;
    buffer.VresetData();
    ASSERT_TRUE (dial->VwriteMiniPanelRecord ({}, buffer));
    ASSERT_EQ (buffer.VgetFillCount(), 64);
    EXPECT_EQ (buffer.VgetDataSize(), 64);
    // Numbers are big-endian. Bytes 0-7 hold the device address, 8-9 module 3, 11-18 "GAIN" padded
    // with zeros, 19 channel 1, 20-21 parameter 2. Bytes 22-33 hold maximum 100 (0x64), minimum 0
    // and step 1 in four bytes each, 34-37 the value, here -1, 38 the item number 5 and 39 the
    // reverse flag.
    EXPECT_EQ (miniHex (buffer.VgetDataArea(), 40), "00 00 00 01 00 00 00 02 00 03 00 47 41 49 4E 00 00 00 00 01 00 02 "
                                                     "00 00 00 64 00 00 00 00 00 00 00 01 FF FF FF FF 05 00");
    // The record's fields end at byte 39; the rest up to 64 stays at the fill value.
    for (int i = 40; i < 64; ++i)
        EXPECT_EQ (buffer.VgetDataArea()[i], 0xFF) << i;

    // A to-all-devices dial writes one record per listed device.
    auto* toAll = load<VControlMiniDialComponent> (miniDialKind, "TO_ALL_DEVICES=\"TRUE\" CONTROLLER_ID=\"1\"", gainChild);
    buffer.VresetData();
    ASSERT_TRUE (toAll->VwriteMiniPanelRecord ({ 7, 8 }, buffer));
    ASSERT_EQ (buffer.VgetFillCount(), 128);
    EXPECT_EQ (buffer.VgetDataArea()[7], 7);
    EXPECT_EQ (buffer.VgetDataArea()[64 + 7], 8);

    // A reversed button carries its flag.
    auto* button = load<VControlMiniButtonComponent> (miniButtonKind, "CONTROLLER_ID=\"9\" REVERSE=\"1\" VALUE=\"1\"", gainChild);
    buffer.VresetData();
    ASSERT_TRUE (button->VwriteMiniPanelRecord ({}, buffer));
    // From offset 34: the value 1 in four bytes, item number 9, then the reverse flag.
    EXPECT_EQ (miniHex (buffer.VgetDataArea() + 34, 6), "00 00 00 01 09 01");
}

TEST_F (VControlMiniControlComponentTest, AnUnboundItemWritesAnEmptyRecordAndAFullConfigurationTakesNoMore)
{
    auto* unbound = load<VControlMiniDialComponent> (miniDialKind, "CONTROLLER_ID=\"3\"");
    VBorelineMiniPanelConfig buffer;
    buffer.VresetData();
    buffer.VgetDataArea()[0] = 0; // not the fill: the record overwrites it
    ASSERT_TRUE (unbound->VwriteMiniPanelRecord ({}, buffer));
    ASSERT_EQ (buffer.VgetFillCount(), 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (buffer.VgetDataArea()[i], 0xFF) << i;

    auto* dial = load<VControlMiniDialComponent> (miniDialKind, "CONTROLLER_ID=\"5\"", gainChild);
    // The empty record took the first place, so 239 more make 240 records of 64 bytes, 15360 in
    // all, which is the whole area.
    for (int record = 1; record < 240; ++record)
        ASSERT_TRUE (dial->VwriteMiniPanelRecord ({}, buffer)) << record;
    ASSERT_EQ (buffer.VgetFillCount(), VBorelineMiniPanelConfig::dataAreaSize);
    // Once the area is full a write still returns true and leaves the fill count alone, so true
    // does not prove that a record was added.
    EXPECT_TRUE (dial->VwriteMiniPanelRecord ({}, buffer));
    EXPECT_TRUE (unbound->VwriteMiniPanelRecord ({}, buffer));
    EXPECT_EQ (buffer.VgetFillCount(), VBorelineMiniPanelConfig::dataAreaSize);

    // Off the record grid a record that would pass the area's end is refused.
    buffer.VsetDataSize (VBorelineMiniPanelConfig::dataAreaSize - 10);
    EXPECT_FALSE (dial->VwriteMiniPanelRecord ({}, buffer));
    EXPECT_EQ (buffer.VgetFillCount(), VBorelineMiniPanelConfig::dataAreaSize - 10);
}

TEST_F (VControlMiniControlComponentTest, AMiniPageCompilesItsItemsForTheProjectsDevices)
{
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (130008, nullptr, nullptr));
    auto* page = dynamic_cast<VControlPanelMiniContainer*> (object.get());
    ASSERT_NE (page, nullptr);

    // One item on device 2 of the project, one sent to all of its DSP devices: the
    // compile points it at each of them, and each device takes one record.
    const juce::String onDevice2 = "<DSP_CONTROL DSP_TYPE=\"0\" MN=\"GAIN\" MID=\"3\" DEVICE_PERM_ID=\"2\" MT=\"0\" C=\"1\" A=\"0\" P=\"2\"/>";
    const std::pair<const char*, int32_t> made[] = { { "CONTROLLER_ID=\"1\"", miniDialKind },
                                                     { "CONTROLLER_ID=\"2\" TO_ALL_DEVICES=\"TRUE\"", miniButtonKind } };
    for (const auto& [attributes, kind] : made)
    {
        auto* item = dynamic_cast<VControlBaseComponent*> (VBaseObject::VcreateObject (kind, page, nullptr));
        ASSERT_NE (item, nullptr);
        page->VaddChild (item);
        auto element = juce::parseXML ("<COMPONENT " + juce::String (attributes) + ">" + onDevice2 + "</COMPONENT>");
        ASSERT_TRUE (item->VloadXML (*element));
    }

    VDeviceMaps maps;
    maps.dspDeviceAddresses = { { 2, 0x0000000100000002ull }, { 5, 0x55 } };
    maps.deviceAddresses = maps.dspDeviceAddresses;
    // Both devices have type 0, the DSP_TYPE of the child, so the item sent to all devices reaches
    // both.
    maps.dspTypes = { { 2, 0 }, { 5, 0 } };
    VBorelineMiniPanelConfig buffer;
    int32_t code = 0;
    juce::String text;
    ASSERT_TRUE (page->VcompilePanelConfiguration (maps, &buffer, code, text)) << text;
    // One record for the dial and two for the button, in the order in which the items were added.
    ASSERT_EQ (buffer.VgetFillCount(), 3 * 64);
    const auto* area = buffer.VgetDataArea();
    EXPECT_EQ (miniHex (area, 8), "00 00 00 01 00 00 00 02");
    EXPECT_EQ (area[38], 1);
    // Sorted because the test leaves the order of the two devices open.
    std::vector<uint8_t> lowBytes { area[64 + 7], area[128 + 7] };
    std::sort (lowBytes.begin(), lowBytes.end());
    EXPECT_EQ (lowBytes, (std::vector<uint8_t> { 0x02, 0x55 }));
    EXPECT_EQ (area[64 + 38], 2);
    EXPECT_EQ (area[128 + 38], 2);
}
