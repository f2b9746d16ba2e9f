// Option-card modules, physical points and IO modules: hardware buffers, placing,
// Dante labels and their drawings.
#include "compiler/data/VDSPMarwenNetlist.h"
#include "compiler/modules/VDSPIOModuleComponent.h"
#include "compiler/modules/VDSPValue.h"
#include "compiler/modules/VDSPPhysicalIOCardComponent.h"
#include "compiler/points/VDSPPhysicalIO.h"
#include "core/VXmlReader.h"
#include "export/dxf/VDXFEntityWriter.h"
#include "model/object/VObjectPropertyTable.h"
#include "texts/VTextTables.h"
#include "VCompilableTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// SetUp gives each of these types a small definition with the points its tests use.
constexpr int32_t analogInCard = 65527, relayCard = 65505, logicOutCard = 65522, danteInCard = 65525;
constexpr int32_t audioIOModule = 3, networkIOModule = 63, logicIOModule = 73;

// Creates an object by type number and hands it over as the wanted class. Ownership leaves the
// base pointer only after the cast succeeded. Otherwise the object is deleted here, the test
// records a failure and the caller gets null.
template <class Card>
std::unique_ptr<Card> makeObject (int32_t type)
{
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (type, nullptr, nullptr));
    auto* typed = dynamic_cast<Card*> (object.get());
    EXPECT_NE (typed, nullptr) << type;
    if (typed != nullptr)
        object.release();
    return std::unique_ptr<Card> (typed);
}

juce::String drawn (VSizableComponent& component)
{
    juce::MemoryOutputStream out;
    // Entity handles are counted from 100, which is where the search loops of hasText and
    // hasEntity begin.
    int counter = 100;
    EXPECT_TRUE (component.VgenerateDXFWithColour (out, { 0, 0 }, { 50, 0 }, &counter, 0xFF000000u));
    return out.toString();
}

/** Whether the drawing holds the text entity at that corner, whatever its handle. */
bool hasText (const juce::String& drawing, const juce::String& text, int32_t width, int32_t height, float textHeight,
              uint32_t colour, int32_t x, int32_t y)
{
    // The handle is part of the entity's text and depends on what was drawn before it, so the
    // expected text is written once for each possible handle and searched for. Entities with a
    // handle of 140 or above would not be found, so a drawing that grows may need a wider range.
    for (int32_t handle = 100; handle < 140; ++handle)
    {
        juce::MemoryOutputStream expected;
        // The writer advances the counter it is given, so it works on a copy and the loop variable
        // stays intact.
        auto counter = handle;
        VUtility::VwriteDXFText (expected, counter, text, width, height, textHeight, 5, colour, x, y);
        if (drawing.contains (expected.toString()))
            return true;
    }
    return false;
}
} // namespace

class VDSPPhysicalIOCardComponentTest : public VCompilableTest
{
protected:
    void SetUp() override
    {
        VCompilableTest::SetUp();
        // In G_1_T_0_OUT the number after T is the point type: 0 is audio and 1 logic, while 14
        // and 15 are the physical points of the IO modules.
        define (analogInCard, "AnalogIn", "<IO G_1_T_0_OUT=\"1\"/>");
        define (relayCard, "Relay", "<IO G_1_T_1_IN=\"1\"/>");
        define (logicOutCard, "LogicOut", "<IO G_1_T_1_IN=\"1\"/>");
        define (danteInCard, "DanteIn", "<IO G_1_T_4_IN=\"1\"/>");
        define (audioIOModule, "AudioIn", "<IO G_1_T_0_OUT=\"1\" G_1_T_14_IN=\"1\"/>", "IS_SIGNAL_SOURCE=\"TRUE\" IS_PHYSICAL_IO=\"TRUE\"");
        define (networkIOModule, "NetOut", "<IO G_1_T_0_IN=\"1\"/>");
        define (logicIOModule, "LogicOutModule", "<IO G_1_T_1_IN=\"1\" G_1_T_15_OUT=\"1\"/>", "IS_SIGNAL_OUTPUT=\"TRUE\" IS_PHYSICAL_IO=\"TRUE\"");
    }
};

