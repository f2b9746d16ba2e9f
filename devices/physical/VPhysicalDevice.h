#pragma once

#include "devices/frame/VCommandOutcome.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/identity/VDeviceFamily.h"
#include "model/devices/frame/VPhysicalDanteDeviceStatusListener.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "model/devices/frame/VPhysicalDeviceStatusListener.h"

#include <atomic>

class VDeviceProxy;
class VDanteDeviceProxy;

/**
    The network view's model object of one discovered or remembered device. It owns
    nothing of the device: every value comes from its device proxy and, for a device
    with a Dante interface, from the attached Dante proxy. It turns the proxies'
    one-letter action messages into calls on its three listener lists (status, Dante
    status, Dante refresh) and into change messages, and keeps copies of the online
    flag and the synchronisation state so that listeners hear only of real changes.

    Created by `VPhysicalDeviceManager` through the object factory with the proxy as
    context, and deleted by it before the proxy goes. Message thread only.
*/
class VPhysicalDevice : public VNamedComponent,
                        public VPhysicalDeviceFace
{
public:
    /** The product family of the device's kind, and its `VDeviceCapability` bits
        (each kind adds its own to those of the kind it extends). */
    virtual VDeviceFamily VgetFamily() const noexcept { return classKind.family; }
    virtual uint32_t VgetCapabilities() const noexcept { return classKind.capabilities; }
    /** True when the kind has every one of the bits. */
    bool VhasCapability (uint32_t bits) const noexcept { return (VgetCapabilities() & bits) == bits; }

    //==============================================================================
    // Operations of the line devices; the neutral answer (false, nothing done) for
    // the kinds without them.

    virtual bool VisFlashSupported() const                       { return false; }
    /** Command 2: the device's identification flash. */
    virtual bool VsetDeviceFlash (bool on);
    virtual bool VisLocalPasswordAccepted() const                { return false; }
    /** Commands 0 and 25: restart the device, set its clock to the PC's. With `done`
        the restart's outcome goes there (`VBaseProxy::VstartRemoteCommand`); without,
        the command is only handed to a worker. */
    virtual bool VresetDevice (VCommandDone /*done*/ = {})      { return false; }
    virtual bool VsyncDeviceRTClock()                            { return false; }
    /** Firmware loads over the network and over USB; false, `errorText` left alone, here. */
    virtual bool VloadDeviceFirmware (int fileType, int subType, const juce::String& file, juce::String& errorText);
    virtual bool VloadDeviceUSBFirmware (int bootType, const juce::String& portText, const juce::String& file,
                                         juce::String& errorText);
    /** Network recovery with a recovery image; false, `errorText` left alone, here. */
    virtual bool VloadDeviceNetworkRecovery (int kind, const juce::String& file, juce::String& errorText);
    /** The first line's request to run its loaded firmware. */
    virtual bool VsendFirmwareRunRequest()                       { return false; }
    /** Writes the design the processor's proxy read from the device to a design file. */
    virtual bool VexportDeviceSchamaticAndPresetToFile (const juce::File& file);
    /** Asks a running USB firmware load to stop; false when none runs or the kind
        loads none. */
    virtual bool VabortFirmwareLoading()                         { return false; }
    /** Command 5 with the Dante interfaces' settings beside the device's current
        network values; false for the kinds that do not take it. */
    virtual bool VsetDanteNetworkConfig (uint32_t /*address1*/, uint32_t /*mask1*/, uint32_t /*gateway1*/, bool /*dhcp1*/,
                                         uint32_t /*address2*/, uint32_t /*mask2*/, uint32_t /*gateway2*/, bool /*dhcp2*/,
                                         VCommandDone /*done*/ = {})
    {
        return false;
    }
    /** The option-card check of the kinds with configurable cards: the definition's
        card flag (0: nothing to check) and whether the device's cards accept a
        design's cards. The other kinds have nothing to check. */
    virtual int32_t VgetDeviceCardConfigFlag() const             { return 0; }
    virtual bool VisCardConfigurationCompatible (const juce::Array<int32_t>& /*cards*/, int32_t /*masterCardKey*/) const
    {
        return true;
    }
    /** Whether a slot the device reports holding board type `reported` (0: empty)
        accepts the design's board type `design` (0: empty): the same type, or the
        reported board lists the design's among its compatible cards. An empty slot
        accepts only an empty one. The one rule of the map menu and the conflict
        warning. */
    static bool VcardsMatch (int32_t reported, int32_t design);
    /** The option cards the device reports, as its setup's card page shows them: the
        slot count of its definition, whether the definition has a Dante slot, the
        type and firmware version of the card in a slot, the board of the Dante slot
        and the code the device reports for it. None (0, false, empty) here. */
    virtual int32_t VgetCardSlotCount() const                    { return 0; }
    virtual bool VisDanteOptionAvailable() const                 { return false; }
    virtual int32_t VgetCardType (int /*slot*/) const            { return 0; }
    virtual juce::String VgetCardVersion (int /*slot*/) const    { return {}; }
    virtual int32_t VgetMasterCardID() const                     { return 0; }
    virtual int32_t VgetDanteCardCode() const                    { return 0; }
    /** A processor's sampling rate (command 36 sets it) and the rates its model
        offers; 0, not sent and none for the kinds without a rate to choose. */
    virtual int32_t VgetDeviceSamplingRate() const               { return 0; }
    virtual bool VsetDeviceSamplingRate (int32_t /*rate*/)       { return false; }
    virtual juce::Array<int32_t> VgetSupportedSamplingRates() const { return {}; }
    /** A processor's resource figures (command 32 asks for them): memory used on its
        cores, its temperature and DSP error count. Nothing asked, the values left as
        they are and 0 for the kinds without them. */
    virtual bool VrequestDeviceResources()                       { return false; }
    virtual void VgetDeviceResourceUsage (int32_t& /*data1*/, int32_t& /*data2*/, int32_t& /*program1*/,
                                          int32_t& /*program2*/, int32_t& /*external1*/, int32_t& /*external2*/) const {}
    virtual int32_t VgetDeviceTemperature() const                { return 0; }
    virtual int32_t VgetDeviceDSPErrorCount() const              { return 0; }
    /** The line devices' settings commands (their numbers in brackets): the name (1),
        the password (4), the network settings (5), clearing the network-test results
        (12); and the entered password kept for the device. Not sent (false) here.
        With `done` the command's outcome goes there, as with the restart. */
    virtual bool VsetDeviceNameOnDevice (const juce::String& /*name*/, VCommandDone /*done*/ = {}) { return false; }
    virtual bool VsetDevicePassword (const juce::String& /*password*/, VCommandDone /*done*/ = {}) { return false; }
    virtual bool VsetDeviceNetworkConfig (uint32_t /*address*/, uint32_t /*mask*/, uint32_t /*gateway*/, bool /*dhcp*/,
                                          uint32_t /*dns*/, VCommandDone /*done*/ = {})
    {
        return false;
    }
    virtual bool VclearNetworkTestResults()                      { return false; }
    /** The USB audio page of a wall panel with I/O: reading its settings from the
        device (42), the settings the proxy holds (false, nothing filled, without a
        wall-panel proxy), and the settings sent at once. Nothing here. */
    virtual bool VreadDeviceUSBInfo()                            { return false; }
    virtual bool VgetUSBSettings (bool& /*enabled*/, juce::String& /*name*/, int32_t& /*id*/) const { return false; }
    virtual bool VsetUSBEnable (int32_t /*enable*/)              { return false; }
    virtual bool VsetUSBName (const juce::String& /*name*/)      { return false; }
    virtual bool VsetUSBID (int32_t /*id*/)                      { return false; }
    virtual bool VapplyUSBConfig()                               { return false; }
    /** The UDP test (11) through one of the PC's interfaces; not sent here. */
    virtual bool VperformUDPTestOnInterface (const juce::String& /*address*/) { return false; }
    virtual bool VsetLocalPassword (const juce::String& /*password*/, bool /*skipCheck*/) { return false; }

    explicit VPhysicalDevice (VDeviceProxy* proxy);
    ~VPhysicalDevice() override;

    /** The named component's defaults, then the proxy identity's name. */
    void VobjectInitialize() override;
    /** Physical devices are never cloned: logs and copies nothing. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** The proxies' letters (see the class comment); other texts go to the component. */
    void actionListenerCallback (const juce::String& message) override;

    //==============================================================================
    // Queries of the device

    virtual int32_t VgetNetworkViewGUIObjectID() const;
    virtual juce::String VgetManufacturer() const                { return "Unknown"; }
    juce::String VgetDeviceImageName() const override;
    virtual juce::String VgetDeviceSerialNumber() const;
    virtual juce::String VgetDeviceVersion() const;
    virtual juce::String VgetDeviceVersionText() const;
    int32_t VgetDeviceIOCount (int32_t kind, int32_t direction) const override;

    uint64_t VgetDeviceID() const override;
    juce::String VgetDeviceName() const override;
    juce::String VgetDeviceModelName() const override;
    juce::String VgetDeviceModelNameText() const;
    bool VhasDeviceProxy() const override                        { return proxy != nullptr; }
    bool VisProxyOnline() const override;
    bool VisDeviceOnline() const override;
    int32_t VgetDeviceSyncState() const;
    uint32_t VgetDeviceIP() const override;
    uint64_t VgetDeviceMac() const override;
    uint32_t VgetDeviceSubnetMask() const;
    uint32_t VgetDeviceGateway() const;
    bool VgetDeviceDHCP() const;
    VDeviceProxy* VgetDeviceProxy() const noexcept               { return proxy; }

    bool VisDantePhysicalDevice() const override                 { return false; }
    bool VhasDanteProxy() const override                         { return danteProxy != nullptr; }
    bool VhasFirstLineProxy() const override;
    int32_t VgetDeviceRunState() const override                  { return -1; }
    bool VhasDevicePassword() const override                     { return false; }
    bool VisDevicePasswordKnown() const override                 { return false; }

    /** Attaches a Dante proxy (null detaches) and tells the status listeners. */
    void VsetDanteDeviceProxy (VDanteDeviceProxy* proxy);
    VDanteDeviceProxy* VgetDanteDeviceProxy() const noexcept      { return danteProxy; }
    /** The proxy the Dante values are read from (the attached one, or a stand-alone
        Dante unit's own); null without one. */
    VDanteDeviceProxy* VgetDanteSource() const                    { return vgetDanteSource(); }
    /** The device's content now differs from the project's: state 3 here and in the
        proxy. After `VnoteDesignLoadStarting`, a load that has already set the proxy's
        state (it ended before the mark) keeps that state, and the proxy's "b" tells
        the listeners; the note is used up. */
    void VmarkDeviceDataChanged();
    /** Called before a design load is handed to the proxy: `VhasDesignLoadFailed` then
        answers for that load, and the mark that follows the hand-over knows which
        states the load has set. */
    void VnoteDesignLoadStarting();
    /** The last design load started here has ended and failed. */
    bool VhasDesignLoadFailed() const;

    //==============================================================================
    // Listener lists

    void VaddDeviceStatusListener (VPhysicalDeviceStatusListener* listener) override;
    void VremoveDeviceStatusListener (VPhysicalDeviceStatusListener* listener) override;
    /** True when the listener is in the status list. */
    bool VisDeviceStatusListener (const VPhysicalDeviceStatusListener* listener) const;
    /** The names of the project devices mapped to this device (its status listeners
        that say so), in the order they registered; empty when none is. */
    juce::StringArray VgetMappingNames() const;
    void VaddDanteDeviceStatusListener (VPhysicalDanteDeviceStatusListener* listener) override;
    void VremoveDanteDeviceStatusListener (VPhysicalDanteDeviceStatusListener* listener) override;
    void VaddDanteDeviceRefreshListener (VPhysicalDanteDeviceStatusListener* listener) override;
    void VremoveDanteDeviceRefreshListener (VPhysicalDanteDeviceStatusListener* listener) override;

    //==============================================================================
    // Dante values (from the Dante proxy; interface numbers 0 and 1; the neutral
    // value without a Dante proxy)

    virtual juce::String VgetDanteDeviceName() const override;
    juce::String VgetDanteVendorName() const override;
    juce::String VgetDanteProductType() const override;
    juce::String VgetDanteProductVersion() const override;
    juce::String VgetDanteModelName() const override;
    uint64_t VgetDanteManufacturerID() const override;
    uint64_t VgetDanteModelID() const override;
    juce::String VgetDanteSoftwareVersion() const override;
    juce::String VgetDanteFirmwareVersion() const override;
    int32_t VgetDanteNumberOfInterfaces() const override;
    uint64_t VgetDanteSamplingRate() const override;
    juce::Array<uint64_t> VgetDanteAvailableSampleRates() const override;
    uint64_t VgetDanteEncoding() const override;
    juce::Array<uint64_t> VgetDanteAvailableEncodings() const override;
    uint32_t VgetDanteCapabilityMask() const override;
    int32_t VgetDanteClockSyncState() const override;
    juce::String VgetDanteClockSyncStateName() const override;
    bool VisDantePreferredMaster() const override;
    uint64_t VgetDanteUnicastLatency() const override;
    uint64_t VgetDanteUnicastFramesPerPacket() const override;
    uint64_t VgetDanteNetworkLatency() const override;

    uint32_t VgetDanteDeviceIp (int32_t interfaceNumber) const override;
    uint32_t VgetDanteDeviceSubnetMask (int32_t interfaceNumber) const override;
    uint32_t VgetDanteDeviceGateway (int32_t interfaceNumber) const override;
    uint32_t VgetDanteDeviceDNS (int32_t interfaceNumber) const override;
    bool VgetDanteDeviceDHCP (int32_t interfaceNumber) const override;
    uint64_t VgetDanteDeviceMac (int32_t interfaceNumber) const override;
    int32_t VgetDanteInterfaceSpeed (int32_t interfaceNumber) const override;
    bool VgetDanteInterfaceOnline (int32_t interfaceNumber) const override;
    int32_t VgetDanteIfstatTxUtilitization (int32_t interfaceNumber) const override;
    int32_t VgetDanteIfstatRxUtilitization (int32_t interfaceNumber) const override;
    int32_t VgetDanteIfstatTxErrorCount (int32_t interfaceNumber) const override;
    int32_t VgetDanteIfstatRxErrorCount (int32_t interfaceNumber) const override;
    int32_t VgetDanteDeviceClockState (int32_t interfaceNumber) const override;
    juce::String VgetDanteDeviceClockStateName (int32_t interfaceNumber) const override;

    int32_t VgetDanteNumberOfInputs() const override;
    int32_t VgetDanteNumberOfOutputs() const override;
    juce::StringArray VgetDanteTransmitChannelNames() const override;
    juce::StringArray VgetDanteTransmitChannelLabels() const override;
    juce::StringArray VgetDanteReceiveChannelNames() const override;
    juce::Array<bool> VgetDanteTransmitChannelMuteStates() const override;
    juce::String VgetDanteTransmitChannelName (int32_t channel) const override;
    juce::String VgetDanteTransmitChannelLabel (int32_t channel) const override;
    bool VgetDanteTransmitChannelMuteState (int32_t channel) const override;
    bool VgetDanteTransmitChannelEnableState (int32_t channel) const override;
    uint32_t VgetDanteTransmitChannelSamplingRate (int32_t channel) const override;
    juce::String VgetDanteReceiveChannelName (int32_t channel) const override;
    juce::String VgetDanteReceiveConnectionName (int32_t channel) const override;
    bool VgetDanteReceiveChannelMuteState (int32_t channel) const override;
    uint32_t VgetDanteReceiveChannelSamplingRate (int32_t channel) const override;

    //==============================================================================
    // Dante configuration (forwarded to the Dante proxy; nothing without one)

    void VconfigSetDeviceTransmitChannelLabel (int32_t channel, const juce::String& label) override;
    void VconfigSetDeviceTransmitChannelMute (int32_t channel, bool muted) override;
    void VconfigSetDeviceTransmitChannelEnable (int32_t channel, bool enabled) override;
    void VconfigSetDeviceReceiveChannelMute (int32_t channel, bool muted) override;
    void VconfigSetDeviceReceiveChannelName (int32_t channel, const juce::String& name) override;
    void VconfigConnectDeviceReceiveChannel (int32_t channel, const juce::String& transmitChannelName,
                                             const juce::String& deviceName) override;
    void VconfigClearDeviceReceiveChannel (int32_t channel) override;
    void VconfigDeviceInterfaceStatic (int32_t interfaceNumber, uint32_t address, uint32_t netmask, uint32_t dns,
                                       uint32_t gateway) override;
    void VconfigDeviceInterfaceDynamic (int32_t interfaceNumber) override;
    void VconfigDeviceEncodingFormat (uint64_t encoding) override;
    void VconfigDeviceSamplingRate (uint64_t rate) override;
    void VconfigDeviceClockingPerferredMaster (bool preferred) override;
    void VconfigDeviceClockingSlaveOnly (bool on) override;
    /** The two 64-bit values as four 32-bit halves, low half first. */
    void VconfigDeviceUnicastPerformance (uint64_t latency, uint64_t framesPerPacket) override;
    void VsendDeviceIfstatClearError() override;
    void VsendDeviceIfstatQuery() override;
    void VsendDeviceIdentify() override;
    void VsendDeviceSoftReset() override;
    void VconfigSetDeviceName (const juce::String& newName) override;
    void VcleanupAndDisconnectDevice() override;
    void VsetDanteProxyFlag (uint8_t flag) override;

protected:
    /** Each physical-device class names its family and added capability bits first in
        its constructor (`VClassKind`). */
    void vsetClassKind (VDeviceFamily family, uint32_t addedCapabilities) noexcept
    {
        classKind.Vextend (0, family, addedCapabilities);
    }

    /** The proxy Dante values are read from: the attached one here, the own one in the
        stand-alone Dante physical device. */
    virtual VDanteDeviceProxy* vgetDanteSource() const           { return danteProxy; }
    /** The start of the interface-number log lines. */
    virtual const char* vgetDanteLogPrefix() const               { return "VPhysicalDevice->"; }
    /** False (logged) for an interface number outside 0 and 1. */
    bool vcheckInterface (int32_t interfaceNumber, const char* operation) const;

    template <typename Call>
    void vcallStatusListeners (Call&& call);
    template <typename Call>
    void vcallDanteStatusListeners (Call&& call);
    template <typename Call>
    void vcallDanteRefreshListeners (Call&& call);

    VDeviceProxy* const proxy;
    VDanteDeviceProxy* danteProxy = nullptr;
    bool online = false;
    int32_t syncState = 0;
    std::atomic<int32_t> failedLoadsAtStart { -1 };
    // The proxy's count of state writes when the load was handed over; -1 without a load.
    std::atomic<int64_t> syncWritesAtStart { -1 };
    juce::Array<VPhysicalDeviceStatusListener*> statusListeners;
    juce::Array<VPhysicalDanteDeviceStatusListener*> danteStatusListeners;
    juce::Array<VPhysicalDanteDeviceStatusListener*> danteRefreshListeners;

private:
    bool vhandleDanteMessage (const juce::String& message);

    VClassKind classKind;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VPhysicalDevice)
};

//==============================================================================
// Each list is called newest first on a copy taken before the pass: a listener
// removed during the pass is not called after its removal, none is called twice.

template <typename Call>
void VPhysicalDevice::vcallStatusListeners (Call&& call)
{
    const auto snapshot = statusListeners;
    for (int i = snapshot.size(); --i >= 0;)
        if (statusListeners.contains (snapshot.getUnchecked (i)))
            call (*snapshot.getUnchecked (i));
}

template <typename Call>
void VPhysicalDevice::vcallDanteStatusListeners (Call&& call)
{
    const auto snapshot = danteStatusListeners;
    for (int i = snapshot.size(); --i >= 0;)
        if (danteStatusListeners.contains (snapshot.getUnchecked (i)))
            call (*snapshot.getUnchecked (i));
}

template <typename Call>
void VPhysicalDevice::vcallDanteRefreshListeners (Call&& call)
{
    const auto snapshot = danteRefreshListeners;
    for (int i = snapshot.size(); --i >= 0;)
        if (danteRefreshListeners.contains (snapshot.getUnchecked (i)))
            call (*snapshot.getUnchecked (i));
}
