// Card devices: default cards, points built type by type and card by card,
// reuse of points across card changes, saving and loading the card choices,
// the custom master card, the copy and the slot marks of the drawing.
#include "model/cards/VCardDeviceTestSupport.h"

namespace
{
using namespace VCardDevices;

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    auto element = juce::parseXML (text);
    EXPECT_NE (element, nullptr) << text;
    return element;
}
} // namespace

using VCardConnectivityComponentTest = VCardDeviceTest;

TEST_F (VCardConnectivityComponentTest, InitialisationCreatesTheDefinitionsDefaultCards)
{
    auto dsp = VmakeDevice (VCardDevices::dsp);
    ASSERT_NE (dsp->VgetMasterCard(), nullptr);
    EXPECT_EQ (dsp->VgetMasterCard()->VgetObjectTypeID(), 600002);
    EXPECT_EQ (dsp->VgetMasterCard()->VgetParent(), dsp.get());
    EXPECT_EQ (dsp->VgetDanteOptionName(), juce::String()); // the user's choice
    EXPECT_EQ (dsp->VgetDanteOptionCard(), nullptr);
    EXPECT_EQ (VCardConnectivityComponent::VgetCardTypeID (dsp->VgetNetworkLogicCard()), 600130);
    EXPECT_EQ (VCardConnectivityComponent::VgetCardTypeID (dsp->VgetNetworkControlCard()), 600131);
    EXPECT_EQ (dsp->VgetOptionCardName (3), "T_GPIO4");
    EXPECT_EQ (VCardConnectivityComponent::VgetCardDisplayName (dsp->VgetOptionCard (3)), "GPIO 4");
    EXPECT_EQ (dsp->VgetOptionCard (0), nullptr);
    EXPECT_EQ (dsp->VgetOptionCard (24), nullptr);
    EXPECT_EQ (dsp->VgetOptionCardName (-1), juce::String());
    EXPECT_TRUE (dsp->VhasOptionCards());
    EXPECT_FALSE (dsp->VareDanteCountsEditable());

    // A fixed Dante card follows the sampling-rate setting.
    struct Rate { int rate; const char* name; int32_t card; };
    const Rate rates[] = { { 0, "T_DANTE64", 600120 }, { 1, "T_DANTE32_96K", 600121 },
                           { 2, "", 9999999 },  // no default card works at setting 2
                           { 7, "T_DANTE64", 600120 } };
    for (auto& r : rates)
    {
        auto fixed = VmakeDevice (VCardDevices::fixedDante, r.rate);
        EXPECT_EQ (fixed->VgetDanteOptionName(), r.name) << r.rate;
        EXPECT_EQ (VCardConnectivityComponent::VgetCardTypeID (fixed->VgetDanteOptionCard()), r.card) << r.rate;
        EXPECT_EQ (fixed->VgetNetworkLogicCard(), nullptr);
        EXPECT_FALSE (fixed->VhasOptionCards());
    }
}

TEST_F (VCardConnectivityComponentTest, UnknownNamesAndDefinitionsLeaveSlotsEmpty)
{
    {
        VLogCapture log (4);
        auto broken = VmakeDevice (VCardDevices::broken);
        EXPECT_EQ (broken->VgetMasterCard(), nullptr);
        EXPECT_EQ (broken->VgetOptionCard (0), nullptr);
        EXPECT_EQ (broken->VgetNetworkLogicCard(), nullptr);
        EXPECT_EQ (broken->VgetInputCount(), 0);
        const auto errors = log.errors();
        EXPECT_TRUE (errors.contains ("VCardConnectivityComponent::VobjectInitialize: Unknown master card definition :NO_MASTER"));
        EXPECT_TRUE (errors.contains ("VCardConnectivityComponent::VobjectInitialize: Unknown IO card definition :NO_CARD for IO Slot #:0"));
        EXPECT_TRUE (errors.contains ("VCardConnectivityComponent::vreGenerateIOOptionCardObject: Unknown network logic option card definition :NO_LOGIC"));
        EXPECT_TRUE (errors.contains ("VCardConnectivityComponent::vreGenerateIOOptionCardObject: Unknown IO card definition :NO_CARD for IO Slot #:0"));
    }
    {
        VLogCapture log (4);
        auto unknown = VmakeDevice (VCardDevices::unknown);
        EXPECT_EQ (unknown->VgetMasterCard(), nullptr);
        EXPECT_TRUE (log.errors().contains ("VCardConnectivityComponent::VobjectInitialize: Cannot obtain Device Definition for ID :700999"));
        // Without a first-line definition the card operations do nothing.
        EXPECT_FALSE (unknown->VsetOptionCard (0, 600100));
        EXPECT_FALSE (unknown->VsetDanteOptionCard (600120));
        EXPECT_FALSE (unknown->VsetOptionCardByText (0, "Analog In 8"));
        juce::String message;
        EXPECT_TRUE (unknown->VcanInsertOptionCard (0, "Analog In 8", message));
        EXPECT_TRUE (unknown->VcheckCardMode (1, message));
        EXPECT_TRUE (message.isEmpty());
    }
}

