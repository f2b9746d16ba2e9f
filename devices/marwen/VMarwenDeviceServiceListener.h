#pragma once

#include "devices/frame/VAnnouncement.h"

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

    /** One announcement of a device, with its sender: a heartbeat addressed to this
        PC (`heartbeat`, with what it carried), a device-information answer from the
        connection's peer (`answer`), or a device-information request about to go to
        `carried.ipAddress` (`request`). Every listener is asked; their verdicts are
        combined. A heartbeat's `skip` ends its handling and `askInformation` fetches
        the device's full information; an answer's `skip` drops it (no event, no
        connection), a request's leaves it unmade. */
    virtual VAnnouncementVerdict VcheckDeviceHeartBeat (const VAnnouncement& announcement) = 0;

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

    /** Asked after `VDeviceInfoReceived` of an answer to an information request: true
        when the listener makes the devices' proxies and the ID has none (its
        information made none). Any listener's true decides: the service opens none of
        the device's connections and asks it again only after a back-off. */
    virtual bool VmadeNoProxy (juce::int64 /*deviceID*/) { return false; }

    /** The address a confirmed device belongs at (its anchor; 0: none known): its own
        back-offs apply there and where its connection is held, the address's
        elsewhere. Any listener's non-zero answer counts. */
    virtual uint32_t VgetAnchorAddress (juce::int64 /*deviceID*/) { return 0; }

    /** A device answered a UDP test. */
    virtual void VDeviceUdpTestResponseReceived (juce::int64 deviceID) = 0;

    /** An "Update" or "UpdateStr" message arrived; its values follow on the DSP listeners. */
    virtual void VDeviceUpdateReceived (juce::int64 deviceID) = 0;
};
