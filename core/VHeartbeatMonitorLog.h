#pragma once

#include <juce_core/juce_core.h>

/**
    The heartbeat monitor log: a text file of device status lines, written while
    the monitor runs. A line is the local time stamp ("%4d-%02d-%02d %02d:%02d:%02d"),
    the text and CR LF; a status line's text is the status word (" ONLINE  ",
    " OFFLINE " or " MISSED  "), the device name, two blanks, the MAC text, two
    blanks and the IP text. Any thread may write; lines go out under the monitor's lock.
*/
namespace VUtility
{
    /** Creates the file anew, writes " Starting heartbeat monitor" and turns the
        status lines on. False when the file cannot be created. */
    bool VstartHeartbeatMonitorLog (const juce::File& file);

    /** Writes " Stopping heartbeat monitor", turns the lines off and releases the file. */
    void VstopHeartbeatMonitorLog();

    bool VisHeartbeatMonitorRunning();

    /** Kind 0 online, 1 offline, 2 missed; nothing while the monitor is off. */
    void VlogDeviceHeartbeatStatus (int kind, const juce::String& deviceName, const juce::String& macText,
                                    const juce::String& ipText);
}
