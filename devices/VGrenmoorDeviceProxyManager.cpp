/*
 * Turns what the Grenmoor service reports about devices into proxies and their online state.
 * Discovery and device information both go through VDeviceInfoReceived, which finds or creates the
 * proxy, tells the listeners and then sets the online status; a status report reaches only proxies
 * that exist. New proxies are built from the definition of their model and receive the service,
 * clock and definition before use. A proxy obtained for an update is held in use until the update
 * is done.
 */
#include "devices/VGrenmoorDeviceProxyManager.h"

#include "core/VAddressUtil.h"
#include "core/VInstanceSlot.h"
#include "core/VLog.h"
#include "devices/VGrenmoorDSPDeviceProxy.h"
#include "devices/VGrenmoorService.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/identity/VGrenmoorDeviceID.h"

namespace
{
VInstanceSlot<VGrenmoorDeviceProxyManager>& platformManagerSlot()
{
    // Built on the first call, so it does not depend on the order in which static objects of other
    // source files are set up.
    static VInstanceSlot<VGrenmoorDeviceProxyManager> slot;
    return slot;
}
} // namespace

VGrenmoorDeviceProxyManager::VGrenmoorDeviceProxyManager()
    : VDeviceProxyManager ("VGrenmoorDeviceProxyManager", true)
{
}

VGrenmoorDeviceProxyManager::~VGrenmoorDeviceProxyManager() = default;

VGrenmoorDeviceProxyManager* VGrenmoorDeviceProxyManager::VgetInstance()
{
    return platformManagerSlot().VobtainOrMake ([] { return new VGrenmoorDeviceProxyManager(); });
}

VGrenmoorDeviceProxyManager* VGrenmoorDeviceProxyManager::VfindInstance()
{
    return platformManagerSlot().Vfind();
}

void VGrenmoorDeviceProxyManager::VdeleteInstance()
{
    // The manager leaves the slot first, so it can no longer be found there, then stops listening
    // to the service, and only then is deleted. Deleting first would leave the service with a
    // dangling listener.
    auto* manager = platformManagerSlot().Vtake();
    if (manager != nullptr)
        manager->VgetService().VremoveDeviceServiceListener (manager);
    delete manager;
}

VGrenmoorService& VGrenmoorDeviceProxyManager::VgetService() const
{
    auto* chosen = service.load();
    return chosen != nullptr ? *chosen : VGrenmoorService::VgetInstance();
}

void VGrenmoorDeviceProxyManager::VsetWaitClock (std::shared_ptr<VNetworkClock> clock)
{
    // Pairs with the lock in vcreateProxy. A new clock reaches only proxies created afterwards;
    // existing ones keep theirs.
    const juce::ScopedLock sl (clockLock);
    waitClock = std::move (clock);
}

const char* VGrenmoorDeviceProxyManager::vmissingProxyText() const
{
    return "vremoveDeviceProxy: Cannot find Grenmoor Device Proxy to delete";
}

//==============================================================================
VDeviceProxy* VGrenmoorDeviceProxyManager::vcreateProxy (const VDeviceID& identity)
{
    auto shared = vfindDeviceDefinition (identity.VgetModelName());
    // Casting a null pointer gives null, so a model without a definition and one with a definition
    // of another kind both end in the branch below.
    auto* definition = dynamic_cast<const VMarwenDeviceDefinition*> (shared.get());
    if (definition == nullptr)
    {
        vlogUnknownModel (identity);
        return nullptr;
    }

    if (definition->VgetProxyID() != VGrenmoorDSPDeviceProxy::objectType)
    {
        // A model whose definition names a proxy of another family: the platform
        // service could not talk to it.
        VUtility::VlogMessageString (1, className + "::VDeviceInfoReceived: Model \"" + identity.VgetModelName()
                                            + "\" is no Grenmoor device. Proxy object NOT created!");
        return nullptr;
    }

    // The proxy gets an identity of its own, because the one passed in may be a local of the
    // caller, as in VDeviceFound.
    auto* newIdentity = new VGrenmoorDeviceID();
    newIdentity->VcopyFrom (identity, false);
    auto* proxy = vcreateProxyObject (definition->VgetProxyID(), newIdentity);
    // Also covers a failed creation: the cast then gives null, the set-up is skipped and null is
    // returned.
    if (auto* platform = dynamic_cast<VGrenmoorDeviceProxy*> (proxy))
    {
        // The service and clock go in before anything can start a request.
        platform->VsetService (service.load());
        {
            const juce::ScopedLock sl (clockLock);
            platform->VsetWaitClock (waitClock);
        }
        platform->VsetDeviceDefinitionCache (shared);
    }
    return proxy;
}

