#include "devices/frame/VDeviceProxyManager.h"

#include "core/VAddressUtil.h"
#include "core/VHeartbeatMonitorLog.h"
#include "core/VLog.h"
#include "devices/frame/VDeviceFamilies.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/frame/VBoundDeviceIDs.h"
#include "net/VDatagramSender.h"
#include "net/VListenerCalls.h"

#include <atomic>
#include <limits>
#include <unordered_set>
#include <vector>

namespace
{
/** Object types of the device proxy classes. */
constexpr int32_t firstDeviceProxyType = 300000;
constexpr int32_t lastDeviceProxyType = 300016;

/** A heartbeat this close to the device's last accepted one is a duplicate... */
constexpr int64_t duplicateBeatWindowMs = 100;
/** ...unless the clock jumped this far between the two. */
constexpr int64_t beatClockJumpMs = 5000;

std::atomic<bool> proxyManagerLocksMessageThread { true };

/** What the value proxies do when a device's proxy goes (installed at start-up). */
std::function<void (uint64_t)>& proxyManagerRemovedDeviceHandler()
{
    static std::function<void (uint64_t)> handler;
    return handler;
}

/** Runs the call under the message-manager lock; false when the lock was not gained. */
template <typename Call>
bool proxyManagerUnderMessageLock (Call&& call)
{
    if (! proxyManagerLocksMessageThread.load())
    {
        call();
        return true;
    }
    return VUtility::VcallUnderMessageThreadLock (call);
}
} // namespace

VDeviceProxyManager::VDeviceProxyManager (const char* name, bool withNameTable)
    : className (name),
      keepsNameTable (withNameTable),
      admission (&VBoundDeviceIDs::VisBound),
      answering (answeredPerAddress, &VBoundDeviceIDs::VisBound)
{
}

VDeviceProxyManager::~VDeviceProxyManager()
{
    std::vector<VDeviceProxy*> proxies;
    {
        const juce::ScopedLock sl (lock);
        // A look-up, not a walk of the proxy table per name: thousands of devices
        // made that walk the longest part of the quit.
        std::unordered_set<VDeviceProxy*> listed;
        for (auto& entry : proxyTable)
            listed.insert (entry.second);
        for (auto& entry : nameTable)
            if (listed.count (entry.second) == 0)
                proxies.push_back (entry.second);
        for (auto& entry : proxyTable)
            proxies.push_back (entry.second);
        proxyTable.clear();
        nameTable.clear();
        nameKeys.clear();
        deviceTimes.clear();
        admission.Vclear();
        answering.Vclear();
    }
    for (auto* proxy : proxies)
        VBaseProxy::VreleaseProxy (proxy);
}

VDeviceProxy* VDeviceProxyManager::VfindDeviceProxy (uint64_t deviceID) const
{
    const juce::ScopedLock sl (lock);
    auto it = proxyTable.find (deviceID);
    return it != proxyTable.end() ? it->second : nullptr;
}

VDeviceID* VDeviceProxyManager::VgetDeviceIdentity (uint64_t deviceID) const
{
    auto* proxy = VfindDeviceProxy (deviceID);
    return proxy != nullptr ? proxy->VgetIdentity() : nullptr;
}

int VDeviceProxyManager::VgetProxyCount() const
{
    const juce::ScopedLock sl (lock);
    return (int) proxyTable.size();
}

VDeviceProxy* VDeviceProxyManager::vholdProxy (uint64_t deviceID) const
{
    const juce::ScopedLock sl (lock);
    auto it = proxyTable.find (deviceID);
    if (it == proxyTable.end())
        return nullptr;
    it->second->VacquireProxyUse();
    return it->second;
}

//==============================================================================
void VDeviceProxyManager::VaddProxyListener (VProxyListener* listener)
{
    if (listener != nullptr)
        proxyListeners.addIfNotAlreadyThere (listener);
}

void VDeviceProxyManager::VremoveProxyListener (VProxyListener* listener)
{
    VUtility::VremoveListener (proxyListeners, listener);
}

void VDeviceProxyManager::VaddProxyRemovalListener (VProxyListener* listener)
{
    if (listener != nullptr)
        proxyRemovalListeners.addIfNotAlreadyThere (listener);
}

void VDeviceProxyManager::VremoveProxyRemovalListener (VProxyListener* listener)
{
    VUtility::VremoveListener (proxyRemovalListeners, listener);
}

