// The Lua script editor: design-mode edits go straight into the driver, online edits
// wait for "Apply Script", the console and its "Clear", the sizes of both modes and
// the console fed from another thread.
#include "control/panel/VLuaDriverContainer.h"
#include "support/VTestEnvironment.h"
#include "ui/editors/VLuaDriverScriptEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace
{
// Drives the Lua script editor on top of a driver container and checks what reaches the driver.
// The fixture loads the driver with the script below, clears its modified flag and then builds the
// editor over it, so a case begins with an unmarked driver. Edits go in through the editor's own
// view or document, and their effect is read from the driver's text and flag and from one log
// shared by two listeners. The last case feeds the console from other threads, which needs the
// message loop to run in the meantime.
const juce::String initialScript ("function LuaDriverInitialization (id)\nend\n");
} // namespace

/** Records every call, tagged with its own name. */
struct VRecordingScriptEditorListener : public VLuaDriverScriptEditorListener
{
    // The log is held by reference and shared, so it records the order between listeners as well
    // as the calls of each. It must outlive the listener.
    VRecordingScriptEditorListener (std::vector<juce::String>& sharedLog, juce::String ownName) : log (sharedLog), name (std::move (ownName)) {}
    void VapplyScriptHandler (const juce::String& script) override { log.push_back (name + " apply " + script); }
    void VclearConsoleHandler() override { log.push_back (name + " clear"); }
    std::vector<juce::String>& log;
    juce::String name;
};

class VLuaDriverScriptEditorTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VLuaDriverContainer::objectTypeID, nullptr, nullptr));
        driver.reset (dynamic_cast<VLuaDriverContainer*> (object.get()));
        ASSERT_NE (driver, nullptr);
        // Ownership is given up after the assertion: if the cast fails, the first pointer still
        // frees the object.
        object.release();
        driver->VsetScriptText (initialScript);
        // Cleared before the editor exists, so a set flag later on can be put down to the editor.
        driver->VsetModified (false);

        std::unique_ptr<VBaseObject> made (VBaseObject::VcreateObject (VLuaDriverScriptEditor::objectTypeID, nullptr, driver.get()));
        editor.reset (dynamic_cast<VLuaDriverScriptEditor*> (made.get()));
        ASSERT_NE (editor, nullptr);
        made.release();
        editor->VaddScriptEditorListener (&first);
        editor->VaddScriptEditorListener (&second);
    }

    void TearDown() override
    {
        // The editor was created over a bare pointer to the driver, so it goes first.
        editor.reset();
        driver.reset();
        VTempDataFolder::TearDown();
    }

    /** One character typed at the end of the script view. */
    void type (const juce::String& text)
    {
        // The caret is moved first because the insertion happens wherever it stands.
        auto& view = editor->VgetScriptView();
        view.moveCaretToEnd (false);
        view.insertTextAtCaret (text);
    }

    juce::String shown() { return editor->VgetScriptDocument().getAllContent(); }

    std::unique_ptr<VLuaDriverContainer> driver;
    std::unique_ptr<VLuaDriverScriptEditor> editor;
    std::vector<juce::String> calls;
    VRecordingScriptEditorListener first { calls, "first" };
    VRecordingScriptEditorListener second { calls, "second" };
};

TEST_F (VLuaDriverScriptEditorTest, LoadingTheScriptNeitherMarksTheDriverNorCanBeUndone)
{
    EXPECT_EQ (shown(), initialScript);
    EXPECT_FALSE (driver->VisModified());

    // Undoing past the load would empty the view and, in design mode, the driver.
    editor->VgetScriptDocument().undo();
    EXPECT_EQ (shown(), initialScript);
    EXPECT_EQ (driver->VgetScriptText(), initialScript);
    EXPECT_FALSE (driver->VisModified());

    // The new text goes into the driver's definition, and the reload must show it without passing
    // for an edit.
    driver->VgetDriverDefinition().VsetLuaScript ("-- reloaded\n");
    editor->VreloadScript();
    EXPECT_EQ (shown(), "-- reloaded\n");
    EXPECT_FALSE (driver->VisModified());
}

