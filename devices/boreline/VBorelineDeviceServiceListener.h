#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

class VBorelineDeviceID;

/**
    What the second-line service tells about devices: heartbeats, identities,
    notifications and transfer progress, and in the device role what devices asked
    of this PC. Called on the thread that received or sent the frame (a UDP processor
    thread, or the requesting thread for progress); a listener that touches the user
    interface takes the message-manager lock itself.
*/
class VBorelineDeviceServiceListener
{
public:
    virtual ~VBorelineDeviceServiceListener() = default;

    /** `sender`: the IPv4 address the datagram came from (first octet high; 0 when unknown). */
    virtual void VDeviceHeartBeatReceived (juce::int64 deviceID, uint16_t statusWord, uint32_t sender = 0) = 0;
    virtual void VDeviceLocalProgressUpdate (juce::int64 deviceID, bool first, bool last, const juce::String& caption,
                                             double fraction) = 0;
    /** The identity lives for the call only: copy what is kept. */
    virtual void VDeviceInfoReceived (juce::int64 deviceID, VBorelineDeviceID& identity, bool flag, uint32_t sender = 0) = 0;
    virtual bool VDeviceNotification8002 (juce::int64 deviceID) = 0;
    virtual void VDeviceNotification8035 (juce::int64 deviceID) = 0;
    virtual void VPCPanelDataReceived() = 0;
    virtual void VPCFirmwareReceived() = 0;
    virtual void VidentifyRequestReceived (bool on) = 0;
    virtual void VDeviceUDPTestResponseReceived (juce::int64 deviceID) = 0;
};
