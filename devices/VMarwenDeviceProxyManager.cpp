/*
 * Keeps one proxy per device ID and feeds it with what the service hears from the network. A first
 * heartbeat asks the service for network and device information; the answers arrive in
 * VDeviceNetworkInfoReceived and VDeviceInfoReceived, which find or create the proxy, and later
 * callbacks update it. Callbacks that work on a proxy hold it with vholdProxy or
 * vfindOrCreateProxy and must release it on each path after that. The single manager lives in a
 * slot and has to be registered as a listener before callbacks reach it.
 */
#include "devices/VMarwenDeviceProxyManager.h"

#include "core/VAddressUtil.h"
#include "core/VInstanceSlot.h"
#include "core/VLog.h"
#include "devices/VMarwenDeviceProxy.h"
#include "devices/VMarwenService.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/identity/VMarwenDeviceID.h"

namespace
{
// A function-local static is built on first use, so the slot exists no matter which caller comes
// first.
VInstanceSlot<VMarwenDeviceProxyManager>& marwenManagerSlot()
{
    static VInstanceSlot<VMarwenDeviceProxyManager> slot;
    return slot;
}


constexpr int64_t duplicateWindowMs = 100;
// A step back of this size or more is taken as a changed clock, not as a repeated heartbeat.
constexpr int64_t clockJumpMs = 5000;
constexpr int64_t informationIntervalMs = 10000;
} // namespace

VMarwenDeviceProxyManager::VMarwenDeviceProxyManager()
    : VDeviceProxyManager ("VMarwenDeviceProxyManager", true)
{
}

VMarwenDeviceProxyManager::~VMarwenDeviceProxyManager() = default;

VMarwenDeviceProxyManager* VMarwenDeviceProxyManager::VgetInstance()
{
    return marwenManagerSlot().VobtainOrMake ([] { return new VMarwenDeviceProxyManager(); });
}

VMarwenDeviceProxyManager* VMarwenDeviceProxyManager::VfindInstance()
{
    return marwenManagerSlot().Vfind();
}

// The manager leaves the slot first, so VfindInstance stops handing it out, and it stops listening
// before it is deleted; otherwise the service would call a destroyed object.
void VMarwenDeviceProxyManager::VdeleteInstance()
{
    auto* manager = marwenManagerSlot().Vtake();
    if (manager != nullptr)
        manager->VgetService().VremoveDeviceServiceListener (manager);
    delete manager;
}

void VMarwenDeviceProxyManager::VregisterServiceListener()
{
    auto* manager = VgetInstance();
    manager->VgetService().VaddDeviceServiceListener (manager);
}

// Looks the manager up without creating it, whereas VregisterServiceListener makes one if needed.
void VMarwenDeviceProxyManager::VunregisterServiceListener()
{
    if (auto* manager = VfindInstance())
        manager->VgetService().VremoveDeviceServiceListener (manager);
}

VMarwenService& VMarwenDeviceProxyManager::VgetService() const
{
    auto* chosen = service.load();
    return chosen != nullptr ? *chosen : VMarwenService::VgetInstance();
}

const char* VMarwenDeviceProxyManager::vmissingProxyText() const
{
    return "vremoveDeviceProxy: Cannot find Marwen Device Proxy to delete";
}

//==============================================================================
VDeviceProxy* VMarwenDeviceProxyManager::vcreateProxy (const VDeviceID& identity)
{
    // Held as a shared pointer because the proxy receives the same definition at the end of this
    // method.
    auto shared = vfindDeviceDefinition (identity.VgetModelName());
    auto* definition = dynamic_cast<const VMarwenDeviceDefinition*> (shared.get());
    if (definition == nullptr)
    {
        vlogUnknownModel (identity);
        return nullptr;
    }

    if (vrefusesPlatformProxy (definition->VgetProxyID(), identity))
        return nullptr;

    // The proxy gets an identity of its own, so the one passed in may be temporary, as it is in
    // VDeviceNetworkInfoReceived. Card types are filled in before the proxy object exists.
    auto* newIdentity = new VMarwenDeviceID();
    newIdentity->VcopyFrom (identity, false);
    VMarwenDeviceProxy::VderiveCardTypes (*newIdentity, *definition);

    // If no object comes back, the casts below give null too, their steps are skipped and null is
    // returned.
    auto* proxy = vcreateProxyObject (definition->VgetProxyID(), newIdentity);
    // The service and clock go in before anything (the definition's cache load
    // included) can start a request.
    if (auto* firstLine = dynamic_cast<VMarwenDeviceProxy*> (proxy))
        firstLine->VsetService (service.load());
    if (auto* dsp = dynamic_cast<VMarwenDSPDeviceProxy*> (proxy))
        dsp->VsetWaitClock (waitClock);
    if (auto* lineProxy = dynamic_cast<VBorelineDeviceProxy*> (proxy))
        lineProxy->VsetDeviceDefinitionCache (shared);
    return proxy;
}

