#pragma once

namespace juce { class Component; }

/**
    The troubleshooting commands of the main menu: each asks its question and a file,
    then starts its log, or stops a log that runs. Message thread only.
*/
namespace VConsoleTroubleshooting
{
/** The heartbeat monitor log (question 339): starting it lists the devices already online. */
void VtoggleHeartbeatMonitor();
/** The network message capture (question 337); `stopButton` (may be null) shows while it runs. */
void VtoggleNetworkCapture (juce::Component* stopButton);
} // namespace VConsoleTroubleshooting
