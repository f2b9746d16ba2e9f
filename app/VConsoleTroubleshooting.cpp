/*
 * Switches two logs on and off, each by one command that first looks whether its log runs.
 * Stopping is immediate; starting goes through a shared question and file choice, and a cancel at
 * either point leaves everything as it was.
 */
#include "app/VConsoleTroubleshooting.h"

#include "core/VHeartbeatMonitorLog.h"
#include "core/VLog.h"
#include "core/VNetworkCaptureState.h"
#include "core/VPromptService.h"
#include "core/VSystemSettings.h"
#include "devices/families/VDeviceServices.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Fills the chosen file and returns true only when the user agreed and picked one. An empty file
// counts as a cancel.
bool troubleshootingChooseFile (int questionNumber, juce::File& chosen)
{
    if (! VshowYesCancelQuestionBox (VUtility::VgetMessageText (questionNumber)))
        return false;
    auto& settings = VSystemSettings::get();
    if (! VPromptService::get().VchooseFile (VUtility::VgetMessageText (338), settings.lastUsedFolder, "*", true, chosen)
        || chosen == juce::File())
        return false;
    // Both commands share this folder, so the next file choice opens where the last one ended.
    settings.lastUsedFolder = chosen.getParentDirectory();
    return true;
}
} // namespace

namespace VConsoleTroubleshooting
{
void VtoggleHeartbeatMonitor()
{
    if (VUtility::VisHeartbeatMonitorRunning())
    {
        VUtility::VstopHeartbeatMonitorLog();
        return;
    }
    juce::File chosen;
    if (! troubleshootingChooseFile (339, chosen))
        return;
    if (! VUtility::VstartHeartbeatMonitorLog (chosen))
    {
        // A file that cannot be created goes to the log only; the monitor stays off.
        VUtility::VlogMessageString (1, "Console->VstartHeartbeatMonitor: cannot create " + chosen.getFullPathName());
        return;
    }
    // The devices already online are written once; later heartbeats add their own lines.
    VDeviceServices::VreportHeartbeatStatus();
}

void VtoggleNetworkCapture (juce::Component* stopButton)
{
    auto& capture = VNetworkCaptureState::get();
    if (capture.VisCaptureOn())
    {
        capture.VstopCapture();
        if (stopButton != nullptr)
            stopButton->setVisible (false);
        return;
    }
    juce::File chosen;
    if (! troubleshootingChooseFile (337, chosen))
        return;
    if (! capture.VstartCapture (chosen))
    {
        VUtility::VlogMessageString (1, "Console->VstartNetworkCapture: cannot create " + chosen.getFullPathName());
        return;
    }
    // Shown only after the capture has started, so a cancel or a failed start never leaves a stop
    // button on the menu bar.
    if (stopButton != nullptr)
        stopButton->setVisible (true);
}
} // namespace VConsoleTroubleshooting
