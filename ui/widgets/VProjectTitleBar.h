#pragma once

#include "ui/widgets/VTitleBar.h"

/**
    The tall title bar of the project panel: the project name, the mode label, the
    preset selector, the "go online" button and its own close, save, tile, resume
    from tile, mute and unmute buttons (only close is shown at first).

    It reports close 0, save 1, tile 4, resume from tile 5, mute 6, unmute 7 and the
    go-online button 12 as button clicks, and the chosen preset entry's ID (k for
    preset k, 201 for "Select Preset"/"No Preset Defined") as a combo-box action, the
    most recently added listener first. In offline editing mode (at construction)
    it has no go-online button. Message thread only.
*/
class VProjectTitleBar : public VTitleBar,
                         public juce::ComboBox::Listener
{
public:
    static constexpr int numPresets = 200;
    static constexpr int noPresetItemID = 201;
    static constexpr int noActivePresetIndex = 200;

    VProjectTitleBar();
    ~VProjectTitleBar() override;

    /** Shows IDs 1, 4, 5, 6 and 7 on its own buttons (4 and 5, 6 and 7 exclude each
        other) and lays the bar out; other IDs go to the base. */
    void VshowButton (int buttonId) override;
    void VhideButton (int buttonId) override;

    /** Design mode or online control: the go-online button, the mode label and the
        centre field change colour and text. */
    void VsetOnlineMode (bool online);
    bool VisOnlineMode() const noexcept                 { return onlineMode; }

    /** Fills the preset selector from the names of presets 1 to 200 (`presetNames[k-1]`,
        null or empty: no preset k) and selects preset `activeIndex` (its entry's ID is
        activeIndex + 1; 200 selects the first entry). The selection reaches the
        listeners asynchronously, and only when no preset is named (201, once). */
    void VsetPresetList (const juce::String* const* presetNames, int activeIndex);

    /** Selects the first entry; the listeners hear 201 unless 200 is already the
        active preset index. */
    void VselectNoPreset();

    int VgetActivePresetIndex() const noexcept          { return activePresetIndex; }

    /** The painted text left of the preset selector. */
    juce::String VgetActivePresetCaption() const;
    /** The project name as painted. */
    juce::String VgetDisplayedProjectName() const;
    /** Where the caption "Project: " is painted: as wide as the caption needs, and
        the project's name follows it. */
    juce::Rectangle<int> VgetProjectCaptionBounds() const;
    /** Where the project's name is painted. */
    juce::Rectangle<int> VgetProjectNameBounds() const;

    // For the panel's layout checks and tests.
    juce::ComboBox& VgetPresetComboBox() noexcept       { return presetComboBox; }
    juce::Label& VgetModeLabel() noexcept               { return modeLabel; }
    juce::TextButton* VgetOnlineButton() noexcept       { return onlineButton.get(); }
    juce::ImageButton* VgetOwnButton (int buttonId) const;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

private:
    std::unique_ptr<juce::ImageButton>* vownButtonSlot (int buttonId);
    void vshowOwnButton (int buttonId, bool show);

    std::unique_ptr<juce::ImageButton> closeButton, saveButton, muteButton, unmuteButton, tileButton, tileResumeButton;
    std::unique_ptr<juce::TextButton> onlineButton;
    juce::Label modeLabel;
    juce::ComboBox presetComboBox;
    bool onlineMode = false;
    juce::int16 activePresetIndex = 1000;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VProjectTitleBar)
};
