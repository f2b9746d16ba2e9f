#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/widgets/VTextEditor.h"

/**
    Asks for a control page's size: one of the caller's preset sizes or, when
    allowed, a custom width and height of 200 to 3000 pixels typed in two fields.
    A typed value counts when confirmed by Return, by leaving the field or by Ok;
    an invalid one is replaced by the previous value. Ok ends with 0, Cancel with 1
    and a size of 0 x 0.

    The preset names and sizes are not copied: they must stay valid while the dialog
    is open. One instance; message thread only.
*/
class VAsyncControlPageSizeDialog : public VDialogShell<>,
                                    public juce::TextEditor::Listener,
                                    public juce::ComboBox::Listener,
                                    public VDialogInstance<VAsyncControlPageSizeDialog, VDialogSlot::controlPageSize>
{
public:
    static constexpr int customItemID = 10000;
    static constexpr int minimumSize = 200;
    static constexpr int maximumSize = 3000;

    VAsyncControlPageSizeDialog();
    ~VAsyncControlPageSizeDialog() override;

    /** The size of every use: 350 x 180. */
    void VsetDefaultSize();

    /** Prepares one use with the page's size and the presets (item ID: index + 1;
        empty names are not offered). A preset of exactly that size is selected; else
        the custom entry when `customAllowed`, else nothing. */
    void VsetPageSize (int width, int height, int presetCount, const juce::String* presetNames,
                       const int* presetWidths, const int* presetHeights, bool customAllowed);

    void VgetPageSize (int& width, int& height) const noexcept   { width = pageWidth; height = pageHeight; }

    bool VisCustomMode() const noexcept              { return customMode; }
    juce::ComboBox& VgetSizeChoice() noexcept        { return sizeChoice; }
    VTextEditor& VgetWidthField() noexcept           { return widthField; }
    VTextEditor& VgetHeightField() noexcept          { return heightField; }
    juce::Button& VgetOkButton() noexcept            { return okButton; }
    juce::Button& VgetCancelButton() noexcept        { return cancelButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;

private:
    void vshowSize();
    void vvalidateField (juce::TextEditor& editor);

    int dialogWidth = 400, dialogHeight = 180;
    juce::Label titleLabel, widthLabel, heightLabel;
    juce::ComboBox sizeChoice;
    VTextEditor widthField, heightField;
    juce::TextButton okButton, cancelButton;
    int presetCount = 0;
    const int* presetWidths = nullptr;
    const int* presetHeights = nullptr;
    int pageWidth = 0, pageHeight = 0;
    bool customMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VAsyncControlPageSizeDialog)
};
