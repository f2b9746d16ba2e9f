#pragma once

#include "devices/frame/VDeviceProxy.h"

#include "net/VNetworkClock.h"

#include <functional>
#include <memory>

class VIP232DeviceID;

/**
    The proxy of one serial-to-Ethernet bridge. Its countdown base is 10; its one
    remote command (22) sends a whole new configuration to the bridge in one 40-byte
    datagram to UDP port 1500 and then asks the bridges to announce themselves again,
    so that the answer updates the proxy.

    The serial-bridge service (`VIP232Service`) lends the proxies its datagram send
    and its discovery broadcast through `VsetServiceAccess` while it runs; the
    service's own configuration send takes the same road (`VsendConfiguration`).
    Without a lent send the command fails.
*/
class VIP232DeviceProxy : public VDeviceProxy
{
public:
    VIP232DeviceProxy* VasSerialBridgeProxy() noexcept override { return this; }

    static constexpr int configurationSize = 40;
    static constexpr int configurationPort = 1500;

    /** What the proxies borrow from the serial-bridge service. */
    struct ServiceAccess
    {
        /** Sends one datagram to the bridges (UDP port 1500 of the limited broadcast,
            or a test's receiver); false when it could not be written. */
        std::function<bool (const void* data, int size)> sendDatagram;
        std::function<void()> sendDiscovery;
        /** Pause between the configuration and the discovery broadcast, on `clock`
            (null: the system clock). */
        int discoveryDelayMs = 100;
        std::shared_ptr<VNetworkClock> clock;
        /** Who lent it: a service clears only its own loan. */
        const void* owner = nullptr;
    };

    /** Installs the service's send and discovery broadcast (the service calls it when
        it starts and with an empty value when it stops). */
    static void VsetServiceAccess (const ServiceAccess& access);
    /** Empties the loan when `owner` made it. */
    static void VclearServiceAccess (const void* owner);

    explicit VIP232DeviceProxy (VDeviceID* identity);
    ~VIP232DeviceProxy() override;

    /** An announced identity carries no name (every adapter says "ETH-232"): the
        name is the one given on this computer, so the proxy keeps its own and takes
        every other field. Any change is told as "a" (the settings are the adapter's
        identity), a changed name never comes from here. */
    bool VupdateDeviceID (const VDeviceID& newIdentity) override;
    bool VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments) override;
    /** Stores the flag, sends "O" and joins or leaves the network tick; false when unchanged. */
    bool VsetProxyOnlineFlag (bool online) override;
    juce::String VgetDeviceImageName() const override   { return "device_ip232_png"; }

    uint8_t VgetIP232Param() const;
    uint32_t VgetBaudRate() const;
    uint8_t VgetIP232Mode() const;
    uint16_t VgetTargetPort() const;
    uint16_t VgetDevicePort() const;
    /** The target address, first octet in the high byte; 0 without a bridge identity. */
    uint32_t VgetTargetIP() const;

    /** Sends a configuration through the lent service access. */
    static bool VsendConfiguration (const VIP232DeviceID& settings);
    /** The configuration write (`VIP232ConfigMessage`) through `access`, then, after
        its pause, a discovery broadcast so that the bridge announces its new
        settings. False, with its log line, without a send or when the write fails. */
    static bool VsendConfiguration (const VIP232DeviceID& settings, const ServiceAccess& access);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VIP232DeviceProxy)
};
