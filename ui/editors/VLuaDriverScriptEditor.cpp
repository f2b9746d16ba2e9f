/*
 * Edits a Lua driver's script in a code view and, online, shows the running driver's console above
 * it. Each edit reaches vscriptChanged through the document listener, and the mode decides whether
 * the whole text goes into the container or is only marked for Apply. Text loaded by code takes
 * the same route, so the loading flag must be up while it is written. VcommitOnlineScript has to
 * come before the next VsetOnlineMode, which forgets the edit.
 */
#include "ui/editors/VLuaDriverScriptEditor.h"

#include "control/panel/VLuaDriverContainer.h"
#include "texts/VTextTables.h"

namespace
{
const juce::Colour scriptEditorBackground (0xFFEAEAEAu);
const juce::Colour scriptEditorText (0xFF323232u);
const juce::Colour scriptEditorButton (0xFFFFC0CBu);
const juce::Colour scriptViewBackground (0xFFFFFFFFu);
const juce::Colour consoleViewBackground (0xFFAAAAAAu);

constexpr int scriptCaptionTitle = 905;
constexpr int scriptCaptionBody = 906;
constexpr int scriptCaptionConsole = 907;
constexpr int scriptCaptionApply = 908;
constexpr int scriptCaptionClear = 35;

constexpr int scriptRowHeight = 20;

void styleScriptLabel (juce::Label& label, int caption, juce::Justification justification, float height)
{
    label.setText (VUtility::VgetCaptionText (caption), juce::dontSendNotification);
    label.setJustificationType (justification);
    label.setFont (juce::Font (height));
    label.setColour (juce::Label::textColourId, scriptEditorText);
}

/** Replaces a document's text so that it cannot be undone back to the old one. */
void replaceScriptWithoutHistory (juce::CodeDocument& document, const juce::String& text)
{
    document.replaceAllContent (text);
    // The replacement is itself recorded as an undoable step, so the history is cleared after it;
    // cleared before, one undo would bring the old text back.
    document.clearUndoHistory();
    document.setSavePoint();
}
} // namespace

//==============================================================================
VBaseObject* VcreateLuaDriverScriptEditorObject (void* context)
{
    return new VLuaDriverScriptEditor (static_cast<VLuaDriverContainer*> (context));
}

VLuaDriverScriptEditor::VLuaDriverScriptEditor (VBaseContainer* shownContainer)
    : VBaseEditor (shownContainer)
{
    styleScriptLabel (titleLabel, scriptCaptionTitle, juce::Justification::centred, 18.0f);
    styleScriptLabel (scriptLabel, scriptCaptionBody, juce::Justification::centredLeft, 15.0f);
    styleScriptLabel (consoleLabel, scriptCaptionConsole, juce::Justification::centredLeft, 15.0f);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (scriptLabel);
    addChildComponent (consoleLabel);

    applyButton.setButtonText (VUtility::VgetCaptionText (scriptCaptionApply));
    clearButton.setButtonText (VUtility::VgetCaptionText (scriptCaptionClear));
    for (auto* button : { &applyButton, &clearButton })
    {
        button->setColour (juce::TextButton::buttonColourId, scriptEditorButton);
        button->addListener (this);
        addChildComponent (button);
    }

    scriptView = std::make_unique<juce::CodeEditorComponent> (scriptDocument, &tokeniser);
    scriptView->setColour (juce::CodeEditorComponent::backgroundColourId, scriptViewBackground);
    addAndMakeVisible (*scriptView);

    consoleView = std::make_unique<juce::CodeEditorComponent> (consoleDocument, nullptr);
    consoleView->setColour (juce::CodeEditorComponent::backgroundColourId, consoleViewBackground);
    consoleView->setEnabled (false);
    addChildComponent (*consoleView);

    VsetGridVisible (false);
    VsetBackgroundColour (scriptEditorBackground);

    scriptDocument.addListener (this);
    if (auto* shown = driver())
    {
        // The listener is already attached, so without the flag this first load would be stored
        // straight back into the driver.
        const juce::ScopedValueSetter<bool> whileLoading (loading, true);
        replaceScriptWithoutHistory (scriptDocument, shown->VgetScriptText());
    }
    VapplyEditableState();
}

VLuaDriverScriptEditor::~VLuaDriverScriptEditor()
{
    scriptDocument.removeListener (this);
    scriptView.reset();
    consoleView.reset();
}

VLuaDriverContainer* VLuaDriverScriptEditor::driver() const
{
    return dynamic_cast<VLuaDriverContainer*> (VgetContainer());
}

//==============================================================================
void VLuaDriverScriptEditor::VreloadScript()
{
    auto* shown = driver();
    if (shown == nullptr)
        return;
    // The replacement arrives as a deletion followed by an insertion; unguarded in design mode,
    // the driver would be given an empty script in between. Only the text changes here:
    // modifiedOnline and applyPending keep their values.
    const juce::ScopedValueSetter<bool> whileLoading (loading, true);
    replaceScriptWithoutHistory (scriptDocument, shown->VgetScriptText());
}

