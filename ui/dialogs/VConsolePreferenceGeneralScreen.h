#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The General tab of the preferences dialog: region and language (from the choices
    the running edition offers), the version and data folder, the Skip Dante, start-up
    dialog, advanced-management and new-version toggles, the device offline interval
    and the device polling interval.

    Every control stores its setting in `VSystemSettings` the moment it changes and
    sets the settings' changed flag when the value differs (the toggles always); the
    dialog's "Done" saves. The advanced-management flag lives only while the
    application runs. `VrefreshFromSettings` sets the controls without notifications.
    Message thread only.
*/
class VConsolePreferenceGeneralScreen : public juce::Component,
                                        public juce::ComboBox::Listener,
                                        public juce::Button::Listener
{
public:
    static constexpr int generalTop = 10;
    static constexpr int networkTop = 275;

    VConsolePreferenceGeneralScreen();
    ~VConsolePreferenceGeneralScreen() override;

    void VrefreshFromSettings();

    /** The offline interval choices and the polling interval choices (seconds). */
    static const juce::Array<int>& VgetOfflineValues();
    static const juce::Array<int>& VgetPollingValues();

    juce::ComboBox& VgetRegionBox() noexcept                 { return regionBox; }
    juce::ComboBox& VgetLanguageBox() noexcept               { return languageBox; }
    juce::ComboBox& VgetOfflineBox() noexcept                { return offlineBox; }
    juce::ComboBox& VgetPollingBox() noexcept                { return pollingBox; }
    juce::ToggleButton& VgetSkipDanteToggle() noexcept       { return skipDanteToggle; }
    juce::ToggleButton& VgetDisplayStartupToggle() noexcept  { return displayStartupToggle; }
    juce::ToggleButton& VgetAdvancedToggle() noexcept        { return advancedToggle; }
    juce::ToggleButton& VgetNewVersionToggle() noexcept      { return newVersionToggle; }
    juce::Label& VgetSkipDanteNote() noexcept                { return skipDanteNote; }
    juce::Label& VgetRestartNote() noexcept                  { return restartNote; }
    juce::Label& VgetVersionText() noexcept                  { return versionText; }
    juce::Label& VgetDataFolderText() noexcept               { return dataFolderText; }

    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void vaddLabel (juce::Label& label, const juce::String& text);

    juce::Label regionLabel, languageLabel, versionLabel, dataFolderLabel, skipDanteLabel, displayStartupLabel,
                advancedLabel, newVersionLabel, offlineLabel, pollingLabel;
    juce::ComboBox regionBox, languageBox, offlineBox, pollingBox;
    juce::Label versionText, dataFolderText, skipDanteNote, restartNote;
    juce::ToggleButton skipDanteToggle, displayStartupToggle, advancedToggle, newVersionToggle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsolePreferenceGeneralScreen)
};
