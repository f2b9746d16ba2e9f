#pragma once

#include "devices/VBorelineDeviceProxy.h"

#include <atomic>

/**
    The proxy of a device of the first product line (identity `VMarwenDeviceID`).
    Here it carries what the first-line proxy manager needs: the remote flag (a
    device reached across networks, whose countdown base is 10), the time of the last
    device-information request, the network settings a heartbeat reports, the
    reported Dante MACs and the go-online command of a proxy without a design.
*/
class VMarwenDeviceProxy : public VBorelineDeviceProxy
{
public:
    explicit VMarwenDeviceProxy (VDeviceID* identity);
    ~VMarwenDeviceProxy() override;

    bool VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments) override;
    /** The base's version (the second line's board texts do not apply). */
    juce::String VgetDeviceVersionText() const override { return VgetDeviceVersion(); }
    /** The identity's `REMOTE`. */
    bool VisRemoteDevice() const override;
    /** Sets `REMOTE` and sends a change message. */
    void VsetRemoteDevice (bool remote) override;
    uint64_t VgetDanteMac1() const override;
    uint64_t VgetDanteMac2() const override;

    /** Stores the reported address, gateway, mask and DHCP flag; "a" when any changed. */
    void VupdateNetworkSettings (const juce::String& ipText, const juce::String& gatewayText,
                                 const juce::String& maskText, bool dhcp);

    /** "Set" of "/CPU/Log/Prepare" to "1", waiting for the reply. */
    bool VprepareDeviceLog();
    /** True when the device holds a log archive of a size other than 0. */
    bool VhasDeviceLogArchive();
    /** "SetStr" of "/Dev/FirmwareRun" to "8", without waiting for a reply. */
    bool VstartFirmwareRun();

    /** Milliseconds of the last device-information request the manager asked for. */
    int64_t VgetInformationRequestTime() const noexcept     { return informationRequestTime.load(); }
    void VsetInformationRequestTime (int64_t ms) noexcept   { informationRequestTime = ms; }

private:
    std::atomic<int64_t> informationRequestTime { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenDeviceProxy)
};

/** The proxy of a first-line device reached across networks (a plain first-line proxy). */
class VMarwenWanDeviceProxy : public VMarwenDeviceProxy
{
public:
    using VMarwenDeviceProxy::VMarwenDeviceProxy;
};

/**
    The proxy of a first-line DSP device; every built-in first-line model names it.
    Its design operations (load, online check, value reads) hold the design-operation
    lock, which the first-line service waits on before it passes pushed updates on.
*/
class VMarwenDSPDeviceProxy : public VMarwenDeviceProxy
{
public:
    explicit VMarwenDSPDeviceProxy (VDeviceID* identity);
    ~VMarwenDSPDeviceProxy() override;

    juce::CriticalSection& VgetDesignOperationLock() noexcept { return designOperationLock; }

private:
    juce::CriticalSection designOperationLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenDSPDeviceProxy)
};