TEST_F (VDSPPhysicalIOCardComponentTest, HardwareBuffersFollowSlotPointsPerCardAndBase)
{
    auto analog = makeObject<VDSPPhysicalIOCardComponent> (analogInCard);
    ASSERT_NE (analog, nullptr);
    EXPECT_TRUE (analog->VisInputCard());
    EXPECT_EQ (analog->VgetDirectionText(), "Analog In");
    // Placing a card also builds its points, here 8 from the one output the definition gives.
    analog->VsetCardSlot (3, 8);
    analog->VsetIOBufferBase (0x40);
    // The buffer is the base plus the points of the slots before plus the point: 0x40 + (3 - 1) *
    // 8 + 2 = 0x52. The first point number leaves out the base: (3 - 1) * 8 = 16.
    EXPECT_EQ (analog->VgetIOBufferForPhysicalPoint (2), 0x52);
    EXPECT_EQ (analog->VgetFirstPhysicalPointNumber(), 16);
    EXPECT_EQ (analog->VgetName(), "Analog Audio Card S3");
    EXPECT_EQ (analog->VgetOutputListSize(), 8);

    auto relay = makeObject<VDSPPhysicalIOCardComponent> (relayCard);
    ASSERT_NE (relay, nullptr);
    relay->VsetCardSlot (2, 4);
    relay->VsetIOBufferBase (0x200);
    // 0x200 + (2 - 1) * 4 + 1 = 0x205.
    EXPECT_EQ (relay->VgetIOBufferForPhysicalPoint (1), 0x205);
    EXPECT_EQ (relay->VgetName(), "Relay Card S2");

    // Results wrap at 16 bits.
    relay->VsetIOBufferBase (0xFFFF);
    // 0xFFFF + 5 is 0x10004, of which the low 16 bits are 4.
    EXPECT_EQ (relay->VgetIOBufferForPhysicalPoint (1), 4);
}

TEST_F (VDSPPhysicalIOCardComponentTest, PlacingAgainWithTheSameCountOnlyRenames)
{
    auto logic = makeObject<VDSPPhysicalIOCardComponent> (logicOutCard);
    ASSERT_NE (logic, nullptr);
    logic->VsetCardSlot (1, 8);
    // The address is kept to show that a move to another slot with the same point count does not
    // rebuild the points. A rebuild would invalidate pointers held to them.
    auto* kept = logic->VgetInputPoint (7);
    ASSERT_NE (kept, nullptr);
    logic->VsetCardSlot (4, 8);
    EXPECT_EQ (logic->VgetName(), "GPIO Card S4");
    EXPECT_EQ (logic->VgetInputPoint (7), kept);
    // Cards follow the hardware, so neither deleting nor copying them is allowed.
    EXPECT_FALSE (logic->VisDeletable());
    EXPECT_FALSE (logic->VisCopyable());

    // Saved placing survives a reload and a clone (the related modules do not).
    logic->VsetTypeOrder (2);
    const auto text = save (*logic);
    EXPECT_TRUE (text.contains (" Slot=\"4\" PointsPerCard=\"8\" NameOverride=\"\" TypeOrder=\"2\"")) << text;
    auto copy = makeObject<VDSPPhysicalIOCardComponent> (logicOutCard);
    VTestCompilable hardware;
    copy->VsetRelatedModules (&hardware, nullptr, nullptr);
    logic->VobjectClone (copy.get(), true);
    EXPECT_EQ (copy->VgetSlot(), 4);
    EXPECT_EQ (copy->VgetTypeOrder(), 2);
    EXPECT_EQ (copy->VgetRelatedModule (1), nullptr);
}

