// The card configuration warning: the slot-by-slot comparison of a physical
// device's cards with a design device's, its sections, and the dialog around it.
#include "model/cards/VCardDeviceTestSupport.h"
#include "ui/setup/VCardConfigTestSupport.h"

#include "model/devices/marwen/VMarwenDevice.h"
#include "support/VScriptedDialogLauncher.h"
#include "texts/VTextTables.h"
#include "ui/setup/VDeviceCardConfigWarningDialog.h"
#include "ui/setup/VDeviceCardConfigWarningScreen.h"
#include "ui/widgets/VScrollWindow.h"

using namespace VCardConfigTesting;
using WarningScreen = VDeviceCardConfigWarningScreen;

// The device views hand over their first-line design device as it is.
static_assert (std::is_convertible<VMarwenDevice*, VCardConnectivityComponent*>::value,
               "a first-line design device is the card component the warning compares");

namespace
{
// Spelled out here instead of being read from the screen, so that a changed colour there fails the
// test.
const juce::Colour cardWarningTestReadOnly (0xffd8d8d8);
const juce::Colour cardWarningTestPink (0xffffc0cb);

// Has no destructor that unregisters it, so a test must remove it from the dialog before it goes
// out of scope.
struct CardWarningCatcher : VDialogButtonListener
{
    void VdialogButtonCallback (int id, int result) override { results.push_back ({ id, result }); }
    std::vector<std::pair<int, int>> results;
};
} // namespace

class CardConfigWarning : public CardConfigTest
{
protected:
    /** A design device of the eight-slot model holding the given boards (0: none). */
    std::unique_ptr<VTestCardDevice> design (std::initializer_list<int32_t> boards, int32_t dante = 0)
    {
        // 700903 is EIGHT-DSP from the fixture's libraries, which SetUp has loaded by now. The
        // type is set ahead of VobjectInitialize.
        auto device = std::make_unique<VTestCardDevice>();
        device->VsetObjectTypeID (700903);
        device->VobjectInitialize();
        int slot = 0;
        // A 0 still uses up its slot: { board12, 0, board15 } fits slots 0 and 2. Slots past the
        // end of the list are left alone.
        for (auto board : boards)
        {
            if (board != 0)
            {
                // A refused board fails here with its slot number, not later as a puzzling
                // mismatch.
                EXPECT_TRUE (device->VsetOptionCard (slot, board)) << slot;
            }
            ++slot;
        }
        if (dante != 0)
        {
            EXPECT_TRUE (device->VsetDanteOptionCard (dante));
        }
        return device;
    }

    /** A physical device of the model reporting the given board types. */
    VMarwenPhysicalDevice* physical (const juce::String& model, std::initializer_list<int32_t> boards, int32_t dante = 0)
    {
        // Board types go straight into the identity, with no check that the model has such a slot.
        // The identity must be complete before `dsp` takes it over. `devices` keeps the device
        // until TearDown, so the returned pointer is borrowed.
        auto identity = cardIdentity (model);
        int slot = 0;
        for (auto board : boards)
            identity->VsetCardType (slot++, board);
        identity->VsetDanteCardType (dante);
        devices.dsp (std::move (identity));
        return devices.last();
    }
};

