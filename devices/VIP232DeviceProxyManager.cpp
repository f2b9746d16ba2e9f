/*
 * Keeps the proxies of the serial bridges and updates them from device reports. Each report finds
 * or creates the proxy, refreshes the identity of a known one or announces a new one, and then
 * sets the online and sync states.
 */
#include "devices/VIP232DeviceProxyManager.h"
#include "core/VInstanceSlot.h"

#include "devices/VIP232DeviceProxy.h"
#include "model/identity/VIP232DeviceID.h"

namespace
{
VInstanceSlot<VIP232DeviceProxyManager>& ip232ManagerSlot()
{
    static VInstanceSlot<VIP232DeviceProxyManager> slot;
    return slot;
}

} // namespace

VIP232DeviceProxyManager::VIP232DeviceProxyManager()
    : VDeviceProxyManager ("VIP232DeviceProxyManager", false)
{
}

VIP232DeviceProxyManager::~VIP232DeviceProxyManager() = default;

VIP232DeviceProxyManager* VIP232DeviceProxyManager::VgetInstance()
{
    return ip232ManagerSlot().VobtainOrMake ([] { return new VIP232DeviceProxyManager(); });
}

VIP232DeviceProxyManager* VIP232DeviceProxyManager::VfindInstance()
{
    return ip232ManagerSlot().Vfind();
}

void VIP232DeviceProxyManager::VdeleteInstance()
{
    // Taken out of the slot before deletion, so VfindInstance cannot return a manager that is
    // being destroyed.
    auto* manager = ip232ManagerSlot().Vtake();
    delete manager;
}

const char* VIP232DeviceProxyManager::vmissingProxyText() const
{
    return "vremoveDeviceProxy: Cannot find IP232 Device Proxy to delete";
}

VDeviceProxy* VIP232DeviceProxyManager::vcreateProxy (const VDeviceID& identity)
{
    auto* newIdentity = new VIP232DeviceID();
    // A copy, so the proxy does not depend on the lifetime of the caller's identity.
    newIdentity->VcopyFrom (identity, false);
    return vcreateProxyObject (proxyObjectType, newIdentity);
}

void VIP232DeviceProxyManager::VDeviceInfoReceived (juce::int64 deviceID, VIP232DeviceID& identity, bool online)
{
    auto found = vfindOrCreateProxy ((uint64_t) deviceID, identity, true);
    auto* proxy = found.proxy;
    if (proxy == nullptr)
        return;
    // A new proxy already carries this identity from its creation. For a known one the refresh is
    // all that happens here; no updated call is made.
    if (! found.added)
        proxy->VupdateDeviceID (identity);
    if (found.added)
        vcallAdded (proxy);
    proxy->VsetDeviceOnlineStatus (online);
    // The sync state simply follows the report, 1 for online and 0 for offline, with no read from
    // the bridge first.
    proxy->VsetSyncState (online ? 1 : 0);
    // Ends the use that began with the look-up; the proxy must not be touched after this.
    VBaseProxy::VreleaseProxyUse (proxy);
}

void VIP232DeviceProxyManager::VaddKnownDevice (uint64_t deviceID, VIP232DeviceID& identity)
{
    VDeviceInfoReceived ((juce::int64) deviceID, identity, false);
}
