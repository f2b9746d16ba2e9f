#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The Look & Feel tab of the preferences dialog: how many selected objects are
    still drawn whole while dragged, and the interface font and font size level of
    the current language (`SELECTED_FONT_<n>`, `FONT_SIZE_<n>` with n = `LANGUAGE`).

    The font box is filled once, when the screen is built, from the application's
    look-and-feel (empty without one). Choosing a font or size only previews it and
    enables "Apply Font" while the choice differs from the stored one; "Apply Font"
    stores and applies it, "Restore Default" lets the look-and-feel pick the
    language's preferred font. Each stored change sets the settings' changed flag; an
    empty font name is never stored. Message thread only.
*/
class VConsolePreferenceEditingScreen : public juce::Component,
                                        public juce::ComboBox::Listener,
                                        public juce::Button::Listener
{
public:
    static constexpr int editingTop = 10;
    static constexpr int fontTop = 75;

    VConsolePreferenceEditingScreen();
    ~VConsolePreferenceEditingScreen() override;

    void VrefreshFromSettings();

    /** The size level of each size box item, in box order (item ID = index + 1). */
    static const juce::Array<int>& VgetSizeLevels();
    /** The preview font height of a size level (13.5 for an unknown one). */
    static float VgetPreviewHeight (int level);

    bool VdoesChoiceDiffer() const noexcept                 { return choiceDiffers; }
    juce::ComboBox& VgetSimplifyBox() noexcept              { return simplifyBox; }
    juce::ComboBox& VgetFontBox() noexcept                  { return fontBox; }
    juce::ComboBox& VgetSizeBox() noexcept                  { return sizeBox; }
    juce::Label& VgetPreviewLabel() noexcept                { return previewLabel; }
    juce::TextButton& VgetApplyButton() noexcept            { return applyButton; }
    juce::TextButton& VgetRestoreButton() noexcept          { return restoreButton; }

    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    /** The level of the selected size item, -1 when none is selected. */
    int vgetSelectedLevel() const;
    void vsetPreview (const juce::String& fontName, int level);
    void vapplyFont();
    void vrestoreDefaultFont();

    juce::Label simplifyLabel, fontLabel, sizeLabel, previewLabel;
    juce::ComboBox simplifyBox, fontBox, sizeBox;
    juce::TextButton applyButton, restoreButton;
    bool choiceDiffers = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsolePreferenceEditingScreen)
};
