/*
 * Takes announced identities into the proxy, answers questions about the bridge's settings from
 * that identity, and sends new configurations. The send is borrowed: a running service stores its
 * functions in one process-wide slot under its own lock, and the remote command copies them out
 * for its request. Both forms of `VsendConfiguration` end in the second one. Success there means
 * only that the datagram was written; the proxy's settings change later, when an announcement
 * reaches `VupdateDeviceID`.
 */
#include "devices/ip232/VIP232DeviceProxy.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "devices/frame/VCommandOutcome.h"
#include "model/identity/VIP232DeviceID.h"
#include "protocols/VIP232ConfigMessage.h"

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
} // namespace

void VIP232DeviceProxy::VsetServiceAccess (const ServiceAccess& access)
{
    const juce::ScopedLock sl (ip232AccessLock());
    ip232Access() = access;
}

void VIP232DeviceProxy::VclearServiceAccess (const void* owner)
{
    const juce::ScopedLock sl (ip232AccessLock());
    // A service that started later has already replaced the loan with its own; the earlier one,
    // when it stops, finds another owner here and leaves that loan in place.
    if (ip232Access().owner == owner)
        ip232Access() = {};
}

VIP232DeviceProxy::VIP232DeviceProxy (VDeviceID* newIdentity)
    : VDeviceProxy (newIdentity)
{
    vsetClassKind (300010, VDeviceFamily::serialBridge, VDeviceCapability::serialBridge);
    countdownBase = 10;
}

VIP232DeviceProxy::~VIP232DeviceProxy() = default;

bool VIP232DeviceProxy::VupdateDeviceID (const VDeviceID& newIdentity)
{
    VIP232DeviceID announced;
    announced.VcopyFrom (newIdentity, false);
    // Held across the base's copy (the lock is re-entrant), so that a rename stored
    // meanwhile on another thread is not overwritten by the name read here.
    const juce::ScopedLock sl (identityLock);
    if (identity == nullptr)
        return false;
    // Put on the copy before the base stores it, since the announced name would otherwise replace
    // the one given on this computer.
    announced.VsetDeviceName (identity->VgetDeviceName());
    // Compared before the base's update, which stores the announced values; afterwards the two
    // would match anyway.
    const bool sameID = identity->VisSameDeviceID (announced);
    if (! VDeviceProxy::VupdateDeviceID (announced))
        return false;
    // New settings (address, ports, serial format): the views and the device list
    // follow them as they follow a new ID (the base has sent "a" for that already).
    if (sameID)
        VsendProxyActionMessage (VProxyAction::identityChanged);
    return true;
}

bool VIP232DeviceProxy::VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments)
{
    if (command == 22 && arguments.size() == 1)
    {
        // A null object and one of another class both fail the cast, so the command is refused
        // before anything is sent.
        auto* settings = dynamic_cast<VIP232DeviceID*> (arguments.getReference (0).getObject());
        if (settings == nullptr)
            return false;
        return VsendConfiguration (*settings);
    }
    return VBaseProxy::VperformRemoteCommand (command, arguments);
}

bool VIP232DeviceProxy::VsetProxyOnlineFlag (bool newOnline)
{
    return vchangeOnlineFlag (newOnline, VProxyAction::bridgeOnline, true);
}

namespace
{
template <typename Value, typename Reader>
Value ip232Read (const juce::CriticalSection& lock, const VDeviceID* identity, Value fallback, Reader&& reader)
{
    const juce::ScopedLock sl (lock);
    auto* bridge = identity != nullptr ? identity->VasSerialBridgeIdentity() : nullptr;
    // A missing identity and one that is no serial bridge are answered alike: `VgetBaudRate` then
    // gives 600 and the port getters 0.
    return bridge != nullptr ? reader (*bridge) : fallback;
}
} // namespace

uint8_t VIP232DeviceProxy::VgetIP232Param() const  { return ip232Read (identityLock, identity.get(), (uint8_t) 3, [] (auto& b) { return b.VgetSerialParameters(); }); }
uint32_t VIP232DeviceProxy::VgetBaudRate() const   { return ip232Read (identityLock, identity.get(), (uint32_t) 600, [] (auto& b) { return b.VgetBaudRate(); }); }
uint8_t VIP232DeviceProxy::VgetIP232Mode() const   { return ip232Read (identityLock, identity.get(), (uint8_t) 1, [] (auto& b) { return b.VgetMode(); }); }
uint16_t VIP232DeviceProxy::VgetTargetPort() const { return ip232Read (identityLock, identity.get(), (uint16_t) 0, [] (auto& b) { return b.VgetTargetPort(); }); }
uint16_t VIP232DeviceProxy::VgetDevicePort() const { return ip232Read (identityLock, identity.get(), (uint16_t) 0, [] (auto& b) { return b.VgetDevicePort(); }); }
uint32_t VIP232DeviceProxy::VgetTargetIP() const
{
    return ip232Read (identityLock, identity.get(), (uint32_t) 0, [] (auto& b) { return VUtility::VgetIPAddressValue (b.VgetTargetIP()); });
}

bool VIP232DeviceProxy::VsendConfiguration (const VIP232DeviceID& settings)
{
    ServiceAccess access;
    {
        const juce::ScopedLock sl (ip232AccessLock());
        // Copied so that the lock is free again before the send and the pause after it, which
        // would otherwise hold up other proxies' commands and a service that starts or stops.
        access = ip232Access();
    }
    return VsendConfiguration (settings, access);
}

bool VIP232DeviceProxy::VsendConfiguration (const VIP232DeviceID& settings, const ServiceAccess& access)
{
    if (! access.sendDatagram)
    {
        VUtility::VlogMessage (1, "VIP232Service->VsendIP232Config: Error sending UDP message to remote");
        return false;
    }

    uint8_t datagram[VIP232ConfigMessage::writeSize] {};
    VIP232ConfigMessage message;
    int offset = 0;
    // The message becomes a view on `datagram`, so it must be bound before it is filled: filling
    // it writes the very bytes that are sent.
    message.VbindWrite (datagram, (int) sizeof (datagram), offset);
    message.VsetFromDeviceID (&settings);
    if (! access.sendDatagram (datagram, (int) sizeof (datagram)))
    {
        VUtility::VlogMessage (1, "VIP232Service->VsendIP232Config: Error writing UDP message to remote");
        return false;
    }

    // An adapter never answers a configuration: only its next announcement tells
    // whether it took it.
    VCommandNote::VnoteSentUnconfirmed();
    auto& clock = access.clock != nullptr ? *access.clock : VNetworkClock::VgetSystemClock();
    // Blocks the calling thread, by default for 100 ms; 0 or less goes straight on to the
    // discovery.
    if (access.discoveryDelayMs > 0)
        clock.Vsleep (access.discoveryDelayMs);
    if (access.sendDiscovery)
        access.sendDiscovery();
    return true;
}