TEST_F (VDSPPhysicalIOCardComponentTest, DanteTransmitLabelsMustBeUniqueAndNotEmpty)
{
    auto dante = makeObject<VDSPPhysicalIOCardComponent> (danteInCard);
    ASSERT_NE (dante, nullptr);
    dante->VsetCardSlot (31, 4);
    // Point 1 owns the label "Stage", and the checks below ask whether point 0 may take it.
    dante->VgetInputPoint (1)->VsetLabel ("Stage");
    auto* point = dante->VgetInputPoint (0);
    juce::String refusal;
    EXPECT_FALSE (dante->VvalidateIOLabelChange (false, point, point, "Stage", refusal));
    // A duplicate is refused with message 225 followed by the label, an empty one with message 224
    // alone.
    EXPECT_EQ (refusal, VUtility::VgetMessageText (225) + "Stage");
    EXPECT_FALSE (dante->VvalidateIOLabelChange (false, point, point, "", refusal));
    EXPECT_EQ (refusal, VUtility::VgetMessageText (224));
    EXPECT_TRUE (dante->VvalidateIOLabelChange (false, point, point, "Foyer", refusal));

    auto network = makeObject<VDSPIOModuleComponent> (networkIOModule);
    ASSERT_NE (network, nullptr);
    network->VsetInputGroupCount (2);
    // Unlike a card, which builds its points when it is placed, an IO module needs this call
    // before it has points to label.
    network->VreConstructIOPointsFromDefinition();
    network->VgetInputPoint (1)->VsetLabel ("Band");
    EXPECT_FALSE (network->VvalidateIOLabelChange (false, network->VgetInputPoint (0), nullptr, "Band", refusal));
    EXPECT_TRUE (refusal.endsWith ("Band"));
}

// Follows one link from a module's physical output to a card point, first through the buffer
// lookup, then through a save and reload, and last into the netlist.
TEST_F (VDSPPhysicalIOCardComponentTest, PhysicalPointsAnswerTheBufferOfTheLinkedCardPoint)
{
    VTestSchematic schematic;
    auto* module = static_cast<VDSPIOModuleComponent*> (VBaseObject::VcreateObject (logicIOModule, &schematic, nullptr));
    ASSERT_NE (dynamic_cast<VDSPIOModuleComponent*> (module), nullptr);
    module->VsetInputGroupCount (2);
    module->VsetOutputGroupCount (2);
    module->VreConstructIOPointsFromDefinition();
    schematic.VaddChild (module);
    // The card sits in the same schematic as the module, because the link names both ends by
    // object ID.
    auto* card = static_cast<VDSPPhysicalIOCardComponent*> (VBaseObject::VcreateObject (logicOutCard, &schematic, nullptr));
    schematic.VaddChild (card);
    card->VsetCardSlot (2, 4);
    card->VsetIOBufferBase (0x100);

    auto* physical = dynamic_cast<VDSPPhysicalIO*> (module->VgetOutputPoint (1));
    ASSERT_NE (physical, nullptr);
    EXPECT_EQ (physical->VgetPointType(), 15);
    EXPECT_EQ (physical->VgetOutputCardIOBuffer(), 0xFFFF); // no link yet
    // Joins output 1 of the module to point 3 of the card. Output 0 stays unlinked for the netlist
    // check below.
    ASSERT_NE (physical->VcreateNewOutputLink (module->VgetObjectID(), 1, card->VgetObjectID(), 3), nullptr);
    // The card's base 0x100, plus (2 - 1) * 4 for the slot before it, plus point 3 make 0x107.
    EXPECT_EQ (physical->VgetOutputCardIOBuffer(), 0x100 + 4 + 3);
    EXPECT_TRUE (module->VhasPhysicalPoints());

    // The link is kept as a child of the point and read back with it.
    const auto text = save (*module);
    EXPECT_TRUE (text.contains ("<PL_OUT")) << text;
    auto element = VUtility::VparseXml (text);
    ASSERT_NE (element, nullptr);
    std::unique_ptr<VBaseObject> reloaded (VBaseObject::VcreateObject (logicIOModule, &schematic, nullptr));
    auto* again = dynamic_cast<VDSPIOModuleComponent*> (reloaded.get());
    ASSERT_NE (again, nullptr);
    ASSERT_TRUE (again->VloadXML (*element)) << text;
    ASSERT_NE (again->VgetOutputPoint (1), nullptr);
    EXPECT_EQ (again->VgetOutputPoint (1)->VgetOutputLinks().size(), 1);

    // The netlist word of the physical output after each input point (first line).
    module->VsetDSPType (1);
    VUniqueMarwenAudioIOBufferID audio (10);
    VUniqueMarwenLogicIOBufferID logic (20);
    // The word for an unconnected point comes from the current logic allocator, so the test
    // installs its own and can ask it for the expected number.
    VScopedIOBufferAllocators scope (audio, logic);
    module->VgetCompilableInput (0)->VsetIOBuffer (0x30);
    module->VgetCompilableInput (1)->VsetIOBuffer (0x31);
    VDSPMarwenNetlist::Ptr netlist (new VDSPMarwenNetlist());
    ASSERT_TRUE (netlist->VinitializeNetlistHeader (1, 1));
    module->VwriteNetlistData (netlist.get(), false, {}, {});
    uint32_t size = 0;
    const auto* bytes = netlist->VgetNetlistBuffer (size);
    // Reads 16-bit words, high byte first, counted from byte 24 of the buffer. Word 4 is therefore
    // made of bytes 32 and 33.
    auto word = [bytes] (int i) { return (uint16_t) ((bytes[24 + 2 * i] << 8) | bytes[25 + 2 * i]); };
    // Inputs and physical outputs alternate, and the words carry the top bit: 0x30 becomes 0x8030,
    // and the linked buffer 0x107 becomes 0x8107.
    EXPECT_EQ (word (4), 0x8030);
    EXPECT_EQ (word (5), (uint16_t) (logic.VgetEmptyOutputID() | 0x8000)); // unconnected physical point
    EXPECT_EQ (word (6), 0x8031);
    EXPECT_EQ (word (7), 0x8107);
}

