// The modal dialog result broadcast and the shared alert boxes.
#include "core/VPromptSilence.h"
#include "support/VSkipUnlessCI.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/dialogs/VAsyncUserSelectionDialog.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "texts/VTextTables.h"

#include <gtest/gtest.h>
#include <functional>
#include <vector>

namespace
{
/** Records each call in a shared log and runs an optional action inside the callback. */
struct RecordingListener : VModalDialogResultListener
{
    // Keeps a reference to the log, so the log has to be declared before the listener and outlive
    // it.
    RecordingListener (std::vector<juce::String>& l, juce::String n) : log (l), name (std::move (n)) {}
    // The listener list outlives a test, so a listener takes itself out here even when an
    // assertion ends the test early. If it was removed before or never added, the call does
    // nothing.
    ~RecordingListener() override { VremoveModalDialogResultListener (this); }

    void VmodalDialogResultCallback (int dialogID, int result) override
    {
        // Writes for example "c:7/-1" for dialog 7 and result -1. The entry is made before the
        // action runs, so the log shows the order of calls whatever the action changes.
        log.push_back (name + ":" + juce::String (dialogID) + "/" + juce::String (result));
        if (action)
            action();
    }

    std::vector<juce::String>& log;
    juce::String name;
    std::function<void()> action;
};

// Reduces "c:3/1" to "c", for tests where only the order of the calls matters.
std::vector<juce::String> names (const std::vector<juce::String>& log)
{
    std::vector<juce::String> result;
    for (auto& entry : log)
        result.push_back (entry.upToFirstOccurrenceOf (":", false, false));
    return result;
}
} // namespace

TEST (ModalDialogBroadcast, CallsNewestFirstWithIdAndResult)
{
    std::vector<juce::String> log;
    RecordingListener a (log, "a"), b (log, "b"), c (log, "c");
    VaddModalDialogResultListener (&a);
    VaddModalDialogResultListener (&b);
    VaddModalDialogResultListener (&c);

    // A negative result is passed on unchanged, and the listener registered last hears of it
    // first.
    VbroadcastModalDialogResult (7, -1);

    EXPECT_EQ (log, (std::vector<juce::String> { "c:7/-1", "b:7/-1", "a:7/-1" }));
}

TEST (ModalDialogBroadcast, RegistrationIgnoresNullDuplicatesAndUnknowns)
{
    std::vector<juce::String> log;
    RecordingListener a (log, "a"), b (log, "b");
    VaddModalDialogResultListener (nullptr);
    VaddModalDialogResultListener (&a);
    VaddModalDialogResultListener (&a);
    VremoveModalDialogResultListener (&b); // never added: ignored

    VbroadcastModalDialogResult (1, 0);
    // One entry although the listener was added twice: the second registration was ignored and not
    // counted.
    EXPECT_EQ (log.size(), 1u);

    // Added twice, removed once: gone.
    VremoveModalDialogResultListener (&a);
    EXPECT_FALSE (VisModalDialogResultListener (&a));
    log.clear();
    // Broadcasting to no listeners at all must work too.
    VbroadcastModalDialogResult (1, 0);
    EXPECT_TRUE (log.empty());
}

