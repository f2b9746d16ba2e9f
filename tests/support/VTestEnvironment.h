#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>
#include <gtest/gtest.h>

/**
    Keeps tests away from the real user folders: HOME and XDG_CONFIG_HOME point at a
    temporary folder for the whole run, and each `VTempDataFolder` fixture gives its
    test a fresh, empty configuration root with fresh settings and log state.
*/
namespace VTestEnvironment
{
    /** Points HOME at a private temporary folder for the whole run and watches every
        later end of the proxy workers (see `VresetProcessState`). */
    void VusePrivateHome();
    void VremovePrivateHome();

    /** The configuration root of the current test. */
    juce::File VgetConfigRoot();

    /** Ends the proxy workers and network connections still running (a worker still
        running 10 s after it was asked to end aborts the process, naming its command),
        then points XDG_CONFIG_HOME at a new empty folder and resets settings (with the
        PC's own device record), log and texts. */
    void VresetProcessState();

    /** The system's Python interpreter where there is one, else "python3" from the
        path: a version manager's shim on the path starts a shell for every run, which a
        busy machine makes slow. */
    juce::String VgetSystemPython();

    /** Runs the message loop for about `ms` milliseconds (timers and posted messages fire). */
    void VrunMessageLoop (int ms);

    /** Runs the message loop until the condition holds, or false once the bound passes:
        `timeoutMs` raised to the floor every wait of the test support shares
        (support/VWaitBound.h). */
    bool VrunMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs);

    /** Runs the message loop until the condition holds or exactly `ms` pass: for a loop
        that paces a retry (send again, look a short while), never a wait for an event. */
    bool VrunMessageLoopFor (const std::function<bool()>& condition, int ms);

    /** True when a display is there for whole-window tests (the suite runs them under
        xvfb-run). It makes the X server's protocol errors non-fatal, as the
        application's own start does: without a window manager some of the window
        hints JUCE sets are refused, which would otherwise end the test process. */
    bool VopenTestDisplay();

    /** What the X server shows in an area of the screen (a null image without a
        display): the pixels a user sees, whatever the application thinks it painted. */
    juce::Image VcaptureScreenArea (juce::Rectangle<int> area);
}

/** A test fixture with a fresh, empty data folder root and default settings. */
class VTempDataFolder : public ::testing::Test
{
protected:
    void SetUp() override { VTestEnvironment::VresetProcessState(); }
    void TearDown() override { VTestEnvironment::VresetProcessState(); }
    juce::File configRoot() const { return VTestEnvironment::VgetConfigRoot(); }
};