TEST_F (VDSPPhysicalIOCardComponentTest, CardsDrawTheirFillAndSlotCaption)
{
    auto analog = makeObject<VDSPPhysicalIOCardComponent> (analogInCard);
    analog->VsetCardSlot (3, 2);
    analog->VsetSize (100, 60);
    const auto drawing = drawn (*analog);
    // The caption is 4 smaller than the card's font. The same height serves the other two cards
    // below.
    const float textHeight = (float) (analog->VgetFontSize() - 4);
    // The text box is 15 smaller than the 100 by 60 card in both directions, and the caption names
    // the slot.
    EXPECT_TRUE (hasText (drawing, "S3", 85, 45, textHeight, 0xFFFFFF, 22, -15)) << drawing;

    auto dante = makeObject<VDSPPhysicalIOCardComponent> (danteInCard);
    dante->VsetCardSlot (31, 2);
    dante->VsetSize (100, 60);
    // A Dante card shows its kind, not "S31".
    EXPECT_TRUE (hasText (drawn (*dante), "Dante", 85, 45, textHeight, 0xFFFFFF, 22, -15));

    // Without a definition the caption stays at the left edge.
    manager().VclearAllLibraries();
    auto bare = makeObject<VDSPPhysicalIOCardComponent> (relayCard);
    bare->VsetCardSlot (5, 2);
    bare->VsetSize (100, 60);
    EXPECT_TRUE (hasText (drawn (*bare), "S5", 85, 45, textHeight, 0xFFFFFF, 0, -15));
}

