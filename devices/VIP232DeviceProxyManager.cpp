#include "devices/VIP232DeviceProxyManager.h"

#include "devices/VIP232DeviceProxy.h"
#include "model/identity/VIP232DeviceID.h"

namespace
{
juce::CriticalSection& ip232ManagerInstanceLock()
{
    static juce::CriticalSection lock;
    return lock;
}

VIP232DeviceProxyManager* ip232ManagerInstance = nullptr;
} // namespace

VIP232DeviceProxyManager::VIP232DeviceProxyManager()
    : VDeviceProxyManager ("VIP232DeviceProxyManager", false)
{
}

VIP232DeviceProxyManager::~VIP232DeviceProxyManager() = default;

VIP232DeviceProxyManager* VIP232DeviceProxyManager::VgetInstance()
{
    const juce::ScopedLock sl (ip232ManagerInstanceLock());
    if (ip232ManagerInstance == nullptr)
        ip232ManagerInstance = new VIP232DeviceProxyManager();
    return ip232ManagerInstance;
}

VIP232DeviceProxyManager* VIP232DeviceProxyManager::VfindInstance()
{
    const juce::ScopedLock sl (ip232ManagerInstanceLock());
    return ip232ManagerInstance;
}

void VIP232DeviceProxyManager::VdeleteInstance()
{
    VIP232DeviceProxyManager* manager = nullptr;
    {
        const juce::ScopedLock sl (ip232ManagerInstanceLock());
        std::swap (manager, ip232ManagerInstance);
    }
    delete manager;
}

const char* VIP232DeviceProxyManager::vmissingProxyText() const
{
    return "vremoveDeviceProxy: Cannot find IP232 Device Proxy to delete";
}

VDeviceProxy* VIP232DeviceProxyManager::vcreateProxy (const VDeviceID& identity)
{
    auto* newIdentity = new VIP232DeviceID();
    newIdentity->VcopyFrom (identity, false);
    return vcreateProxyObject (proxyObjectType, newIdentity);
}

void VIP232DeviceProxyManager::VDeviceInfoReceived (juce::int64 deviceID, VIP232DeviceID& identity, bool online)
{
    auto found = vfindOrCreateProxy ((uint64_t) deviceID, identity, true);
    auto* proxy = found.proxy;
    if (proxy == nullptr)
        return;
    if (! found.added)
        proxy->VupdateDeviceID (identity);
    if (found.added)
        vcallAdded (proxy);
    proxy->VsetDeviceOnlineStatus (online);
    proxy->VsetSyncState (online ? 1 : 0);
    VBaseProxy::VreleaseProxyUse (proxy);
}

void VIP232DeviceProxyManager::VaddKnownDevice (uint64_t deviceID, VIP232DeviceID& identity)
{
    VDeviceInfoReceived ((juce::int64) deviceID, identity, false);
}
