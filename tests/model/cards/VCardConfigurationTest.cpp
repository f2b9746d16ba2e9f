// The user's side of card devices: property rows of the master card counts, the
// option and Dante cards and the point counts; the 256 and analog channel limits;
// switching the cards to a new sampling-rate setting.
#include "model/cards/VCardDeviceTestSupport.h"
#include "support/VScriptedPromptService.h"
#include "texts/VTextTables.h"

namespace
{
using namespace VCardDevices;

// Empties the table, refills it from the device and hands back the entry of one row, so what is
// read reflects the device as it is now. The reference comes from the table passed in: read it
// before the next call with the same table, which clears the entries. The check is an EXPECT
// because ASSERT needs a function returning void.
const VObjectPropertyEntry& fill (VCardConnectivityComponent& d, VObjectPropertyTable& table, int row)
{
    table.VclearAll();
    EXPECT_TRUE (d.VfillObjectProperties (table, true, true));
    return table.VgetEntry (row);
}
} // namespace

using VCardConfigurationTest = VCardDeviceTest;

// A master card row shows its count plus one, so 1 stands for no points: the 4 Audio inputs appear
// as 5 in row 101 and the 4 outputs as 5 in row 102, while a type the card lacks shows 1.
TEST_F (VCardConfigurationTest, MasterCardRowsCarryCountPlusOne)
{
    auto d = VmakeDevice (VCardDevices::fixedDante); // configurable master: 4 Audio in/out, 2 Dante in/out
    VObjectPropertyTable table;

    struct Row { int row; int value; };
    const Row rows[] = { { 96, 1 }, { 99, 1 }, { 101, 5 }, { 102, 5 }, { 103, 1 }, { 106, 1 } };
    for (auto& r : rows)
    {
        auto& entry = fill (*d, table, r.row);
        EXPECT_TRUE (entry.VisPresent()) << r.row;
        EXPECT_EQ ((int) entry.VgetValue(), r.value) << r.row;
        EXPECT_FALSE (entry.VisReadOnly()) << r.row;
    }
    EXPECT_FALSE (fill (*d, table, 100).VisPresent());
    EXPECT_FALSE (fill (*d, table, 107).VisPresent());

    // Dante counts of the master are hidden until this switch is on; then rows 107 and 108 show 2
    // + 1 = 3.
    d->VsetDanteCountsEditable (true);
    EXPECT_EQ ((int) fill (*d, table, 107).VgetValue(), 3);
    EXPECT_EQ ((int) fill (*d, table, 108).VgetValue(), 3);

    d->VsetNonEditable (true);
    EXPECT_TRUE (fill (*d, table, 101).VisReadOnly());

    // A fixed master offers no rows and takes no edits.
    auto fixed = VmakeDevice (VCardDevices::dsp);
    EXPECT_FALSE (fill (*fixed, table, 101).VisPresent());
    EXPECT_FALSE (fixed->VupdateObjectProperty (101, 3));
}

// The limit covers the whole device, not one card, and in-outs are added to the inputs. An edit
// that would pass it must leave the count and the modified flag alone and show one warning.
TEST_F (VCardConfigurationTest, MasterCardEditsStayWithin256Points)
{
    // Inputs over all cards: master 4 Audio + 2 Dante, fixed Dante card 64 = 70.
    struct Case
    {
        int row, value;
        bool accepted;
        int message;        // warning shown, 0 = none
        // Where to read the count after the edit, and what it must be. Kind 0 is inputs, 1
        // outputs, 2 in-outs; for a refused edit the count is the one from before.
        int typeSlot, kind, count;
    };
    // The count is the row value minus one, and it replaces the old count of that type. Row 101
    // with 191 gives 70 - 4 + 190 = 256, which just fits; 192 gives 257. Row 96 starts from zero
    // in-outs, so 187 gives 70 + 186 = 256 and 188 one too many.
    const Case cases[] = {
        { 101, 1, true, 0, 0, 0, 0 },            // row value 1 is no Audio input
        { 101, 191, true, 0, 0, 0, 190 },        // 256 points
        { 101, 192, false, 192, 0, 0, 4 },       // 257 points: refused, unchanged
        { 96, 187, true, 0, 6, 2, 186 },         // in-outs count as inputs
        { 96, 188, false, 192, 6, 2, 0 },
        { 102, 193, false, 193, 0, 1, 4 },       // outputs: 4 + 2 + 64 - 4 + 192
        { 100, 3, true, 0, 11, 2, 2 },           // USB: applied though not offered
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.row) + " = " + juce::String (c.value));
        // A new device for each case, since the sums above start from the definition's counts and
        // an accepted edit would shift them.
        auto d = VmakeDevice (VCardDevices::fixedDante);
        VScriptedPromptService::Guard guard;
        // An answer is queued just for the cases that expect a warning; the accepted ones must
        // finish without any prompt.
        if (c.message != 0)
            guard.service.VqueueAlertAnswer (0);

        EXPECT_EQ (d->VupdateObjectProperty (c.row, c.value), c.accepted);
        EXPECT_EQ (d->VgetMasterCard()->VgetCount (c.typeSlot, c.kind), c.count);
        EXPECT_EQ (d->VisModified(), c.accepted);
        if (c.message != 0)
        {
            // Must stop the test when the size is wrong, as the next line indexes the first
            // prompt.
            ASSERT_EQ (guard.service.prompts.size(), 1u);
            EXPECT_EQ (guard.service.prompts[0].text, VUtility::VgetMessageText (c.message) + "256");
        }
        else
        {
            EXPECT_TRUE (guard.service.prompts.empty());
        }
    }
}