TEST_F (VDSPPhysicalIOCardComponentTest, SecondLineIOModulesHideTheirChannelCounts)
{
    // The channel counts the built-in audio input offers: a count row shows only with them.
    define (audioIOModule, "AudioIn", "<IO G_1_T_0_OUT=\"1\" G_1_T_14_IN=\"1\" IN_1_TO_64=\"TRUE\"/>",
            "IS_SIGNAL_SOURCE=\"TRUE\" IS_PHYSICAL_IO=\"TRUE\"");
    auto module = makeObject<VDSPIOModuleComponent> (audioIOModule);
    ASSERT_NE (module, nullptr);
    EXPECT_EQ (module->VgetIOModuleKind(), 4);
    VObjectPropertyTable first;
    module->VsetDSPType (1);
    ASSERT_TRUE (module->VfillObjectProperties (first, true, true));
    EXPECT_TRUE (first.VgetEntry (10).VisPresent());

    // A separate table, so that rows filled for the first DSP type cannot be mistaken for rows of
    // the second.
    VObjectPropertyTable second;
    module->VsetDSPType (0);
    ASSERT_TRUE (module->VfillObjectProperties (second, true, true));
    EXPECT_FALSE (second.VgetEntry (10).VisPresent());
    EXPECT_FALSE (second.VgetEntry (11).VisPresent());

    module->VsetActivePhysicalOutputCount (3);
    auto copy = makeObject<VDSPIOModuleComponent> (audioIOModule);
    module->VobjectClone (copy.get(), true);
    EXPECT_EQ (copy->VgetActivePhysicalOutputCount(), 3);
}

namespace
{
/** The device as far as a card sees it: records the label copies passed up. */
class LabelRecorder : public VComponent
{
public:
    // Notes the point's number, direction and type as they are at the moment of the call. An
    // origin that is not a point is accepted but not recorded.
    bool VapplyIOLabelChange (bool, VComponent* origin, VComponent*, const juce::String& newLabel, int32_t) override
    {
        if (auto* point = dynamic_cast<VIO*> (origin))
            received.push_back ({ point->VgetPointNumber(), point->VisOutput(), point->VgetPointType(), newLabel });
        return true;
    }

    struct Copy { int32_t number; bool output; int32_t type; juce::String label; };
    std::vector<Copy> received;
};
} // namespace

TEST_F (VDSPPhysicalIOCardComponentTest, LabelChangesGoUpNumberedAcrossTheCardsOfTheirType)
{
    LabelRecorder device;
    auto card = makeObject<VDSPPhysicalIOCardComponent> (logicOutCard);
    card->VsetParent (&device);
    card->VsetCardSlot (3, 4);
    // The card is the second of its type, counted from 0. This order, not the slot number 3,
    // decides how its points are numbered.
    card->VsetTypeOrder (1);
    auto* point = card->VgetInputPoint (2);
    EXPECT_TRUE (card->VpublishIOLabelChange (false, point, point, "Door"));
    ASSERT_EQ (device.received.size(), 1u);
    // One card of 4 points comes before it, so point 2 goes up as number 6.
    EXPECT_EQ (device.received[0].number, 4 * 1 + 2);
    // The label was changed on an input point of the card, but it goes up as an output of type 5.
    EXPECT_TRUE (device.received[0].output);
    EXPECT_EQ (device.received[0].type, 5);
    EXPECT_EQ (device.received[0].label, "Door");

    // An IO module passes its own points only while it has no physical points.
    auto network = makeObject<VDSPIOModuleComponent> (networkIOModule);
    network->VsetParent (&device);
    network->VsetInputGroupCount (3);
    network->VreConstructIOPointsFromDefinition();
    EXPECT_TRUE (network->VpublishIOLabelChange (false, network->VgetInputPoint (2), nullptr, "Lobby"));
    ASSERT_EQ (device.received.size(), 2u);
    // There is no card offset for a module's own point: number 2 is its position in the module.
    EXPECT_EQ (device.received[1].number, 2);
    EXPECT_EQ (device.received[1].type, 2);

    auto physical = makeObject<VDSPIOModuleComponent> (logicIOModule);
    physical->VsetParent (&device);
    physical->VsetInputGroupCount (1);
    physical->VreConstructIOPointsFromDefinition();
    ASSERT_NE (physical->VgetInputPoint (0), nullptr);
    // The call succeeds although nothing goes up, and the count of received labels stays at 2.
    EXPECT_TRUE (physical->VpublishIOLabelChange (false, physical->VgetInputPoint (0), nullptr, "Bell"));
    EXPECT_EQ (device.received.size(), 2u);
}

