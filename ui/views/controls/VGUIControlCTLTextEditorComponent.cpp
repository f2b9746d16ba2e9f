/*
 * Keeps a code document and the script stored in the control in step. Edits arrive through the
 * document listener in vdocumentEdited, which either marks them as pending or sends the whole text
 * with vsendScript; values from the control go into the document through vshowText. Both
 * directions share replacingText, which silences the listener while the view itself writes, so a
 * value does not bounce back. The editor widget is rebuilt on each refresh, while the document
 * lives as long as the view and carries the text over.
 */
#include "ui/views/controls/VGUIControlCTLTextEditorComponent.h"

#include "control/panel/VControlTextBoxComponent.h"
#include "core/VLog.h"
#include "core/VPromptService.h"
#include "core/VSystemSettings.h"
#include "core/VUTF8.h"
#include "core/VXmlEnvelope.h"
#include "texts/VTextTables.h"

VBaseObject* VcreateGUIControlCTLTextEditorComponentObject (void* context)
{
    return new VGUIControlCTLTextEditorComponent (static_cast<VComponent*> (context));
}

VGUIControlCTLTextEditorComponent::VGUIControlCTLTextEditorComponent (VComponent* model) : VGUIControlComponent (model)
{
    baseMinimumWidth = minimumWidth = 200;
    baseMinimumHeight = minimumHeight = 200;
    // The view listens to the document, not to the editor, so the registration outlasts every
    // rebuild of the editor.
    document.addListener (this);
}

VGUIControlCTLTextEditorComponent::~VGUIControlCTLTextEditorComponent()
{
    document.removeListener (this);
    submitButton.removeListener (this);
    loadButton.removeListener (this);
    saveButton.removeListener (this);
    // The editor refers to the document and must be gone before it.
    editor.reset();
}

VControlCTLTextEditorComponent* VGUIControlCTLTextEditorComponent::vgetEditorModel() const
{
    return dynamic_cast<VControlCTLTextEditorComponent*> (VgetControlModel());
}

juce::String VGUIControlCTLTextEditorComponent::VtoStoredText (const juce::String& script)
{
    // Line feeds stay as they are: `a`, CR, LF, `b` is stored as `a`, backslash, `r`, LF, `b`.
    return script.replace ("\r", "\\r");
}

juce::String VGUIControlCTLTextEditorComponent::VfromStoredText (const juce::String& stored)
{
    return stored.replace ("\\r", "\r");
}

void VGUIControlCTLTextEditorComponent::VobjectInitialize()
{
    VGUIControlComponent::VobjectInitialize();
}

void VGUIControlCTLTextEditorComponent::VrefreshFromDataModel()
{
    editor.reset();
    editor = std::make_unique<juce::CodeEditorComponent> (document, nullptr);
    editor->setEnabled (! nonControllable);
    addAndMakeVisible (*editor);

    submitButton.setButtonText ("Submit");
    // A refresh can run more than once; removing first keeps a single registration, so one click
    // is handled once.
    submitButton.removeListener (this);
    submitButton.addListener (this);
    vsetSubmitIdle();
    submitButton.setTooltip (VUtility::VgetTooltipText (207));
    addAndMakeVisible (submitButton);
    loadButton.setButtonText ("Load script from file...");
    loadButton.removeListener (this);
    loadButton.addListener (this);
    addAndMakeVisible (loadButton);
    saveButton.setButtonText ("Save script to file...");
    saveButton.removeListener (this);
    saveButton.addListener (this);
    addAndMakeVisible (saveButton);

    // Has to follow the adding of the children: it raises the cover that applies above them, and
    // its call to VobtainDataFromModel fills the text and sets which buttons are visible.
    VGUIControlComponent::VrefreshFromDataModel();
    // The new editor needs its bounds even when the view kept its size.
    resized();
}

void VGUIControlCTLTextEditorComponent::vsetSubmitIdle()
{
    scriptModified = false;
    submitButton.setEnabled (false);
    submitButton.setColour (juce::TextButton::buttonColourId, juce::Colour (idleSubmitColour));
}

void VGUIControlCTLTextEditorComponent::vshowText (const juce::String& script)
{
    // Equal text is left alone, which spares the document a needless removal and insertion.
    if (document.getAllContent() == script)
        return;
    // The document reports the replacement to its listeners during the call. The setter puts the
    // earlier flag value back on leaving, so nested use works.
    const juce::ScopedValueSetter<bool> replacing (replacingText, true);
    document.replaceAllContent (script);
}

void VGUIControlCTLTextEditorComponent::VobtainDataFromModel()
{
    VGUIControlComponent::VobtainDataFromModel();
    auto* model = vgetEditorModel();
    if (model == nullptr)
        return;
    // The editor exists only from the first VrefreshFromDataModel on.
    if (editor != nullptr)
        editor->setEnabled (! nonControllable);
    vshowText (VfromStoredText (model->VgetValueVar().toString()));
    fileButtonsShown = model->VgetLoadFile();
    loadButton.setVisible (fileButtonsShown && ! nonControllable);
    submitButton.setVisible (! nonControllable);
    // The text now matches the control, so nothing is left to submit.
    vsetSubmitIdle();
    repaint();
}

void VGUIControlCTLTextEditorComponent::VcontrolValueChanged (VControlBaseComponent* control)
{
    auto* model = vgetEditorModel();
    if (model == nullptr || control != model)
        return;
    vshowText (VfromStoredText (model->VgetValueVar().toString()));
    vsetSubmitIdle();
}

