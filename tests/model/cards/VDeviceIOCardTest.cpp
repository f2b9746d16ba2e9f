// IO cards: counts from the definition's card pins, the 256-point limits of the
// per-type setters, fixed cards, the DEVICE_IO_CARD element and the copy.
#include "model/cards/VDeviceIOCard.h"

#include "model/cards/VCardTestSupport.h"
#include "model/object/VFailingOutputStream.h"
#include "support/VLogCapture.h"

#include <gtest/gtest.h>

namespace
{
// Takes the same route as the application: name to definition, definition ID to factory, with the
// definition passed as context. The factory's raw pointer ends up in the returned unique_ptr, so
// the test owns the card. The name must be one that ioBoards() loads, since the definition is used
// right after the check. The checks are EXPECT because ASSERT cannot be used in a function that
// returns a value.
std::unique_ptr<VDeviceIOCard> makeCard (const juce::String& definitionName)
{
    auto* definition = VCardTest::VboardNamed (definitionName);
    EXPECT_NE (definition, nullptr) << definitionName;
    auto* object = VBaseObject::VcreateObject (definition->VgetDefinitionID(), nullptr, definition);
    auto* card = dynamic_cast<VDeviceIOCard*> (object);
    EXPECT_NE (card, nullptr) << definitionName;
    return std::unique_ptr<VDeviceIOCard> (card);
}

// Turns the card into its XML text, which the tests use as a snapshot: equal text before and after
// a call shows that no saved count has changed.
juce::String saved (VDeviceIOCard& card)
{
    juce::MemoryOutputStream stream;
    EXPECT_TRUE (card.VsaveXML (stream, 0, nullptr, nullptr));
    return stream.toString();
}

// The callers dereference the result, so the text passed in has to be well-formed; the parse error
// shows the offending text.
std::unique_ptr<juce::XmlElement> parseCardXml (const juce::String& text)
{
    auto element = juce::parseXML (text);
    EXPECT_NE (element, nullptr) << text;
    return element;
}
} // namespace

using VDeviceIOCardTest = VCardTest;

// Reads one card of each flavour: a master with named pins and an SKU, a Dante card with a
// selectable point count, and a plain card that falls back to its description.
TEST_F (VDeviceIOCardTest, FixedCardTakesItsCountsAndDataFromTheCardPins)
{
    // T_MASTER declares type 4 pins as Audio, type 5 as Logic and type 9 as Network; the count
    // getters below take the type slot (0, 2, 6) and not the point type.
    auto card = makeCard ("T_MASTER");
    ASSERT_NE (card, nullptr);

    EXPECT_EQ (card->VgetObjectTypeID(), 600002);
    EXPECT_EQ (card->VgetParent(), nullptr);
    EXPECT_EQ (card->VgetInputCount (0), 2);     // Audio
    EXPECT_EQ (card->VgetOutputCount (0), 2);
    EXPECT_EQ (card->VgetInOutCount (2), 1);     // Logic
    EXPECT_EQ (card->VgetInOutCount (6), 1);     // Network
    // In-outs are added to the input side alone: 2 Audio inputs + 1 Logic + 1 Network in-out = 4,
    // while the output total stays at the 2 Audio outputs.
    EXPECT_EQ (card->VgetInputTotal(), 4);       // the group-0 pins are not card points
    EXPECT_EQ (card->VgetOutputTotal(), 2);

    EXPECT_FALSE (card->VisConfigurable());
    EXPECT_EQ (card->VgetDisplayName(), "MB-22");
    EXPECT_EQ (card->VgetDescription(), "Master 2x2");
    // T_MASTER has no CARD_MODULE_ID attribute, and this value is what the card reports in that
    // case.
    EXPECT_EQ (card->VgetCardModuleID(), 9999999);
    EXPECT_EQ (card->VgetCardMode(), 4);
    // Unlike the count getters, this one takes a point type first, then the direction (0 in, 2
    // in-out) and the pin index. Index 1 therefore reads G_3_T_4_IN_1. The Logic in-out has no
    // name attribute and gives an empty string.
    EXPECT_EQ (card->VgetPinName (4, 0, 1), "Mic 2");
    EXPECT_EQ (card->VgetPinName (5, 2, 0), juce::String());

    auto dante = makeCard ("T_DANTE64");
    EXPECT_EQ (dante->VgetDisplayName(), "DNT-64");
    EXPECT_EQ (dante->VgetCardModuleID(), 65525);
    EXPECT_EQ (dante->VgetCardMode(), 0);
    EXPECT_EQ (dante->VgetMinNumberOfPoints(), 2);
    // The minimum of 2 lies below the 64 points of the card, which leaves a choice; the list runs
    // from the minimum to the full count.
    EXPECT_TRUE (dante->VisPointCountSelectable());
    EXPECT_EQ (dante->VgetPointCountChoices().getFirst(), 2);
    EXPECT_EQ (dante->VgetPointCountChoices().getLast(), 64);
    // T_DANTE64 carries SUPPORT_RATE 0, so it suits rate setting 0 and is turned down for setting
    // 1.
    EXPECT_TRUE (dante->VsuitsSamplingRate (0));
    EXPECT_FALSE (dante->VsuitsSamplingRate (1));

    auto plain = makeCard ("T_AIN4");
    EXPECT_EQ (plain->VgetDisplayName(), "Analog In 4"); // no SKU: the description
}