TEST (ModalDialogBroadcast, ChangesDuringTheCallNeitherSkipNorRepeat)
{
    struct Case
    {
        const char* description;
        // Receives a, b, c and d and gives some of them an action that changes the registration
        // while the broadcast is running.
        std::function<void (RecordingListener&, RecordingListener&, RecordingListener&, RecordingListener&)> arrange;
        std::vector<juce::String> expected;
    };

    // Listeners a, b, c are registered in that order; d is not registered.
    const std::vector<Case> cases {
        { "c removes itself",
          [] (auto&, auto&, auto& c, auto&) { c.action = [&c] { VremoveModalDialogResultListener (&c); }; },
          { "c", "b", "a" } },
        { "b removes itself",
          [] (auto&, auto& b, auto&, auto&) { b.action = [&b] { VremoveModalDialogResultListener (&b); }; },
          { "c", "b", "a" } },
        { "c removes a, which is not yet called",
          [] (auto& a, auto&, auto& c, auto&) { c.action = [&a] { VremoveModalDialogResultListener (&a); }; },
          { "c", "b" } },
        { "b removes c, which was already called",
          [] (auto&, auto& b, auto& c, auto&) { b.action = [&c] { VremoveModalDialogResultListener (&c); }; },
          { "c", "b", "a" } },
        { "c adds d: d waits for the next result",
          [] (auto&, auto&, auto& c, auto& d) { c.action = [&d] { VaddModalDialogResultListener (&d); }; },
          { "c", "b", "a" } },
        { "every listener removes itself, as openers do",
          [] (auto& a, auto& b, auto& c, auto&)
          {
              // The pointer is captured by value, so each action keeps its own listener after the
              // loop variable has moved on.
              for (auto* l : { &a, &b, &c })
                  l->action = [l] { VremoveModalDialogResultListener (l); };
          },
          { "c", "b", "a" } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.description);
        std::vector<juce::String> log;
        // New listeners for each case. Their destructors unregister them at the end of the pass, d
        // included when the case added it, so no case sees those of another.
        RecordingListener a (log, "a"), b (log, "b"), c (log, "c"), d (log, "d");
        VaddModalDialogResultListener (&a);
        VaddModalDialogResultListener (&b);
        VaddModalDialogResultListener (&c);
        // The actions capture references to the four listeners themselves, not to the parameters
        // of arrange, so they remain valid during the broadcast that follows.
        testCase.arrange (a, b, c, d);

        VbroadcastModalDialogResult (3, 1);
        // Comparing the full list catches both errors: a skipped listener makes it shorter, a
        // repeated one longer. In the case that adds d, the list also shows that d is not called
        // by the running broadcast.
        EXPECT_EQ (names (log), testCase.expected);
    }
}

TEST (ModalDialogLauncher, ScriptedLaunchDeliversOnlyPositiveIds)
{
    VScriptedDialogLauncher::Guard guard;
    std::vector<juce::String> log;
    RecordingListener a (log, "a");
    VaddModalDialogResultListener (&a);
    juce::Component content;

    VlaunchModalDialog (&content, "Title", true, false, 0);
    ASSERT_EQ (guard.launcher.launches.size(), 1u);
    EXPECT_EQ (guard.launcher.launches[0].title, "Title");
    // The argument is the result, not a dialog ID. The window does close, but with ID 0 no
    // listener is told.
    EXPECT_TRUE (guard.launcher.VcloseDialog (0));
    EXPECT_TRUE (log.empty());

    VlaunchModalDialog (&content, "Title", false, true, 5);
    EXPECT_TRUE (guard.launcher.VcloseDialog (0));
    // A result of 0 is delivered like any other, since only the dialog ID decides whether there is
    // a broadcast.
    EXPECT_EQ (log, (std::vector<juce::String> { "a:5/0" }));
}

/** Real dialog windows on the test display, their results recorded. */
class ModalDialogWindow : public ::testing::Test
{
protected:
    // Without a display the test is skipped before the listener is registered. Its destructor
    // still runs then, which does no harm as unknown listeners are ignored.
    void SetUp() override
    {
        if (! VTestEnvironment::VopenTestDisplay())
            VSKIP_UNLESS_CI ("opens real windows: run under xvfb-run");
        VaddModalDialogResultListener (&listener);
    }

    // Called directly, so these tests open real windows and do not go through a scripted
    // replacement.
    VJuceModalDialogLauncher launcher;
    std::vector<juce::String> log;
    // Initialised with the log, which therefore has to stay declared above it.
    RecordingListener listener { log, "l" };
};

