#include "app/ConsoleWindow.h"

namespace
{
constexpr int quitTimerMs = 50;
}

ConsoleWindow::ConsoleWindow()
    : juce::DocumentWindow ("Pelora Divizuve (Razoz)", juce::Colour (0xffd3d3d3), juce::DocumentWindow::allButtons, true)
{
    // The command manager made its key-press mapping set; no default keys are defined.
    addKeyListener (commandManager.getKeyMappings());

    setResizable (true, false);
    setResizeLimits (400, 300, 8192, 8192);
    setUsingNativeTitleBar (true);

    console = std::make_unique<Console>();
    console->VsetCommandManager (&commandManager);

    commandManager.registerAllCommandsForTarget (console.get());
    if (auto* app = juce::JUCEApplication::getInstance())
        commandManager.registerAllCommandsForTarget (app);

    setContentNonOwned (console.get(), true);
    setMenuBar (console.get());
    console->VsetMenuBarComponent (getMenuBarComponent());

    centreWithSize (getWidth(), getHeight());
    setFullScreen (true);
    setVisible (true);
}

ConsoleWindow::~ConsoleWindow()
{
    stopTimer();
    setMenuBar (nullptr);
    clearContentComponent();
    console.reset();
    removeKeyListener (commandManager.getKeyMappings());
}

void ConsoleWindow::closeButtonPressed()
{
    if (console != nullptr && console->VrequestShutdown())
        VstartQuitTimer();
}

void ConsoleWindow::VstartQuitTimer()
{
    startTimer (quitTimerMs);
}

void ConsoleWindow::timerCallback()
{
    stopTimer();
    quitPermitted = true;
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}