TEST_F (VDSPPhysicalIOCardComponentTest, InputCardsResetTheNonPresetValuesOfTheirChannels)
{
    VTestSchematic schematic;
    auto* hardware = schematic.VaddModule (testGainType, "Hardware", 32, 32);
    hardware->vreGenerateCurrentValueList (false, false, 0, 0);
    // Addresses parameter 3 of the test module, one of the values that presets do not hold.
    const auto level = [] (uint8_t channel) { return VDSPValue::VmakeKey (3, channel, 0, 3); };
    ASSERT_TRUE (hardware->VsetCurrentValue (level (8), 1));
    ASSERT_TRUE (hardware->VsetCurrentValue (level (16), 1));

    auto card = makeObject<VDSPPhysicalIOCardComponent> (analogInCard);
    // Slot 2 with 8 points covers the channels 8 to 15. Channels 8 and 16 are tested because they
    // are the first inside and the first past the end.
    card->VsetCardSlot (2, 8);
    // The card keeps no channel values of its own. The reset works on the hardware module set
    // here.
    card->VsetRelatedModules (hardware, nullptr, nullptr);
    card->VresetCardChannelValues();
    juce::var value;
    ASSERT_TRUE (hardware->VgetCurrentValue (level (8), value));
    EXPECT_EQ ((int) value, 9);  // channel 8 is the card's: back to its default
    ASSERT_TRUE (hardware->VgetCurrentValue (level (16), value));
    EXPECT_EQ ((int) value, 1);  // channel 16 is the next card's
}

namespace
{
/** Whether the drawing holds what `write` draws, whatever handle it starts from. */
bool hasEntity (const juce::String& drawing, const std::function<void (juce::OutputStream&, int32_t&)>& write)
{
    // Searches like hasText, with the same limit of 40 handles, but for whatever the callback
    // draws.
    for (int32_t handle = 100; handle < 140; ++handle)
    {
        juce::MemoryOutputStream expected;
        auto counter = handle;
        write (expected, counter);
        if (drawing.contains (expected.toString()))
            return true;
    }
    return false;
}
} // namespace

TEST_F (VDSPPhysicalIOCardComponentTest, PhysicalPointsAndActiveChannelsInTheDrawing)
{
    auto module = makeObject<VDSPIOModuleComponent> (logicIOModule);
    module->VsetInputGroupCount (2);
    module->VreConstructIOPointsFromDefinition();
    auto* point = dynamic_cast<VDSPPhysicalIO*> (module->VgetOutputPoint (0));
    ASSERT_NE (point, nullptr);
    EXPECT_EQ (point->VgetElementTag(), "PL_OUT");
    EXPECT_EQ (point->VgetLinkTypeID(), 290001);

    juce::MemoryOutputStream out;
    int counter = 100;
    // The triangle is expected at 10, 20, the first offset passed in. The point has no link, hence
    // the unconnected colour.
    ASSERT_TRUE (point->VgenerateDXFWithColour (out, { 10, 20 }, { 50, 0 }, &counter, 0xFF000000u));
    EXPECT_TRUE (hasEntity (out.toString(), [] (juce::OutputStream& s, int32_t& c)
                            { VUtility::VwriteDXFTriangleHatch (s, c, 13, 6, true, VDSPPhysicalIO::unconnectedColour, 10, 20); }));

    module->VsetSize (120, 80);
    // With one active input, point 0 gets the active colour and point 1 keeps another.
    module->VsetActivePhysicalInputCount (1);
    const auto drawing = drawn (*module);
    // The title spans the module's width of 120. The box below it starts at 16 and is 88 wide,
    // which leaves 16 on the right as well.
    EXPECT_TRUE (hasText (drawing, "Active Physical IO", 120, 6, 5.0f, 0xEE33, 0, -25)) << drawing;
    EXPECT_TRUE (hasEntity (drawing, [] (juce::OutputStream& s, int32_t& c)
                            { VUtility::VwriteDXFRoundedRectangle (s, c, 16, -35, 88, 9, 3, 0x6F6F6F); }));
    EXPECT_EQ (module->VgetInputPoint (0)->VgetDXFColour(), VDSPIOModuleComponent::activePointColour);
    EXPECT_NE (module->VgetInputPoint (1)->VgetDXFColour(), VDSPIOModuleComponent::activePointColour);
}