bool VDeviceProxyManager::VhasProxyListener (VProxyListener* listener) const
{
    return proxyListeners.contains (listener);
}

bool VDeviceProxyManager::VhasProxyRemovalListener (VProxyListener* listener) const
{
    return proxyRemovalListeners.contains (listener);
}

void VDeviceProxyManager::vcallAdded (VDeviceProxy* proxy)
{
    proxyManagerUnderMessageLock ([&]
    {
        VUtility::VcallListenersNewestFirst (proxyListeners, [proxy] (VProxyListener& l) { l.VproxyAddedHandler (proxy); });
    });
}

void VDeviceProxyManager::vcallUpdated (VDeviceProxy* proxy)
{
    proxyManagerUnderMessageLock ([&]
    {
        VUtility::VcallListenersNewestFirst (proxyListeners, [proxy] (VProxyListener& l) { l.VproxyUpdatedHandler (proxy); });
    });
}

void VDeviceProxyManager::vcallRemoved (VDeviceProxy* proxy)
{
    proxyManagerUnderMessageLock ([&]
    {
        VUtility::VcallListenersNewestFirst (proxyRemovalListeners,
                                             [proxy] (VProxyListener& l) { l.VproxyRemovedHandler (proxy); });
    });
}

void VDeviceProxyManager::VsetListenerCallsLockMessageThread (bool lockMessageThread) noexcept
{
    proxyManagerLocksMessageThread = lockMessageThread;
}

void VDeviceProxyManager::VsetRemovedDeviceHandler (std::function<void (uint64_t deviceID)> handler)
{
    proxyManagerRemovedDeviceHandler() = std::move (handler);
}

juce::String VDeviceProxyManager::vduplicateNameText() const
{
    return "try to add in duplicate device Name ";
}

void VDeviceProxyManager::VsetClock (Clock newClock)
{
    const juce::ScopedLock sl (lock);
    clock = std::move (newClock);
}

int64_t VDeviceProxyManager::vnow() const
{
    const juce::ScopedLock sl (lock);
    return clock ? clock() : (int64_t) juce::Time::currentTimeMillis();
}

//==============================================================================
void VDeviceProxyManager::vaddDeviceProxy (uint64_t deviceID, const juce::String& name, VDeviceProxy* proxy, bool& added)
{
    const juce::ScopedLock sl (lock);
    added = false;
    if ((int64_t) deviceID >= 0)
    {
        auto it = proxyTable.find (deviceID);
        if (it == proxyTable.end())
        {
            proxyTable[deviceID] = proxy;
            added = true;
        }
        else if (it->second != proxy)
        {
            if (keepsNameTable)
                VUtility::VlogMessageString (1, className + "::vaddDeviceProxy: try to add in duplicate device ID \""
                                                    + juce::String (deviceID) + "\" device Name \"" + name + "\"");
            else
                VUtility::VlogMessageString (2, className + "::vaddDeviceProxy: try to add in duplicate device ID \""
                                                    + juce::String (deviceID));
            it->second = proxy;
            added = true;
        }
    }

    if (! keepsNameTable)
        return;
    if (name.isEmpty())
    {
        vnoteNameKey (proxy, noNameKey);
        return;
    }
    const int32_t hash = name.hashCode();
    vnoteNameKey (proxy, hash);
    auto it = nameTable.find (hash);
    if (it == nameTable.end())
    {
        nameTable[hash] = proxy;
    }
    else if (it->second != proxy)
    {
        VUtility::VlogMessageString (1, className + "::vaddDeviceProxy: " + vduplicateNameText() + "\"" + juce::String (deviceID)
                                            + "\" device Name \"" + name + "\"");
        it->second = proxy;
    }
}

void VDeviceProxyManager::vnoteNameKey (const VDeviceProxy* proxy, int64_t key)
{
    const auto [entry, inserted] = nameKeys.emplace (proxy, key);
    // A second name for the same proxy: its removal walks the table.
    if (! inserted && entry->second != key)
        entry->second = unknownNameKey;
}