TEST_F (VCardConfigurationTest, RowsOfferTheAllowedCardsOfTheCurrentSetting)
{
    auto d = VmakeDevice (VCardDevices::dsp);
    VObjectPropertyTable table;

    // The rows from 114 on stand for the option slots in order, so 117 is slot index 3 with its
    // default card. This reference is read twice before the table is filled again.
    auto& slot0 = fill (*d, table, 114);
    EXPECT_EQ (slot0.VgetChoiceTexts(),
               juce::StringArray ({ "None", "Analog In 8", "Analog In 8 with GPI", "Analog In 4", "Analog Out 8", "Analog Out 4 48k" }));
    EXPECT_EQ (slot0.VgetValue().toString(), "None");
    EXPECT_EQ (fill (*d, table, 117).VgetValue().toString(), "GPIO 4");
    EXPECT_FALSE (fill (*d, table, 118).VisPresent()); // beyond IOCARD_MAX
    EXPECT_EQ (fill (*d, table, 162).VgetChoiceTexts(), juce::StringArray ({ "None", "Dante 64 48k" }));
    EXPECT_EQ (fill (*d, table, 162).VgetValue().toString(), "None"); // no card: the empty name's text
    EXPECT_FALSE (fill (*d, table, 184).VisPresent()); // no Dante card yet
    EXPECT_EQ ((int) fill (*d, table, 185).VgetValue(), 4);
    EXPECT_EQ (fill (*d, table, 185).VgetChoiceValues().getFirst(), 4);

    // The setting is changed on the same device and the rows are filled again: the choices follow
    // the current setting, so the 96k card comes in and the 48k card drops out.
    d->samplingRate = 1;
    EXPECT_TRUE (fill (*d, table, 114).VgetChoiceTexts().contains ("Analog In 8 96k"));
    EXPECT_FALSE (fill (*d, table, 114).VgetChoiceTexts().contains ("Analog Out 4 48k"));
}

// The steps run in order on one device and build on each other: the Dante count can be set because
// a Dante card went in just before, and the second 16 is refused because the first is already in
// place.
TEST_F (VCardConfigurationTest, SettingCardsRebuildsAndTellsTheHooks)
{
    struct Step
    {
        int row;
        juce::var value;
        bool result;
        // The expected hook text: which card changed, a type ID and the point count. Slots are
        // numbered from 1 here, so row 114, slot index 0, reports "slot 1"; an emptied place
        // reports 9999999 and 0.
        const char* hook;  // nullptr = none
    };
    const Step steps[] = {
        { 114, "Analog In 4", true, "slot 1 65527 4" },
        { 114, "Not a card", false, nullptr },
        { 114, "None", true, "slot 1 9999999 0" },
        { 162, "Dante 64 48k", true, "dante 65525 2" },    // the count follows the card's minimum
        { 184, 16, true, "dante 65525 16" },
        { 184, 16, false, nullptr },                        // unchanged
        { 184, 64, true, "dante 65525 64" },
        { 185, 8, true, "logic 65510 8" },
        { 186, 3, true, "control 65508 3" },
        { 162, "None", true, "dante 9999999 0" },
        { 150, 1, false, nullptr },
    };

    auto d = VmakeDevice (VCardDevices::dsp);
    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.row) + " = " + s.value.toString());
        // Both records pile up over the steps; without this reset a refused step would still see
        // the previous step's hook call and modified flag.
        d->hookCalls.clear();
        d->VsetModifiedFlag (false);
        EXPECT_EQ (d->VupdateObjectProperty (s.row, s.value), s.result);
        EXPECT_EQ (d->hookCalls, s.hook != nullptr ? juce::StringArray (s.hook) : juce::StringArray());
        EXPECT_EQ (d->VisModified(), s.result);
    }
    EXPECT_EQ (d->VgetDantePointCount(), 0);
    // The 8 and the 3 are the counts set by the steps for rows 185 and 186. Slot 1 and the Dante
    // card were emptied again and add nothing.
    EXPECT_EQ (d->VgetInputCount(), 2 + 4 + 1 + 8 + 3 + 1); // master Audio, slot 4 GPIO, Logic in-out, net logic, control, LAN

    // By definition ID: an unknown ID empties the slot; slot indexes stop at 23.
    d->hookCalls.clear();
    EXPECT_TRUE (d->VsetOptionCard (2, 600100));
    // Still returns true, because the filled slot changes to empty, and reports that like a
    // removal.
    EXPECT_TRUE (d->VsetOptionCard (2, 12345));
    EXPECT_EQ (d->VgetOptionCard (2), nullptr);
    EXPECT_EQ (d->VgetOptionCardName (2), juce::String());
    EXPECT_FALSE (d->VsetOptionCard (24, 600100));
    EXPECT_FALSE (d->VsetOptionCardByText (-1, "None"));
    // Two entries for four calls: the out-of-range indexes -1 and 24 reach no hook.
    EXPECT_EQ (d->hookCalls, juce::StringArray ({ "slot 3 65527 8", "slot 3 9999999 0" }));
}

