#pragma once

#include "devices/dante/VDanteProxyUpdateFace.h"
#include "devices/frame/VFamilyProxyManager.h"
#include "model/ids/VUnique64BitID.h"

#include <map>
#include <set>

class VDanteDeviceID;
class VDanteDeviceProxy;

/**
    Turns the Dante layer's device reports into `VDanteDeviceProxy` objects and tells
    the application of them (in practice `VPhysicalDeviceManager`). A singleton.

    A device's first report (found, manufacturer data, an interface) creates its proxy
    through the object factory, with a temporary ID above the 48-bit MAC range; the
    interface reports bring the MAC-derived ID. Proxies are kept by the 64-bit hash of
    the device name and, once their ID is MAC-derived, by that ID (the ID table of the
    base manager). A proxy is announced to the added listeners exactly once: when its
    ID is MAC-derived and both its manufacturer data and its channel counts are known.
    A device renamed on the network keeps its proxy (found again by its ID), which
    sends "d". Removal (`VremoveOfflineProxy`, offline proxies only) is the base
    manager's: removed listeners, then the DSP proxies of the device are cleared, then
    the proxy is given up.

    Threads: the reports arrive on the Dante processing thread, removal and look-ups on
    the message thread. The lock guards the tables and is never held while a proxy is
    updated or a listener called; every report holds its proxy while it works on it
    (`VacquireProxyUse`), so a removal on the message thread frees it only after the
    report is done. Announcements take the JUCE message-manager lock and are skipped
    when it cannot be had (the calling thread is being stopped).
*/
class VDanteDeviceProxyManager : public VFamilyProxyManager<VDanteDeviceProxyManager, VDanteProxyUpdateFace>
{
public:
    /** IDs at or above this are temporary. */
    static constexpr uint64_t firstTemporaryID = (uint64_t) 1 << 48;
    static constexpr bool VisTemporaryID (uint64_t deviceID) noexcept { return (deviceID >> 32) > 0xFFFF; }

    VDanteDeviceProxyManager();
    ~VDanteDeviceProxyManager() override;

    //==============================================================================
    // Look-ups (the pointers stay valid on the message thread until the proxy's
    // removal is reported)

    VDanteDeviceProxy* VgetDanteDeviceProxy (const juce::String& deviceName) const;
    VDanteDeviceProxy* VgetDanteDeviceProxyByID (uint64_t deviceID) const;

    /** Moves the proxy from the old name to the new one when both are not empty, the old
        name is the proxy's and the new one is free; then stores the name and sends
        "d". Whether it moved. */
    bool VrenameDeviceProxy (VDanteDeviceProxy* proxy, const juce::String& oldName, const juce::String& newName);

    /** Removes the proxy of the ID when it is offline (checked and taken out in one
        step); false (logged) when it is online or there is none. */
    bool VremoveOfflineProxy (uint64_t deviceID) override;

    /** A stored Dante device (the device list), fed in as if the Dante layer had
        reported it: manufacturer data, channel counts, then each stored interface
        with its link down. The proxy is offline and announced once it is complete. */
    void VaddDeviceFromDeviceID (uint64_t deviceID, const VDanteDeviceID& identity);

    //==============================================================================
    // Reports (VDanteProxyUpdateFace)

