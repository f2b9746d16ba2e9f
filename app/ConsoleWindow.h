#pragma once

#include "app/Console.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The main window: a resizable document window (400 x 300 up to 8192 x 8192) that
    owns the application command manager and `Console`, its content and menu-bar
    model. Closing it asks `Console::VrequestShutdown`; on yes a 50 ms quit timer
    sets the quit-permitted flag and asks the application to quit again, which then
    quits. Message thread only.
*/
class ConsoleWindow : public juce::DocumentWindow,
                      private juce::Timer
{
public:
    ConsoleWindow();
    /** The main window over a Console made with these options (the services and seams
        a whole-window test hands in). */
    explicit ConsoleWindow (Console::Options options);
    ~ConsoleWindow() override;

    void closeButtonPressed() override;
    void resized() override;

    /** The size limits, handed to the window system as its resize limits. */
    static constexpr int minimumWidth = 400, minimumHeight = 300, maximumSize = 8192;

    /** The current size brought within the limits; a size outside them is restored
        to this shortly after any resize. */
    juce::Point<int> VgetSizeWithinLimits();

    /** True once the quit timer has fired: the application may quit without asking. */
    bool VisQuitPermitted() const noexcept  { return quitPermitted; }

    /** Starts (or restarts) the 50 ms quit timer. */
    void VstartQuitTimer();

    Console* VgetConsole() const noexcept   { return console.get(); }
    juce::ApplicationCommandManager& VgetCommandManager() noexcept { return commandManager; }

private:
    void timerCallback() override;

    /** Wakes the message loop's handling of the window system's events ten times a
        second (`VWindowEventWake`). The toolkit's paints go out only when its display
        connection is next read, and events read meanwhile wait in its queue: the area
        under a closed popup menu or a dropped drag picture kept the old pixels until
        the pointer moved. */
    struct EventWake : public juce::Timer
    {
        explicit EventWake (juce::Component& w) : window (w) {}
        void timerCallback() override;
        juce::Component& window;
    };

    juce::ApplicationCommandManager commandManager;
    EventWake eventWake { *this };
    std::unique_ptr<Console> console;
    bool quitPermitted = false;
    bool sizeRestorePending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConsoleWindow)
};