TEST_F (VCardConfigurationTest, PointCountOutsideTheCardsRangeIsRefusedWithoutAnyChange)
{
    auto d = VmakeDevice (VCardDevices::dsp);
    ASSERT_TRUE (d->VupdateObjectProperty (162, "Dante 64 48k")); // Dante 2..64, logic 4..16, control 2..8
    // Both point lists as text, compared again at the end, so a refused count that had still
    // rebuilt the points differently would show.
    const auto inputs = d->Vdescribe (true) + " | " + d->Vdescribe (false);

    struct Case { int row; int value; };
    // Values next to the ends of each range, such as 65 and 1 for Dante's 2 to 64. They are
    // refused, not clamped to the nearest end.
    const Case cases[] = {
        { 184, 65 }, { 184, 1 }, { 184, -1 }, { 185, 17 }, { 185, 3 }, { 186, 9 }, { 186, 1 },
        { 184, 2 },     // the count already set: nothing to change either
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.row) + " = " + juce::String (c.value));
        d->hookCalls.clear();
        d->VsetModifiedFlag (false);
        EXPECT_FALSE (d->VupdateObjectProperty (c.row, c.value));
        EXPECT_TRUE (d->hookCalls.isEmpty());
        EXPECT_FALSE (d->VisModified());
    }
    EXPECT_EQ (d->VgetDantePointCount(), 2);
    EXPECT_EQ (d->VgetNetworkLogicPointCount(), 4);
    EXPECT_EQ (d->VgetNetworkControlPointCount(), 2);
    EXPECT_EQ (d->Vdescribe (true) + " | " + d->Vdescribe (false), inputs);

    // Without the card the row has no range at all.
    ASSERT_TRUE (d->VupdateObjectProperty (162, "None"));
    // Removing the card has just reported a hook call of its own. The 16 tried next is a count the
    // card would have taken.
    d->hookCalls.clear();
    EXPECT_FALSE (d->VupdateObjectProperty (184, 16));
    EXPECT_TRUE (d->hookCalls.isEmpty());
}

