#pragma once

#include "ui/editors/VBaseEditor.h"
#include "ui/editors/VLuaDriverScriptEditorListener.h"
#include "ui/widgets/VListenerArray.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

class VLuaDriverContainer;

/**
    The second page of the Lua driver editor panel (object type 220020): the driver's
    script in a code view with Lua colouring.

    In design mode every edit is stored at once as the driver's script (through the
    container, which marks the driver modified when the text differs). Online (the
    driver runs for testing) edits stay in the view: "Apply Script" hands the edited
    text to the listeners, which restart the running driver with it, and a read-only
    console view shows the running driver's console, which "Clear" empties through
    the listeners. An online edit not yet stored is remembered
    (`VisScriptModifiedOnline`) until the mode changes, so that the panel can ask
    whether to keep it (`VcommitOnlineScript`) or drop it (`VreloadScript`).

    Loading the driver's script never marks the driver modified and cannot be undone
    in the view. The console keeps no undo history, so feeding it a running driver's
    console over and over holds one copy of the text only.

    Owns its documents, views, buttons and labels; neither the container nor the
    listeners. Every operation that needs the driver does nothing when the displayed
    container is not a Lua driver container. Message thread only, except
    `VsetConsoleText`.
*/
class VLuaDriverScriptEditor : public VBaseEditor,
                               public juce::CodeDocument::Listener
{
public:
    static constexpr int objectTypeID = 220020;

    static constexpr int minimumWidth = 600;
    static constexpr int minimumDesignHeight = 250;
    static constexpr int minimumOnlineHeight = 580;
    static constexpr int consoleHeight = 300;

    /** Builds the views and buttons and loads the driver's script (any container may
        be given; only a Lua driver container is edited). */
    explicit VLuaDriverScriptEditor (VBaseContainer* container);
    ~VLuaDriverScriptEditor() override;

    //==============================================================================
    // The script

    /** Replaces the view's text with the driver's script; reported to nobody. */
    void VreloadScript();
    /** Stores the view's text as the driver's script when it was edited online. */
    void VcommitOnlineScript();
    /** An online edit not yet stored into the driver. */
    bool VisScriptModifiedOnline() const noexcept           { return modifiedOnline; }
    /** An online edit not yet handed on with "Apply Script". */
    bool VisApplyPending() const noexcept                   { return applyPending; }

    /** Shows the text in the console view. Any thread: the text is shown under the
        message-manager lock and dropped when the lock cannot be had (the calling
        thread is asked to stop). A text equal to the one shown changes nothing. */
    void VsetConsoleText (const juce::String& text);

    //==============================================================================
    // Listeners

    /** Adds the listener once; null is ignored. */
    void VaddScriptEditorListener (VLuaDriverScriptEditorListener* listener)    { scriptListeners.Vadd (listener); }
    void VremoveScriptEditorListener (VLuaDriverScriptEditorListener* listener) { scriptListeners.Vremove (listener); }

    //==============================================================================
    // Mode and size

    /** Shows, hides and enables the controls for the mode and lays the editor out. */
    void VapplyEditableState();
    /** Computed size = (max (available width, 600), max (available height, 250 in
        design mode or 580 online)), handed to the container; then the layout. */
    void VupdateEditorSize();
    /** The available size becomes (width − 20, height − 60), then `VupdateEditorSize`. */
    void VsetAvailableSize (int width, int height);

    /** The display's, then the online edit is forgotten, design mode = not online,
        the editable state and the size for the mode. */
    void VsetOnlineMode (int mode) override;

    bool VisDesignMode() const noexcept                     { return designMode; }
    juce::Point<int> VgetComputedSize() const noexcept      { return computedSize; }

    //==============================================================================
    // Parts, for the panel and for tests

    juce::CodeDocument& VgetScriptDocument() noexcept       { return scriptDocument; }
    juce::CodeDocument& VgetConsoleDocument() noexcept      { return consoleDocument; }
    juce::CodeEditorComponent& VgetScriptView() noexcept    { return *scriptView; }
    juce::CodeEditorComponent& VgetConsoleView() noexcept   { return *consoleView; }
    juce::TextButton& VgetApplyButton() noexcept            { return applyButton; }
    juce::TextButton& VgetClearButton() noexcept            { return clearButton; }
    juce::Label& VgetConsoleLabel() noexcept                { return consoleLabel; }

    //==============================================================================
    // juce::Component, listeners

    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void codeDocumentTextInserted (const juce::String&, int) override   { vscriptChanged(); }
    void codeDocumentTextDeleted (int, int) override                    { vscriptChanged(); }

private:
    VLuaDriverContainer* driver() const;
    void vscriptChanged();

    bool designMode = true;
    bool applyPending = false;
    bool modifiedOnline = false;
    bool loading = false;
    juce::Point<int> computedSize { minimumWidth, 800 };
    juce::Point<int> availableSize { minimumWidth, 800 };

    juce::Label titleLabel;
    juce::Label scriptLabel;
    juce::Label consoleLabel;
    juce::TextButton applyButton;
    juce::TextButton clearButton;

    // The views refer to the documents and the tokeniser: declared after them and
    // deleted first.
    juce::CodeDocument scriptDocument;
    juce::LuaTokeniser tokeniser;
    juce::CodeDocument consoleDocument;
    std::unique_ptr<juce::CodeEditorComponent> scriptView;
    std::unique_ptr<juce::CodeEditorComponent> consoleView;

    VListenerArray<VLuaDriverScriptEditorListener> scriptListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VLuaDriverScriptEditor)
};

/** The creator of the object factory: `context` is the Lua driver container (or null). */
VBaseObject* VcreateLuaDriverScriptEditorObject (void* context);
