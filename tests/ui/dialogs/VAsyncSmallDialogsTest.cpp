// The selection, text input, page size and CAN panel dialogs, ended through the
// scripted launcher; prompts are scripted.
#include "control/panel/VCANControllerContainer.h"
#include "control/panel/VControlPanelCANContainer.h"
#include "model/object/VBaseObject.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAsyncCANPanelConfigDialog.h"
#include "ui/dialogs/VAsyncControlPageSizeDialog.h"
#include "ui/dialogs/VAsyncUserInputDialog.h"
#include "ui/dialogs/VAsyncUserSelectionDialog.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/dialogs/VModalDialogLauncher.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
// Collects the ID and result of each modal dialog that ends, in order. It registers itself on
// construction and leaves on destruction, so the callback cannot reach an object that is gone.
struct SmallDialogResults : VModalDialogResultListener
{
    SmallDialogResults()           { VaddModalDialogResultListener (this); }
    ~SmallDialogResults() override { VremoveModalDialogResultListener (this); }
    void VmodalDialogResultCallback (int id, int result) override { results.push_back ({ id, result }); }
    std::vector<std::pair<int, int>> results;
};

class SmallDialogs : public VTempDataFolder
{
protected:
    void TearDown() override
    {
        // The dialogs are shared instances; deleting them here stops choices, texts and sizes from
        // leaking into the next test.
        VdeleteAllDialogs();
        VTempDataFolder::TearDown();
    }

    void launch (juce::Component* content, int id)
    {
        VlaunchModalDialog (content, "T", false, true, id);
    }

    // Ok gives 0 and Cancel 1 in these dialogs, so -99 makes a callback that never came fail
    // either check.
    int lastResult() const { return catcher.results.empty() ? -99 : catcher.results.back().second; }

    // Members are destroyed in reverse order: the catcher stops listening first, while both
    // scripted guards still exist.
    VScriptedDialogLauncher::Guard dialogs;
    VScriptedPromptService::Guard prompts;
    SmallDialogResults catcher;
};

// No change message is sent, so the dialog learns of the text when the test calls a key or focus
// handler or clicks Ok. That is how the tests tell typed text from confirmed text.
void typeInto (juce::TextEditor& editor, const juce::String& text)
{
    editor.setText (text, false);
}
} // namespace

//==============================================================================
TEST_F (SmallDialogs, SelectionSkipsEmptyTextsAndCountsShownEntries)
{
    auto* dialog = VAsyncUserSelectionDialog::VgetInstance();
    dialog->VsetChoices ("Pick", { "A", "", "C" });
    auto& box = dialog->VgetChoiceBox();
    ASSERT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getItemId (1), 3) << "the item ID is the position in the caller's list + 1";
    EXPECT_EQ (dialog->VgetSelectedIndex(), 0);

    launch (dialog, 40);
    // ID 3 stands for position 2 in the caller's list, but the index returned below counts shown
    // entries and is 1. Used on the caller's own list, 1 would pick the empty text, so a caller
    // must allow for skipped entries.
    box.setSelectedId (3, juce::dontSendNotification);
    dialog->VgetOkButton().triggerClick();
    // The click is posted as a message, so the dialog ends while the loop runs, not inside
    // triggerClick.
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (lastResult(), 0);
    EXPECT_EQ (dialog->VgetSelectedIndex(), 1) << "C is the second entry shown";
}

TEST_F (SmallDialogs, SelectionCancelAndWindowCloseChooseNothing)
{
    auto* dialog = VAsyncUserSelectionDialog::VgetInstance();
    for (const bool byCloseButton : { false, true })
    {
        SCOPED_TRACE (byCloseButton ? "close button" : "Cancel");
        // Setting the choices again also clears the last round's cancellation: the index is back
        // at 0 before the second way of closing is tried.
        dialog->VsetChoices ("Pick", { "Model A", "Model B" });
        ASSERT_EQ (dialog->VgetSelectedIndex(), 0);
        launch (dialog, 41);
        if (byCloseButton)
            ASSERT_TRUE (dialogs.launcher.VpressCloseButton());
        else
            dialog->VgetCancelButton().triggerClick();
        VTestEnvironment::VrunMessageLoop (20);
        EXPECT_EQ (lastResult(), 1);
        EXPECT_EQ (dialog->VgetSelectedIndex(), -1);
    }

    // An empty list gives -1 as well, the same value as a cancelled choice, so the index alone
    // does not tell the two apart.
    dialog->VsetChoices ("Pick", {});
    EXPECT_EQ (dialog->VgetSelectedIndex(), -1);
}