TEST_F (ModalDialogWindow, ReusedDialogKeepsItsSizeAtEveryLaunch)
{
    juce::Component content;
    content.setSize (650, 430);

    // One launch would not show a gradual change. If fitting the content into its window altered
    // its size, the error would carry over to the next launch, as the same component is used three
    // times.
    for (int launch = 1; launch <= 3; ++launch)
    {
        VModalDialogLauncher::Launch options;
        options.content = &content;
        options.title = "Reused";
        options.resizable = true;
        options.dialogID = 7;
        launcher.VlaunchDialog (options);
        VTestEnvironment::VrunMessageLoop (100);

        auto* window = content.findParentComponentOfClass<juce::DialogWindow>();
        ASSERT_NE (window, nullptr) << launch;
        EXPECT_EQ (content.getWidth(), 650) << launch;
        EXPECT_EQ (content.getHeight(), 430) << launch;
        EXPECT_EQ (window->getWidth(), 650) << launch;   // native title bar: no frame of our own
        EXPECT_EQ (window->getHeight(), 430) << launch;

        // The number of the launch serves as the result, so the log at the end proves that each
        // launch reported once and in order.
        ASSERT_TRUE (launcher.VendDialog (content, launch));
        // The window lets go of its content only while messages run. The component must be free of
        // its parent before the next launch puts it into another window.
        EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return content.getParentComponent() == nullptr; }, 2000));
    }
    EXPECT_EQ (log, (std::vector<juce::String> { "l:7/1", "l:7/2", "l:7/3" }));
}

// The system's quit closes every window with 0, the selection dialog's "Ok": the
// window answers as its close button does instead, and the index is none, so that a
// recovery waiting for its serial port starts nothing while the application ends.
TEST_F (ModalDialogWindow, AWindowTheSystemsQuitClosesAnswersAsItsCloseButton)
{
    VAsyncUserSelectionDialog selection;
    selection.setSize (450, 200);
    selection.VsetChoices ("Port", { "/dev/ttyUSB0", "/dev/ttyUSB1" });
    // The first port is preselected, so the -1 at the end can only come from the way the dialog
    // was closed.
    ASSERT_EQ (selection.VgetSelectedIndex(), 0);

    VModalDialogLauncher::Launch options;
    options.content = &selection;
    options.title = "Serial Port Selection";
    options.dialogID = 15;
    launcher.VlaunchDialog (options);
    // The dialog has to be on the screen before the modal components are cancelled, or there would
    // be nothing to close.
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return selection.isShowing(); }, 10000));

    // What the system's quit does to the boxes on the screen.
    const juce::ScopeGuard speakAgain { [] { VPromptSilence::Vsilence (false); } };
    // Silence comes before the cancelling, in the order of a real quit. The guard above lifts it
    // again however the test ends, so later tests can show boxes.
    VPromptSilence::Vsilence (true);
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    // Cancelling only starts the closing. The result reaches the listener from the message loop,
    // so the test has to keep it running.
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return ! log.empty(); }, 10000));

    // The cancelled window would report 0, which this dialog uses for "Ok". The expected 1 is the
    // answer of the close button.
    EXPECT_EQ (log, (std::vector<juce::String> { "l:15/1" }));
    EXPECT_EQ (selection.VgetSelectedIndex(), -1);
}

//==============================================================================
class AlertBoxes : public VTempDataFolder
{
protected:
    // Answers the boxes from a queue and records their title, text and buttons, so nothing opens
    // on a display.
    VScriptedPromptService::Guard prompts;
};