    void VdanteDeviceFoundHandler (const juce::String& deviceName, bool online) override;
    void VdanteDeviceInfoUpdateHandler (const juce::String& deviceName, const juce::String& manufacturerName,
                                        uint64_t manufacturerID, const juce::String& productType, uint64_t modelID,
                                        const juce::String& productVersion) override;
    void VdeviceInterfaceUpdateHandler (const juce::String& deviceName, uint64_t deviceID, int numberOfInterfaces,
                                        int interfaceIndex, const uint8_t* mac, uint32_t ipAddress) override;
    void VdeviceInterfaceOnlineStatusUpdateHandler (const juce::String& deviceName, uint64_t deviceID, int interfaceIndex,
                                                    uint8_t linkUp, uint32_t linkSpeed) override;
    void VdeviceInterfaceDetailUpdateHandler (const juce::String& deviceName, int interfaceIndex, uint32_t subnetMask,
                                              uint32_t gateway, uint32_t dnsServer, uint8_t dhcp) override;
    void VdeviceVersionsUpdateHandler (const juce::String& deviceName, const juce::String& modelName,
                                       const juce::String& softwareVersion, const juce::String& firmwareVersion,
                                       uint32_t capabilities) override;
    void VdeviceSampleRateUpdateHandler (const juce::String& deviceName, int64_t currentRate,
                                         const juce::Array<int64_t>& availableRates) override;
    void VdeviceEncodingUpdateHandler (const juce::String& deviceName, int64_t currentEncoding,
                                       const juce::Array<int64_t>& availableEncodings) override;
    void VdeviceClockSyncStateUpdateHandler (const juce::String& deviceName, int32_t syncState, uint8_t preferredMaster,
                                             int32_t clockFlags, int32_t clockExtValue, uint16_t clockExtState) override;
    void VdeviceClockingStateUpdateHandler (const juce::String& deviceName, int interfaceIndex, int32_t portState) override;
    void VdeviceIfstatUpdateHandler (const juce::String& deviceName, int interfaceIndex, int32_t transmitErrors,
                                     int32_t transmitUtilisation, int32_t receiveErrors, int32_t receiveUtilisation,
                                     uint16_t flags) override;
    void VdeviceUnicastPerformanceUpdateHandler (const juce::String& deviceName, int64_t unicastLatency,
                                                 int64_t framesPerPacket, int64_t networkLatency) override;
    void VdeviceNumberOfDanteIOUpdateHandler (const juce::String& deviceName, int receiveChannels,
                                              int transmitChannels) override;
    void VdeviceDanteTransmitChannelNameChangedHandler (const juce::String& deviceName, int channel,
                                                        const juce::String& name, const juce::String& label) override;
    void VdeviceDanteTransmitChannelInfoChangedHandler (const juce::String& deviceName, int channel, int32_t sampleRate,
                                                        uint8_t enabled, uint8_t muted) override;
    void VdeviceDanteReceiveChannelNameChangedHandler (const juce::String& deviceName, int channel,
                                                       const juce::String& name) override;
    void VdeviceDanteReceiveChannelConnectionChangedHandler (const juce::String& deviceName, int channel,
                                                             const juce::String& connection) override;
    void VdeviceDanteReceiveChannelInfoChangedHandler (const juce::String& deviceName, int channel, int32_t sampleRate,
                                                       uint8_t muted) override;

protected:
    /** Proxies are made by name (`vcreateDeviceProxy`); this builds one for an identity
        through the factory all the same. */
    VDeviceProxy* vcreateProxy (const VDeviceID& identity) override;
    void vforgetProxy (VDeviceProxy* proxy) override;

private:
    /** A proxy held for the length of a report. */
    class Held;

    std::map<juce::int64, VDanteDeviceProxy*> nameMap;
    std::set<VDanteDeviceProxy*> owned;
    VUnique64BitID idAllocator;

    static juce::int64 vnameKey (const juce::String& name) { return name.hashCode64(); }

    /** Under the lock: the proxy of the name, or null. */
    VDanteDeviceProxy* vfindByName (const juce::String& deviceName) const;
    VDanteDeviceProxy* vfindByID (uint64_t deviceID) const;
    /** Under the lock: a new proxy of the name with a temporary ID, entered by name;
        null (logged) when the factory makes none. */
    VDanteDeviceProxy* vcreateDeviceProxy (const juce::String& deviceName);
    /** Under the lock: enters the proxy by its (MAC-derived) ID and by name; whether it
        is now to be announced. */
    bool vaddDeviceProxy (uint64_t deviceID, const juce::String& deviceName, VDanteDeviceProxy* proxy);
    /** Under the lock: marks the proxy announced when it is complete and not yet
        announced; whether it is to be announced now. */
    bool vtakeAnnouncement (VDanteDeviceProxy* proxy);
    /** Outside the lock: tells the added listeners. */
    void vannounce (VDanteDeviceProxy* proxy);
    /** The proxy of the name, created when there is none; held. */
    Held vholdOrCreate (const juce::String& deviceName);
    /** The proxy of the name, held, or none. */
    Held vhold (const juce::String& deviceName) const;
    /** As `vhold`, logging "<operation>: Cannot find device Proxy: <name>" when none. */
    Held vholdOrLog (const juce::String& deviceName, const char* operation) const;
    /** Finds the proxy of an interface report by name and ID and makes the two agree
        (below); held. */
    Held vreconcile (const juce::String& deviceName, uint64_t deviceID, bool& announce, bool& renamed);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDanteDeviceProxyManager)
};
