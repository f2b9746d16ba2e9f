// The network interface question: filling, the chosen item as result, layout.
#include "ui/dialogs/VModalDialogLauncher.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VTestEnvironment.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/setup/VNetworkInterfaceSelectionDialog.h"
#include "ui/widgets/VScrollWindow.h"

// Tests the network interface dialog through its shared instance: which IDs the list items get,
// which result comes back, and where the widgets sit at three sizes. The catcher records results
// from two routes in separate vectors, so the tests can tell a modal launch from a plain button
// listener. The dialog is launched through the scripted launcher the fixture installs, and the
// message loop is run after each OK click before the vectors are compared.
struct InterfaceResultCatcher : VModalDialogResultListener, VDialogButtonListener
{
    // Takes the catcher off the modal listeners even when a test never added it, as in the layout
    // test.
    ~InterfaceResultCatcher() override { VremoveModalDialogResultListener (this); }
    void VmodalDialogResultCallback (int id, int result) override { results.push_back ({ id, result }); }
    void VdialogButtonCallback (int id, int result) override      { buttonResults.push_back ({ id, result }); }
    std::vector<std::pair<int, int>> results, buttonResults;
};

class NetworkInterfaceSelection : public VTempDataFolder
{
protected:
    void TearDown() override
    {
        // The dialogs go while the launcher and catcher still exist, since fixture members are
        // destroyed only after TearDown.
        VdeleteAllDialogs();
        VTempDataFolder::TearDown();
    }

    VScriptedDialogLauncher::Guard launcher;
    InterfaceResultCatcher catcher;
};

TEST_F (NetworkInterfaceSelection, EmptyTextsLeaveGapsAndTheChosenIDIsTheResult)
{
    auto* dialog = VNetworkInterfaceSelectionDialog::VgetInstance();
    EXPECT_EQ (dialog->getWidth(), 460);
    EXPECT_EQ (dialog->getHeight(), 250);
    auto* screen = dialog->VgetScreen();
    auto& list = screen->VgetInterfaceList();
    EXPECT_TRUE (screen->VgetPromptLabel().getText().startsWith ("Select the IP address you would like to use for"));

    screen->VsetInterfaces ({ "a", "", "c" }, "Pick one");
    // An ID is the text's position plus one, and a blank text uses its ID up: "a" gets 1, "c" gets
    // 3.
    ASSERT_EQ (list.getNumItems(), 2);
    EXPECT_EQ (list.getItemId (0), 1);
    EXPECT_EQ (list.getItemId (1), 3);
    EXPECT_EQ (list.getItemText (1), "c");
    EXPECT_EQ (screen->VgetSelectedID(), 1);
    EXPECT_EQ (screen->VgetPromptLabel().getText(), "Pick one");

    list.setSelectedId (3);
    VaddModalDialogResultListener (&catcher);
    VlaunchModalDialog (dialog, "Network", true, false, 7);
    dialog->VgetOkButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { 7, 3 } }));

    // Reopened: the old items are gone and the first one is selected again.
    screen->VsetInterfaces ({ "x", "y" }, "Again");
    EXPECT_EQ (list.getNumItems(), 2);
    EXPECT_EQ (list.getItemText (0), "x");
    EXPECT_EQ (screen->VgetSelectedID(), 1);

    // Outside a window the button listeners hear the ID; an empty list gives 0.
    dialog->VsetDialogID (7);
    dialog->VaddButtonListener (&catcher);
    screen->VsetInterfaces ({ "", "" }, "None");
    EXPECT_EQ (screen->VgetSelectedID(), 0);
    dialog->VgetOkButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (catcher.buttonResults, (std::vector<std::pair<int, int>> { { 7, 0 } }));
    // Needed by hand, because the catcher's destructor leaves only the modal listeners.
    dialog->VremoveButtonListener (&catcher);
}

TEST_F (NetworkInterfaceSelection, LayoutCentresAFixedColumnAndBlock)
{
    auto* dialog = VNetworkInterfaceSelectionDialog::VgetInstance();
    auto* screen = dialog->VgetScreen();

    struct Case { int w, h; juce::Rectangle<int> prompt, list; int screenHeight; };
    // At 800 by 450 the prompt starts at (800 - 450) / 2 = 175 and the 135-high block at (400 -
    // 135) / 2 = 132. At 300 by 150 only 100 is visible, so the screen grows to 20 + 135 + 20 =
    // 175 and scrolls.
    for (const auto& c : { Case { 460, 250, { 5, 32, 450, 90 }, { 55, 142, 350, 25 }, 200 },
                           Case { 800, 450, { 175, 132, 450, 90 }, { 225, 242, 350, 25 }, 400 },
                           Case { 300, 150, { 0, 20, 300, 90 }, { 50, 130, 200, 25 }, 175 } })
    {
        SCOPED_TRACE (c.w);
        dialog->setSize (c.w, c.h);
        // The bottom 50 pixels stay outside the scroll window for the OK button.
        EXPECT_EQ (dialog->VgetScrollWindow()->getBounds(), juce::Rectangle<int> (0, 0, c.w, c.h - 50));
        EXPECT_EQ (screen->getWidth(), c.w);
        EXPECT_EQ (screen->getHeight(), c.screenHeight);
        EXPECT_EQ (screen->VgetPromptLabel().getBounds(), c.prompt);
        EXPECT_EQ (screen->VgetInterfaceList().getBounds(), c.list);
        EXPECT_EQ (dialog->VgetOkButton().getBounds(), juce::Rectangle<int> ((c.w - 70) / 2, c.h - 40, 70, 30));
    }
}