TEST_F (AlertBoxes, QuestionAndWarningBoxesMapTheirButtons)
{
    struct Case
    {
        const char* name;
        // The boxes return either a number or a bool. The casts in the table bring both to int, so
        // true is compared as 1 and false as 0.
        std::function<int()> show;
        int answer;          // button index the user presses, -1 = closed
        int expected;
        juce::String title;
        juce::StringArray buttons;
    };

    const juce::StringArray yesNoCancel { "Yes", "No", "Cancel" };
    const juce::StringArray yesCancel { "Yes", "Cancel" };
    const juce::StringArray yesNo { "Yes", "No" };
    const juce::StringArray okCancel { "Ok", "Cancel" };

    // The return value is not the button index. With three buttons, Yes gives 1, No gives 2 and
    // Cancel gives 0. With two, the first gives 1 and the second 0. Closing a box counts as its
    // negative answer, so -1 is expected to give 0.
    const std::vector<Case> cases {
        { "yes/no/cancel Yes",    [] { return VshowYesNoCancelQuestionBox ("m"); },      0, 1, "Please Select", yesNoCancel },
        { "yes/no/cancel No",     [] { return VshowYesNoCancelQuestionBox ("m"); },      1, 2, "Please Select", yesNoCancel },
        { "yes/no/cancel Cancel", [] { return VshowYesNoCancelQuestionBox ("m"); },      2, 0, "Please Select", yesNoCancel },
        { "yes/no/cancel closed", [] { return VshowYesNoCancelQuestionBox ("m"); },     -1, 0, "Please Select", yesNoCancel },
        { "yes/cancel Yes",       [] { return (int) VshowYesCancelQuestionBox ("m"); },  0, 1, "Please Select", yesCancel },
        { "yes/cancel Cancel",    [] { return (int) VshowYesCancelQuestionBox ("m"); },  1, 0, "Please Select", yesCancel },
        { "yes/no Yes",           [] { return (int) VshowYesNoQuestionBox ("m"); },      0, 1, "Please Select", yesNo },
        { "yes/no closed",        [] { return (int) VshowYesNoQuestionBox ("m"); },     -1, 0, "Please Select", yesNo },
        { "ok/cancel Ok",         [] { return (int) VshowOkCancelQuestionBox ("m"); },   0, 1, "Please Select", okCancel },
        { "ok/cancel Cancel",     [] { return (int) VshowOkCancelQuestionBox ("m"); },   1, 0, "Please Select", okCancel },
        { "warning Ok",           [] { return (int) VshowWarningOkCancelBox ("m"); },    0, 1, "Warning Detected.", okCancel },
        { "warning closed",       [] { return (int) VshowWarningOkCancelBox ("m"); },   -1, 0, "Warning Detected.", okCancel },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        // Without this the box of the previous case would still be at index 0 and the size check
        // would fail.
        prompts.service.prompts.clear();
        prompts.service.VqueueAlertAnswer (testCase.answer);

        EXPECT_EQ (testCase.show(), testCase.expected);

        ASSERT_EQ (prompts.service.prompts.size(), 1u);
        const auto& prompt = prompts.service.prompts[0];
        EXPECT_EQ (prompt.title, testCase.title);
        EXPECT_EQ (prompt.text, "m");
        EXPECT_EQ (prompt.buttons, testCase.buttons);
    }
}

TEST_F (AlertBoxes, CaptionsFallBackToEnglishWhenTheLanguageHasNone)
{
    VUtility::VsetTextLanguage (3);
    // Makes sure that language 3 really has no text for this caption. If a translation were added,
    // the test would no longer exercise the fallback and should stop here.
    ASSERT_TRUE (VUtility::VgetCaptionTextDirect (85, 3).isEmpty());

    prompts.service.VqueueAlertAnswer (0);
    VshowInformationMessageBox ("note");

    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].title, "Application Information");
    EXPECT_EQ (prompts.service.prompts[0].buttons, juce::StringArray ("Ok"));
}

TEST_F (AlertBoxes, UserInputBoxChangesTheTextOnlyOnOk)
{
    juce::String text ("old");
    // The text is passed by reference and edited in place, so a cancelled box has to leave the
    // caller's "old" as it was.
    prompts.service.VqueueTextAnswer (false);
    EXPECT_FALSE (VshowUserInputBox ("Change Password", "Please enter project password", text, true));
    EXPECT_EQ (text, "old");

    prompts.service.VqueueTextAnswer (true, "new");
    EXPECT_TRUE (VshowUserInputBox ("Change Password", "Please enter project password", text, true));
    EXPECT_EQ (text, "new");
    // The cancelled box is still in the record, so the last entry is the one that was confirmed.
    EXPECT_EQ (prompts.service.prompts.back().title, "Change Password");
}
