// The script editor view: storing at once offline and on Submit online, the stored
// form of carriage returns, loading and saving script files, and its layout.
#include "VControlViewTestSupport.h"
#include "support/VTestFiles.h"

#include "control/panel/VControlTextBoxComponent.h"
#include "core/VSystemSettings.h"
#include "support/VLogCapture.h"
#include "ui/views/controls/VGUIControlCTLTextEditorComponent.h"

// Script editor tests on top of the bound-control fixture, whose scripted prompt service answers
// the file choosers.
class ScriptEditorViews : public VControlViewTest
{
protected:
    VControlCTLTextEditorComponent* script (const juce::String& more = {})
    {
        // The layout test reckons with this size. Extra attributes are appended to the same
        // element, so they must be written as NAME="VALUE" pairs.
        return boundControl<VControlCTLTextEditorComponent> ("WIDTH=\"420\" HEIGHT=\"300\" " + more);
    }

    static juce::uint32 submitColour (VGUIControlCTLTextEditorComponent& view)
    {
        // The colour is read from the button itself, so a state change that forgets to recolour it
        // is noticed.
        return view.VgetSubmitButton().findColour (juce::TextButton::buttonColourId).getARGB();
    }

    juce::File scriptFolder()
    {
        // Lies under the test's own configuration root. Creating a folder that already exists does
        // no harm, so the tests call this repeatedly.
        auto folder = configRoot().getChildFile ("scripts");
        folder.createDirectory();
        return folder;
    }

    static juce::MemoryBlock bytesIn (const juce::File& file)
    {
        // Compares raw bytes, because reading as text would decode them first. A file that cannot
        // be read leaves the block empty.
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }
};

//==============================================================================
TEST_F (ScriptEditorViews, OfflineEveryEditIsStoredAtOnceAndSubmitStaysDisabled)
{
    auto* control = script ("LOAD_FILE=\"TRUE\"");
    auto* view = show<VGUIControlCTLTextEditorComponent> (control);
    // The rest of the test only makes sense offline, which is mode 0.
    ASSERT_EQ (control->VgetOnlineMode(), 0);
    ASSERT_NE (view->VgetEditor(), nullptr);
    EXPECT_TRUE (view->VgetEditor()->isEnabled());
    EXPECT_EQ (view->VgetDocument().getAllContent(), control->VgetValueVar().toString());

    // Clears the initial text, so that the stored value below is exactly what the test inserts.
    view->VgetDocument().replaceAllContent ({});
    view->VgetDocument().insertText (0, "x");
    EXPECT_EQ (control->VgetValueVar().toString(), "x");
    view->VgetDocument().insertText (1, "\r\ny");
    // A carriage return is stored as the two characters backslash and r, while the line feed stays
    // as it is.
    EXPECT_EQ (control->VgetValueVar().toString(), "x\\r\ny");
    EXPECT_FALSE (view->VgetSubmitButton().isEnabled());
    EXPECT_EQ (submitColour (*view), VGUIControlCTLTextEditorComponent::idleSubmitColour);
    EXPECT_FALSE (view->VisScriptModified());
    EXPECT_EQ (view->VgetSubmitButton().getTooltip(),
               "During Online mode, submit button will be used to send code changes to device. Under editing mode, "
               "this button will be disabled and changes will be saved automatically.");

    // Reading the script back shows real carriage returns and passes nothing back.
    control->VsetValueFromVar (juce::var ("a\\rb"));
    EXPECT_EQ (view->VgetDocument().getAllContent(), "a\rb");
    view->VobtainDataFromModel();
    EXPECT_EQ (control->VgetValueVar().toString(), "a\\rb");
}

