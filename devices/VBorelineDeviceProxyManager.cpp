/*
 * Turns messages about devices, each carrying a 64-bit device ID, into changes on the matching
 * proxy. An information message finds or creates the proxy and sets its online state; a heartbeat
 * either confirms a proxy or counts towards asking for that information; the other messages are
 * passed to a proxy that already exists. Each handler holds a use of the proxy while it works and
 * releases it at the end. The requester and the heartbeat table lookup share the manager's lock,
 * which is let go before a proxy method or the requester is called.
 */
#include "devices/VBorelineDeviceProxyManager.h"

#include "core/VInstanceSlot.h"
#include "core/VLog.h"
#include "devices/VBorelineDSPDeviceProxy.h"
#include "devices/VBorelineDeviceProxy.h"
#include "model/definitions/VBorelineDeviceDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/definitions/VMarwenDeviceDefinitionLibrary.h"
#include "model/identity/VBorelineDeviceID.h"

namespace
{
VInstanceSlot<VBorelineDeviceProxyManager>& borelineManagerSlot()
{
    // A function-local static is built on the first call, and C++ makes that first construction
    // thread-safe, so the slot does not depend on the order in which globals are initialised.
    static VInstanceSlot<VBorelineDeviceProxyManager> slot;
    return slot;
}

/** The first line's definition of a device that reports its model by the second
    line's own name ("BDP-1208" for "BDP-1208M"): the one of the same physical model
    and boot ID. Null when the name is no second-line model or none matches. */
VSharedDefinition borelineFirstLineCounterpart (const juce::String& modelName)
{
    auto& libraries = VDefinitionLibraryManager::VgetInstance();
    const auto named = libraries.VgetSharedDefinition (modelName);
    const auto* second = dynamic_cast<const VBorelineDeviceDefinition*> (named.get());
    // An empty physical model would equal the empty model of unrelated first-line definitions, so
    // it ends the search before any comparison.
    if (second == nullptr || second->VgetPhysicalModel().isEmpty())
        return {};
    auto& firstLine = libraries.VgetMarwenDeviceLibrary();
    for (const int id : firstLine.VgetDefinitionIDList())
    {
        auto candidate = firstLine.VfindDefinitionByID (id);
        const auto* first = dynamic_cast<const VMarwenDeviceDefinition*> (candidate.get());
        // Both values have to agree: the same physical model with another boot ID is passed over.
        // The first match in ID list order wins.
        if (first != nullptr && first->VgetPhysicalModel() == second->VgetPhysicalModel()
            && first->VgetBootID() == second->VgetBootID())
            return candidate;
    }
    return {};
}
} // namespace

VBorelineDeviceProxyManager::VBorelineDeviceProxyManager()
    : VDeviceProxyManager ("VBorelineDeviceProxyManager", true)
{
}

VBorelineDeviceProxyManager::~VBorelineDeviceProxyManager() = default;

VBorelineDeviceProxyManager* VBorelineDeviceProxyManager::VgetInstance()
{
    return borelineManagerSlot().VobtainOrMake ([] { return new VBorelineDeviceProxyManager(); });
}

VBorelineDeviceProxyManager* VBorelineDeviceProxyManager::VfindInstance()
{
    return borelineManagerSlot().Vfind();
}

void VBorelineDeviceProxyManager::VdeleteInstance()
{
    // The instance leaves the slot before its destructor runs. Deleting a null pointer does
    // nothing, so a null from the slot needs no check.
    auto* manager = borelineManagerSlot().Vtake();
    delete manager;
}

void VBorelineDeviceProxyManager::VsetDeviceInfoRequester (std::function<void()> requester)
{
    const juce::ScopedLock sl (lock);
    deviceInfoRequester = std::move (requester);
}

const char* VBorelineDeviceProxyManager::vmissingProxyText() const
{
    return "vremoveDeviceProxy: Cannot find Boreline Device Proxy to delete";
}

VDeviceProxy* VBorelineDeviceProxyManager::vcreateProxy (const VDeviceID& identity)
{
    // The reported name is looked up directly first; the counterpart search runs only when that
    // finds nothing. The definition then supplies the proxy ID that decides which proxy object is
    // made. Null is returned for an unknown model or a refused platform proxy, and both checks
    // come before the identity is allocated.
    auto shared = vfindDeviceDefinition (identity.VgetModelName());
    if (shared == nullptr)
        shared = borelineFirstLineCounterpart (identity.VgetModelName());
    auto* definition = dynamic_cast<const VMarwenDeviceDefinition*> (shared.get());
    if (definition == nullptr)
    {
        vlogUnknownModel (identity);
        return nullptr;
    }
    if (vrefusesPlatformProxy (definition->VgetProxyID(), identity))
        return nullptr;
    auto* newIdentity = new VBorelineDeviceID();
    newIdentity->VcopyFrom (identity, false);
    auto* proxy = vcreateProxyObject (definition->VgetProxyID(), newIdentity);
    // The proxy gets the same definition that chose its class, including one found through the
    // counterpart search, where a lookup by the reported name had failed.
    if (auto* lineProxy = dynamic_cast<VBorelineDeviceProxy*> (proxy))
        lineProxy->VsetDeviceDefinitionCache (shared);
    return proxy;
}