VDeviceProxy* VDeviceProxyManager::vdetachDeviceProxy (uint64_t deviceID)
{
    const juce::ScopedLock sl (lock);
    auto it = proxyTable.find (deviceID);
    if (it == proxyTable.end())
        return nullptr;
    auto* proxy = it->second;
    proxyTable.erase (it);
    // The one name entry the proxy was given is found by its key; a walk of the whole
    // table per removal made a removal of thousands of devices take minutes. A proxy
    // whose entries were made elsewhere is looked for everywhere.
    const auto key = nameKeys.find (proxy);
    if (key != nameKeys.end() && key->second != unknownNameKey)
    {
        if (key->second != noNameKey)
            if (const auto n = nameTable.find ((int32_t) key->second); n != nameTable.end() && n->second == proxy)
                nameTable.erase (n);
    }
    else
    {
        for (auto n = nameTable.begin(); n != nameTable.end();)
            n = n->second == proxy ? nameTable.erase (n) : std::next (n);
    }
    if (key != nameKeys.end())
        nameKeys.erase (key);
    deviceTimes.erase (deviceID);
    admission.Vrelease (deviceID);
    answering.Vforget (deviceID);
    vforgetProxy (proxy);
    return proxy;
}

juce::String VDeviceProxyManager::vmissingProxyText() const
{
    return "vremoveDeviceProxy: Cannot find " + (familyName.isEmpty() ? juce::String() : familyName + " ")
           + "Device Proxy to delete";
}

void VDeviceProxyManager::vfinishRemoval (VDeviceProxy* proxy, uint64_t deviceID)
{
    vcallRemoved (proxy);
    if (vclearsDSPProxies())
        if (const auto& handler = proxyManagerRemovedDeviceHandler())
            handler (deviceID);
    VBaseProxy::VreleaseProxy (proxy);
}

void VDeviceProxyManager::vremoveDeviceProxy (uint64_t deviceID)
{
    auto* proxy = vdetachDeviceProxy (deviceID);
    if (proxy == nullptr)
    {
        VUtility::VlogMessageString (1, className + "::" + vmissingProxyText());
        return;
    }
    vfinishRemoval (proxy, deviceID);
}

bool VDeviceProxyManager::VremoveOfflineProxy (uint64_t deviceID)
{
    bool found = false, isOnline = false;
    {
        const juce::ScopedLock sl (lock);
        auto it = proxyTable.find (deviceID);
        found = it != proxyTable.end();
        isOnline = found && it->second->VisProxyOnline();
    }
    if (! found)
    {
        VUtility::VlogMessageString (2, className + "::VremoveOfflineProxy: Device Not found! Device ID:" + juce::String (deviceID));
        return false;
    }
    if (isOnline)
    {
        VUtility::VlogMessageString (2, className + "::VremoveOfflineProxy: Device is ONLINE! Device ID:" + juce::String (deviceID));
        return false;
    }
    vremoveDeviceProxy (deviceID);
    return true;
}

void VDeviceProxyManager::VreportHeartbeatStatus()
{
    if (! VUtility::VisHeartbeatMonitorRunning())
        return;
    struct Line { juce::String name, mac, ip; };
    std::vector<Line> lines;
    {
        const juce::ScopedLock sl (lock);
        for (auto& entry : proxyTable)
            if (entry.second->VisProxyOnline())
                lines.push_back ({ entry.second->VgetDeviceName(), VUtility::VgetMACAddressString (entry.second->VgetDeviceMac()),
                                   entry.second->VgetDeviceIPText() });
    }
    for (auto& line : lines)
        VUtility::VlogDeviceHeartbeatStatus (0, line.name, line.mac, line.ip);
}

//==============================================================================
VSharedDefinition VDeviceProxyManager::vfindDeviceDefinition (const juce::String& modelName)
{
    if (modelName.isEmpty())
        return {};
    auto definition = VDefinitionLibraryManager::VgetInstance().VgetSharedDefinition (modelName);
    if (definition == nullptr || definition->VasFirstLineDeviceDefinition() == nullptr)
        return {};
    return definition;
}

VDeviceProxy* VDeviceProxyManager::vcreateProxyObject (int32_t objectType, VDeviceID* identity)
{
    // Only proxy classes take an identity as their context: any other type would read
    // the identity as something else.
    if (objectType < firstDeviceProxyType || objectType > lastDeviceProxyType)
    {
        VUtility::VlogMessageString (1, "VDeviceProxyManager: object type " + juce::String (objectType)
                                            + " is no device proxy type. Proxy object NOT created!");
        delete identity;
        return nullptr;
    }
    auto* object = VBaseObject::VcreateObject (objectType, nullptr, identity);
    if (object == nullptr)
    {
        delete identity;
        return nullptr;
    }
    auto* proxy = dynamic_cast<VDeviceProxy*> (object);
    jassert (proxy != nullptr);
    return proxy;
}

