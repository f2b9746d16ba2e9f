#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The application object. Several instances may run at once; the command line is
    not read.
*/
class MarwenRazozApplication : public juce::JUCEApplication
{
public:
    MarwenRazozApplication() = default;

    const juce::String getApplicationName() override    { return "Pelora Divizuve (Razoz)"; }
    const juce::String getApplicationVersion() override { return "4.9.0.1"; }
    bool moreThanOneInstanceAllowed() override          { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void anotherInstanceStarted (const juce::String&) override {}

private:
    std::unique_ptr<juce::DocumentWindow> mainWindow;
};
