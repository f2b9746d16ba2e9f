/*
 * Represents a serial-to-Ethernet bridge and sends it new configurations. Command 22 takes one
 * settings object, packs it into a fixed datagram, sends that through the UDP client lent by the
 * service and then triggers a discovery. The lent client and callback sit in one static record
 * shared by all these proxies and guarded by its own lock. The getters read the bridge identity
 * and fall back to fixed values when there is none.
 */
#include "devices/VIP232DeviceProxy.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "model/identity/VIP232DeviceID.h"
#include "net/VNetworkTimerManager.h"
#include "net/VUDPClient.h"

#include <cstring>

namespace
{
juce::CriticalSection& ip232AccessLock()
{
    static juce::CriticalSection lock;
    return lock;
}

VIP232DeviceProxy::ServiceAccess& ip232Access()
{
    static VIP232DeviceProxy::ServiceAccess access;
    return access;
}

void ip232PutLittleEndian (uint8_t* out, uint32_t value, int bytes)
{
    // Least significant byte first, whatever the processor's own order: 0x1234 in 2 bytes is
    // written as 34 12.
    for (int i = 0; i < bytes; ++i)
        out[i] = (uint8_t) (value >> (8 * i));
}
} // namespace

void VIP232DeviceProxy::VsetServiceAccess (const ServiceAccess& access)
{
    const juce::ScopedLock sl (ip232AccessLock());
    ip232Access() = access;
}

const char* VIP232DeviceProxy::VgetAccessCode()
{
    return "888888";
}

VIP232DeviceProxy::VIP232DeviceProxy (VDeviceID* newIdentity)
    : VDeviceProxy (newIdentity)
{
    countdownBase = 10;
}

VIP232DeviceProxy::~VIP232DeviceProxy() = default;

bool VIP232DeviceProxy::VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments)
{
    if (command == 22 && arguments.size() == 1)
    {
        // The cast rejects a missing object and one of another type alike, and the command then
        // fails without sending.
        auto* settings = dynamic_cast<VIP232DeviceID*> (arguments.getReference (0).getObject());
        if (settings == nullptr)
            return false;
        return VsendConfiguration (*settings);
    }
    return VBaseProxy::VperformRemoteCommand (command, arguments);
}

bool VIP232DeviceProxy::VsetProxyOnlineFlag (bool newOnline)
{
    // An unchanged flag ends here, so the message is sent and the timer joined or left once per
    // change.
    if (! VBaseProxy::VsetProxyOnlineFlag (newOnline))
        return false;
    VsendProxyActionMessage (VProxyAction::bridgeOnline);
    if (newOnline)
    {
        if (auto* timer = VNetworkTimerManager::VgetInstance())
            timer->VaddTimerListener (this);
    }
    else if (auto* timer = VNetworkTimerManager::VfindInstance())
    {
        timer->VremoveTimerListener (this);
    }
    return true;
}

namespace
{
template <typename Value, typename Reader>
Value ip232Read (const juce::CriticalSection& lock, const VDeviceID* identity, Value fallback, Reader&& reader)
{
    const juce::ScopedLock sl (lock);
    auto* bridge = dynamic_cast<const VIP232DeviceID*> (identity);
    // The cast is null for a missing identity as well as for one of another kind, so both yield
    // the fallback.
    return bridge != nullptr ? reader (*bridge) : fallback;
}
} // namespace

// The casts on the fallbacks here and below fix the template's value type; a plain 3 would make it
// int.
uint8_t VIP232DeviceProxy::VgetIP232Param() const  { return ip232Read (identityLock, identity.get(), (uint8_t) 3, [] (auto& b) { return b.VgetSerialParameters(); }); }
uint32_t VIP232DeviceProxy::VgetBaudRate() const   { return ip232Read (identityLock, identity.get(), (uint32_t) 600, [] (auto& b) { return b.VgetBaudRate(); }); }
uint8_t VIP232DeviceProxy::VgetIP232Mode() const   { return ip232Read (identityLock, identity.get(), (uint8_t) 1, [] (auto& b) { return b.VgetMode(); }); }
uint16_t VIP232DeviceProxy::VgetTargetPort() const { return ip232Read (identityLock, identity.get(), (uint16_t) 0, [] (auto& b) { return b.VgetTargetPort(); }); }
uint16_t VIP232DeviceProxy::VgetDevicePort() const { return ip232Read (identityLock, identity.get(), (uint16_t) 0, [] (auto& b) { return b.VgetDevicePort(); }); }
uint32_t VIP232DeviceProxy::VgetTargetIP() const
{
    return ip232Read (identityLock, identity.get(), (uint32_t) 0, [] (auto& b) { return VUtility::VgetIPAddressValue (b.VgetTargetIP()); });
}

void VIP232DeviceProxy::VbuildConfigurationDatagram (const VIP232DeviceID& s, uint8_t* d)
{
    // The caller must supply room for configurationSize bytes. The fields below follow each other
    // without a gap from byte 0 to byte 39, so changing one width shifts all later offsets.
    std::memset (d, 0, configurationSize);
    std::memcpy (d, s.VgetMAC(), 6);
    // Exactly six characters are copied, without the terminating zero; byte 12 already belongs to
    // the target address.
    std::memcpy (d + 6, VgetAccessCode(), 6);
    std::memcpy (d + 12, s.VgetTargetIP(), 4);
    ip232PutLittleEndian (d + 16, s.VgetTargetPort(), 2);
    std::memcpy (d + 18, s.VgetIPAddress(), 4);
    ip232PutLittleEndian (d + 22, s.VgetDevicePort(), 2);
    std::memcpy (d + 24, s.VgetGateway(), 4);
    d[28] = s.VgetMode();
    // One 32-bit word holds the baud rate in its low 24 bits and the serial parameters in the top
    // 8. A rate of 9600 (0x2580) with parameters 3 gives 0x03002580, written as 80 25 00 03. The
    // mask keeps a larger rate from running into the parameters.
    ip232PutLittleEndian (d + 29, (s.VgetBaudRate() & 0x00ffffffu) | ((uint32_t) s.VgetSerialParameters() << 24), 4);
    ip232PutLittleEndian (d + 33, s.VgetAdapterID(), 2);
    d[35] = s.VgetIDType();
    std::memcpy (d + 36, s.VgetSubnetMask(), 4);
}

bool VIP232DeviceProxy::VsendConfiguration (const VIP232DeviceID& settings)
{
    ServiceAccess access;
    {
        const juce::ScopedLock sl (ip232AccessLock());
        // Works on a copy, so the lock is not held during the send and the pause below, and
        // VsetServiceAccess does not have to wait for them.
        access = ip232Access();
    }
    if (access.udpClient == nullptr)
    {
        VUtility::VlogMessage (1, "VIP232Service->VsendIP232Config: Error sending UDP message to remote");
        return false;
    }

    uint8_t datagram[configurationSize];
    VbuildConfigurationDatagram (settings, datagram);
    if (! access.udpClient->VsendMessage (access.destination, access.port, datagram, (unsigned int) configurationSize))
    {
        VUtility::VlogMessage (1, "VIP232Service->VsendIP232Config: Error writing UDP message to remote");
        return false;
    }

    // Blocks the calling thread, for 100 ms by default, so the discovery does not follow directly
    // on the configuration.
    juce::Thread::sleep (access.discoveryDelayMs);
    // Calling an empty std::function would throw, and the callback is optional.
    if (access.sendDiscovery)
        access.sendDiscovery();
    // True says that the datagram was sent, not that a bridge took it; no reply is awaited here.
    return true;
}