void VDeviceProxyManager::vlogUnknownModel (const VDeviceID& identity) const
{
    VUtility::VlogMessageString (1, className + "::VDeviceInfoReceived: Unknown device model proxy object NOT created! Device Name=\""
                                        + identity.VgetDeviceName() + "\" device Model \"" + identity.VgetModelName() + "\"");
}

bool VDeviceProxyManager::vrefusesPlatformProxy (int32_t proxyType, const VDeviceID& identity) const
{
    const auto* kind = VDeviceFamilies::VfindKindByProxyType (proxyType);
    if (kind == nullptr || kind->family != VDeviceFamily::platform)
        return false;
    VUtility::VlogMessageString (1, className + "::VDeviceInfoReceived: Model \"" + identity.VgetModelName()
                                        + "\" is a Grenmoor device. Proxy object NOT created!");
    return true;
}

VDeviceProxyManager::Found VDeviceProxyManager::vfindOrCreateProxy (uint64_t deviceID, const VDeviceID& identity,
                                                                    bool alwaysKeep)
{
    Found found;
    VDeviceProxy* stale = nullptr;
    {
        const juce::ScopedLock sl (lock);
        auto it = proxyTable.find (deviceID);
        if (it != proxyTable.end())
        {
            auto* existing = it->second;
            if (alwaysKeep || existing->VisProxyOnline() || existing->VisSameModel (identity))
            {
                existing->VacquireProxyUse();
                found.proxy = existing;
                return found;
            }
            stale = vdetachDeviceProxy (deviceID);
        }
    }

    // An offline proxy of another model goes first; its listeners run without our lock.
    if (stale != nullptr)
        vfinishRemoval (stale, deviceID);

    const juce::ScopedLock sl (lock);
    auto it = proxyTable.find (deviceID);
    if (it != proxyTable.end())
    {
        // Another thread created the proxy meanwhile.
        it->second->VacquireProxyUse();
        found.proxy = it->second;
        return found;
    }

    if ((int64_t) deviceID < 0)
    {
        // Device IDs are 48-bit MAC values: a proxy under such an ID would have no owner.
        VUtility::VlogMessageString (1, className + "::VDeviceInfoReceived: Invalid device ID " + juce::String (deviceID));
        return found;
    }
    auto* proxy = vcreateProxy (identity);
    if (proxy == nullptr)
        return found;
    vaddDeviceProxy (deviceID, identity.VgetDeviceName(), proxy, found.added);
    proxy->VacquireProxyUse();
    found.proxy = proxy;
    return found;
}

//==============================================================================
VDeviceProxyManager::Beat VDeviceProxyManager::vbookHeartBeat (uint64_t deviceID, BeatRule rule, bool onlineProxyOnly)
{
    Beat beat;
    beat.now = vnow();
    const auto sender = VDatagramSender::VgetAddress();
    const juce::ScopedLock sl (lock);
    if (capsHeardOnly)
        admission.Vheard (deviceID, sender, beat.now);
    // A flood of invented devices must not grow the table: past its bound, what is
    // kept for devices without a proxy goes (a real one is counted again).
    if ((int) deviceTimes.size() >= maximumUnknownBeats && deviceTimes.count (deviceID) == 0)
        for (auto it = deviceTimes.begin(); it != deviceTimes.end();)
            it = proxyTable.count (it->first) == 0 ? deviceTimes.erase (it) : std::next (it);
    if (rule == BeatRule::timed)
    {
        auto time = deviceTimes.find (deviceID);
        if (time != deviceTimes.end())
        {
            const auto since = beat.now - time->second;
            if (since < duplicateBeatWindowMs && std::abs (since) < beatClockJumpMs)
            {
                beat.duplicate = true;
                return beat;
            }
        }
        deviceTimes[deviceID] = beat.now;
    }

    auto it = proxyTable.find (deviceID);
    if (it != proxyTable.end() && (! onlineProxyOnly || it->second->VisProxyOnline()))
    {
        if (rule == BeatRule::counted)
            deviceTimes.erase (deviceID);
        beat.proxy = it->second;
        beat.proxy->VacquireProxyUse();
        return beat;
    }
    if (rule == BeatRule::counted)
        beat.missed = ++deviceTimes[deviceID];
    return beat;
}

