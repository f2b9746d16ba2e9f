#pragma once

#include "devices/VDeviceProxy.h"

#include <functional>

class VUDPClient;
class VIP232DeviceID;

/**
    The proxy of one serial-to-Ethernet bridge. Its countdown base is 10; its one
    remote command (22) sends a whole new configuration to the bridge in one 40-byte
    datagram to UDP port 1500 and then asks the bridges to announce themselves again,
    so that the answer updates the proxy.

    The serial-bridge service lends the proxies its UDP client and its discovery
    broadcast through `VsetServiceAccess`; without a client the command fails.
*/
class VIP232DeviceProxy : public VDeviceProxy
{
public:
    static constexpr int configurationSize = 40;
    static constexpr int configurationPort = 1500;

    /** What the proxies borrow from the serial-bridge service. */
    struct ServiceAccess
    {
        VUDPClient* udpClient = nullptr;
        std::function<void()> sendDiscovery;
        /** Where configurations go: the limited broadcast, or a test's receiver. */
        juce::String destination { "255.255.255.255" };
        int port = configurationPort;
        /** Pause between the configuration and the discovery broadcast. */
        int discoveryDelayMs = 100;
    };

    /** Installs the service's client and discovery broadcast (the service calls it
        when it starts and with an empty value when it stops). */
    static void VsetServiceAccess (const ServiceAccess& access);

    /** The access code every bridge accepts in bytes 6 to 11 of a configuration. */
    static const char* VgetAccessCode();

    explicit VIP232DeviceProxy (VDeviceID* identity);
    ~VIP232DeviceProxy() override;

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

    /** Fills the 40-byte configuration datagram from a bridge identity. */
    static void VbuildConfigurationDatagram (const VIP232DeviceID& settings, uint8_t* datagram);
    /** Sends a configuration through the service's client; the serial-bridge
        service's own configuration send is the same. */
    static bool VsendConfiguration (const VIP232DeviceID& settings);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VIP232DeviceProxy)
};