// A card may exist before it has a definition, as the clone target further down does, so each
// getter must cope with a null one and return a neutral value.
TEST_F (VDeviceIOCardTest, CardWithoutDefinitionHasNoPointsAndNeutralData)
{
    VDeviceIOCard card (nullptr);
    card.VobjectInitialize();

    for (int s = 0; s < VDeviceIOCard::numTypeSlots; ++s)
        EXPECT_EQ (card.VgetInputCount (s) + card.VgetInOutCount (s) + card.VgetOutputCount (s), 0);
    EXPECT_EQ (card.VgetObjectTypeID(), 9999999);
    EXPECT_EQ (card.VgetCardModuleID(), 9999999);
    EXPECT_EQ (card.VgetCardMode(), 0);
    EXPECT_EQ (card.VgetNumberOfPoints(), 0);
    EXPECT_FALSE (card.VisPointCountSelectable());
    EXPECT_TRUE (card.VgetPointCountChoices().isEmpty());
    EXPECT_EQ (card.VgetDisplayName(), juce::String());
    EXPECT_FALSE (card.VisConfigurable());
    EXPECT_EQ (card.VgetPinName (4, 0, 0), juce::String());
}

// Slots are the card's own order and differ from the point type numbers: slot 0 is type 4 and slot
// 1 is type 2. The slot number is also what appears in the saved attribute names, so reordering
// the table would change the meaning of stored cards.
TEST_F (VDeviceIOCardTest, TypeSlotTableMapsSlotsToPointTypesAndNames)
{
    // Both arrays are indexed up to numTypeSlots, so a new slot needs an entry in each of them.
    const int types[] = { 4, 2, 5, 3, 8, 7, 9, 10, 11, 12, 13, 20 };
    const char* names[] = { "Audio", "Dante", "Logic", "Net Logic", "Control", "Net Control",
                            "Network", "RS232", "RS485", "POT", "Dante Detail", "USB" };
    for (int s = 0; s < VDeviceIOCard::numTypeSlots; ++s)
    {
        EXPECT_EQ (VDeviceIOCard::VgetPointType (s), types[s]);
        EXPECT_EQ (VDeviceIOCard::VgetTypeSlotName (s), names[s]);
        // The reverse lookup must lead back to the same slot, which also requires that no point
        // type occurs twice.
        EXPECT_EQ (VDeviceIOCard::VgetTypeSlotForPointType (types[s]), s);
    }
    // Slot 12 is one past the last slot, and type 14 falls in the gap between 13 and 20; both
    // lookups answer -1.
    EXPECT_EQ (VDeviceIOCard::VgetPointType (12), -1);
    EXPECT_EQ (VDeviceIOCard::VgetTypeSlotForPointType (14), -1);
}

