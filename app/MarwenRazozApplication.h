#pragma once

#include "app/ConsoleWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct dt_dns_avahi;

/**
    The application object: creates and deletes the main window and routes the
    operating system's quit request through `Console::VrequestShutdown`. Several
    instances may run at once; the command line is not read. It installs the DNS-SD
    service through which the Dante library finds devices (the layer over the Avahi
    client) before the window exists and removes it after the window is gone.
*/
class MarwenRazozApplication : public juce::JUCEApplication
{
public:
    MarwenRazozApplication() = default;
    ~MarwenRazozApplication() override;

    const juce::String getApplicationName() override    { return "PeloraDivizuveRazoz"; }
    const juce::String getApplicationVersion() override { return "4.9.0.1"; }
    bool moreThanOneInstanceAllowed() override          { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override;
    bool backButtonPressed() override                   { return false; }

protected:
    /** The options of the main window's Console: empty, the real services. The bench
        runs the whole application over services of its own on loopback. */
    virtual Console::Options VgetConsoleOptions() { return {}; }

private:
    std::unique_ptr<ConsoleWindow> mainWindow;
    dt_dns_avahi* dnsService = nullptr;

    JUCE_DECLARE_NON_COPYABLE (MarwenRazozApplication)
};