TEST_F (VCardConnectivityComponentTest, PointsAreGroupedByTypeThenByCard)
{
    auto d = VmakeDevice (VCardDevices::dsp);
    ASSERT_TRUE (d->VsetDanteOptionCard (600120));
    ASSERT_TRUE (d->VsetOptionCard (0, 600101)); // 8 Audio + 2 Logic inputs, slot number 1

    // Dante raised to the card's minimum of 2, network logic to 4, control to 2.
    EXPECT_EQ (d->VgetDantePointCount(), 2);
    EXPECT_EQ (d->VgetNetworkLogicPointCount(), 4);
    EXPECT_EQ (d->VgetNetworkControlPointCount(), 2);

    EXPECT_EQ (d->Vdescribe (true),
               "Mic 1/-1, Mic 2/-1, Audio 1/1, Audio 2/1, Audio 3/1, Audio 4/1, Audio 5/1, Audio 6/1, Audio 7/1, Audio 8/1, "
               "Dante 1/-1, Dante 2/-1, "
               "+Logic 1/-1, Logic 1/1, Logic 2/1, Logic 1/4, Logic 2/4, Logic 3/4, Logic 4/4, "
               "Net Logic 1/-1, Net Logic 2/-1, Net Logic 3/-1, Net Logic 4/-1, "
               "Net Control 1/-1, Net Control 2/-1, "
               "+LAN/-1");
    EXPECT_EQ (d->Vdescribe (false),
               "Audio 1/-1, Audio 2/-1, Dante 1/-1, Dante 2/-1, Logic 1/4, Logic 2/4, Logic 3/4, Logic 4/4, "
               "Net Logic 1/-1, Net Logic 2/-1, Net Logic 3/-1, Net Logic 4/-1, Net Control 1/-1, Net Control 2/-1");
    EXPECT_EQ (d->VgetInputCount(), 26);
    EXPECT_EQ (d->VgetOutputCount(), 14);

    // Numbers are list positions; the auxiliary value counts within a run of one type.
    struct Expect { int index, number, aux, type; };
    const Expect expected[] = { { 0, 0, 0, 4 }, { 9, 9, 9, 4 }, { 10, 10, 0, 2 }, { 12, 12, 0, 5 }, { 18, 18, 6, 5 }, { 25, 25, 0, 9 } };
    for (auto& e : expected)
    {
        auto* p = d->VgetInputPoint (e.index);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->VgetPointNumber(), e.number) << e.index;
        EXPECT_EQ (p->VgetAuxValue(), e.aux) << e.index;
        EXPECT_EQ (p->VgetPointType(), e.type) << e.index;
        EXPECT_EQ (p->VgetObjectTypeID(), 280000 + e.type) << e.index;
    }

    EXPECT_EQ (d->VgetPointTotal (4, 0), 10);
    EXPECT_EQ (d->VgetPointTotal (5, 2), 1);
    EXPECT_EQ (d->VgetPointTotal (5, 1), 4);
    EXPECT_EQ (d->VgetPointTotal (2, 0), 2);
    EXPECT_EQ (d->VgetPointTotal (14, 0), 0);
}