void VMarwenDeviceProxyManager::VDeviceInfoReceived (juce::int64 deviceID, VMarwenDeviceID& identity, bool online,
                                                     bool queried)
{
    // The remote flag is taken from queried and overwrites whatever the identity carried.
    const bool remote = queried;
    identity.VsetRemote (remote);

    // Also takes a hold on the proxy, which VreleaseProxyUse gives back at the end. Null means
    // that no proxy could be found or made, and nothing is held.
    auto found = vfindOrCreateProxy ((uint64_t) deviceID, identity, false);
    auto* proxy = found.proxy;
    if (proxy == nullptr)
        return;

    if (remote)
        proxy->VresetOnlineCountdown();
    else
        proxy->VsetCountdownBase (0);

    // A new proxy was just built from this identity, so only an existing one needs the update.
    if (! found.added)
        proxy->VupdateDeviceID (identity);

    if (found.added)
        vcallAdded (proxy);
    else
        vcallUpdated (proxy);

    // Runs before the new online status is stored, so VisProxyOnline still answers for the time
    // before this message. A proxy that is only now coming online does not get command 6 yet.
    if (online && proxy->VisProxyOnline() && proxy->VgetSyncState() == 2)
        proxy->VprocessRemoteCommand (0, 6);

    proxy->VsetDeviceOnlineStatus (online);
    VBaseProxy::VreleaseProxyUse (proxy);
}

void VMarwenDeviceProxyManager::VaddKnownDevice (uint64_t deviceID, VMarwenDeviceID& identity)
{
    // A known device starts as offline. Its own remote flag is passed as queried, because
    // VDeviceInfoReceived would otherwise replace it.
    VDeviceInfoReceived ((juce::int64) deviceID, identity, false, identity.VisRemote());
}

void VMarwenDeviceProxyManager::VDeviceHeartBeatReceived (juce::int64 deviceID, bool& skip, bool& networkInfoWanted,
                                                          bool& deviceInfoWanted)
{
    const auto now = vnow();
    const auto id = (uint64_t) deviceID;
    VDeviceProxy* proxy = nullptr;
    {
        const juce::ScopedLock sl (lock);
        auto time = deviceTimes.find (id);
        if (time != deviceTimes.end())
        {
            const auto since = now - time->second;
            // A beat less than 100 ms after the last accepted one is a duplicate: with beats at 0,
            // 60 and 120 ms, the second is skipped and the third accepted. If the clock went back
            // by 6000 ms, since is -6000; the second test fails and the beat is accepted, so the
            // device is not ignored until the clock catches up.
            if (since < duplicateWindowMs && std::abs (since) < clockJumpMs)
            {
                skip = true;
                return;
            }
        }
        // Stored for accepted beats only, so a run of duplicates does not extend the window.
        deviceTimes[id] = now;

        auto it = proxyTable.find (id);
        if (it == proxyTable.end())
        {
            // No proxy is made here, since a heartbeat brings neither model nor name; the service
            // is asked to obtain both kinds of information.
            networkInfoWanted = true;
            deviceInfoWanted = true;
            return;
        }
        proxy = it->second;
    }

    if (auto* lineProxy = dynamic_cast<VMarwenDeviceProxy*> (proxy))
    {
        // With the last request at 50000, a beat at 60000 asks for nothing and one at 60001 does.
        // The time is stored at once, so the following beats do not ask again while the answer is
        // pending.
        if (now - lineProxy->VgetInformationRequestTime() > informationIntervalMs)
        {
            deviceInfoWanted = true;
            lineProxy->VsetInformationRequestTime (now);
        }
    }
}

