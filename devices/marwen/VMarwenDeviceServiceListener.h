#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

class VMarwenDeviceID;

/**
    What the first product line's service (`VMarwenService`) tells about devices: their
    heartbeats, network and device information, status words, the progress of long
    transfers, UDP test answers and pushed updates. Implemented by the first-line proxy
    manager.

    Every call arrives on the thread that received the message or made the request (a
    UDP processor thread, a TCP connection thread or a proxy's worker thread), with no
    lock of the service or of its clients held, so an implementation may call back into
    the service. Implementations guard their own state and pass work for the user
    interface to the message thread themselves.

    A device is named by its 64-bit device ID: its MAC address read as a 48-bit number,
    the first byte highest.
*/
class VMarwenDeviceServiceListener
{
public:
    virtual ~VMarwenDeviceServiceListener() = default;

    /** A heartbeat addressed to this PC. The three flags are false on entry and shared
        by every listener of one heartbeat: `skip` ends its handling, the other two ask
        the service to report the device's network information or to fetch its full
        device information. */
    virtual void VDeviceHeartBeatReceived (juce::int64 deviceID, bool& skip, bool& networkInfoWanted,
                                           bool& deviceInfoWanted) = 0;

    /** The network settings a heartbeat announced, when a listener wanted them. `model`
        is the device's model text ("/Dev/Model"). */
    virtual void VDeviceNetworkInfoReceived (juce::int64 deviceID, const juce::String& model,
                                             const juce::String& ipAddress, const juce::String& gateway,
                                             const juce::String& subnetMask, bool dhcp) = 0;

    /** The device-information request that a heartbeat started failed; the status word
        of the same heartbeat follows with `VDeviceStatusReceived`. */
    virtual void VDeviceInfoRequestFailed (juce::int64 deviceID, const juce::String& ipAddress,
                                           const juce::String& gateway, const juce::String& subnetMask,
                                           bool dhcp) = 0;

    /** The status word of a heartbeat that was not skipped, or of a keep-alive reply. */
    virtual void VDeviceStatusReceived (juce::int64 deviceID, int32_t status) = 0;

    /** The status word of the device's answer to its control connection's keep-alive,
        which is asked again `periodMs` later. By default the same as
        `VDeviceStatusReceived`; a listener that keeps the device's online state keeps
        it online until the next answer is due, whatever becomes of its heartbeats. */
    virtual void VDeviceKeepAliveReplyReceived (juce::int64 deviceID, int32_t status, int /*periodMs*/)
    {
        VDeviceStatusReceived (deviceID, status);
    }

    /** Progress of a transfer: `started` only in its first event, `finished` only in its
        last; a transfer that failed has no finishing event. `fraction` runs 0.0 to 1.0. */
    virtual void VDeviceLocalProgressUpdate (juce::int64 deviceID, bool started, bool finished,
                                             const juce::String& caption, double fraction) = 0;

    /** A device-information reply, read into `identity` (valid for this call only: copy
        what is kept). `online` is always true. `queried` is true when the reply answered
        the query for one expected device (`VsendWanDeviceInfoQueryRequest`), that is a
        device reached across networks; false for heartbeats and `VsendDeviceInfoRequest`. */
    virtual void VDeviceInfoReceived (juce::int64 deviceID, VMarwenDeviceID& identity, bool online,
                                      bool queried) = 0;

    /** Whether the device may be asked for its device information over a connection
        to `ipAddress`. By default it may. */
    virtual bool VmayAskDeviceInfo (juce::int64 /*deviceID*/, const juce::String& /*ipAddress*/) { return true; }

    /** A device-information reply of the device came over a connection to
        `peerAddress`: false when a listener does not take it, and then the reply gives
        no event and opens no connection. By default taken. */
    virtual bool VtakeDeviceInfoAnswer (juce::int64 /*deviceID*/, const juce::String& /*peerAddress*/) { return true; }

    /** A device answered a UDP test. */
    virtual void VDeviceUdpTestResponseReceived (juce::int64 deviceID) = 0;

    /** An "Update" or "UpdateStr" message arrived; its values follow on the DSP listeners. */
    virtual void VDeviceUpdateReceived (juce::int64 deviceID) = 0;
};