TEST_F (VLuaDriverScriptEditorTest, InDesignModeEachEditStoresTheWholeScript)
{
    type ("x");
    EXPECT_EQ (driver->VgetScriptText(), initialScript + "x");
    EXPECT_TRUE (driver->VisModified());

    editor->VgetScriptDocument().deleteSection (0, 9);
    // The nine deleted characters are "function ", so the stored script now begins with
    // "LuaDriverInitialization" and still ends with the typed x.
    EXPECT_EQ (driver->VgetScriptText(), initialScript.substring (9) + "x");

    // The buttons are hidden and do nothing here.
    EXPECT_FALSE (editor->VgetApplyButton().isVisible());
    EXPECT_FALSE (editor->VgetClearButton().isVisible());
    EXPECT_FALSE (editor->VgetConsoleView().isVisible());
    // The handler is called directly, since a hidden button can't be clicked. This shows that the
    // handler itself checks the mode.
    editor->buttonClicked (&editor->VgetApplyButton());
    editor->buttonClicked (&editor->VgetClearButton());
    EXPECT_TRUE (calls.empty());
    EXPECT_FALSE (editor->VisScriptModifiedOnline());
}

TEST_F (VLuaDriverScriptEditorTest, OnlineAnEditIsAppliedOnceThroughTheListenersAndKeptUntilCommitted)
{
    // 1 stands for online and 0 for design mode.
    editor->VsetOnlineMode (1);
    EXPECT_TRUE (editor->VgetApplyButton().isVisible());
    EXPECT_FALSE (editor->VgetApplyButton().isEnabled()) << "nothing to apply yet";
    EXPECT_TRUE (editor->VgetClearButton().isEnabled());
    EXPECT_TRUE (editor->VgetConsoleView().isVisible());
    EXPECT_FALSE (editor->VgetConsoleView().isEnabled());
    EXPECT_TRUE (editor->VgetScriptView().isEnabled());

    type ("y");
    EXPECT_EQ (driver->VgetScriptText(), initialScript) << "the driver keeps its script while online";
    EXPECT_FALSE (driver->VisModified());
    EXPECT_TRUE (editor->VisScriptModifiedOnline());
    EXPECT_TRUE (editor->VgetApplyButton().isEnabled());

    // A double entry would add a second "first apply" line to the log below, and a null entry must
    // be passed over when the listeners are called.
    editor->VaddScriptEditorListener (&first);     // none twice
    editor->VaddScriptEditorListener (nullptr);
    editor->buttonClicked (&editor->VgetApplyButton());
    // The first click uses up the pending edit, so this one must add nothing to the log.
    editor->buttonClicked (&editor->VgetApplyButton());
    editor->buttonClicked (&editor->VgetClearButton());
    // Listeners are called from the last added to the first, hence "second" before "first".
    const std::vector<juce::String> expected { "second apply " + initialScript + "y", "first apply " + initialScript + "y",
                                               "second clear", "first clear" };
    EXPECT_EQ (calls, expected);
    EXPECT_FALSE (editor->VgetApplyButton().isEnabled());
    EXPECT_TRUE (editor->VisScriptModifiedOnline()) << "applied, but not yet stored into the driver";

    // Yes to keeping the edit: stored, then back to design.
    editor->VcommitOnlineScript();
    EXPECT_EQ (driver->VgetScriptText(), initialScript + "y");
    EXPECT_TRUE (driver->VisModified());
    // The flag is read after both the commit and the mode change, so this doesn't tell which of
    // the two clears it.
    editor->VsetOnlineMode (0);
    EXPECT_FALSE (editor->VisScriptModifiedOnline());
    EXPECT_FALSE (editor->VgetApplyButton().isVisible());
}

TEST_F (VLuaDriverScriptEditorTest, LeavingOnlineWithoutEditsLeavesNothingToAskAbout)
{
    editor->VsetOnlineMode (1);
    // With no pending edit the commit must leave the driver unmarked.
    editor->VcommitOnlineScript();
    editor->VsetOnlineMode (0);
    EXPECT_FALSE (editor->VisScriptModifiedOnline());
    EXPECT_FALSE (driver->VisModified());

    // No to keeping an online edit: the driver's script comes back unmarked.
    editor->VsetOnlineMode (1);
    type ("z");
    editor->VreloadScript();
    editor->VsetOnlineMode (0);
    EXPECT_EQ (shown(), initialScript);
    EXPECT_FALSE (editor->VisScriptModifiedOnline());
    EXPECT_FALSE (driver->VisModified());
}