void VDeviceProxyManager::vuseAdmission (const VIdentityAdmission::Rules& rules)
{
    const juce::ScopedLock sl (lock);
    admission.VsetRules (rules);
    capsHeardOnly = true;
}

bool VDeviceProxyManager::VcapsHeardOnly() const
{
    const juce::ScopedLock sl (lock);
    return capsHeardOnly;
}

VIdentityAdmission::Rules VDeviceProxyManager::VgetAdmissionRules() const
{
    const juce::ScopedLock sl (lock);
    return admission.VgetRules();
}

void VDeviceProxyManager::VsetHeardOnlyCap (int cap)
{
    const juce::ScopedLock sl (lock);
    auto rules = admission.VgetRules();
    rules.places = cap;
    admission.VsetRules (rules);
}

int VDeviceProxyManager::VgetHeardOnlyCap() const
{
    const juce::ScopedLock sl (lock);
    return admission.VgetRules().places;
}

int VDeviceProxyManager::VgetHeardOnlyCount() const
{
    const juce::ScopedLock sl (lock);
    return admission.VgetHeldCount();
}

int VDeviceProxyManager::VgetHeardOnlyCountFrom (uint32_t address) const
{
    const juce::ScopedLock sl (lock);
    return admission.VgetHeldBy (address);
}

bool VDeviceProxyManager::VisHeardOnly (uint64_t deviceID) const
{
    const juce::ScopedLock sl (lock);
    return admission.VisHeld (deviceID);
}

juce::String VDeviceProxyManager::vheardOnlyHoldersText (uint32_t address, int count)
{
    // Address 0 holds the devices remembered from an earlier run and not heard since.
    return (address != 0 ? "most held from " + VUtility::VgetIPAddressString (address)
                         : juce::String ("most held by devices not heard since the start"))
           + ": " + juce::String (count);
}

bool VDeviceProxyManager::vnoteHeardOrAdmit (uint64_t deviceID)
{
    if (VfindDeviceProxy (deviceID) == nullptr)
        return vadmitHeardOnly (deviceID);
    vnoteHeard (deviceID);
    return true;
}

bool VDeviceProxyManager::vadmitHeardOnly (uint64_t deviceID)
{
    if (! VcapsHeardOnly())
        return true;
    const auto now = vnow();
    const auto sender = VDatagramSender::VgetAddress();
    VIdentityAdmission::Decision decision;
    juce::String line;
    juce::int64 repeats = 0;
    VRepeatedLogLine* lineKind = nullptr;
    {
        const juce::ScopedLock sl (lock);
        decision = admission.Vadmit (deviceID, sender, now);
        // A flood refuses a newcomer at every datagram: each kind of refusal is
        // written once, then at most once a gap with its count, its text made only
        // when it is written.
        if (decision.outcome == VIdentityAdmission::Outcome::full && heardOnlyFullLine.Voccur (now, repeats))
        {
            lineKind = &heardOnlyFullLine;
            uint32_t busiest = 0;
            int most = 0;
            admission.VgetBusiestAddress (busiest, most);
            line = className + "::vadmitHeardOnly: " + juce::String (admission.VgetRules().places)
                   + " devices known only from their announcements are held; further ones get no proxy until one"
                     " goes quiet (" + vheardOnlyHoldersText (busiest, most) + ")";
        }
        else if (decision.outcome == VIdentityAdmission::Outcome::addressFull && addressFullLine.Voccur (now, repeats))
        {
            lineKind = &addressFullLine;
            line = className + "::vadmitHeardOnly: " + juce::String (admission.VgetRules().perAddress)
                   + " devices known only from their announcements are held from "
                   + VUtility::VgetIPAddressString (sender)
                   + "; further ones from that sender get no proxy until one of them goes quiet";
        }
    }
    if (lineKind != nullptr)
        lineKind->Vwrite (line, repeats);

    // The quiet holder's proxy goes, with its listener calls, without our lock.
    if (decision.displaced)
        if (auto* proxy = vdetachDeviceProxy (*decision.displaced))
            vfinishRemoval (proxy, *decision.displaced);
    return decision.VisAdmitted();
}