TEST_F (ScriptEditorViews, OnlineEditsWaitForSubmitAndAValueFromTheControlDropsThem)
{
    auto* control = script ("LOAD_FILE=\"TRUE\"");
    auto* view = show<VGUIControlCTLTextEditorComponent> (control);
    // From here on edits are held back in the view instead of being stored at once.
    view->VbindControlOnline();
    ASSERT_TRUE (control->VisOnline());
    // A copy taken before the edit, to compare with after it.
    const auto before = control->VgetValueVar();

    view->VgetDocument().insertText (0, "print(1)");
    EXPECT_TRUE (view->VisScriptModified());
    EXPECT_TRUE (view->VgetSubmitButton().isEnabled());
    EXPECT_EQ (submitColour (*view), VGUIControlCTLTextEditorComponent::pendingSubmitColour);
    EXPECT_EQ (control->VgetValueVar(), before) << "nothing leaves before Submit";

    // A value from the device replaces the unsent edits.
    control->VsetValueFromVar (juce::var ("print(2)\\r"));
    // The stored backslash and r come in as one real carriage return, and the unsent print(1) is
    // gone.
    EXPECT_EQ (view->VgetDocument().getAllContent(), "print(2)\r");
    EXPECT_FALSE (view->VisScriptModified());
    EXPECT_FALSE (view->VgetSubmitButton().isEnabled());

    // Makes the script modified again, since the value from the control had cleared that state.
    view->VgetDocument().insertText (0, "--");
    // The handler is called directly, so no mouse click or message loop is involved.
    view->buttonClicked (&view->VgetSubmitButton());
    // Submit turns the carriage return back into its stored form on the way out.
    EXPECT_EQ (control->VgetValueVar().toString(), "--print(2)\\r");
    EXPECT_FALSE (view->VisScriptModified());
    EXPECT_EQ (submitColour (*view), VGUIControlCTLTextEditorComponent::idleSubmitColour);
}

TEST_F (ScriptEditorViews, ScriptFilesLoadAndSaveWithoutChangingTheirBytes)
{
    auto* control = script ("LOAD_FILE=\"TRUE\"");
    auto* view = show<VGUIControlCTLTextEditorComponent> (control);
    const auto source = scriptFolder().getChildFile ("windows.lua");
    // An array without a terminating zero, so sizeof gives exactly the four bytes of the file.
    const char windows[] = { 'a', '\r', '\n', 'b' };
    ASSERT_TRUE (VTestFiles::Vwrite (source, windows, sizeof (windows)));

    // The answer has to be queued before the click, because the chooser takes it while the click
    // is handled.
    prompts.service.VqueueFileAnswer (source);
    view->buttonClicked (&view->VgetLoadButton());
    // Loading counts as an edit, so offline the text reaches the control at once, in the stored
    // form.
    EXPECT_EQ (control->VgetValueVar().toString(), "a\\r\nb");
    // Remembers the folder of the chosen file, not the file.
    EXPECT_EQ (VSystemSettings::get().lastUsedFolder, scriptFolder());

    const auto saved = scriptFolder().getChildFile ("saved.lua");
    prompts.service.VqueueFileAnswer (saved);
    view->buttonClicked (&view->VgetSaveButton());
    // The file gets the real carriage return, not the backslash form kept in the control.
    EXPECT_EQ (bytesIn (saved), juce::MemoryBlock (windows, sizeof (windows)));

    // UTF-8 survives a round trip; other bytes load one character per byte.
    const juce::String accented (juce::CharPointer_UTF8 ("-- caf\xc3\xa9\n"));
    view->VgetDocument().replaceAllContent (accented);
    prompts.service.VqueueFileAnswer (saved);
    view->buttonClicked (&view->VgetSaveButton());
    // Six bytes for "-- caf", two for the accented letter and one for the line feed make nine.
    EXPECT_EQ (bytesIn (saved), juce::MemoryBlock ("-- caf\xc3\xa9\n", 9));
    // Different text in between, so that the load below has to bring the accented text back
    // itself.
    view->VgetDocument().replaceAllContent ("other");
    prompts.service.VqueueFileAnswer (saved);
    view->buttonClicked (&view->VgetLoadButton());
    EXPECT_EQ (view->VgetDocument().getAllContent(), accented);
    // Without a carriage return the stored form equals the text.
    EXPECT_EQ (control->VgetValueVar().toString(), accented);

    const auto latin = scriptFolder().getChildFile ("latin.lua");
    // 0xe9 followed by 0 is not valid UTF-8, so each byte becomes one character. The text ends at
    // the zero byte, so the y does not appear.
    const char latinBytes[] = { 'x', (char) 0xe9, 0, 'y' };
    ASSERT_TRUE (VTestFiles::Vwrite (latin, latinBytes, sizeof (latinBytes)));
    prompts.service.VqueueFileAnswer (latin);
    view->buttonClicked (&view->VgetLoadButton());
    EXPECT_EQ (view->VgetDocument().getAllContent(), "x" + juce::String::charToString (0xe9));

    // An empty file and a cancelled chooser leave the editor as it was.
    const auto empty = scriptFolder().getChildFile ("empty.lua");
    ASSERT_TRUE (empty.create());
    prompts.service.VqueueFileAnswer (empty);
    view->buttonClicked (&view->VgetLoadButton());
    // An empty File stands for a cancelled chooser.
    prompts.service.VqueueFileAnswer (juce::File());
    view->buttonClicked (&view->VgetLoadButton());
    EXPECT_EQ (view->VgetDocument().getAllContent(), "x" + juce::String::charToString (0xe9));
}

