#include "devices/VDanteDeviceProxyManager.h"

#include "devices/VDanteDeviceProxy.h"
#include "model/identity/VDanteDeviceID.h"

namespace
{
juce::CriticalSection& danteManagerInstanceLock()
{
    static juce::CriticalSection lock;
    return lock;
}

VDanteDeviceProxyManager* danteManagerInstance = nullptr;
} // namespace

VDanteDeviceProxyManager::VDanteDeviceProxyManager()
    : VDeviceProxyManager ("VDanteDeviceProxyManager", false)
{
}

VDanteDeviceProxyManager::~VDanteDeviceProxyManager() = default;

VDanteDeviceProxyManager* VDanteDeviceProxyManager::VgetInstance()
{
    const juce::ScopedLock sl (danteManagerInstanceLock());
    if (danteManagerInstance == nullptr)
        danteManagerInstance = new VDanteDeviceProxyManager();
    return danteManagerInstance;
}

VDanteDeviceProxyManager* VDanteDeviceProxyManager::VfindInstance()
{
    const juce::ScopedLock sl (danteManagerInstanceLock());
    return danteManagerInstance;
}

void VDanteDeviceProxyManager::VdeleteInstance()
{
    VDanteDeviceProxyManager* manager = nullptr;
    {
        const juce::ScopedLock sl (danteManagerInstanceLock());
        std::swap (manager, danteManagerInstance);
    }
    delete manager;
}

VDeviceProxy* VDanteDeviceProxyManager::vcreateProxy (const VDeviceID& identity)
{
    auto* newIdentity = new VDanteDeviceID();
    newIdentity->VcopyFrom (identity, false);
    auto* proxy = new VDanteDeviceProxy (newIdentity);
    proxy->VobjectInitialize();
    return proxy;
}

void VDanteDeviceProxyManager::VDeviceInfoReceived (juce::int64 deviceID, VDanteDeviceID& identity, bool online)
{
    auto found = vfindOrCreateProxy ((uint64_t) deviceID, identity, true);
    auto* proxy = found.proxy;
    if (proxy == nullptr)
        return;
    if (found.added)
        vcallAdded (proxy);
    else if (proxy->VupdateDeviceID (identity))
        vcallUpdated (proxy);
    proxy->VsetDeviceOnlineStatus (online);
    VBaseProxy::VreleaseProxyUse (proxy);
}

void VDanteDeviceProxyManager::VaddDeviceFromDeviceID (uint64_t deviceID, VDanteDeviceID& identity)
{
    VDeviceInfoReceived ((juce::int64) deviceID, identity, false);
}