//==============================================================================
TEST_F (CardConfigWarning, RowsMatchBySameCardOrCompatibleCard)
{
    // The lists differ slot by slot to cover the table below; slots 6 and 7 stay empty on both
    // sides. The Dante card is on the physical side alone.
    auto designDevice = design ({ board12, board15, board15, 0, board12, board12 }, 0);
    auto* device = physical ("EIGHT-DSP", { board12, board12, 0, 0, board15, 0 }, danteBoard);

    WarningScreen screen;
    screen.setSize (600, 10);
    // The width matters for the layout, but the height of 10 is replaced when the devices are set.
    screen.VsetDevices (designDevice.get(), device);
    const auto empty = VUtility::VgetCaptionText (676);

    struct Row { int slot; juce::String physicalText, designText; bool match; };
    // The compatible list is that of the physical board. Board 600112 names 600115, so row 1
    // matches; 600115 names none, so the reverse pairing in row 4 does not.
    const Row rows[] = {
        { 0, board12Name, board12Name, true },  // the same board
        { 1, board12Name, board15Name, true },  // board 12 lists 15 as compatible
        { 2, empty, board15Name, false },       // nothing fitted where the design has a card
        { 3, empty, empty, true },              // both empty
        { 4, board15Name, board12Name, false }, // compatibility goes one way only
        { 5, empty, board12Name, false },
    };
    for (auto& r : rows)
    {
        SCOPED_TRACE (r.slot);
        EXPECT_EQ (screen.VisRowMatching (r.slot), r.match);
        EXPECT_EQ (screen.VgetPhysicalField (r.slot).getText(), r.physicalText);
        EXPECT_EQ (screen.VgetDesignField (r.slot).getText(), r.designText);
        // Both fields of a row share one colour, so a mismatch marks the two sides alike.
        const auto colour = r.match ? cardWarningTestReadOnly : cardWarningTestPink;
        EXPECT_EQ (screen.VgetPhysicalField (r.slot).findColour (juce::TextEditor::backgroundColourId), colour);
        EXPECT_EQ (screen.VgetDesignField (r.slot).findColour (juce::TextEditor::backgroundColourId), colour);
        EXPECT_FALSE (screen.VgetPhysicalField (r.slot).isEnabled());
        EXPECT_EQ (screen.VgetRowLabelColour (r.slot), r.match ? juce::Colours::black : juce::Colours::red);
    }

    // A Dante card the design does not hold is a mismatch of its own.
    EXPECT_FALSE (screen.VisRowMatching (WarningScreen::numSlots));
    EXPECT_EQ (screen.VgetPhysicalDanteField().getText(), danteName);
    EXPECT_EQ (screen.VgetDesignDanteField().getText(), empty);
    EXPECT_EQ (screen.VgetDesignDanteField().findColour (juce::TextEditor::backgroundColourId), cardWarningTestPink);

    // Slots beyond the eight the model declares are neither compared nor shown.
    EXPECT_TRUE (screen.VisRowMatching (8));
    // The field for slot 8 exists but is not attached to the screen. Slot 7, the last of the
    // eight, is.
    EXPECT_EQ (screen.VgetPhysicalField (8).getParentComponent(), nullptr);
    EXPECT_EQ (screen.VgetPhysicalField (7).getParentComponent(), &screen);

    // No assertion follows: this runs the drawing code with matching and differing rows present.
    juce::Image image (juce::Image::ARGB, 600, screen.getHeight(), true);
    juce::Graphics g (image);
    screen.paint (g);

    // The same Dante card on both sides matches.
    auto withDante = design ({ board12 }, danteBoard);
    // Binding the same screen again also shows that the Dante mismatch from the first comparison
    // does not stick.
    screen.VsetDevices (withDante.get(), device);
    EXPECT_TRUE (screen.VisRowMatching (WarningScreen::numSlots));
    EXPECT_EQ (screen.VgetDesignDanteField().getText(), danteName);
}

// One design device is compared with each model in turn, so differences between the cases come
// from the physical side.
TEST_F (CardConfigWarning, SectionsAndHeightFollowThePhysicalDefinition)
{
    auto designDevice = design ({ board12 });
    struct Case { const char* model; bool cards, dante; int cardTop, cardHeight, danteTop, height, slots; };
    // The card section is 25 per slot plus 75: 8 slots give 275, 4 give 175. Margins are 10, so
    // Dante starts at 10 + 275 + 10 = 295, takes 100 and ends the screen at 405; alone it gives
    // 120. WIDE-DSP declares 30 slots but 24 are shown. DANTE-DSP declares 8 but is not card
    // configurable, so it has none. A top of 0 stands for an absent section.
    const Case cases[] = {
        { "EIGHT-DSP", true, true, 10, 275, 295, 405, 8 },
        { "FOUR-DSP", true, false, 10, 175, 0, 195, 4 },
        { "WIDE-DSP", true, false, 10, 24 * 25 + 75, 0, 24 * 25 + 95, 24 },
        { "DANTE-DSP", false, true, 0, 0, 10, 120, 0 },
        { "PLAIN-DSP", false, false, 0, 0, 0, 45, 0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.model);
        // A fresh screen for each case, so no section is left over from the model before.
        WarningScreen screen;
        screen.setSize (600, 10);
        screen.VsetDevices (designDevice.get(), physical (c.model, { board12 }));
        EXPECT_EQ (screen.VisCardSectionShown(), c.cards);
        EXPECT_EQ (screen.VisDanteSectionShown(), c.dante);
        EXPECT_EQ (screen.VgetCardTop(), c.cardTop);
        EXPECT_EQ (screen.VgetCardHeight(), c.cardHeight);
        EXPECT_EQ (screen.VgetDanteTop(), c.danteTop);
        EXPECT_EQ (screen.getHeight(), c.height);
        EXPECT_EQ (screen.VgetSlotCount(), c.slots);
        EXPECT_EQ (screen.VgetPhysicalDanteField().isVisible(), c.dante);
        if (c.dante)
        {
            // The column starts at (600 - 265) / 2 = 167, rounded down, plus 205, so x is 372.
            // With Dante at 295 the field's y is 345.
            EXPECT_EQ (screen.VgetDesignDanteField().getBounds(), juce::Rectangle<int> (167 + 205, c.danteTop + 50, 167, 20));
        }
    }

    // Without a proxy, or without one of the devices, there is no section.
    devices.keep (std::make_unique<VMarwenDSPPhysicalDevice> (nullptr), nullptr);
    WarningScreen screen;
    // `lastDevice` returns the base type. The cast holds because the device was created as a
    // VMarwenDSPPhysicalDevice just above.
    screen.VsetDevices (designDevice.get(), static_cast<VMarwenPhysicalDevice*> (devices.lastDevice()));
    EXPECT_EQ (screen.getHeight(), 45);
    EXPECT_EQ (screen.getNumChildComponents(), 0);
    // This model alone would show both sections, yet without a design device there is nothing to
    // compare and the height falls back to 45.
    screen.VsetDevices (nullptr, physical ("EIGHT-DSP", { board12 }));
    EXPECT_EQ (screen.getHeight(), 45);
    EXPECT_FALSE (screen.VisCardSectionShown() || screen.VisDanteSectionShown());
    juce::Image image (juce::Image::ARGB, 600, 45, true);
    juce::Graphics g (image);
    screen.paint (g);
}