void VGUIControlCTLTextEditorComponent::vsendScript()
{
    auto* model = vgetEditorModel();
    if (model == nullptr)
        return;
    {
        // The control tells its views of the new value; the editor already shows it.
        const juce::ScopedValueSetter<bool> replacing (replacingText, true);
        model->VupdateNetworkDSPValue (VtoStoredText (document.getAllContent()));
    }
    vsetSubmitIdle();
}

// Decides what becomes of an edit, whether typed or loaded from a file. In mode 1 only the first
// edit after a submit touches the button; later ones find the flag already set. In any other mode
// each change sends the complete text.
void VGUIControlCTLTextEditorComponent::vdocumentEdited()
{
    auto* model = vgetEditorModel();
    if (model == nullptr || replacingText)
        return;
    if (model->VgetOnlineMode() == 1)
    {
        if (! scriptModified)
        {
            scriptModified = true;
            submitButton.setEnabled (true);
            submitButton.setColour (juce::TextButton::buttonColourId, juce::Colour (pendingSubmitColour));
        }
        return;
    }
    vsendScript();
}

void VGUIControlCTLTextEditorComponent::codeDocumentTextInserted (const juce::String&, int)
{
    vdocumentEdited();
}

void VGUIControlCTLTextEditorComponent::codeDocumentTextDeleted (int, int)
{
    vdocumentEdited();
}

void VGUIControlCTLTextEditorComponent::buttonClicked (juce::Button* button)
{
    if (vgetEditorModel() == nullptr)
        return;
    if (button == &submitButton)
        vsendScript();
    else if (button == &loadButton)
        vloadScript();
    else if (button == &saveButton)
        vsaveScript();
}

void VGUIControlCTLTextEditorComponent::vloadScript()
{
    auto& settings = VSystemSettings::get();
    juce::File chosen;
    if (! VPromptService::get().VchooseFile (VUtility::VgetCaptionText (885), settings.lastUsedFolder, "*.lua", false, chosen))
        return;
    // The folder is remembered even when the file is then refused as empty or too large.
    settings.lastUsedFolder = chosen.getParentDirectory();
    const auto size = chosen.getSize();
    if (! chosen.existsAsFile() || size <= 0)
        return;
    // Tested before reading, so an oversized file never gets into memory. The limit is 16,777,216
    // bytes, and a file of exactly that size is still accepted.
    if (size > maximumScriptBytes)
    {
        VUtility::VlogMessageString (1, "Script file too large to load: " + chosen.getFullPathName());
        return;
    }
    juce::MemoryBlock bytes;
    if (! chosen.loadFileAsData (bytes) || bytes.getSize() == 0)
        return;
    // A script ends at a zero byte.
    const auto* data = static_cast<const uint8_t*> (bytes.getData());
    size_t length = 0;
    // The bound is tested before the byte is read. Bytes 61 62 00 63 give a length of 2.
    while (length < bytes.getSize() && data[length] != 0)
        ++length;
    juce::String script;
    if (! VUtility::VdecodeUTF8 (data, length, script))
    {
        // Two bytes for each input byte are enough, since values 128 to 255 take two bytes in
        // UTF-8. Byte E9 becomes the one character U+00E9.
        script.preallocateBytes (length * 2);
        for (size_t i = 0; i < length; ++i)
            script += juce::String::charToString ((juce::juce_wchar) data[i]);
    }
    {
        // Replacing removes the old text and then inserts the new one. Unsilenced, each step would
        // count as an edit, and offline the emptied script would be sent first.
        const juce::ScopedValueSetter<bool> replacing (replacingText, true);
        document.replaceAllContent (script);
    }
    // Stands outside the block above because it ignores edits while replacingText is set; the load
    // then counts as one edit.
    vdocumentEdited();
}

void VGUIControlCTLTextEditorComponent::vsaveScript()
{
    auto& settings = VSystemSettings::get();
    juce::File chosen;
    if (! VPromptService::get().VchooseFile (VUtility::VgetCaptionText (885), settings.lastUsedFolder, "*.lua", true, chosen)
        || chosen.getFullPathName().isEmpty())
        return;
    settings.lastUsedFolder = chosen.getParentDirectory();
    chosen.getParentDirectory().createDirectory();
    // The local string owns the bytes that toRawUTF8 points to, so it must live until the write is
    // done.
    const auto text = document.getAllContent();
    // Failures are logged by the writer; the old file stays as it was.
    VUtility::VwriteDataToFile (chosen, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void VGUIControlCTLTextEditorComponent::paint (juce::Graphics& g)
{
    VsetBodyFillColour (VgetComponentColour());
    VGUIControlComponent::paint (g);
}

void VGUIControlCTLTextEditorComponent::resized()
{
    VGUIControlComponent::resized();
    if (vgetEditorModel() == nullptr)
        return;
    // Read from the model again, so the layout does not depend on an earlier VobtainDataFromModel.
    fileButtonsShown = vgetEditorModel()->VgetLoadFile();
    const int w = getWidth(), h = getHeight();
    if (editor != nullptr)
    {
        // Without the button row the editor takes nearly the whole view. With it, a height of 300
        // puts the editor at 37 with height 261, ending at 298, below buttons that end at 32.
        if (nonControllable)
            editor->setBounds (2, 2, w - 4, h - 5);
        else
            editor->setBounds (2, 37, w - 4, h - 39);
    }
    if (fileButtonsShown)
    {
        submitButton.setBounds (5, 2, 130, 30);
        loadButton.setBounds (140, 2, 130, 30);
        saveButton.setBounds (275, 2, 130, 30);
    }
}