TEST_F (ScriptEditorViews, AFailedSaveKeepsTheOldFileAndLogsOneError)
{
    auto* control = script ("LOAD_FILE=\"TRUE\"");
    auto* view = show<VGUIControlCTLTextEditorComponent> (control);
    view->VgetDocument().replaceAllContent ("new script");
    // No temporary name fits beside this file, so the write cannot start (a read-only
    // folder would not stop a test run as root).
    const auto target = scriptFolder().getChildFile (juce::String::repeatedString ("n", 248) + ".lua");
    // The name has 248 + 4 = 252 characters, just under the usual limit of 255, so the file itself
    // can be created but a longer name beside it cannot.
    ASSERT_TRUE (target.appendText ("old script"));
    // Counted before the save, so that a leftover temporary file would show up below.
    const auto before = scriptFolder().findChildFiles (juce::File::findFiles, false).size();

    VLogCapture log;
    prompts.service.VqueueFileAnswer (target);
    view->buttonClicked (&view->VgetSaveButton());
    EXPECT_EQ (target.loadFileAsString(), "old script");
    EXPECT_EQ (scriptFolder().findChildFiles (juce::File::findFiles, false).size(), before);
    EXPECT_EQ (log.errors().size(), 1) << log.errors().joinIntoString ("\n");
}

TEST_F (ScriptEditorViews, TheLayoutFollowsTheFileButtonsAndTheLock)
{
    auto* withButtons = script ("LOAD_FILE=\"TRUE\"");
    auto* view = show<VGUIControlCTLTextEditorComponent> (withButtons);
    // A margin of 2 at the sides and bottom and 37 at the top: 420 - 4 = 416 wide and 300 - 37 - 2
    // = 261 high.
    EXPECT_EQ (view->VgetEditor()->getBounds(), juce::Rectangle<int> (2, 37, 416, 261));
    // Three buttons of 130 with gaps of 5 start at 5, 140 and 275.
    EXPECT_EQ (view->VgetSubmitButton().getBounds(), juce::Rectangle<int> (5, 2, 130, 30));
    EXPECT_EQ (view->VgetLoadButton().getBounds(), juce::Rectangle<int> (140, 2, 130, 30));
    EXPECT_EQ (view->VgetSaveButton().getBounds(), juce::Rectangle<int> (275, 2, 130, 30));

    auto* noButtons = script();
    ASSERT_FALSE (noButtons->VgetLoadFile());
    auto* plain = show<VGUIControlCTLTextEditorComponent> (noButtons);
    EXPECT_TRUE (plain->VgetSubmitButton().getBounds().isEmpty());
    EXPECT_TRUE (plain->VgetLoadButton().getBounds().isEmpty());
    EXPECT_TRUE (plain->VgetSaveButton().getBounds().isEmpty());
    // The editor still starts below the button row, although the buttons have no area.
    EXPECT_EQ (plain->VgetEditor()->getY(), 37);

    auto* locked = script ("LOAD_FILE=\"TRUE\" NON_CONTROLLABLE=\"TRUE\"");
    auto* lockedView = show<VGUIControlCTLTextEditorComponent> (locked);
    EXPECT_FALSE (lockedView->VgetEditor()->isEnabled());
    // A locked view gives the button row's space to the editor, which runs from y = 2 to 297.
    EXPECT_EQ (lockedView->VgetEditor()->getBounds(), juce::Rectangle<int> (2, 2, 416, 295));
    EXPECT_FALSE (lockedView->VgetLoadButton().isVisible());
    EXPECT_FALSE (lockedView->VgetSubmitButton().isVisible());
    // Save is the one button that stays visible in a locked view.
    EXPECT_TRUE (lockedView->VgetSaveButton().isVisible());
}