TEST_F (SmallDialogs, InputReturnKeepsTheTextEscapeAndCancelDropIt)
{
    auto* dialog = VAsyncUserInputDialog::VgetInstance();
    dialog->VsetFontSize (15);
    EXPECT_EQ (dialog->getWidth(), 350);
    EXPECT_EQ (dialog->getHeight(), 150);

    dialog->VsetPromptAndText ("Name", "Page 1");
    launch (dialog, 42);
    typeInto (dialog->VgetTextField(), "Lobby");
    // The key handlers are called directly and end the dialog at once, so no message loop is
    // needed before reading the result, unlike after a button click.
    dialog->textEditorEscapeKeyPressed (dialog->VgetTextField());
    EXPECT_EQ (lastResult(), 1);
    EXPECT_EQ (dialog->VgetText(), "");

    dialog->VsetPromptAndText ("Name", "Page 2");
    EXPECT_EQ (dialog->VgetTextField().getText(), "Page 2") << "a cancelled entry is gone at the next use";
    launch (dialog, 42);
    typeInto (dialog->VgetTextField(), "Hall");
    dialog->textEditorReturnKeyPressed (dialog->VgetTextField());
    EXPECT_EQ (lastResult(), 0);
    EXPECT_EQ (dialog->VgetText(), "Hall");

    dialog->VsetPromptAndText ("Name", "Page 3");
    // The dialog instance is reused, so a password character set for one prompt would mask the
    // next entry. VsetPromptAndText has to reset it to 0.
    dialog->VgetTextField().setPasswordCharacter (0x2022);
    dialog->VsetPromptAndText ("Name", "Page 3");
    EXPECT_EQ (dialog->VgetTextField().getPasswordCharacter(), 0);
    launch (dialog, 42);
    typeInto (dialog->VgetTextField(), "Stage");
    dialog->VgetCancelButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (lastResult(), 1);
    EXPECT_EQ (dialog->VgetText(), "");
}

//==============================================================================
namespace
{
// The three arrays are read by the same index. The empty name leaves 1024 x 600 out of the choice
// but keeps its position, so "Large" still has item ID 3.
const juce::String pageSizeNames[] = { "Small", "", "Large" };
const int pageSizeWidths[] = { 800, 1024, 1280 };
const int pageSizeHeights[] = { 480, 600, 800 };
} // namespace

TEST_F (SmallDialogs, PageSizeFieldsAcceptDigitsWithinRangeOnly)
{
    auto* dialog = VAsyncControlPageSizeDialog::VgetInstance();
    dialog->VsetDefaultSize();
    // 700 x 500 matches no preset and the last argument allows custom sizes, so the dialog starts
    // on the custom entry with its fields unlocked.
    dialog->VsetPageSize (700, 500, 3, pageSizeNames, pageSizeWidths, pageSizeHeights, true);
    ASSERT_TRUE (dialog->VisCustomMode());
    EXPECT_EQ (dialog->VgetSizeChoice().getSelectedId(), VAsyncControlPageSizeDialog::customItemID);
    EXPECT_TRUE (dialog->VgetWidthField().isEnabled());

    struct Case { const char* typed; int stored; };
    // The order matters, because a refused text must bring back the last accepted width: 700 until
    // "200" is taken, then 3000 to the end. Both ends of 200 to 3000 are valid. A sign, a space, a
    // decimal point or a number too big for an int is refused.
    const Case cases[] = { { "199", 700 }, { "3001", 700 }, { "200", 200 }, { "3000", 3000 },
                           { "", 3000 }, { "+500", 3000 }, { "5 00", 3000 }, { "50.0", 3000 }, { "99999999999", 3000 } };
    auto& field = dialog->VgetWidthField();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        typeInto (field, c.typed);
        dialog->textEditorReturnKeyPressed (field);
        int w = 0, h = 0;
        dialog->VgetPageSize (w, h);
        EXPECT_EQ (w, c.stored);
        EXPECT_EQ (field.getText(), juce::String (c.stored));
    }

    // Escape drops the unconfirmed 1500 and shows the stored width again, which is 3000 from the
    // loop above.
    typeInto (field, "1500");
    dialog->textEditorEscapeKeyPressed (field);
    EXPECT_EQ (field.getText(), "3000");
}

