// The end of a run: the user's quit with its questions, and the ends the system forces
// (its quit request, a lost display) with what they must write first.
#include "app/Console.h"
#include "app/VConsoleDante.h"
#include "app/VConsoleLuaDriverEditor.h"
#include "app/VConsoleProjects.h"
#include "app/VConsoleStartUp.h"
#include "core/VLog.h"
#include "core/VPromptSilence.h"
#include "core/VSystemSettings.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "texts/VTextTables.h"

void Console::VquitSignalReceived()
{
    VUtility::VlogMessage (3, "Console->VquitSignalReceived: the system asks the application to end");
    // A session's end follows its request with a kill that no write outlasts.
    VwriteBeforeForcedEnd();
    if (systemQuit)
    {
        // Asked again: the quit goes now, whatever the first is still waiting for.
        vrequestQuit();
        return;
    }
    // Nobody may be there to answer: a question would keep the process, and the
    // ports it holds, past the session's end.
    systemQuit = true;
    VPromptSilence::Vsilence (true);
    vendForSystemQuit();
}

void Console::vendForSystemQuit()
{
    // A box still on the screen is closed, and the quit goes on only once its loop
    // has returned: the code that asked must not find its project gone.
    if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
        modal->cancelAllModalComponents();
    if (VPromptSilence::VgetOpenCount() > 0 || shutdownQuestionsOpen)
    {
        juce::Timer::callAfterDelay (systemQuitRetryMs, [self = selfReference]
        {
            if (self != nullptr)
                self->vendForSystemQuit();
        });
        return;
    }
    projects->VcloseForSystemQuit();
    luaDriverEditor->VcloseForSystemQuit();
    vrequestQuit();
}

void Console::VstopForDisplayLoss()
{
    // The processing thread works on the Dante layer's objects until it is stopped; the
    // device services' threads end with the process (their stop would wait for the
    // message thread, which is here).
    dante->VstopProcessing();
}

void Console::VwriteBeforeForcedEnd()
{
    // A change of the device list waits up to a second for its write.
    if (auto* devices = VPhysicalDeviceManager::VfindInstance())
        devices->VflushDeviceList();
    VSystemSettings::get().VsaveSettings();
}

bool Console::VrequestShutdown()
{
    if (systemQuit)
        return true;
    if (shutdownQuestionsOpen)
        return false;
    const juce::ScopedValueSetter<bool> asking (shutdownQuestionsOpen, true);
    if (! projects->VcloseForShutdown())
        return false;
    if (! luaDriverEditor->VcloseForShutdown())
        return false;

    if (shutdownLabel != nullptr)
        removeChildComponent (shutdownLabel.get());

    shutdownLabel = VConsoleStartUp::VmakeCoverLabel ("Shutdown", VUtility::VgetMessageText (21), getLocalBounds());
    shutdownLabel->setColour (juce::Label::backgroundColourId, juce::Colour (0x99000000));
    shutdownLabel->setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (*shutdownLabel);
    return true;
}