TEST_F (VCardConnectivityComponentTest, ReplacingACardKeepsThePointsThatStillFitAndTheirLinks)
{
    defineModule ("G_0_T_4_OUT=\"1\" G_0_T_5_OUT=\"1\"");
    VTestDocument document;
    auto* source = document.VaddModule ("S");
    auto* device = VmakeDevice (VCardDevices::dsp).release();
    device->VsetName ("D");
    document.VaddChild (device);

    // Within a type the points are reused by position: with the default GPIO card of
    // slot 4 in place, slot 2's Logic points would pass to it with their links.
    ASSERT_TRUE (device->VsetOptionCard (3, 9999999));
    ASSERT_TRUE (device->VsetOptionCard (1, 600101)); // slot 2: 8 Audio + 2 Logic
    // inputs: master Audio 0-1, slot 2 Audio 2-9, master Logic in-out 10, slot 2 Logic 11-12,
    // network logic 13-16, network control 17-18, LAN 19
    auto* audio = device->VgetInputPoint (2);
    auto* logic = device->VgetInputPoint (11);
    ASSERT_EQ (audio->VgetReservedValue(), 2);
    ASSERT_EQ (logic->VgetBaseLabel(), "Logic 1");

    auto* audioLink = source->VgetOutputPoint (0)->VcreateNewOutputLink (source->VgetObjectID(), 0, device->VgetObjectID(), 2);
    auto* logicLink = source->VgetOutputPoint (1)->VcreateNewOutputLink (source->VgetObjectID(), 1, device->VgetObjectID(), 11);
    ASSERT_NE (audioLink, nullptr);
    ASSERT_NE (logicLink, nullptr);

    device->hookCalls.clear();
    ASSERT_TRUE (device->VsetOptionCard (1, 600100)); // the same 8 Audio inputs, no Logic

    EXPECT_EQ (device->VgetInputPoint (2), audio);
    EXPECT_EQ (audio->VgetInputLink(), audioLink);
    EXPECT_EQ (source->VgetOutputPoint (0)->VgetOutputLinks().size(), 1);
    EXPECT_TRUE (source->VgetOutputPoint (1)->VgetOutputLinks().isEmpty()); // deleted with its point
    EXPECT_EQ (device->VgetInputCount(), 18);
    EXPECT_EQ (device->hookCalls, juce::StringArray ("slot 2 65527 8"));

    // Emptying the slot before it moves the Logic in-out forward: its number and the
    // index its links name follow.
    auto* inOut = device->VgetInputPoint (10);
    ASSERT_TRUE (device->VsetOptionCard (1, 9999999));
    EXPECT_EQ (device->VgetInputPoint (2), inOut);
    EXPECT_EQ (inOut->VgetPointNumber(), 2);
    EXPECT_TRUE (source->VgetOutputPoint (0)->VgetOutputLinks().isEmpty());
    EXPECT_EQ (device->VgetInputCount(), 10);
}

TEST_F (VCardConnectivityComponentTest, CardChangeOnASelfWiredDeviceLeavesNoFreedLinkInAKeptPoint)
{
    VTestDocument document;
    auto* device = VmakeDevice (VCardDevices::dsp).release();
    device->VsetParent (&document);
    device->VsetName ("D");
    document.VaddChild (device);
    ASSERT_TRUE (device->VsetOptionCard (0, 600100)); // slot 1: 8 Audio inputs after the master's 2

    // A loop-back: the master's first Audio output (kept) into slot 1's first input
    // (dropped with the card).
    auto* output = device->VgetOutputPoint (0);
    ASSERT_EQ (output->VgetPointType(), 4);
    ASSERT_EQ (output->VgetReservedValue(), -1);
    ASSERT_EQ (device->VgetInputPoint (2)->VgetReservedValue(), 1);
    const auto id = device->VgetObjectID();
    auto* loop = output->VcreateNewOutputLink (id, 0, id, 2);
    ASSERT_NE (loop, nullptr);

    ASSERT_TRUE (device->VsetOptionCard (0, 9999999));
    EXPECT_EQ (device->VgetOutputPoint (0), output);
    EXPECT_TRUE (output->VgetOutputLinks().isEmpty());
    EXPECT_FALSE (output->VisConnected());
    EXPECT_FALSE (VsaveText (document).contains ("<SA_LNK"));

    // The removal was recorded: undo would bring the link back once its input is
    // back; emptying the stack frees it.
    document.VclearUndoBuffer();
    document.VremoveChild (device);
}

