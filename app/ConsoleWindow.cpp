#include "app/ConsoleWindow.h"

#include "app/VWindowEventWake.h"
#include "core/VEmbeddedResources.h"
#include "texts/VEditionTable.h"
#include "ui/dialogs/VWindowOwnerHint.h"

namespace
{
constexpr int quitTimerMs = 50;

/** The window's icon for the window system (its title bar, its task list): the mark of
    the edition's logo, the ring centred in the square at the logo's left, cut as the
    installed desktop icons cut it (tools/make-icons.py). Invalid when the logo is. */
juce::Image windowIcon()
{
    const auto data = VUtility::VgetEmbeddedResourceData (VUtility::VgetEditionLogoName());
    if (data.getSize() == 0)
        return {};
    const auto logo = juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
    const int height = logo.getHeight();
    const int side = height * 68 / 100;
    if (! logo.isValid() || side <= 0 || logo.getWidth() < height)
        return {};
    const int inset = (height - side) / 2;
    return logo.getClippedImage ({ inset, inset, side, side }).createCopy();
}
}

ConsoleWindow::ConsoleWindow() : ConsoleWindow (Console::Options())
{
}

ConsoleWindow::ConsoleWindow (Console::Options options)
    : juce::DocumentWindow ("Pelora Divizuve (Razoz)", juce::Colour (0xffd3d3d3), juce::DocumentWindow::allButtons, true)
{
    // The command manager made its key-press mapping set; no default keys are defined.
    addKeyListener (commandManager.getKeyMappings());

    setResizable (true, false);
    setResizeLimits (minimumWidth, minimumHeight, maximumSize, maximumSize);
    setUsingNativeTitleBar (true);

    console = std::make_unique<Console> (std::move (options));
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
    // After the native title bar, which makes the window system's window anew.
    if (auto* peer = getPeer())
        if (const auto icon = windowIcon(); icon.isValid())
            peer->setIcon (icon);
    // The first start's dialogs opened while the console was made, before this window
    // was on the desktop: they name it now, so they stay above it.
    VWindowOwnerHint::VadoptUnownedWindows (*this);
    eventWake.startTimer (100);
}

void ConsoleWindow::EventWake::timerCallback()
{
    if (auto* peer = window.getPeer())
        VWindowEventWake::VwakeWindow (peer->getNativeHandle());
}

ConsoleWindow::~ConsoleWindow()
{
    eventWake.stopTimer();
    stopTimer();
    setMenuBar (nullptr);
    clearContentComponent();
    console.reset();
    removeKeyListener (commandManager.getKeyMappings());
}

void ConsoleWindow::resized()
{
    juce::DocumentWindow::resized();

    // The limits are the window system's size hints, but those are advisory (and
    // absent without a window manager), and a direct `setSize` bypasses them: bring
    // the window back within the limits once the resize has been handled.
    if (sizeRestorePending || isMinimised() || VgetSizeWithinLimits() == juce::Point<int> (getWidth(), getHeight()))
        return;

    sizeRestorePending = true;
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<ConsoleWindow> (this)]
    {
        if (safeThis == nullptr)
            return;
        safeThis->sizeRestorePending = false;
        const auto size = safeThis->VgetSizeWithinLimits();
        safeThis->setSize (size.x, size.y);
    });
}

juce::Point<int> ConsoleWindow::VgetSizeWithinLimits()
{
    const auto* limits = getConstrainer();
    if (limits == nullptr)
        return { getWidth(), getHeight() };
    return { juce::jlimit (limits->getMinimumWidth(), limits->getMaximumWidth(), getWidth()),
             juce::jlimit (limits->getMinimumHeight(), limits->getMaximumHeight(), getHeight()) };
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