void VMarwenDeviceProxyManager::VDeviceNetworkInfoReceived (juce::int64 deviceID, const juce::String& model,
                                                            const juce::String& ipAddress, const juce::String& gateway,
                                                            const juce::String& subnetMask, bool dhcp)
{
    VMarwenDeviceID identity;
    const auto id = (uint64_t) deviceID;
    identity.VsetID (id);
    identity.VsetModelName (model);
    // A heard device's first name is its model text until its information arrives.
    identity.VsetDeviceName (model);
    // Without a model text there is no name and no definition to look up, so no proxy is
    // attempted.
    if (identity.VgetDeviceName().isEmpty())
        return;

    uint8_t mac[6];
    // The low 48 bits of the device ID form the MAC address: 0x0001001122334455 is reduced to
    // 0x001122334455.
    VUtility::VsetMACAddressBytes (id & 0xffffffffffffULL, mac);
    identity.VsetMAC (mac);
    uint8_t bytes[4];
    // An address that does not parse is left at the identity's initial value and does not stop the
    // rest.
    if (VUtility::VparseIPAddress (ipAddress, bytes))
        identity.VsetIPAddress (bytes);
    if (VUtility::VparseIPAddress (gateway, bytes))
        identity.VsetGateway (bytes);
    if (VUtility::VparseIPAddress (subnetMask, bytes))
        identity.VsetSubnetMask (bytes);
    identity.VsetDHCP (dhcp);
    // Passed as neither online nor queried, so the device counts as local and its countdown base
    // becomes 0.
    VDeviceInfoReceived (deviceID, identity, false, false);
}

void VMarwenDeviceProxyManager::VDeviceInfoRequestFailed (juce::int64 deviceID, const juce::String& ipAddress,
                                                          const juce::String& gateway, const juce::String& subnetMask,
                                                          bool dhcp)
{
    auto* proxy = vholdProxy ((uint64_t) deviceID);
    if (proxy == nullptr)
        return;
    if (auto* lineProxy = dynamic_cast<VMarwenDeviceProxy*> (proxy))
        lineProxy->VupdateNetworkSettings (ipAddress, gateway, subnetMask, dhcp);
    // State 2 is the one VDeviceInfoReceived looks for, so a later answer from the device can
    // trigger command 6.
    proxy->VsetSyncState (2);
    VBaseProxy::VreleaseProxyUse (proxy);
}

void VMarwenDeviceProxyManager::VDeviceStatusReceived (juce::int64 deviceID, int32_t status)
{
    auto* proxy = vholdProxy ((uint64_t) deviceID);
    if (proxy == nullptr)
        return;
    // A status message of whatever value shows that the device is reachable, so it is marked
    // online before the word is stored.
    proxy->VsetDeviceOnlineStatus (true);
    proxy->VsetDeviceStateWord ((uint32_t) status);
    VBaseProxy::VreleaseProxyUse (proxy);
}

// The unnamed flag is ignored. An unknown device is logged here, while the other callbacks return
// silently.
void VMarwenDeviceProxyManager::VDeviceLocalProgressUpdate (juce::int64 deviceID, bool, bool finished,
                                                            const juce::String& caption, double fraction)
{
    auto* proxy = vholdProxy ((uint64_t) deviceID);
    if (proxy == nullptr)
    {
        VUtility::VlogMessage (1, "VMarwenDeviceProxyManager::VDeviceLocalProgressUpdate: Error locating device proxy object");
        return;
    }
    proxy->VupdateProgress (finished, caption, fraction);
    VBaseProxy::VreleaseProxyUse (proxy);
}

void VMarwenDeviceProxyManager::VDeviceUdpTestResponseReceived (juce::int64 deviceID)
{
    auto* proxy = vholdProxy ((uint64_t) deviceID);
    if (proxy == nullptr)
        return;
    if (auto* lineProxy = dynamic_cast<VBorelineDeviceProxy*> (proxy))
        lineProxy->VhandleUDPTestResponse();
    VBaseProxy::VreleaseProxyUse (proxy);
}

void VMarwenDeviceProxyManager::VDeviceUpdateReceived (juce::int64 deviceID)
{
    auto* proxy = vholdProxy ((uint64_t) deviceID);
    if (proxy == nullptr)
        return;
    // The lock is taken and released at once, as its scope is this one statement. That makes the
    // service's thread wait until a running design operation ends, without blocking the next one.
    // Other proxies pass straight through.
    if (auto* dsp = dynamic_cast<VMarwenDSPDeviceProxy*> (proxy))
        const juce::ScopedLock wait (dsp->VgetDesignOperationLock());
    VBaseProxy::VreleaseProxyUse (proxy);
}

// Appends to the list without clearing it, so the result is also true if the caller passed in a
// list that already had entries. The proxies are not held for the caller.
bool VMarwenDeviceProxyManager::VgetDSPDeviceProxyList (juce::Array<VMarwenDSPDeviceProxy*>& list) const
{
    const juce::ScopedLock sl (lock);
    for (auto& entry : proxyTable)
        if (auto* dsp = dynamic_cast<VMarwenDSPDeviceProxy*> (entry.second))
            list.add (dsp);
    return ! list.isEmpty();
}
