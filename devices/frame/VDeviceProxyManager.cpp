#include "devices/frame/VDeviceProxyManager.h"

#include "core/VAddressUtil.h"
#include "core/VHeartbeatMonitorLog.h"
#include "core/VLog.h"
#include "devices/frame/VDeviceFamilies.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/frame/VBoundDeviceIDs.h"
#include "net/VListenerCalls.h"

#include <atomic>
#include <limits>
#include <unordered_set>
#include <vector>

namespace
{
/** A heartbeat this close to the device's last accepted one is a duplicate... */
constexpr int64_t duplicateBeatWindowMs = 100;
/** ...unless the clock jumped this far between the two. */
constexpr int64_t beatClockJumpMs = 5000;

/** Notes the key of the name entry given to the proxy; a second name for the same
    proxy makes its key unknown (its removal walks the table). */
template <typename Keys>
void noteNameKey (Keys& keys, const VDeviceProxy* proxy, int64_t key, int64_t unknownKey)
{
    const auto [entry, inserted] = keys.emplace (proxy, key);
    if (! inserted && entry->second != key)
        entry->second = unknownKey;
}

/** What the value proxies do when a device's proxy goes (installed at start-up). */
std::function<void (uint64_t)>& proxyManagerRemovedDeviceHandler()
{
    static std::function<void (uint64_t)> handler;
    return handler;
}

} // namespace

VDeviceProxyManager::VDeviceProxyManager (const char* name, bool withNameTable)
    : VLineProxyMaker (name, [this] { return vnow(); }),
      className (name),
      keepsNameTable (withNameTable),
      admission (lock, name, [this] (uint64_t id) { return proxyTable.count (id) != 0; }, [this] { return vnow(); },
                 &VBoundDeviceIDs::VisBound)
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
    // Monotonic: anchors, conflicts and back-offs never follow a step of the wall clock.
    return clock ? clock() : VProxyAdmission::VmonotonicNow();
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
        noteNameKey (nameKeys, proxy, noNameKey, unknownNameKey);
        return;
    }
    const int32_t hash = name.hashCode();
    noteNameKey (nameKeys, proxy, hash, unknownNameKey);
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
    admission.VdeviceGone (deviceID);
    vforgetProxy (proxy);
    return proxy;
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
        VUtility::VlogMessageString (1, className + "::vremoveDeviceProxy: Cannot find "
                                            + (familyName.isEmpty() ? juce::String() : familyName + " ")
                                            + "Device Proxy to delete");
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
VDeviceProxyManager::Heard VDeviceProxyManager::vcheckAnnouncement (VAnnouncement& announcement, const BeatRules& rules)
{
    using Kind = VAnnouncement::Kind;
    Heard heard;
    const auto id = announcement.deviceID;
    const auto now = announcement.now = vnow();
    VProxyAdmission::Judgement judged;
    {
        // One judgement under the lock the gate shares with the tables; the beat's
        // booking follows it there. A duplicate beat is nothing more: the same beat
        // again, from the sender of the last one taken and naming its address. Another
        // address's beat is never a duplicate of the unit's, however close after it
        // (an impostor beating in step with the unit is judged as any is).
        const juce::ScopedLock sl (lock);
        const auto source = announcement.kind == Kind::heartbeat ? vbeatSource (announcement) : 0;
        const auto last = deviceTimes.find (id);
        if (announcement.kind == Kind::heartbeat && rules.rule == BeatRule::timed && last != deviceTimes.end()
            && now - last->second.value < duplicateBeatWindowMs && std::abs (now - last->second.value) < beatClockJumpMs
            && last->second.source == source)
        {
            heard.verdict.skip = true;
            return heard;
        }
        const auto found = proxyTable.find (id);
        auto* proxy = found != proxyTable.end() ? found->second : nullptr;
        VProxyAdmission::ProxyView view;
        view.exists = proxy != nullptr;
        view.online = proxy != nullptr && proxy->VisProxyOnline();
        view.at = proxy != nullptr ? proxy->VgetDeviceIP() : 0;
        const bool counts = proxy != nullptr && (! rules.onlineProxyOnly || view.online);
        view.beatMakesProxy = ! counts && rules.rule == BeatRule::timed;
        judged = admission.Vjudge (announcement, view);
        if (judged.beat)
            vbookBeat (announcement, source, rules, counts ? proxy : nullptr, heard);
    }
    vcarryOut (id, judged);
    heard.verdict = judged.verdict;
    if (! judged.beat)
        return heard;

    auto& verdict = heard.verdict;
    const auto& anchored = judged.anchored;
    // The device names its anchor while it is elsewhere: the family asks for it.
    if (rules.rule == BeatRule::counted)
        verdict.askInformation = anchored.askNow;
    else if (heard.proxy == nullptr)
        verdict.askInformation = judged.mayAsk;
    else
    {
        // A device known only from its heartbeats is asked at each of them, as one
        // without a proxy is: whether it holds a place under the cap never decides
        // whether it is asked.
        // One whose heartbeat names another address than it holds, with no connection
        // held and answering for it, may have moved there: it is asked at once.
        // One whose heartbeat names its anchor while it is elsewhere is asked there at
        // once, whatever holds it elsewhere.
        const auto named = VUtility::VgetIPAddressValue (announcement.carried.ipAddress);
        const bool moved = rules.askKnownEveryMs > 0 && named != 0 && ! VProxyAdmission::VisHoldAnswered (announcement)
                           && heard.proxy->VgetDeviceIP() != named;
        const bool returns = rules.askKnownEveryMs > 0 && anchored.askNow;
        // Both are asked where they are named, whatever connection the device holds.
        if (returns || anchored.contest)
            verdict.askAt = named;
        // The other address of a contest whose anchor answered is asked as any
        // address is (the poller's shares and back-off bound it): its answer decides.
        // An address that holds its bound of answered devices is not asked for another.
        verdict.askInformation = (judged.heardOnly || moved || returns || anchored.contest
                                  || (rules.askKnownEveryMs > 0
                                      && heard.proxy->VclaimInformationRequest (now, rules.askKnownEveryMs)))
                                 && judged.mayAsk;
    }
    return heard;
}