TEST_F (CardConfigWarning, DialogPutsThePhysicalDeviceLeftAndEndsWithOk)
{
    // The fixture has no launcher of its own, so the scripted one must be in place before the
    // warning is shown.
    VScriptedDialogLauncher::Guard launcher;
    auto designDevice = design ({ board15 });
    auto* device = physical ("EIGHT-DSP", { board12 });

    // The design device is passed first although its cards appear in the right column.
    VDeviceCardConfigWarningDialog::VshowWarning (designDevice.get(), device);
    auto* dialog = VDeviceCardConfigWarningDialog::VgetInstance();
    ASSERT_EQ (launcher.launcher.launches.size(), 1u);
    const auto& launch = launcher.launcher.launches[0];
    EXPECT_EQ (launch.content, dialog);
    EXPECT_EQ (launch.title, "Device I/O Config Conflict Warning");
    EXPECT_TRUE (launch.resizable);
    EXPECT_TRUE (launch.escapeKeyCloses);
    EXPECT_EQ (launch.dialogID, 0);

    // The physical device's card is in the left column, the design's in the right.
    EXPECT_EQ (dialog->getWidth(), 600);
    EXPECT_EQ (dialog->getHeight(), 460);
    auto* screen = dialog->VgetScreen();
    EXPECT_EQ (screen->getWidth(), 600);
    // 335 / 2 rounds down to 167, which puts the design column at 372.
    const int a = (600 - 265) / 2;
    EXPECT_EQ (screen->VgetPhysicalField (0).getX(), 195);
    EXPECT_EQ (screen->VgetPhysicalField (0).getText(), board12Name);
    EXPECT_EQ (screen->VgetDesignField (0).getX(), a + 205);
    EXPECT_EQ (screen->VgetDesignField (0).getText(), board15Name);
    // The parts stack without gaps: the scroll window ends at 360, the message at 420 and the
    // button at 450, leaving 10 below. The button is centred, (600 - 70) / 2 = 265.
    EXPECT_EQ (dialog->VgetScrollWindow()->getHeight(), 360);
    EXPECT_EQ (dialog->VgetMessageLabel().getText(), VUtility::VgetMessageText (263));
    EXPECT_EQ (dialog->VgetMessageLabel().getBounds(), juce::Rectangle<int> (20, 360, 560, 60));
    EXPECT_EQ (dialog->VgetOkButton().getBounds(), juce::Rectangle<int> (265, 420, 70, 30));

    // Calling the handler directly closes the dialog at once, so no message loop has to run before
    // the checks.
    dialog->buttonClicked (&dialog->VgetOkButton());
    EXPECT_TRUE (launcher.launcher.VgetOpenDialogs().empty());
    EXPECT_EQ (launcher.launcher.launches[0].result, 0);

    // Outside a window "Ok" goes to the button listeners with the dialog's ID.
    CardWarningCatcher catcher;
    // The dialog object outlives its window, so the same pointer can be used for a second "Ok".
    dialog->VaddButtonListener (&catcher);
    dialog->buttonClicked (&dialog->VgetOkButton());
    // The catcher is a local while the dialog stays until TearDown, so it has to be taken off
    // here.
    dialog->VremoveButtonListener (&catcher);
    // The ID is -1 here, not the 0 recorded for the launch; the result of "Ok" is 0 in both cases.
    EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { -1, 0 } }));

    juce::Image image (juce::Image::ARGB, 600, 460, true);
    juce::Graphics g (image);
    dialog->paint (g);
}