TEST_F (SmallDialogs, PageSizePresetsSelectAndLockTheFields)
{
    auto* dialog = VAsyncControlPageSizeDialog::VgetInstance();
    dialog->VsetPageSize (1280, 800, 3, pageSizeNames, pageSizeWidths, pageSizeHeights, true);
    EXPECT_EQ (dialog->VgetSizeChoice().getNumItems(), 3) << "two named presets and the custom entry";
    EXPECT_EQ (dialog->VgetSizeChoice().getSelectedId(), 3);
    EXPECT_FALSE (dialog->VisCustomMode());
    EXPECT_FALSE (dialog->VgetWidthField().isEnabled());
    EXPECT_EQ (dialog->VgetWidthField().findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff9a9a9a));

    // A preset, then the custom entry: the preset's size stays, now editable.
    dialog->VgetSizeChoice().setSelectedId (1, juce::dontSendNotification);
    // The box was changed without notification, so the test calls the handler itself. The dialog
    // then reacts at once and no message loop has to run.
    dialog->comboBoxChanged (&dialog->VgetSizeChoice());
    dialog->VgetSizeChoice().setSelectedId (VAsyncControlPageSizeDialog::customItemID, juce::dontSendNotification);
    dialog->comboBoxChanged (&dialog->VgetSizeChoice());
    EXPECT_EQ (dialog->VgetWidthField().getText(), "800");
    EXPECT_TRUE (dialog->VgetHeightField().isEnabled());

    // No match and no custom sizes: nothing selected, fields locked.
    dialog->VsetPageSize (640, 400, 3, pageSizeNames, pageSizeWidths, pageSizeHeights, false);
    // In a juce::ComboBox, ID 0 means that nothing is selected, which is why item IDs start at 1.
    EXPECT_EQ (dialog->VgetSizeChoice().getSelectedId(), 0);
    EXPECT_FALSE (dialog->VgetHeightField().isEnabled());
}

TEST_F (SmallDialogs, PageSizeOkTakesATypedWidthAndCancelGivesNoSize)
{
    auto* dialog = VAsyncControlPageSizeDialog::VgetInstance();
    dialog->VsetPageSize (700, 500, 3, pageSizeNames, pageSizeWidths, pageSizeHeights, true);
    launch (dialog, 101);
    // Neither field is confirmed with Return, so Ok has to check them itself. It judges them
    // separately: the bad height does not cost the good width.
    typeInto (dialog->VgetWidthField(), "900");
    typeInto (dialog->VgetHeightField(), "90");
    dialog->VgetOkButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (lastResult(), 0);
    int w = 0, h = 0;
    dialog->VgetPageSize (w, h);
    EXPECT_EQ (w, 900) << "a valid width typed but not confirmed counts";
    EXPECT_EQ (h, 500) << "an invalid height reverts";

    launch (dialog, 101);
    dialog->VgetCancelButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (lastResult(), 1);
    // w and h still hold 900 and 500 from before, so the zeros show that the getter writes them
    // after a cancel and does not just leave its arguments alone.
    dialog->VgetPageSize (w, h);
    EXPECT_EQ (w, 0);
    EXPECT_EQ (h, 0);
}

//==============================================================================
namespace
{
// Provides a controller with two pages, on bus IDs 0 and 1, and the dialog that adds or configures
// pages on it.
class CANPanelDialog : public SmallDialogs
{
protected:
    void SetUp() override
    {
        SmallDialogs::SetUp();
        std::unique_ptr<VBaseObject> made (VBaseObject::VcreateObject (VCANControllerContainer::objectTypeID, nullptr, nullptr));
        // For a moment both pointers own the same object. made lets go only after the check, so if
        // the cast fails it still frees the object, and if it succeeds nothing may return before
        // release().
        controller.reset (dynamic_cast<VCANControllerContainer*> (made.get()));
        ASSERT_NE (controller, nullptr);
        made.release();
        controller->VcreateUniqueRegistries (true, false); // as a project's controller has
        first = controller->VcreateSpecificChild ("CAN_S4_xml", "Lobby", 0);
        second = controller->VcreateSpecificChild ("CAN_K1_xml", "Hall", 1);
        ASSERT_NE (first, nullptr);
        ASSERT_NE (second, nullptr);
        dialog = VAsyncCANPanelConfigDialog::VgetInstance();
    }

    void TearDown() override
    {
        // The dialogs go before the controller because VsetConfigTarget gave one of them a pointer
        // to it. The base TearDown deletes dialogs again, by then with none left.
        VdeleteAllDialogs();
        controller.reset();
        SmallDialogs::TearDown();
    }

    void chooseBus (int busID)
    {
        // Item IDs are bus ID + 1, since bus 0 would otherwise clash with the ID for no selection.
        dialog->VgetBusChoice().setSelectedId (busID + 1, juce::dontSendNotification);
        dialog->comboBoxChanged (&dialog->VgetBusChoice());
    }

