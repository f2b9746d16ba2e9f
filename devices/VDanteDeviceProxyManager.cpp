/*
 * Turns the Dante identities handed to it into device proxies and signals what changed. A
 * remembered identity takes the same path as a reported one and merely enters as offline, so both
 * get the same add, update and status steps. The single manager sits in a function-local slot that
 * the three static instance methods share.
 */
#include "devices/VDanteDeviceProxyManager.h"
#include "core/VInstanceSlot.h"

#include "devices/VDanteDeviceProxy.h"
#include "model/identity/VDanteDeviceID.h"

namespace
{
VInstanceSlot<VDanteDeviceProxyManager>& danteManagerSlot()
{
    static VInstanceSlot<VDanteDeviceProxyManager> slot;
    return slot;
}

} // namespace

VDanteDeviceProxyManager::VDanteDeviceProxyManager()
    : VDeviceProxyManager ("VDanteDeviceProxyManager", false)
{
}

VDanteDeviceProxyManager::~VDanteDeviceProxyManager() = default;

VDanteDeviceProxyManager* VDanteDeviceProxyManager::VgetInstance()
{
    return danteManagerSlot().VobtainOrMake ([] { return new VDanteDeviceProxyManager(); });
}

VDanteDeviceProxyManager* VDanteDeviceProxyManager::VfindInstance()
{
    return danteManagerSlot().Vfind();
}

void VDanteDeviceProxyManager::VdeleteInstance()
{
    // The pointer comes out of the slot before the object is destroyed, and delete does nothing on
    // null.
    auto* manager = danteManagerSlot().Vtake();
    delete manager;
}

VDeviceProxy* VDanteDeviceProxyManager::vcreateProxy (const VDeviceID& identity)
{
    // The proxy takes ownership of its identity, so it gets a heap copy and the caller's object
    // stays the caller's.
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
    // A proxy just added was made from this identity, so only one that already existed is
    // compared; if nothing differs, neither signal goes out.
    if (found.added)
        vcallAdded (proxy);
    else if (proxy->VupdateDeviceID (identity))
        vcallUpdated (proxy);
    proxy->VsetDeviceOnlineStatus (online);
    // Ends the use begun by the lookup above; a return added between the two must release the
    // proxy as well.
    VBaseProxy::VreleaseProxyUse (proxy);
}

void VDanteDeviceProxyManager::VaddDeviceFromDeviceID (uint64_t deviceID, VDanteDeviceID& identity)
{
    // The cast to signed and the cast back in the callee keep all 64 bits, so IDs with the top bit
    // set survive.
    VDeviceInfoReceived ((juce::int64) deviceID, identity, false);
}
