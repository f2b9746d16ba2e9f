#pragma once

#include "devices/frame/VFamilyProxyManager.h"
#include "devices/marwen/VMarwenDeviceServiceListener.h"

class VMarwenDeviceID;
class VMarwenDSPDeviceProxy;
class VMarwenService;

/**
    The proxy manager of the first product line: the first-line service's device
    listener. It drops heartbeats that come within 100 ms of the previous one of the
    same device, asks for the device information of unknown devices and, every
    10 seconds, of known ones, creates the proxies (the model definition's `PROXY_ID`)
    and keeps their online state. A device reported as reached across networks
    (`queried`, stored as `REMOTE`) counts down from 10 + `OFFLINE_TORANCE`; one whose
    control connection answers its keep-alive stays online from one answer to the
    next, even when none of its heartbeats gets through. At most `answeredPerAddress`
    devices are taken as answered from one address (the peer of the connection that
    carried the answer); a further one there is not asked and keeps its tile as a
    device known only from its heartbeats.

    The proxies it creates use its service (the application's unless one is set) and
    its wait clock for the DSP proxies' retry pauses (the system's unless one is
    set), so that a test rig's loopback service and hand-moved clock reach them.

    A singleton: `VgetInstance` creates it, `VdeleteInstance` takes it off its
    service and deletes it.
*/
class VMarwenDeviceProxyManager : public VServedProxyManager<VMarwenDeviceProxyManager, VMarwenDeviceServiceListener,
                                                          VMarwenService>
{
public:
    VMarwenDeviceProxyManager();

    /** The family's service goes: the manager and every proxy it made that chose it
        go back to the application's (a command running finishes with it). */
    void VleaveProxyService (VMarwenService* leaving);

    /** A device known before it was heard: its information, offline, remote from `REMOTE`. */
    void VaddKnownDevice (uint64_t deviceID, VMarwenDeviceID& identity);
    /** Appends every first-line DSP proxy; true when the list is not empty. */
    bool VgetDSPDeviceProxyList (juce::Array<VMarwenDSPDeviceProxy*>& list) const;

    //==============================================================================
    // VMarwenDeviceServiceListener

    /** Duplicate heartbeats are skipped; an unknown device is asked for its device
        information and, when admitted, gets a proxy of what its heartbeat carried
        (offline, with the reported model); a known one is asked every 10 s. At most
        `answeredPerAddress` devices are asked at, and taken as answered from, one
        address (the gate's). */
    VAnnouncementVerdict VcheckDeviceHeartBeat (const VAnnouncement& announcement) override;
    uint32_t VgetAnchorAddress (juce::int64 deviceID) override;
    /** The proxy takes the reported network settings and must be checked again. */
    void VDeviceInfoRequestFailed (juce::int64 deviceID, const juce::String& ipAddress, const juce::String& gateway,
                                   const juce::String& subnetMask, bool dhcp) override;
    void VDeviceStatusReceived (juce::int64 deviceID, int32_t status) override;
    /** As a status, and the device is held online until its next reply is due (a
        tick after the period) plus `OFFLINE_TORANCE`. */
    void VDeviceKeepAliveReplyReceived (juce::int64 deviceID, int32_t status, int periodMs) override;
    void VDeviceLocalProgressUpdate (juce::int64 deviceID, bool started, bool finished, const juce::String& caption,
                                     double fraction) override;
    void VDeviceInfoReceived (juce::int64 deviceID, VMarwenDeviceID& identity, bool online, bool queried) override;
    /** True when the ID has no proxy. */
    bool VmadeNoProxy (juce::int64 deviceID) override;
    void VDeviceUdpTestResponseReceived (juce::int64 deviceID) override;
    /** Waits until a running design operation of the device's DSP proxy has ended. */
    void VDeviceUpdateReceived (juce::int64 deviceID) override;

protected:
    VDeviceProxy* vcreateProxy (const VDeviceID& identity) override;
    /** The kind the family table gives for a device of that kind heard by this line
        (`heardByFirstLineAs`), else the defined one. */
    int32_t vproxyTypeFor (int32_t definedType) const override;
    /** A device that gave its place in the total goes with its connections. */
    void vsetAside (VDeviceProxy& proxy) override;
    /** The device's control and update connections at the address, and its keep-alive
        note there, go (the service's `VdropDeviceAt`). */
    void vdropAt (uint64_t deviceID, uint32_t address) override;
    /** The first line's log line names the ID of a second device of an existing name. */
    juce::String vduplicateNameText() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenDeviceProxyManager)
};