void VGrenmoorDeviceProxyManager::VDeviceInfoReceived (juce::int64 deviceID, VGrenmoorDeviceID& identity, bool online)
{
    auto found = vfindOrCreateProxy ((uint64_t) deviceID, identity, false);
    auto* proxy = found.proxy;
    // Null here includes a model that vcreateProxy refused; nothing is announced and there is no
    // use to release.
    if (proxy == nullptr)
        return;

    if (found.added)
    {
        vcallAdded (proxy);
    }
    else
    {
        // Only a known proxy needs this, since a new one was created from this same identity.
        proxy->VupdateDeviceID (identity);
        vcallUpdated (proxy);
    }
    // Comes after the added or updated call, so listeners hear of the proxy before its online
    // change starts any work.
    proxy->VsetDeviceOnlineStatus (online);
    // Must stay the last step: the proxy may be touched only while the use is held.
    VBaseProxy::VreleaseProxyUse (proxy);
}

void VGrenmoorDeviceProxyManager::VaddKnownDevice (uint64_t deviceID, VGrenmoorDeviceID& identity)
{
    VDeviceInfoReceived ((juce::int64) deviceID, identity, false);
}

bool VGrenmoorDeviceProxyManager::VfindDeviceOnline (uint64_t deviceID, bool& online) const
{
    // Held across the look-up and the read of the flag, so the entry cannot leave the table in
    // between. When the device is missing, the caller's variable is left as it was.
    const juce::ScopedLock sl (lock);
    auto it = proxyTable.find (deviceID);
    if (it == proxyTable.end())
        return false;
    online = it->second->VisProxyOnline();
    return true;
}

void VGrenmoorDeviceProxyManager::VisDeviceUnknown (juce::int64 deviceID, bool& unknown)
{
    // The flag is only ever raised here. A device that is known leaves the value untouched instead
    // of clearing it.
    if (VfindDeviceProxy ((uint64_t) deviceID) == nullptr)
        unknown = true;
}

void VGrenmoorDeviceProxyManager::VDeviceFound (juce::int64 deviceID, const juce::String& name,
                                                const juce::String& ipAddress, const juce::String& gateway,
                                                const juce::String& subnetMask, bool dhcp)
{
    if (name.isEmpty())
        return;
    VGrenmoorDeviceID identity;
    const auto id = (uint64_t) deviceID;
    identity.VsetID (id);
    identity.VsetDeviceName (name);
    // Until the device tells more, its first name is the model it was looked for as.
    identity.VsetModelName (name);
    uint8_t mac[6];
    // The low 48 bits of the device ID are its MAC address; the mask drops the upper 16. An ID of
    // 0x0001000000000002 gives the MAC value 2.
    VUtility::VsetMACAddressBytes (id & 0xffffffffffffULL, mac);
    identity.VsetMAC (mac);
    uint8_t bytes[4];
    // The three addresses are independent: text that does not parse leaves that one field at its
    // default and the others are still taken.
    if (VUtility::VparseIPAddress (ipAddress, bytes))
        identity.VsetIPAddress (bytes);
    if (VUtility::VparseIPAddress (gateway, bytes))
        identity.VsetGateway (bytes);
    if (VUtility::VparseIPAddress (subnetMask, bytes))
        identity.VsetSubnetMask (bytes);
    identity.VsetDHCP (dhcp);
    VDeviceInfoReceived (deviceID, identity, false);
}

void VGrenmoorDeviceProxyManager::VDeviceStatusReceived (juce::int64 deviceID, uint32_t stateWord)
{
    // A status for a device without a proxy is dropped, as it carries no identity to create one
    // from.
    auto* proxy = vholdProxy ((uint64_t) deviceID);
    if (proxy == nullptr)
        return;
    // Any status report counts as proof that the device is online; repeats cause no new command
    // because the proxy acts only on a change.
    proxy->VsetDeviceOnlineStatus (true);
    proxy->VsetDeviceStateWord (stateWord);
    VBaseProxy::VreleaseProxyUse (proxy);
}
