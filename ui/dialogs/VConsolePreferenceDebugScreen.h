#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class VScrollWindow;

/**
    The Debug Info tab of the preferences dialog: the log level of this run (changed
    at once, never saved and never setting the changed flag), where the log file
    lies, the `LOG_TO_FILE` and `LOG_DSP_DEBUG` toggles (each click stores its flag
    and sets the changed flag) and the release notes in a 250-high scroll window.
    Message thread only.
*/
class VConsolePreferenceDebugScreen : public juce::Component,
                                      public juce::ComboBox::Listener,
                                      public juce::Button::Listener
{
public:
    static constexpr int debugTop = 10;
    static constexpr int releaseNoteTop = 175;
    static constexpr int maxLogLevel = 4;

    VConsolePreferenceDebugScreen();
    ~VConsolePreferenceDebugScreen() override;

    void VrefreshFromSettings();

    juce::ComboBox& VgetLogLevelBox() noexcept              { return logLevelBox; }
    juce::Label& VgetLogFileText() noexcept                 { return logFileText; }
    juce::ToggleButton& VgetLogToFileToggle() noexcept      { return logToFileToggle; }
    juce::ToggleButton& VgetDspDebugToggle() noexcept       { return dspDebugToggle; }
    juce::Label& VgetReleaseNotesLabel() noexcept           { return releaseNotes; }
    VScrollWindow& VgetReleaseNotesWindow() noexcept        { return *releaseNotesWindow; }

    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void vlayOutReleaseNotes();

    juce::Label levelLabel, fileLabel, logToFileLabel, dspDebugLabel, warningText, logFileText, releaseNotes;
    juce::ComboBox logLevelBox;
    juce::ToggleButton logToFileToggle, dspDebugToggle;
    std::unique_ptr<VScrollWindow> releaseNotesWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsolePreferenceDebugScreen)
};