TEST_F (VCardConnectivityComponentTest, SavesAndLoadsTheCardChoices)
{
    auto d = VmakeDevice (VCardDevices::dsp);
    ASSERT_TRUE (d->VsetOptionCard (0, 600100));
    ASSERT_TRUE (d->VsetOptionCard (3, 9999999)); // the default card removed
    ASSERT_TRUE (d->VsetDanteOptionCard (600120));
    ASSERT_TRUE (d->VupdateObjectProperty (184, 16));

    const auto text = VsaveText (*d);
    EXPECT_TRUE (text.contains (" CARD_NAME_0=\"T_AIN8\" DANTE_OPTION_NAME=\"T_DANTE64\" DANTE_NUM_PTS=\"16\""
                                " NET_LOGIC_NUM_PTS=\"4\" NET_CONTROL_NUM_PTS=\"2\"")) << text;
    EXPECT_FALSE (text.contains ("CARD_NAME_3"));
    EXPECT_FALSE (text.contains ("DEVICE_IO_CARD")); // a fixed master saves no counts

    // Loaded into a freshly initialised device (which starts with its default card in
    // slot 3): the file's choices win.
    auto copy = VmakeDevice (VCardDevices::dsp);
    ASSERT_NE (copy->VgetOptionCard (3), nullptr);
    auto element = parse (text);
    ASSERT_TRUE (copy->VloadXML (*element));
    EXPECT_EQ (copy->VgetOptionCard (3), nullptr);
    EXPECT_EQ (copy->VgetOptionCardName (3), juce::String());
    EXPECT_EQ (VCardConnectivityComponent::VgetCardTypeID (copy->VgetOptionCard (0)), 600100);
    EXPECT_EQ (copy->VgetDantePointCount(), 16);
    EXPECT_EQ (copy->Vdescribe (true), d->Vdescribe (true));
    EXPECT_EQ (copy->Vdescribe (false), d->Vdescribe (false));
    // The load marks the points as built, so they are not rebuilt by the next load.
    EXPECT_EQ (VsaveText (*copy).replace (" CH_OFFSET_DONE=\"TRUE\"", ""), text);
}