uint64_t VDeviceProxyManager::vbeatSource (const VAnnouncement& beat)
{
    return ((uint64_t) beat.sender << 32) | VUtility::VgetIPAddressValue (beat.carried.ipAddress);
}

void VDeviceProxyManager::vbookBeat (const VAnnouncement& beat, uint64_t source, const BeatRules& rules, VDeviceProxy* proxy,
                                     Heard& heard)
{
    const auto id = beat.deviceID;
    // A flood of invented devices must not grow the table: past its bound, what is kept
    // for devices without a proxy goes (a real one is counted again).
    if ((int) deviceTimes.size() >= maximumUnknownBeats && deviceTimes.count (id) == 0)
        for (auto it = deviceTimes.begin(); it != deviceTimes.end();)
            it = proxyTable.count (it->first) == 0 ? deviceTimes.erase (it) : std::next (it);
    if (rules.rule == BeatRule::timed)
        deviceTimes[id] = { beat.now, source };
    if (proxy != nullptr)
    {
        if (rules.rule == BeatRule::counted)
            deviceTimes.erase (id);
        heard.proxy = proxy;
        heard.proxy->VacquireProxyUse();
    }
    else if (rules.rule == BeatRule::counted)
    {
        heard.missed = ++deviceTimes[id].value;
    }
}

void VDeviceProxyManager::vcarryOut (uint64_t id, const VProxyAdmission::Judgement& judged)
{
    // A place taken from a holder: the holder's proxy goes, with its listener calls,
    // without our lock; one of the answered total is set aside, its entry kept.
    if (judged.displaced)
        if (auto* proxy = vdetachDeviceProxy (*judged.displaced))
        {
            if (judged.setAside)
                vsetAside (*proxy);
            vfinishRemoval (proxy, *judged.displaced);
        }
    VProxyAdmission::VwriteLines (judged.lines);
    vfollowAnchor (id, judged.anchored);
}

