#include "app/MarwenRazozApplication.h"

void MarwenRazozApplication::initialise (const juce::String&)
{
    mainWindow = std::make_unique<juce::DocumentWindow> ("Pelora Divizuve (Razoz)", juce::Colours::darkgrey,
                                                         juce::DocumentWindow::allButtons);
    mainWindow->setUsingNativeTitleBar (true);
    mainWindow->setResizable (true, true);
    mainWindow->setResizeLimits (400, 300, 8192, 8192);
    mainWindow->centreWithSize (1024, 768);
    mainWindow->setVisible (true);
}

void MarwenRazozApplication::shutdown()
{
    mainWindow = nullptr;
}

void MarwenRazozApplication::systemRequestedQuit()
{
    quit();
}
