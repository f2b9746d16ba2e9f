#include "app/ConsoleWindow.h"

namespace
{
constexpr int quitTimerMs = 50;
constexpr int minimumWidth = 400, minimumHeight = 300;
constexpr int maximumSize = 8192;
}

ConsoleWindow::ConsoleWindow()
    : juce::DocumentWindow ("Pelora Divizuve (Razoz)", juce::Colour (0xffd3d3d3), juce::DocumentWindow::allButtons, true)
{
    // The command manager made its key-press mapping set; no default keys are defined.
    addKeyListener (commandManager.getKeyMappings());

    setResizable (true, false);
    setResizeLimits (minimumWidth, minimumHeight, maximumSize, maximumSize);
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

void ConsoleWindow::resized()
{
    juce::DocumentWindow::resized();

    // The window system may size the native window below the limits (the size hints
    // are advisory, and absent without a window manager): grow back once the resize
    // has been handled.
    if (sizeRestorePending || isMinimised()
        || (getWidth() >= minimumWidth && getHeight() >= minimumHeight))
        return;

    sizeRestorePending = true;
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<ConsoleWindow> (this)]
    {
        if (safeThis == nullptr)
            return;
        safeThis->sizeRestorePending = false;
        safeThis->setSize (juce::jmax (minimumWidth, safeThis->getWidth()),
                           juce::jmax (minimumHeight, safeThis->getHeight()));
    });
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