// The question of whether a card may go in is separate from putting it in: the cases below ask
// about a device that stays as it is, and setting a card directly skips the limit.
TEST_F (VCardConfigurationTest, AnalogLimitsCountTheOptionCards)
{
    const auto inputLimit = VUtility::VgetMessageText (412) + "16" + VUtility::VgetMessageText (414);
    const auto outputLimit = VUtility::VgetMessageText (413) + "16" + VUtility::VgetMessageText (414);
    // Spells out one text in full, so wrong message numbers cannot pass by matching themselves.
    EXPECT_EQ (inputLimit, "The number of analog input channels is limited to a maximum of 16.");

    auto d = VmakeDevice (VCardDevices::dsp);
    // Two cards of 8 analog inputs use up the 16 exactly.
    ASSERT_TRUE (d->VsetOptionCard (0, 600100));
    ASSERT_TRUE (d->VsetOptionCard (1, 600100));

    struct Case
    {
        int slot;
        const char* text;
        bool allowed;
        const juce::String* message;
    };
    // The card already in the asked slot is left out of the sum: 4 more in slot index 2 make 20
    // and are refused, but in slot index 1 they make 8 + 4 = 12. Outputs have their own limit, and
    // a text naming no card adds no channels.
    const Case cases[] = {
        { 2, "Analog In 4", false, &inputLimit },
        { 1, "Analog In 4", true, nullptr },     // replacing one of the two
        { 2, "Analog Out 8", true, nullptr },
        { 2, "None", true, nullptr },
        { 2, "Not a card", true, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        juce::String message;
        EXPECT_EQ (d->VcanInsertOptionCard (c.slot, c.text, message), c.allowed);
        EXPECT_EQ (message, c.message != nullptr ? *c.message : juce::String());
    }

    juce::String message;
    EXPECT_TRUE (d->VcheckAnalogChannelLimits (message));
    ASSERT_TRUE (d->VsetOptionCard (2, 600101)); // set without asking: now 24 inputs
    EXPECT_FALSE (d->VcheckAnalogChannelLimits (message));
    EXPECT_EQ (message, inputLimit);

    auto outs = VmakeDevice (VCardDevices::dsp);
    // These two cards leave fewer than 4 outputs free, so a 4-channel output card is refused with
    // the output text.
    ASSERT_TRUE (outs->VsetOptionCard (0, 600103));
    ASSERT_TRUE (outs->VsetOptionCard (1, 600103));
    message = {};
    EXPECT_FALSE (outs->VcanInsertOptionCard (2, "Analog Out 4 48k", message));
    EXPECT_EQ (message, outputLimit);
}

// Checking a mode builds the question for the user and changes no card; applying it removes or
// replaces the cards that do not suit. Cards of mode 4 suit both settings tried here.
TEST_F (VCardConfigurationTest, CardModesListAndRemoveTheCardsThatDoNotSuit)
{
    const auto header = VUtility::VgetMessageText (383);
    const auto question = VUtility::VgetMessageText (384);

    // Dante option of the user's choice: listed and removed like a slot card.
    {
        auto d = VmakeDevice (VCardDevices::dsp);
        ASSERT_TRUE (d->VsetOptionCard (0, 600105));  // mode 1
        ASSERT_TRUE (d->VsetOptionCard (1, 600100));  // mode 4
        ASSERT_TRUE (d->VsetOptionCard (2, 600106));  // mode 0
        ASSERT_TRUE (d->VsetDanteOptionCard (600120)); // mode 0

        // Seeded to show that a failed check replaces the text rather than adding to it.
        juce::String message = "untouched";
        EXPECT_FALSE (d->VcheckCardMode (0, message));
        EXPECT_EQ (message, header + "    Analog In 8 96k\n" + question);

        message = {};
        // Slot cards are listed first, in slot order, then the Dante card.
        EXPECT_FALSE (d->VcheckCardMode (1, message));
        EXPECT_EQ (message, header + "    Analog Out 4 48k\n    Dante 64 48k\n" + question);

        d->hookCalls.clear();
        d->VsetModifiedFlag (false);
        d->VapplyCardMode (1);
        // One hook call per removed card; the cards that stay are not reported again.
        EXPECT_EQ (d->hookCalls, juce::StringArray ({ "slot 3 9999999 0", "dante 9999999 0" }));
        EXPECT_NE (d->VgetOptionCard (0), nullptr);
        EXPECT_NE (d->VgetOptionCard (1), nullptr); // mode 4 stays
        EXPECT_NE (d->VgetMasterCard(), nullptr);
        EXPECT_NE (d->VgetNetworkLogicCard(), nullptr);
        EXPECT_TRUE (d->VisModified());

        // With the unsuitable cards gone the check passes and must leave the caller's text as it
        // was.
        message = "untouched";
        EXPECT_TRUE (d->VcheckCardMode (1, message));
        EXPECT_EQ (message, "untouched");
    }

    // A fixed Dante card is not listed next to slot cards and is replaced by the
    // new setting's default.
    {
        auto d = VmakeDevice (VCardDevices::fixedDante);
        ASSERT_TRUE (d->VsetOptionCard (0, 600106));
        juce::String message;
        EXPECT_FALSE (d->VcheckCardMode (1, message));
        EXPECT_EQ (message, header + "    Analog Out 4 48k\n" + question);

        // The fixed 64-point Dante card does not suit setting 1 either, though the list did not
        // name it. The slot card is removed with nothing in its place, while the Dante card gives
        // way to the 32-point one.
        d->VapplyCardMode (1);
        EXPECT_EQ (d->VgetOptionCard (0), nullptr);
        EXPECT_EQ (d->VgetDanteOptionName(), "T_DANTE32_96K");
        EXPECT_EQ (VCardConnectivityComponent::VgetCardTypeID (d->VgetDanteOptionCard()), 600121);
    }

    // Only the fixed Dante card: the Dante notice instead of the list.
    {
        // With no slot card to list, the header is dropped too, and the notice stands directly
        // before the question.
        auto d = VmakeDevice (VCardDevices::fixedDante);
        juce::String message;
        EXPECT_FALSE (d->VcheckCardMode (1, message));
        EXPECT_EQ (message, VUtility::VgetMessageText (429) + question);
    }
}