    std::unique_ptr<VCANControllerContainer> controller;
    VControlPanelCANContainer* first = nullptr;
    VControlPanelCANContainer* second = nullptr;
    VAsyncCANPanelConfigDialog* dialog = nullptr;
};
} // namespace

TEST_F (CANPanelDialog, AddingProposesTheFirstFreeBusAndTheFirstType)
{
    // A null page means adding one. Buses 0 and 1 are taken, so bus 2 is proposed, which is item
    // ID 3.
    dialog->VsetConfigTarget (controller.get(), nullptr, "Stage");
    EXPECT_EQ (dialog->VgetBusChoice().getSelectedId(), 3);
    EXPECT_EQ (dialog->VgetTypeChoice().getText(), "4 Buttons 1 Knob");
    EXPECT_TRUE (dialog->VgetTypeChoice().isEnabled());

    // A used bus ID is refused and the previous choice comes back.
    prompts.service.VqueueAlertAnswer (0);
    // The prompt comes up inside this call, so its answer has to be queued beforehand.
    chooseBus (1);
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].text, VUtility::VgetMessageText (428));
    EXPECT_EQ (dialog->VgetBusChoice().getSelectedId(), 3);

    chooseBus (7);
    dialog->VgetTypeChoice().setSelectedId (3, juce::dontSendNotification);
    dialog->comboBoxChanged (&dialog->VgetTypeChoice());
    juce::String name, resource;
    uint8_t bus = 0;
    dialog->VgetConfigResult (name, resource, bus);
    EXPECT_EQ (name, "Stage");
    EXPECT_EQ (resource, "CAN_K1_xml");
    EXPECT_EQ (bus, 7);
}

TEST_F (CANPanelDialog, ADuplicateNameIsReplacedOrReverted)
{
    dialog->VsetConfigTarget (controller.get(), nullptr, "Stage");
    const auto used = first->VgetName();
    const auto unique = controller->VgetUniqueChildName (used);
    // If both names were equal, the checks below could not tell a replaced name from a kept one.
    ASSERT_NE (unique, used);

    prompts.service.VqueueAlertAnswer (1); // No
    dialog->VgetNameField().setText (used, false);
    dialog->textEditorReturnKeyPressed (dialog->VgetNameField());
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].text, VUtility::VgetMessageText (121) + unique);
    EXPECT_EQ (dialog->VgetNameField().getText(), "Stage");

    prompts.service.VqueueAlertAnswer (0); // Yes
    dialog->VgetNameField().setText (used, false);
    // Leaving the field runs the same duplicate check as Return, so a used name cannot slip
    // through by clicking elsewhere.
    dialog->textEditorFocusLost (dialog->VgetNameField());
    juce::String name, resource;
    uint8_t bus = 0;
    dialog->VgetConfigResult (name, resource, bus);
    EXPECT_EQ (name, unique);
}

TEST_F (CANPanelDialog, ConfiguringAPageShowsItsSettingsWithTheTypeLocked)
{
    // With a page given, its own name, type and bus are shown and the empty name passed here is
    // not used.
    dialog->VsetConfigTarget (controller.get(), second, {});
    EXPECT_EQ (dialog->VgetNameField().getText(), "Hall");
    EXPECT_EQ (dialog->VgetTypeChoice().getSelectedId(), 3);
    EXPECT_FALSE (dialog->VgetTypeChoice().isEnabled());
    EXPECT_EQ (dialog->VgetBusChoice().getSelectedId(), 2);

    // Its own bus ID counts as used: leaving it and coming back is refused.
    chooseBus (5);
    prompts.service.VqueueAlertAnswer (0);
    chooseBus (1);
    // The choice falls back to the last accepted bus, 5 with item ID 6, and not to the one the
    // page started with.
    EXPECT_EQ (dialog->VgetBusChoice().getSelectedId(), 6);

    launch (dialog, 104);
    dialog->VgetCancelButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (lastResult(), 1);
    juce::String name, resource;
    uint8_t bus = 0;
    // Cancel does not clear this result: the bus is still the 5 chosen before. Unlike the page
    // size dialog, which gives zeros, this one leaves it to the caller to check for result 1
    // before using the values.
    dialog->VgetConfigResult (name, resource, bus);
    EXPECT_EQ (name, "Hall");
    EXPECT_EQ (resource, "CAN_K1_xml");
    EXPECT_EQ (bus, 5);
}