TEST_F (VLuaDriverScriptEditorTest, TheContainerIsAtLeastAsHighAsTheModeNeeds)
{
    editor->VsetAvailableSize (700, 400);
    // The container gets 20 less than the available width and 60 less than the height: 700 gives
    // 680, 400 gives 340.
    EXPECT_EQ (driver->VgetContainerWidth(), 680);
    EXPECT_EQ (driver->VgetContainerHeight(), 340);
    EXPECT_EQ (editor->VgetScriptView().getBounds(), juce::Rectangle<int> (10, 55, 660, 340 - 55 - 10));

    editor->VsetOnlineMode (1);
    EXPECT_EQ (driver->VgetContainerWidth(), 680);
    // 400 - 60 = 340 is below what the online mode needs, so its least height of 580 applies.
    EXPECT_EQ (driver->VgetContainerHeight(), 580);
    EXPECT_EQ (editor->VgetConsoleView().getBounds(), juce::Rectangle<int> (10, 55, 660, 300));
    // The console ends at 55 + 300 = 355. The script starts 40 further down and keeps 175 pixels
    // above the bottom margin of 10.
    EXPECT_EQ (editor->VgetScriptView().getBounds(), juce::Rectangle<int> (10, 395, 660, 580 - 395 - 10));

    editor->VsetAvailableSize (300, 100);
    // 300 - 20 = 280 and 100 - 60 = 40 both fall short, so the least sizes apply: 600 wide, 580
    // high online and 250 high in design mode.
    EXPECT_EQ (driver->VgetContainerWidth(), 600);
    EXPECT_EQ (driver->VgetContainerHeight(), 580);
    editor->VsetOnlineMode (0);
    EXPECT_EQ (driver->VgetContainerHeight(), 250);
}

TEST_F (VLuaDriverScriptEditorTest, TheConsoleTakesTextFromAnyThreadAndKeepsNoHistory)
{
    struct Writer : public juce::Thread
    {
        explicit Writer (VLuaDriverScriptEditor& target) : juce::Thread ("console writer"), editor (target) {}
        void run() override
        {
            editor.VsetConsoleText ("started\n");
            // Set after the call returns, so it tells the test that the text was handed over.
            done = true;
        }
        VLuaDriverScriptEditor& editor;
        std::atomic<bool> done { false };
    };

    editor->VsetOnlineMode (1);
    Writer writer (*editor);
    writer.startThread();
    // The writer waits for the message thread, so this thread has to run the loop. Going straight
    // to a blocking join would leave each waiting for the other.
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return writer.done.load(); }, 5000));
    writer.stopThread (5000);
    EXPECT_EQ (editor->VgetConsoleDocument().getAllContent(), "started\n");

    // A thread that is being stopped does not wait for the message thread, which may
    // be waiting for it: its text is dropped.
    struct StoppingWriter : public juce::Thread
    {
        explicit StoppingWriter (VLuaDriverScriptEditor& target) : juce::Thread ("stopping writer"), editor (target) {}
        void run() override
        {
            // Raised by the thread itself before the call, so that the editor finds it already
            // stopping.
            signalThreadShouldExit();
            editor.VsetConsoleText ("late\n");
        }
        VLuaDriverScriptEditor& editor;
    };
    StoppingWriter stopping (*editor);
    stopping.startThread();
    EXPECT_TRUE (stopping.waitForThreadToExit (5000)) << "without running the message loop";
    EXPECT_EQ (editor->VgetConsoleDocument().getAllContent(), "started\n");

    // A running driver's console arrives again and again: none of it piles up for undo.
    for (int i = 0; i < 50; ++i)
        editor->VsetConsoleText (juce::String::repeatedString ("line\n", i + 1));
    EXPECT_FALSE (editor->VgetConsoleDocument().getUndoManager().canUndo());
    // Each text replaces the one before. Appending would leave 1 + 2 + ... + 50 = 1275 lines
    // instead of 50.
    EXPECT_EQ (editor->VgetConsoleDocument().getAllContent(), juce::String::repeatedString ("line\n", 50));
}