void VDeviceProxyManager::vnoteHeard (uint64_t deviceID)
{
    const auto now = vnow();
    const auto sender = VDatagramSender::VgetAddress();
    const juce::ScopedLock sl (lock);
    if (capsHeardOnly)
        admission.Vheard (deviceID, sender, now);
}

bool VDeviceProxyManager::VtakeRefusedKnownDevice (uint64_t deviceID)
{
    const juce::ScopedLock sl (lock);
    return refusedKnownDevices.erase (deviceID) != 0;
}

void VDeviceProxyManager::vcancelHeardOnly (uint64_t deviceID)
{
    const juce::ScopedLock sl (lock);
    if (proxyTable.count (deviceID) == 0)
        admission.Vrelease (deviceID);
}

void VDeviceProxyManager::vmarkAnswered (uint64_t deviceID)
{
    const juce::ScopedLock sl (lock);
    admission.Vrelease (deviceID);
}

void VDeviceProxyManager::VconfirmDevice (uint64_t deviceID, bool announce)
{
    vmarkAnswered (deviceID);
    vwithProxy (deviceID, [announce] (VDeviceProxy& proxy) { proxy.VsetConfirmedFlag (announce); });
}

bool VDeviceProxyManager::visConfirmedProxy (uint64_t deviceID) const
{
    const auto found = proxyTable.find (deviceID);
    return found != proxyTable.end() && found->second->VisConfirmed();
}

bool VDeviceProxyManager::VmayAskAt (uint64_t deviceID, uint32_t address) const
{
    const juce::ScopedLock sl (lock);
    return answering.VmayAsk (deviceID, address) || visConfirmedProxy (deviceID);
}

void VDeviceProxyManager::vforgetAnswerWithoutProxy (uint64_t deviceID)
{
    const juce::ScopedLock sl (lock);
    if (proxyTable.count (deviceID) == 0)
        answering.Vforget (deviceID);
}

int VDeviceProxyManager::VgetAnsweredCountFrom (uint32_t address) const
{
    const juce::ScopedLock sl (lock);
    return answering.VgetCount (address);
}

bool VDeviceProxyManager::VtakeAnswerFrom (uint64_t deviceID, uint32_t address)
{
    const auto now = vnow();
    juce::int64 repeats = 0;
    bool written = false;
    {
        const juce::ScopedLock sl (lock);
        // A device confirmed already (in an earlier run, or before its address
        // filled) loses nothing: it is taken without a place of the address.
        if (answering.Vanswered (deviceID, address) || visConfirmedProxy (deviceID))
            return true;
        written = answeredFullLine.Voccur (now, repeats);
    }
    // A host that answers for identities without end refuses one at each of their
    // announcements' answers: one line, then one a gap with the count.
    if (written)
        answeredFullLine.Vwrite (className + "::VtakeAnswerFrom: " + juce::String (answeredPerAddress)
                                     + " devices answered from " + VUtility::VgetIPAddressString (address)
                                     + "; further ones from that address stay known only from their announcements"
                                       " and are not asked until one of them goes",
                                 repeats);
    return false;
}

void VDeviceProxyManager::VaddRememberedDevice (uint64_t deviceID, bool confirmed, const std::function<void()>& add)
{
    bool counted = false;
    {
        const juce::ScopedLock sl (lock);
        if (capsHeardOnly && ! confirmed && proxyTable.count (deviceID) == 0)
        {
            const auto outcome = admission.VadmitRemembered (deviceID, vnow());
            if (outcome == VIdentityAdmission::Outcome::full)
            {
                refusedKnownDevices.insert (deviceID);
                return;
            }
            counted = outcome == VIdentityAdmission::Outcome::held;
        }
    }
    if (add)
        add();
    if (confirmed)
        VconfirmDevice (deviceID, false);
    else if (counted)
        vcancelHeardOnly (deviceID);
}