TEST_F (VDSPPhysicalIOCardComponentTest, CardFillsFollowKindDirectionAndSlot)
{
    // Type 65520 is listed twice to show that the slot matters too: in slot 32 it has the fill
    // 0xC0C0FF, in slot 5 it has 0x6060FF.
    const struct { int32_t type, slot; uint32_t fill; } cases[] = {
        { 65527, 1, 0x60A060 }, { 65526, 1, 0x8273FF }, { 65515, 1, 0x808080 }, { 65512, 1, 0xC0C0C0 },
        { 65523, 2, 0xE0A050 }, { 65522, 2, 0xD06A3E }, { 65521, 2, 0xE0A050 }, { 65505, 3, 0xD06A3E },
        { 65507, 4, 0xE4CD05 }, { 65524, 31, 0xC0C0FF }, { 65511, 33, 0xC0C0FF }, { 65520, 32, 0xC0C0FF },
        { 65520, 5, 0x6060FF },
    };
    for (const auto& c : cases)
    {
        auto card = makeObject<VDSPPhysicalIOCardComponent> (c.type);
        ASSERT_NE (card, nullptr) << c.type;
        card->VsetCardSlot (c.slot, 1);
        card->VsetSize (100, 60);
        // The fill covers the whole card, 100 by 60 with a corner radius of 5, so a wrong size
        // fails this check as well as a wrong colour.
        EXPECT_TRUE (hasEntity (drawn (*card), [&c] (juce::OutputStream& s, int32_t& h)
                                { VUtility::VwriteDXFRoundedRectangleHatch (s, h, 0, 0, 100, 60, 5, c.fill); }))
            << c.type << " in slot " << c.slot;
    }
}

TEST_F (VDSPPhysicalIOCardComponentTest, ATriggerCardThatShrinksResetsTheTriggersItNoLongerCovers)
{
    define (65520, "TrigCard", "<IO G_1_T_1_IN=\"1\"/>");
    define (65517, "CPU", "<IO G_1_T_1_IN=\"1\"/>"
            "<DSP_PARAMETER ID=\"7\" NAME=\"Mode\" MODTYPE=\"7\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\" NO_PRESET=\"TRUE\"/>");
    auto cpu = makeObject<VDSPCompilableComponent> (65517);
    // Gives the CPU module 64 trigger channels, more than the card will cover, so that some are
    // left to reset.
    cpu->VsetInputGroupCount (64);
    cpu->VreConstructIOPointsFromDefinition();
    const auto mode = [] (uint8_t trigger) { return VDSPValue::VmakeKey (7, trigger, 0, 7); };
    // Both modes get a value other than the default 0, otherwise a reset could not be noticed.
    ASSERT_TRUE (cpu->VsetCurrentValue (mode (3), 1));
    ASSERT_TRUE (cpu->VsetCurrentValue (mode (10), 1));

    auto card = makeObject<VDSPPhysicalIOCardComponent> (65520);
    // Must come before the placing below, because placing the card is what resets the triggers,
    // and it does so in this CPU module.
    card->VsetRelatedModules (nullptr, nullptr, cpu.get());
    // With 8 points the card covers the triggers 0 to 7, so trigger 3 keeps its mode and trigger
    // 10 falls back to its default.
    card->VsetCardSlot (32, 8);
    juce::var value;
    ASSERT_TRUE (cpu->VgetCurrentValue (mode (3), value));
    EXPECT_EQ ((int) value, 1);  // still covered
    ASSERT_TRUE (cpu->VgetCurrentValue (mode (10), value));
    EXPECT_EQ ((int) value, 0);  // beyond the card's 8 triggers
    // This name carries no slot number, unlike "Relay Card S2".
    EXPECT_EQ (card->VgetName(), "Action Trigger Module");
}