bool VDeviceProxyManager::VtakeAnswer (uint64_t deviceID, uint32_t address)
{
    // A quiet device gave its place in the total: its tile goes, its entry stays.
    VProxyAdmission::Judgement judged;
    const bool taken = admission.VtakeAnswer (deviceID, address, &judged.displaced);
    judged.setAside = true;
    vcarryOut (deviceID, judged);
    return taken;
}

void VDeviceProxyManager::vheardAnswer (uint64_t deviceID, bool keptAlive)
{
    admission.Vheard (deviceID, 0, vnow());
    // The device answers over its own connection: the anchors judge it as they judge
    // an announcement (a conflict whose other address went quiet ends here too, when
    // nothing else of the ID is heard).
    uint32_t deviceAt = 0;
    if (keptAlive)
        VwithProxy (deviceID, [&deviceAt] (VDeviceProxy& proxy) { deviceAt = proxy.VgetDeviceIP(); });
    vfollowAnchor (deviceID, admission.VheardAnswering (deviceID, deviceAt));
}

void VDeviceProxyManager::vfollowAnchor (uint64_t deviceID, const VAddressAnchors::Verdict& anchored)
{
    if (anchored.dropAt != 0)
        vdropAt (deviceID, anchored.dropAt);
    if (anchored.changed)
        vshowAnchor (deviceID);
}

void VDeviceProxyManager::vshowAnchor (uint64_t deviceID)
{
    const auto anchor = admission.VgetAnchor (deviceID);
    const auto conflict = admission.VgetConflict (deviceID);
    VwithProxy (deviceID, [anchor, conflict] (VDeviceProxy& proxy) { proxy.VsetAnchorState (anchor, conflict); });
}

bool VDeviceProxyManager::VmayAskAt (uint64_t deviceID, uint32_t address)
{
    const auto judged = admission.VjudgeExchange (VAnnouncement::Kind::request, deviceID, address);
    vcarryOut (deviceID, judged);
    return ! judged.verdict.skip;
}

bool VDeviceProxyManager::VtakeAnswerFrom (uint64_t deviceID, uint32_t address)
{
    const auto judged = admission.VjudgeExchange (VAnnouncement::Kind::answer, deviceID, address);
    vcarryOut (deviceID, judged);
    return ! judged.verdict.skip;
}

bool VDeviceProxyManager::VuseAddress (uint64_t deviceID, uint32_t address)
{
    if (! admission.VuseAddress (deviceID, address))
        return false;
    vshowAnchor (deviceID);
    return true;
}

void VDeviceProxyManager::vreceiveDeviceInfo (uint64_t deviceID, const VDeviceID& identity, bool online,
                                              const InfoSteps& steps)
{
    auto found = vfindOrCreateProxy (deviceID, identity, steps.alwaysKeep);
    auto* proxy = found.proxy;
    if (proxy == nullptr)
    {
        // Admitted, answered or remembered, but no proxy came of it (a model without a
        // definition): it keeps no place, no answer and no place of the total.
        admission.VnoProxyCame (deviceID);
        return;
    }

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
    if (! VwithProxy (deviceID, [&] (VDeviceProxy& proxy) { proxy.VupdateProgress (finished, caption, fraction); }))
        VUtility::VlogMessageString (1, className + "::VDeviceLocalProgressUpdate: Error locating device proxy object");
}

void VDeviceProxyManager::vstatusReceived (uint64_t deviceID, uint32_t stateWord)
{
    vheardAnswer (deviceID);
    VwithProxy (deviceID, [stateWord] (VDeviceProxy& proxy)
    {
        proxy.VsetDeviceOnlineStatus (true);
        proxy.VsetDeviceStateWord (stateWord);
    });
}

void VDeviceProxyManager::vudpTestResponse (uint64_t deviceID)
{
    VwithProxy (deviceID, [] (VDeviceProxy& proxy)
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