TEST_F (VCardConnectivityComponentTest, LoadDefaultsAndUnknownNames)
{
    struct Case
    {
        const char* attributes;
        int32_t dantePoints;       // after the rebuild
        const char* slot0Name;
        bool slot0Card;
        const char* error;
    };
    const Case cases[] = {
        // no count saved: the Dante card's maximum
        { "DANTE_OPTION_NAME=\"T_DANTE32_96K\"", 32, "", false, nullptr },
        { "DANTE_OPTION_NAME=\"T_DANTE64\" DANTE_NUM_PTS=\"500\"", 64, "", false, nullptr },
        // a name without definition keeps its name (a later version's card survives a
        // round trip) but gets no card
        { "CARD_NAME_0=\"NEWER_CARD\"", 0, "NEWER_CARD", false,
          "VCardConnectivityComponent::vreGenerateIOOptionCardObject: Unknown IO card definition :NEWER_CARD for IO Slot #:0" },
        { "CARD_NAME_0=\"T_AIN4\"", 0, "T_AIN4", true, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        auto d = VmakeDevice (VCardDevices::dsp);
        VLogCapture log (4);
        auto element = parse (juce::String ("<DEVICE DEF_ID=\"700100\" ") + c.attributes + "/>");
        ASSERT_TRUE (d->VloadXML (*element));
        EXPECT_EQ (d->VgetDantePointCount(), c.dantePoints);
        EXPECT_EQ (d->VgetOptionCardName (0), c.slot0Name);
        EXPECT_EQ (d->VgetOptionCard (0) != nullptr, c.slot0Card);
        if (c.error != nullptr)
        {
            EXPECT_TRUE (log.errors().contains (c.error));
        }
    }
}

TEST_F (VCardConnectivityComponentTest, ConfigurableMasterSavesItsCountsAsChild)
{
    auto d = VmakeDevice (VCardDevices::fixedDante);
    ASSERT_TRUE (d->VgetMasterCard()->VisConfigurable());
    EXPECT_EQ (d->VgetMasterCard()->VgetInputCount (0), 4);

    // A file without DEVICE_IO_CARD keeps the master card's counts from its definition.
    {
        auto copy = VmakeDevice (VCardDevices::fixedDante);
        auto element = parse ("<DEVICE DEF_ID=\"700101\"/>");
        ASSERT_TRUE (copy->VloadXML (*element));
        EXPECT_EQ (copy->VgetMasterCard()->VgetInputCount (0), 4);
        EXPECT_EQ (copy->VgetMasterCard()->VgetInputCount (1), 2);
    }

    ASSERT_TRUE (d->VgetMasterCard()->VsetCustomInputPointsForType (4, 3));
    ASSERT_TRUE (d->VreConstructIOPointsFromDefinition());
    const auto text = VsaveText (*d);
    EXPECT_TRUE (text.contains ("\n<DEVICE_IO_CARD DEF_ID=\"600003\" TYPE_0_IN=\"4\" TYPE_0_OUT=\"4\" TYPE_1_IN=\"2\""
                                " TYPE_1_OUT=\"2\" TYPE_4_IN=\"3\">\n</DEVICE_IO_CARD>\n</DEVICE>")) << text;

    auto copy = VmakeDevice (VCardDevices::fixedDante);
    auto element = parse (text);
    ASSERT_TRUE (copy->VloadXML (*element));
    EXPECT_EQ (copy->VgetMasterCard()->VgetInputCount (4), 3);
    EXPECT_EQ (copy->VgetInputCount(), d->VgetInputCount());
    EXPECT_EQ (copy->Vdescribe (true), d->Vdescribe (true));
}

TEST_F (VCardConnectivityComponentTest, CustomMasterCardConfig)
{
    auto d = VmakeDevice (VCardDevices::dsp);
    VDeviceIOCard::Counts ins {}, inOuts {}, outs {};
    ins[0] = 3;
    inOuts[7] = 1;
    outs[2] = 2;
    ASSERT_TRUE (d->VsetCustomMasterCardConfig (ins, inOuts, outs));
    EXPECT_EQ (d->VgetMasterCard()->VgetObjectTypeID(), 600000);
    EXPECT_EQ (d->Vdescribe (true).upToFirstOccurrenceOf (", Logic", false, false), "Audio 1/-1, Audio 2/-1, Audio 3/-1");
    EXPECT_TRUE (d->Vdescribe (true).endsWith ("+RS232 1/-1"));
    EXPECT_TRUE (d->Vdescribe (false).startsWith ("Logic 1/-1, Logic 2/-1"));

    // Without the custom master definition nothing changes.
    manager().VgetLibrary (VDefinitionLibraryManager::ioBoardLibrary).VremoveDefinitionByID (600000);
    VLogCapture log (4);
    EXPECT_FALSE (d->VsetCustomMasterCardConfig ({}, {}, {}));
    EXPECT_EQ (d->VgetMasterCard()->VgetInputCount (0), 3);
    EXPECT_TRUE (log.errors().contains ("VCardConnectivityComponent::VsetCustomMasterCardConfig: Cannot obtain custom master card definition"));
}

TEST_F (VCardConnectivityComponentTest, CloneCopiesCardsNamesAndPoints)
{
    auto d = VmakeDevice (VCardDevices::dsp);
    ASSERT_TRUE (d->VsetOptionCard (0, 600101));
    ASSERT_TRUE (d->VsetDanteOptionCard (600120));
    d->VsetDanteCountsEditable (true);

    auto target = VmakeDevice (VCardDevices::dsp);
    d->VobjectClone (target.get(), true);

    EXPECT_TRUE (target->VareDanteCountsEditable());
    ASSERT_NE (target->VgetOptionCard (0), nullptr);
    EXPECT_NE (target->VgetOptionCard (0), d->VgetOptionCard (0)); // its own object
    EXPECT_EQ (target->VgetOptionCard (0)->VgetBoardDefinition(), d->VgetOptionCard (0)->VgetBoardDefinition());
    EXPECT_EQ (target->VgetOptionCardName (0), "T_AIN8_GPI");
    EXPECT_EQ (target->VgetDanteOptionName(), "T_DANTE64");
    EXPECT_EQ (target->VgetDantePointCount(), 2);
    EXPECT_EQ (target->Vdescribe (true), d->Vdescribe (true));
    EXPECT_EQ (target->Vdescribe (false), d->Vdescribe (false));

    // An empty slot of the source empties the target's.
    auto emptied = VmakeDevice (VCardDevices::dsp);
    ASSERT_TRUE (emptied->VsetOptionCard (3, 9999999));
    emptied->VobjectClone (target.get(), true);
    EXPECT_EQ (target->VgetOptionCard (3), nullptr);
    EXPECT_EQ (target->VgetOptionCard (0), nullptr);

    VComponent other;
    VLogCapture log (4);
    d->VobjectClone (&other, true);
    EXPECT_TRUE (log.errors().contains ("VCardConnectivityComponent::VobjectClone: Invalid object type!"));
}

TEST_F (VCardConnectivityComponentTest, DrawingMarksTheOptionSlotsBesideTheirPoints)
{
    auto d = VmakeDevice (VCardDevices::dsp);
    d->VsetPosition (100, 50);
    d->VsetSize (120, 300);

    juce::MemoryOutputStream plain;
    int32_t handles = 1;
    {
        auto fixed = VmakeDevice (VCardDevices::fixedDante);
        ASSERT_TRUE (fixed->VgenerateDXF (plain, { 0, 1000 }, {}, &handles));
        EXPECT_FALSE (plain.toString().contains ("\\U+0053")); // no "S" marks without option cards
    }

    ASSERT_TRUE (d->VsetOptionCard (0, 600100)); // 8 Audio inputs after the master's 2
    juce::MemoryOutputStream out;
    handles = 1;
    ASSERT_TRUE (d->VgenerateDXF (out, { 0, 1000 }, {}, &handles));
    const auto dxf = out.toString();

    // Slot 1's inputs: positions 2..9; slot 4's GPIO inputs and outputs carry "S4".
    EXPECT_TRUE (dxf.contains ("\\U+0053\\U+0031")) << "S1";
    EXPECT_TRUE (dxf.contains ("\\U+0053\\U+0034")) << "S4";
    // The rectangle of slot 1: x = 100 + 60 - 29 = 131, top y = 1000 - 50 - 37 - 20 = 893.
    EXPECT_TRUE (dxf.contains ("\n131\n")) << dxf.substring (0, 400);
    EXPECT_TRUE (dxf.contains ("\n893\n"));

    for (int limit = 0; limit < 40; limit += 7)
    {
        VFailingOutputStream failing (limit);
        handles = 1;
        EXPECT_FALSE (d->VgenerateDXF (failing, { 0, 1000 }, {}, &handles)) << limit;
    }
}

TEST_F (VCardConnectivityComponentTest, SlotMarksAreDrawnWithoutAHandleCounter)
{
    auto d = VmakeDevice (VCardDevices::dsp);
    d->VsetPosition (100, 50);
    d->VsetSize (120, 300);
    ASSERT_TRUE (d->VsetOptionCard (0, 600100));

    juce::MemoryOutputStream out;
    ASSERT_TRUE (d->VgenerateDXF (out, { 0, 1000 }, {}, nullptr));
    EXPECT_TRUE (out.toString().contains ("\\U+0053\\U+0031")) << "S1";
    EXPECT_TRUE (out.toString().contains ("\\U+0053\\U+0034")) << "S4";
    EXPECT_TRUE (out.toString().contains ("\n893\n"));
}
