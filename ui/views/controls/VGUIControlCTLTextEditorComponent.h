#pragma once

#include "ui/views/controls/VGUIControlComponent.h"

#include <juce_gui_extra/juce_gui_extra.h>

class VControlCTLTextEditorComponent;

/**
    The view of a script text control: a multi-line editor (no syntax colouring)
    with "Submit", "Load script from file..." and "Save script to file..." above it.

    Online (data value mode 1) edits stay in the editor until Submit, which turns
    pink while unsent edits wait; offline every change is stored in the control at
    once and Submit stays disabled and grey. A value coming from the control replaces
    the editor's text and drops unsent edits.

    In the control's value every carriage return is written as backslash and `r`;
    the view turns them back for display. Load reads valid UTF-8 as UTF-8 and any
    other file one character per byte (files above `maximumScriptBytes` are refused
    with a log line); Save writes UTF-8 without a byte-order mark through a temporary
    file, so a failed write keeps the old file. Replacing the editor's text from the
    control does not pass the text back to the control. Message thread only.
*/
class VGUIControlCTLTextEditorComponent : public VGUIControlComponent,
                                          public juce::Button::Listener,
                                          public juce::CodeDocument::Listener
{
public:
    static constexpr juce::uint32 idleSubmitColour = 0xffd3d3d3;
    static constexpr juce::uint32 pendingSubmitColour = 0xffffc0cb;
    static constexpr juce::int64 maximumScriptBytes = 16 * 1024 * 1024;

    explicit VGUIControlCTLTextEditorComponent (VComponent* model);
    ~VGUIControlCTLTextEditorComponent() override;

    void VobjectInitialize() override;
    void VrefreshFromDataModel() override;
    void VobtainDataFromModel() override;
    void VcontrolValueChanged (VControlBaseComponent* control) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void buttonClicked (juce::Button* button) override;
    void codeDocumentTextInserted (const juce::String& newText, int insertIndex) override;
    void codeDocumentTextDeleted (int startIndex, int endIndex) override;

    /** The carriage returns of a script as stored, and back. */
    static juce::String VtoStoredText (const juce::String& script);
    static juce::String VfromStoredText (const juce::String& stored);

    juce::CodeDocument& VgetDocument() noexcept         { return document; }
    juce::CodeEditorComponent* VgetEditor() const noexcept { return editor.get(); }
    juce::TextButton& VgetSubmitButton() noexcept       { return submitButton; }
    juce::TextButton& VgetLoadButton() noexcept         { return loadButton; }
    juce::TextButton& VgetSaveButton() noexcept         { return saveButton; }
    bool VisScriptModified() const noexcept             { return scriptModified; }

private:
    VControlCTLTextEditorComponent* vgetEditorModel() const;
    void vdocumentEdited();
    void vsendScript();
    void vsetSubmitIdle();
    /** Replaces the editor's text without passing it back to the control. */
    void vshowText (const juce::String& script);
    void vloadScript();
    void vsaveScript();

    juce::CodeDocument document;
    std::unique_ptr<juce::CodeEditorComponent> editor;
    juce::TextButton submitButton;
    juce::TextButton loadButton;
    juce::TextButton saveButton;
    bool fileButtonsShown = true;
    bool scriptModified = false;
    bool replacingText = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIControlCTLTextEditorComponent)
};

/** The creator of type 501322 (context: the model). */
VBaseObject* VcreateGUIControlCTLTextEditorComponentObject (void* context);