void VDeviceProxyManager::vreceiveDeviceInfo (uint64_t deviceID, const VDeviceID& identity, bool online,
                                              const InfoSteps& steps)
{
    auto found = vfindOrCreateProxy (deviceID, identity, steps.alwaysKeep);
    auto* proxy = found.proxy;
    if (proxy == nullptr)
        return;

    if (steps.beforeUpdate)
        steps.beforeUpdate (*proxy);
    if (! found.added)
        proxy->VupdateDeviceID (identity);

    if (found.added)
        vcallAdded (proxy);
    else if (steps.tellUpdated)
        vcallUpdated (proxy);

    if (steps.beforeOnline)
        steps.beforeOnline (*proxy);
    proxy->VsetDeviceOnlineStatus (online);
    if (steps.afterOnline)
        steps.afterOnline (*proxy);
    VBaseProxy::VreleaseProxyUse (proxy);
}

void VDeviceProxyManager::vprogressUpdate (uint64_t deviceID, bool finished, const juce::String& caption, double fraction)
{
    if (! vwithProxy (deviceID, [&] (VDeviceProxy& proxy) { proxy.VupdateProgress (finished, caption, fraction); }))
        VUtility::VlogMessageString (1, className + "::VDeviceLocalProgressUpdate: Error locating device proxy object");
}

void VDeviceProxyManager::vstatusReceived (uint64_t deviceID, uint32_t stateWord)
{
    vwithProxy (deviceID, [stateWord] (VDeviceProxy& proxy)
    {
        proxy.VsetDeviceOnlineStatus (true);
        proxy.VsetDeviceStateWord (stateWord);
    });
}

void VDeviceProxyManager::vudpTestResponse (uint64_t deviceID)
{
    vwithProxy (deviceID, [] (VDeviceProxy& proxy)
    {
        proxy.VhandleUDPTestResponse();
    });
}

void VDeviceProxyManager::vfillHeardIdentity (VDeviceID& identity, uint64_t deviceID, const juce::String& ipAddress,
                                              const juce::String& gateway, const juce::String& subnetMask, bool dhcp)
{
    identity.VsetID (deviceID);
    uint8_t mac[6];
    VUtility::VsetMACAddressBytes (deviceID & 0xffffffffffffULL, mac);
    identity.VsetMAC (mac);
    uint8_t bytes[4];
    if (VUtility::VparseIPAddress (ipAddress, bytes))
        identity.VsetIPAddress (bytes);
    if (VUtility::VparseIPAddress (gateway, bytes))
        identity.VsetGateway (bytes);
    if (VUtility::VparseIPAddress (subnetMask, bytes))
        identity.VsetSubnetMask (bytes);
    identity.VsetDHCP (dhcp);
}

const VMarwenDeviceDefinition* VDeviceProxyManager::vdeviceDefinitionOf (const VSharedDefinition& shared,
                                                                        const VDeviceID& identity) const
{
    auto* definition = shared != nullptr ? shared->VasFirstLineDeviceDefinition() : nullptr;
    if (definition == nullptr)
        vlogUnknownModel (identity);
    return definition;
}

VDeviceProxy* VDeviceProxyManager::vcreateLineProxy (const VDeviceID& identity, const VSharedDefinition& shared,
                                                     std::unique_ptr<VDeviceID> newIdentity,
                                                     const std::function<void (const VMarwenDeviceDefinition&)>& prepare,
                                                     const std::function<void (VDeviceProxy&)>& equip)
{
    const auto* definition = vdeviceDefinitionOf (shared, identity);
    if (definition == nullptr)
        return nullptr;
    const auto proxyType = vproxyTypeFor (definition->VgetProxyID());
    if (vrefusesPlatformProxy (proxyType, identity))
        return nullptr;

    newIdentity->VcopyFrom (identity, false);
    if (prepare)
        prepare (*definition);
    auto* proxy = vcreateProxyObject (proxyType, newIdentity.release());
    if (proxy == nullptr)
        return nullptr;
    if (! proxy->VholdsIdentityOfItsKind())
    {
        VUtility::VlogMessageString (1, className + "::VDeviceInfoReceived: Model \"" + identity.VgetModelName()
                                            + "\" is reached through another line. Proxy object NOT created!");
        VBaseProxy::VreleaseProxy (proxy);
        return nullptr;
    }
    // Whatever the proxy needs before anything (the definition's cache load
    // included) can start a request goes in first.
    if (equip)
        equip (*proxy);
    if (proxy->VhasCapability (VDeviceCapability::lineProtocol))
        proxy->VsetDeviceDefinitionCache (shared);
    return proxy;
}