void VBorelineDeviceProxyManager::VDeviceInfoReceived (juce::int64 deviceID, VBorelineDeviceID& identity, bool online)
{
    auto found = vfindOrCreateProxy ((uint64_t) deviceID, identity, false);
    auto* proxy = found.proxy;
    if (proxy == nullptr)
        return;
    // A proxy that was just added was created from this identity, so only one that existed before
    // needs the update. A new proxy is announced before its online status is set.
    if (! found.added)
        proxy->VupdateDeviceID (identity);
    if (found.added)
        vcallAdded (proxy);
    proxy->VsetDeviceOnlineStatus (online);
    VBaseProxy::VreleaseProxyUse (proxy);
}

void VBorelineDeviceProxyManager::VaddKnownDevice (uint64_t deviceID, VBorelineDeviceID& identity)
{
    // Passing false for online registers the device without claiming that it is reachable; a later
    // heartbeat or information message can bring it online.
    VDeviceInfoReceived ((juce::int64) deviceID, identity, false);
}

void VBorelineDeviceProxyManager::VDeviceHeartBeatReceived (juce::int64 deviceID, uint16_t stateWord)
{
    const auto id = (uint64_t) deviceID;
    VDeviceProxy* proxy = nullptr;
    int64_t count = 0;
    std::function<void()> requester;
    {
        const juce::ScopedLock sl (lock);
        auto it = proxyTable.find (id);
        // A known proxy accepts the heartbeat if bit 0 of the state word is clear or it is already
        // online. With state word 0x1, an offline proxy takes the counting branch, just as an
        // unknown ID does.
        if (it != proxyTable.end() && ((stateWord & 0x1) == 0 || it->second->VisProxyOnline()))
        {
            // Dropping the count makes the next series of missed heartbeats start at 1 again, so
            // its first one triggers a request at once.
            deviceTimes.erase (id);
            proxy = it->second;
            // The use is taken while the lock still protects the table entry, because the proxy is
            // worked on after the lock is released.
            proxy->VacquireProxyUse();
        }
        else
        {
            count = ++deviceTimes[id];
            // The function is copied under the lock and called outside it, so a requester that
            // calls back into the manager does not run with the lock held by this method.
            requester = deviceInfoRequester;
        }
    }

    if (proxy != nullptr)
    {
        proxy->VsetDeviceStateWord (stateWord);
        proxy->VsetDeviceOnlineStatus (true);
        VBaseProxy::VreleaseProxyUse (proxy);
        return;
    }

    // A power of two has a single bit set, so count & (count - 1) is 0: 4 & 3 is 0, while 6 & 5 is
    // 4. Above 128 only the multiples count, so 256 and 384 still send a request but no longer
    // write the log line.
    const bool powerOfTwo = count <= 128 && (count & (count - 1)) == 0;
    if (powerOfTwo)
        VUtility::VlogMessage (1, "VBorelineDeviceProxyManager::VDeviceHeartBeatReceived: *** Sending missed device info request!");
    if ((powerOfTwo || count % 128 == 0) && requester)
        requester();
}

void VBorelineDeviceProxyManager::VDeviceLocalProgressUpdate (juce::int64 deviceID, bool, bool finished,
                                                              const juce::String& caption, double fraction)
{
    auto* proxy = vholdProxy ((uint64_t) deviceID);
    if (proxy == nullptr)
    {
        VUtility::VlogMessage (1, "VBorelineDeviceProxyManager::VDeviceLocalProgressUpdate: Error locating device proxy object");
        return;
    }
    proxy->VupdateProgress (finished, caption, fraction);
    VBaseProxy::VreleaseProxyUse (proxy);
}

bool VBorelineDeviceProxyManager::VDeviceNotification8002 (juce::int64 deviceID)
{
    // The device asks for its values to be read now; the read runs on this thread.
    auto* proxy = vholdProxy ((uint64_t) deviceID);
    if (proxy == nullptr)
        return false;
    auto* dsp = dynamic_cast<VBorelineDSPDeviceProxy*> (proxy);
    // The result is false for a proxy of another class as well as for a failed read. The proxy
    // stays held until the read has returned.
    const bool read = dsp != nullptr && dsp->vreadDeviceCurrentValue();
    VBaseProxy::VreleaseProxyUse (proxy);
    return read;
}

void VBorelineDeviceProxyManager::VDeviceNotification8035 (juce::int64 deviceID)
{
    // The device asks for an online check, which runs on a pooled worker.
    auto* proxy = vholdProxy ((uint64_t) deviceID);
    if (proxy == nullptr)
        return;
    // Only a DSP proxy is given command 8; for other classes the message has no effect beyond the
    // hold and its release.
    if (dynamic_cast<VBorelineDSPDeviceProxy*> (proxy) != nullptr)
        proxy->VprocessRemoteCommand (0, 8);
    VBaseProxy::VreleaseProxyUse (proxy);
}

void VBorelineDeviceProxyManager::VDeviceUDPTestResponseReceived (juce::int64 deviceID)
{
    auto* proxy = vholdProxy ((uint64_t) deviceID);
    if (proxy == nullptr)
        return;
    if (auto* lineProxy = dynamic_cast<VBorelineDeviceProxy*> (proxy))
        lineProxy->VhandleUDPTestResponse();
    VBaseProxy::VreleaseProxyUse (proxy);
}