void VLuaDriverScriptEditor::VcommitOnlineScript()
{
    // The flag is not cleared here, so a repeated call stores the text again until VsetOnlineMode
    // resets it.
    if (! modifiedOnline)
        return;
    if (auto* shown = driver())
        shown->VsetScriptText (scriptDocument.getAllContent());
}

void VLuaDriverScriptEditor::vscriptChanged()
{
    if (loading)
        return;
    auto* shown = driver();
    if (shown == nullptr)
        return;

    if (designMode)
    {
        shown->VsetScriptText (scriptDocument.getAllContent());
        return;
    }
    // The two flags part later: Apply clears applyPending, while modifiedOnline stays up, because
    // applying hands the text to the listeners and stores nothing in the container here.
    applyPending = true;
    modifiedOnline = true;
    applyButton.setEnabled (true);
}

void VLuaDriverScriptEditor::VsetConsoleText (const juce::String& text)
{
    // A worker thread that is asked to stop gives up waiting for the lock, so that
    // the message thread can join it while it waits.
    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());
    if (! lock.lockWasGained())
        return;
    if (consoleDocument.getAllContent() == text)
        return;
    replaceScriptWithoutHistory (consoleDocument, text);
}

//==============================================================================
void VLuaDriverScriptEditor::buttonClicked (juce::Button* button)
{
    if (button == &applyButton)
    {
        if (! applyPending)
            return;
        // Cleared before the listeners run: if one of them causes another edit, the flag and
        // button set by that edit survive the call.
        applyPending = false;
        applyButton.setEnabled (false);
        if (! designMode)
        {
            const auto script = scriptDocument.getAllContent();
            scriptListeners.VcallNewestFirst ([&script] (VLuaDriverScriptEditorListener& l) { l.VapplyScriptHandler (script); });
        }
        return;
    }

    if (button == &clearButton && ! designMode)
        scriptListeners.VcallNewestFirst ([] (VLuaDriverScriptEditorListener& l) { l.VclearConsoleHandler(); });
}

//==============================================================================
void VLuaDriverScriptEditor::VapplyEditableState()
{
    const bool online = ! designMode;
    scriptView->setEnabled (true);
    applyButton.setVisible (online);
    applyButton.setEnabled (applyPending);
    clearButton.setVisible (online);
    clearButton.setEnabled (online);
    consoleLabel.setVisible (online);
    consoleView->setVisible (online);
    consoleView->setEnabled (false);
    // Needed although VsetOnlineMode goes on to VupdateEditorSize: without a driver that returns
    // early, and this is the layout that counts.
    resized();
}

void VLuaDriverScriptEditor::VsetOnlineMode (int mode)
{
    VBaseEditor::VsetOnlineMode (mode);
    modifiedOnline = false;
    // Zero is design mode, any other value is online. Both calls below read the flag, so it is set
    // first.
    designMode = mode == 0;
    VapplyEditableState();
    // The console needs room online: the container grows to the online minimum at once.
    VupdateEditorSize();
}

void VLuaDriverScriptEditor::VsetAvailableSize (int width, int height)
{
    if (driver() == nullptr)
        return;
    // Given 1000 x 700, 980 x 640 remains and is used as it is; 500 x 200 leaves 480 x 140, raised
    // to 600 x 250 in design mode or 600 x 580 online.
    availableSize = { width - 20, height - 60 };
    VupdateEditorSize();
}

void VLuaDriverScriptEditor::VupdateEditorSize()
{
    auto* shown = driver();
    if (shown == nullptr)
        return;
    computedSize = { juce::jmax (availableSize.x, minimumWidth),
                     juce::jmax (availableSize.y, designMode ? minimumDesignHeight : minimumOnlineHeight) };
    shown->VsetContainerSize (computedSize.x, computedSize.y);
    resized();
}

void VLuaDriverScriptEditor::resized()
{
    if (scriptView == nullptr || consoleView == nullptr)
        return;

    const int width = getWidth();
    titleLabel.setBounds (10, 10, computedSize.x - 20, scriptRowHeight);
    consoleLabel.setBounds (10, 30, computedSize.x - 20, scriptRowHeight);
    clearButton.setBounds (width - 80, 30, 70, scriptRowHeight);
    consoleView->setBounds (10, 55, width - 20, consoleHeight);

    // Online the console ends at 55 + 300 = 355, so the script row starts below it at 370; a
    // change of consoleHeight must be matched here.
    const int top = designMode ? 30 : 370;
    scriptLabel.setBounds (10, top, 120, scriptRowHeight);
    applyButton.setBounds (140, top, 70, scriptRowHeight);
    // VsetOnlineMode lays out once before the size is recomputed: going online at a design height
    // of 250 gives 250 - 395 - 10 = -155, which the limit turns into 0. At 580 the view then gets
    // 175.
    scriptView->setBounds (10, top + 25, width - 20, juce::jmax (0, computedSize.y - (top + 25) - 10));
}