// Runs each case on a new card: set the starting counts, call one setter, then compare the result,
// the totals and the log. A refused call must leave the card as it was and report exactly one
// error.
TEST_F (VDeviceIOCardTest, PerTypeSettersKeepEachDirectionWithin256)
{
    enum Op { in, inOut, out };
    struct Case
    {
        const char* what;
        // These go to Audio in (slot 0), Logic in-out (slot 2) and Audio out (slot 0).
        int audioIn, logicInOut, audioOut;  // starting counts (through the custom config)
        Op op;
        int slot, count;
        bool accepted;
        // The input total includes in-outs, so 156 Audio inputs with 100 Logic in-outs stand at
        // 256, the limit.
        int inputTotal, outputTotal;
        const char* error;
    };
    // The limit applies to the total after the change: 200 + 56 = 256 is accepted and 200 + 57 =
    // 257 refused. A slot's old count is taken out first, so raising Audio from 250 to 256 passes
    // although 250 + 256 would not. Inputs and outputs are limited separately, which is why 256 of
    // each can stand together.
    const Case cases[] = {
        { "fills up to 256", 200, 0, 0, in, 1, 56, true, 256, 0, nullptr },
        { "one input too many", 200, 0, 0, in, 1, 57, false, 200, 0,
          "VDeviceIOCard::VsetCustomInputPointsForType: Exceed max number of Input points" },
        { "in-outs count as inputs", 156, 0, 0, inOut, 2, 100, true, 256, 0, nullptr },
        { "one in-out too many", 156, 100, 0, inOut, 2, 101, false, 256, 0,
          "VDeviceIOCard::VsetCustomInputOutputPointsForType: Exceed max number of Input points" },
        { "one input beyond the in-outs", 156, 100, 0, in, 1, 1, false, 256, 0,
          "VDeviceIOCard::VsetCustomInputPointsForType: Exceed max number of Input points" },
        { "replacing a slot's count", 250, 0, 0, in, 0, 256, true, 256, 0, nullptr },
        { "the same value again at the limit", 156, 100, 0, inOut, 2, 100, true, 256, 0, nullptr },
        { "outputs have their own limit", 256, 0, 0, out, 0, 256, true, 256, 256, nullptr },
        { "one output too many", 0, 0, 200, out, 4, 57, false, 0, 200,
          "VDeviceIOCard::VsetCustomOutputPointsForType: Exceed max number of Output points" },
        { "lowering is always fine", 0, 0, 200, out, 0, 0, true, 0, 0, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto card = makeCard ("T_CUSTOM_IO");
        VDeviceIOCard::Counts ins {}, inOuts {}, outs {};
        ins[0] = c.audioIn;
        inOuts[2] = c.logicInOut;
        outs[0] = c.audioOut;
        // The starting counts go in through the whole-card setter, which has no limit of its own
        // and so cannot interfere with the limit being tested.
        ASSERT_TRUE (card->VsetCustomCardConfig (ins, inOuts, outs));
        const auto before = saved (*card);

        // Set up just before the call under test, so that the errors compared below belong to that
        // one setter.
        VLogCapture log (4);
        const bool result = c.op == in      ? card->VsetCustomInputPointsForType (c.slot, c.count)
                            : c.op == inOut ? card->VsetCustomInputOutputPointsForType (c.slot, c.count)
                                            : card->VsetCustomOutputPointsForType (c.slot, c.count);
        EXPECT_EQ (result, c.accepted);
        EXPECT_EQ (card->VgetInputTotal(), c.inputTotal);
        EXPECT_EQ (card->VgetOutputTotal(), c.outputTotal);
        if (c.accepted)
        {
            // VgetCount numbers its kinds 0 in, 1 out, 2 in-out, whereas Op runs in, inOut, out;
            // the enum value cannot be passed on directly.
            EXPECT_EQ (card->VgetCount (c.slot, c.op == in ? 0 : c.op == out ? 1 : 2), c.count);
            EXPECT_TRUE (log.errors().isEmpty());
        }
        else
        {
            EXPECT_EQ (saved (*card), before); // nothing changed
            EXPECT_EQ (log.errors(), juce::StringArray (c.error));
        }
    }
}

// Slots 12 and -1 lie just outside the valid range 0 to 11 at either end. The third call uses a
// valid slot, so its refusal comes from the negative count.
TEST_F (VDeviceIOCardTest, BadSlotsAndNegativeCountsAreRefused)
{
    auto card = makeCard ("T_CUSTOM_IO");
    VLogCapture log (4);
    EXPECT_FALSE (card->VsetCustomInputPointsForType (12, 1));
    EXPECT_FALSE (card->VsetCustomOutputPointsForType (-1, 1));
    EXPECT_FALSE (card->VsetCustomInputOutputPointsForType (0, -1)); // a row value of 0 means -1
    EXPECT_EQ (card->VgetInputTotal(), 0);
    EXPECT_EQ (card->VgetInOutCount (0), 0);
    // One error for each refused call; the wording is not checked here.
    EXPECT_EQ (log.errors().size(), 3);
}

// Both cards are non-configurable for different reasons: T_MASTER has IOFIX set to TRUE, and the
// bare card has no definition to ask. They must behave alike, down to the messages.
TEST_F (VDeviceIOCardTest, FixedCardsAndCardsWithoutDefinitionRefuseEverySetter)
{
    VDeviceIOCard bare (nullptr);
    bare.VobjectInitialize();
    auto fixed = makeCard ("T_MASTER");

    for (auto* card : { fixed.get(), &bare })
    {
        const auto before = saved (*card);
        VLogCapture log (4);
        EXPECT_FALSE (card->VsetCustomInputPointsForType (0, 1));
        EXPECT_FALSE (card->VsetCustomInputOutputPointsForType (0, 1));
        EXPECT_FALSE (card->VsetCustomOutputPointsForType (0, 1));
        // Even a configuration of zeros is refused, so the bare card, whose counts are zero
        // already, still reports an error.
        EXPECT_FALSE (card->VsetCustomCardConfig ({}, {}, {}));
        EXPECT_EQ (saved (*card), before);
        // The list is compared in order, so the messages must follow the order of the four calls
        // above.
        EXPECT_EQ (log.errors(),
                   juce::StringArray ({ "VDeviceIOCard::VsetCustomInputPointsForType: Card NON-Configurable",
                                        "VDeviceIOCard::VsetCustomInputOutputPointsForType: Card NON-Configurable",
                                        "VDeviceIOCard::VsetCustomOutputPointsForType: Card NON-Configurable",
                                        "VDeviceIOCard->VsetCustomCardConfig: Trying to set custom config to fixed architecture card." }));
    }
}

// The whole-card setter replaces the counts rather than merging them, and it does not apply the
// 256-point limit of the per-type setters.
TEST_F (VDeviceIOCardTest, CustomConfigReplacesEveryCountWithoutLimit)
{
    auto card = makeCard ("T_MASTER_CFG");
    // The pins give 4 Audio + 2 Dante inputs = 6.
    EXPECT_EQ (card->VgetInputTotal(), 6); // its own pins until told otherwise

    VDeviceIOCard::Counts ins {}, inOuts {}, outs {};
    ins[0] = 200;
    ins[11] = 50;
    inOuts[7] = 50;
    outs[9] = 3;
    ASSERT_TRUE (card->VsetCustomCardConfig (ins, inOuts, outs));
    // 200 + 50 inputs and 50 in-outs make 300, more than a per-type setter would let through.
    EXPECT_EQ (card->VgetInputTotal(), 300);
    EXPECT_EQ (card->VgetOutputTotal(), 3);
    EXPECT_EQ (card->VgetInputCount (1), 0); // the definition's Dante pins are gone
    EXPECT_EQ (card->VgetOutputCount (0), 0);
}

// Loading rebuilds the counts from the element alone. Inputs and outputs are read from TYPE_n_IN
// and TYPE_n_OUT, in-outs from _INOUTn_INOUT, where n is the type slot.
TEST_F (VDeviceIOCardTest, LoadsCountsFromTheirAttributes)
{
    struct Case
    {
        const char* element;
        // Only four counts are checked one by one; the totals catch a value that lands in some
        // other slot.
        int audioIn, logicInOut, netLogicInOut, usbOut, inputTotal, outputTotal;
    };
    // In the second row, 1 input + 2 in-outs give 3 on the input side and 3 + 5 give 8 outputs. In
    // the first, 8 + 4 = 12.
    const Case cases[] = {
        { "<DEVICE_IO_CARD DEF_ID=\"600000\" TYPE_0_IN=\"8\" _INOUT2_INOUT=\"4\"/>", 8, 4, 0, 0, 12, 0 },
        { "<DEVICE_IO_CARD TYPE_3_IN=\"1\" _INOUT3_INOUT=\"2\" TYPE_3_OUT=\"3\" TYPE_11_OUT=\"5\"/>", 0, 0, 2, 5, 3, 8 },
        // the in-out name never starts with TYPE_
        { "<DEVICE_IO_CARD TYPE_2_INOUT=\"4\"/>", 0, 0, 0, 0, 0, 0 },
        // a card element without counts has no points, whatever the definition's pins say
        { "<DEVICE_IO_CARD DEF_ID=\"600002\"/>", 0, 0, 0, 0, 0, 0 },
        // damaged values read as no points
        { "<DEVICE_IO_CARD TYPE_0_IN=\"-5\" _INOUT2_INOUT=\"x\" TYPE_11_OUT=\"2\"/>", 0, 0, 0, 2, 0, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.element);
        // T_MASTER starts with 4 inputs and 2 outputs from its pins, so a load that failed to
        // reset them would show up in the totals.
        auto card = makeCard ("T_MASTER");
        auto element = parseCardXml (c.element);
        ASSERT_TRUE (card->VloadXML (*element));
        EXPECT_EQ (card->VgetObjectTypeID(), 600002); // DEF_ID is not the card's business
        EXPECT_EQ (card->VgetInputCount (0), c.audioIn);
        EXPECT_EQ (card->VgetInOutCount (2), c.logicInOut);
        EXPECT_EQ (card->VgetInOutCount (3), c.netLogicInOut);
        EXPECT_EQ (card->VgetOutputCount (11), c.usbOut);
        EXPECT_EQ (card->VgetInputTotal(), c.inputTotal);
        EXPECT_EQ (card->VgetOutputTotal(), c.outputTotal);
    }
}

// Pins down the exact text, including the attribute names and the leading line breaks, because
// saved projects have to stay readable. Zero counts are left out, which works since a missing
// attribute loads as zero.
TEST_F (VDeviceIOCardTest, SavesOnlyCountsAboveZeroAndRoundTrips)
{
    auto card = makeCard ("T_CUSTOM_IO");
    ASSERT_TRUE (card->VsetCustomInputPointsForType (0, 8));
    ASSERT_TRUE (card->VsetCustomInputOutputPointsForType (2, 4));
    ASSERT_TRUE (card->VsetCustomOutputPointsForType (11, 1));

    const auto text = saved (*card);
    EXPECT_EQ (text, "\n<DEVICE_IO_CARD DEF_ID=\"600107\" TYPE_0_IN=\"8\" _INOUT2_INOUT=\"4\" TYPE_11_OUT=\"1\">"
                     "\n</DEVICE_IO_CARD>");

    // The copy is made from the same definition because loading ignores DEF_ID; with another board
    // the saved text would differ in that attribute.
    auto copy = makeCard ("T_CUSTOM_IO");
    auto element = parseCardXml (text);
    ASSERT_TRUE (copy->VloadXML (*element));
    EXPECT_EQ (saved (*copy), text);

    // every write is checked: a refusal anywhere ends the save with false
    for (int limit = 0; limit < 7; ++limit)
    {
        // Each limit from 0 to 6 makes the stream refuse at a different one of the seven writes,
        // so an unchecked write would let one of these saves return true.
        VFailingOutputStream failing (limit);
        EXPECT_FALSE (card->VsaveXML (failing, 0, nullptr, nullptr)) << limit;
    }
    VFailingOutputStream counting;
    EXPECT_TRUE (card->VsaveXML (counting, 0, nullptr, nullptr));
    // Ties the loop bound above to the real number of writes. If the saved form changes, this
    // number and the bound must change together.
    EXPECT_EQ (counting.VgetWritesAsked(), 7);
}

// Cloning has to carry the definition across as well as the counts, since without it the copy
// could not be configured or saved under the right ID.
TEST_F (VDeviceIOCardTest, CloneCopiesDefinitionAndCounts)
{
    auto card = makeCard ("T_CUSTOM_IO");
    ASSERT_TRUE (card->VsetCustomInputPointsForType (4, 3));
    ASSERT_TRUE (card->VsetCustomOutputPointsForType (4, 2));
    // A recognisable ID that shows whether the base class part was copied too.
    card->VsetObjectID (17);

    // as the card component clones: a card of the same type, built without context
    std::unique_ptr<VDeviceIOCard> target (dynamic_cast<VDeviceIOCard*> (VBaseObject::VcreateObject (600107, nullptr, nullptr)));
    ASSERT_NE (target, nullptr);
    // No definition was passed to the factory, so the target refuses configuration until the clone
    // gives it one.
    EXPECT_FALSE (target->VisConfigurable());
    card->VobjectClone (target.get(), true);

    EXPECT_EQ (target->VgetBoardDefinition(), card->VgetBoardDefinition());
    EXPECT_TRUE (target->VisConfigurable());
    EXPECT_EQ (target->VgetObjectID(), 17);
    // The saved text holds both DEF_ID and the counts, so one comparison covers the two.
    EXPECT_EQ (saved (*target), saved (*card));
    EXPECT_EQ (target->VgetInputTotal(), 3);
    EXPECT_EQ (target->VgetOutputTotal(), 2);

    // A plain base object cannot take card data. The clone copies what the base class knows, then
    // logs an error instead of writing the counts.
    VBaseObject other;
    VLogCapture log (4);
    card->VobjectClone (&other, true);
    EXPECT_EQ (other.VgetObjectID(), 17); // the base part is copied first
    EXPECT_EQ (log.errors(), juce::StringArray ("VDeviceIOCard::VobjectClone: Invalid object type!"));
}

// The built-in boards must carry their points in the card group and types, or a
// placed device would show no Audio, Logic or network points at all.
TEST (VBuiltInIOBoardTest, BuiltInCardsGiveAudioLogicAndNetworkPoints)
{
    // This test does not use the fixture, so it clears the shared manager itself, both before
    // loading the built-in definitions and at the end.
    auto& manager = VDefinitionLibraryManager::VgetInstance();
    manager.VclearAllLibraries();
    ASSERT_TRUE (manager.VloadAllDefinitions());

    // The kind is 0 for in, 1 for out and 2 for in-out, as VgetCount expects.
    struct Case { const char* board; int typeSlot; int kind; int count; };
    const Case cases[] = {
        { "CARD_MDSP_MASTER", 0, 0, 8 },   // Audio in
        { "CARD_MDSP_MASTER", 0, 1, 8 },   // Audio out
        { "CARD_MDSP_MASTER", 2, 0, 4 },   // Logic in
        { "CARD_MDSP_MASTER", 6, 2, 1 },   // Network
        { "CARD_MDSP_MASTER", 7, 2, 1 },   // RS232
        { "CARD_AIN8", 0, 0, 8 },
        { "CARD_GPIO_VIN8", 4, 0, 8 },     // Control in
    };
    for (auto& c : cases)
    {
        auto* definition = dynamic_cast<VIOBoardDefinition*> (manager.VgetDefinition (juce::String (c.board)));
        ASSERT_NE (definition, nullptr) << c.board;
        // Held by its base type so that the object is released even when the cast below fails and
        // the test stops.
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (definition->VgetDefinitionID(), nullptr, definition));
        auto* card = dynamic_cast<VDeviceIOCard*> (object.get());
        ASSERT_NE (card, nullptr) << c.board;
        EXPECT_EQ (card->VgetCount (c.typeSlot, c.kind), c.count) << c.board << " slot " << c.typeSlot;
    }
    manager.VclearAllLibraries();
}
