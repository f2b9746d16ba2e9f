#include "devices/marwen/VMarwenDeviceProxyManager.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "devices/frame/VDeviceFamilies.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/marwen/VMarwenService.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/identity/VMarwenDeviceID.h"
#include "net/VNetworkTimerManager.h"

namespace
{
/** Known devices are asked for their device information this often. */
constexpr int64_t informationIntervalMs = 10000;
/** The longest a keep-alive answer holds a device online, in ticks (an hour). */
constexpr juce::int64 longestHoldTicks = 3600;
} // namespace

VMarwenDeviceProxyManager::VMarwenDeviceProxyManager()
    : VServedProxyManager ("VMarwenDeviceProxyManager", true, VDeviceFamily::firstLine)
{
    VgetAdmission().VuseRules ({});
    // A first-line device's countdown starts from 10; a remembered one is asked at its
    // address before an announcement from another is.
    VgetAdmission().VuseAnchorRules (10, true);
}

//==============================================================================
juce::String VMarwenDeviceProxyManager::vduplicateNameText() const
{
    return "try to add in duplicate device Name for ID ";
}

void VMarwenDeviceProxyManager::vsetAside (VDeviceProxy& proxy)
{
    if (auto* line = proxy.VasFirstLineProxy())
        line->VcloseConnections();
}

void VMarwenDeviceProxyManager::vdropAt (uint64_t deviceID, uint32_t address)
{
    VgetService().VdropDeviceAt ((juce::int64) deviceID, VUtility::VgetIPAddressString (address));
}

VDeviceProxy* VMarwenDeviceProxyManager::vcreateProxy (const VDeviceID& identity)
{
    auto newIdentity = std::make_unique<VMarwenDeviceID>();
    auto& firstLineIdentity = *newIdentity;
    return vcreateLineProxy (identity, vfindDeviceDefinition (identity.VgetModelName()), std::move (newIdentity),
                             [&firstLineIdentity] (const VMarwenDeviceDefinition& definition)
                             { VMarwenDeviceProxy::VderiveCardTypes (firstLineIdentity, definition); },
                             [this] (VDeviceProxy& proxy)
                             {
                                 proxy.VsetService (vchosenService());
                                 proxy.VsetWaitClock (vwaitClock());
                             });
}

void VMarwenDeviceProxyManager::VleaveProxyService (VMarwenService* leaving)
{
    // Under `lock`, where proxies are made: none made from here on is given it.
    const juce::ScopedLock sl (lock);
    if (vchosenService() == leaving)
        VsetService (nullptr);
    for (auto& entry : proxyTable)
        if (auto* line = entry.second->VasFirstLineProxy())
            line->VforgetService (leaving);
}

int32_t VMarwenDeviceProxyManager::vproxyTypeFor (int32_t definedType) const
{
    const auto* kind = VDeviceFamilies::VfindKindByProxyType (definedType);
    return kind != nullptr && kind->heardByFirstLineAs != 0 ? kind->heardByFirstLineAs : definedType;
}

void VMarwenDeviceProxyManager::VDeviceInfoReceived (juce::int64 deviceID, VMarwenDeviceID& identity, bool online,
                                                     bool queried)
{
    const bool remote = queried;
    identity.VsetRemote (remote);
    // An answer carrying another serial number than the one the device was confirmed
    // with moves it but writes neither that serial number nor the name it gives.
    if (online && ! VgetAdmission().VmayRewriteEntry ((uint64_t) deviceID, VUtility::VgetIPAddressValue (identity.VgetIPAddressText()),
                                                      identity.VgetSerialNumber()))
        VwithProxy ((uint64_t) deviceID, [&identity] (VDeviceProxy& proxy)
        {
            if (const auto* held = dynamic_cast<const VMarwenDeviceID*> (proxy.VgetIdentity()))
            {
                identity.VsetSerialNumber (held->VgetSerialNumber());
                identity.VsetDeviceName (held->VgetDeviceName());
            }
        });

    InfoSteps steps;
    steps.tellUpdated = true;
    steps.beforeUpdate = [remote] (VDeviceProxy& proxy)
    {
        if (remote)
            proxy.VresetOnlineCountdown();
        else
            proxy.VsetCountdownBase (0);
    };
    steps.beforeOnline = [online] (VDeviceProxy& proxy)
    {
        if (online && proxy.VisProxyOnline() && proxy.VgetSyncState() == 2)
            proxy.VprocessRemoteCommand (0, 6);
    };
    vreceiveDeviceInfo ((uint64_t) deviceID, identity, online, steps);
    // Information the device itself sent: it is no longer known only from heartbeats.
    if (online)
    {
        // Anchored where it answered, unless it has an anchor.
        auto& gate = VgetAdmission();
        if (gate.Vconfirm ((uint64_t) deviceID, VUtility::VgetIPAddressValue (identity.VgetIPAddressText()), true,
                           identity.VgetSerialNumber()))
        {
            VwithProxy ((uint64_t) deviceID, [] (VDeviceProxy& proxy) { proxy.VsetConfirmedFlag(); });
            VshowAnchor ((uint64_t) deviceID);
        }
    }
}

void VMarwenDeviceProxyManager::VaddKnownDevice (uint64_t deviceID, VMarwenDeviceID& identity)
{
    VDeviceInfoReceived ((juce::int64) deviceID, identity, false, identity.VisRemote());
}

VAnnouncementVerdict VMarwenDeviceProxyManager::VcheckDeviceHeartBeat (const VAnnouncement& announcement)
{
    auto record = announcement;
    BeatRules rules;
    rules.askKnownEveryMs = informationIntervalMs;
    const auto heard = vcheckAnnouncement (record, rules);
    if (heard.proxy != nullptr)
        VBaseProxy::VreleaseProxyUse (heard.proxy);
    if (! heard.verdict.makeHeardOnly)
        return heard.verdict;

    // A heard device: its information, offline, with the reported model, whose text
    // is also its first name until its information arrives.
    const auto& carried = record.carried;
    VMarwenDeviceID identity;
    identity.VsetModelName (carried.model);
    identity.VsetDeviceName (carried.model);
    vfillHeardIdentity (identity, record.deviceID, carried.ipAddress, carried.gateway, carried.subnetMask, carried.dhcp);
    VDeviceInfoReceived ((juce::int64) record.deviceID, identity, false, false);
    return heard.verdict;
}

uint32_t VMarwenDeviceProxyManager::VgetAnchorAddress (juce::int64 deviceID)
{
    return VgetAdmission().VgetAnchor ((uint64_t) deviceID);
}

void VMarwenDeviceProxyManager::VDeviceInfoRequestFailed (juce::int64 deviceID, const juce::String& ipAddress,
                                                          const juce::String& gateway, const juce::String& subnetMask,
                                                          bool dhcp)
{
    // A request that got no answer says nothing of a confirmed device: what a heartbeat
    // named at another address than the device holds (a stranger naming its ID, at any
    // rate) moves neither its address nor its settings; only its answer there does.
    const bool confirmed = VgetAdmission().VisConfirmed ((uint64_t) deviceID);
    VwithProxy ((uint64_t) deviceID, [&] (VDeviceProxy& proxy)
    {
        if (confirmed && proxy.VgetDeviceIPText() != ipAddress)
            return;
        proxy.VupdateNetworkSettings (ipAddress, gateway, subnetMask, dhcp);
        proxy.VsetSyncState (2);
    });
}

void VMarwenDeviceProxyManager::VDeviceStatusReceived (juce::int64 deviceID, int32_t status)
{
    vstatusReceived ((uint64_t) deviceID, (uint32_t) status);
}

void VMarwenDeviceProxyManager::VDeviceKeepAliveReplyReceived (juce::int64 deviceID, int32_t status, int periodMs)
{
    // The answer comes over the device's own connection once a period, while its
    // heartbeats may be lost among a flood of datagrams: the countdown of a device
    // whose heartbeats do not get through must outlast the period, one tick more for
    // an answer that comes a little late.
    const juce::int64 tickMs = VNetworkTimerManager::Options().tickPeriodMs;
    const auto ticks = (int32_t) juce::jlimit ((juce::int64) 0, longestHoldTicks,
                                               (juce::jmax ((juce::int64) 0, (juce::int64) periodMs) + tickMs - 1) / tickMs + 1);
    vheardAnswer ((uint64_t) deviceID, true);
    VwithProxy ((uint64_t) deviceID, [status, ticks] (VDeviceProxy& proxy)
    {
        proxy.VsetDeviceOnlineStatus (true);
        proxy.VholdOnline (ticks);
        proxy.VsetDeviceStateWord ((uint32_t) status);
    });
}

void VMarwenDeviceProxyManager::VDeviceLocalProgressUpdate (juce::int64 deviceID, bool, bool finished,
                                                            const juce::String& caption, double fraction)
{
    vprogressUpdate ((uint64_t) deviceID, finished, caption, fraction);
}

bool VMarwenDeviceProxyManager::VmadeNoProxy (juce::int64 deviceID)
{
    return VfindDeviceProxy ((uint64_t) deviceID) == nullptr;
}

void VMarwenDeviceProxyManager::VDeviceUdpTestResponseReceived (juce::int64 deviceID)
{
    vudpTestResponse ((uint64_t) deviceID);
}

void VMarwenDeviceProxyManager::VDeviceUpdateReceived (juce::int64 deviceID)
{
    VwithProxy ((uint64_t) deviceID, [] (VDeviceProxy& proxy) { proxy.VwaitForDesignOperation(); });
}

bool VMarwenDeviceProxyManager::VgetDSPDeviceProxyList (juce::Array<VMarwenDSPDeviceProxy*>& list) const
{
    const juce::ScopedLock sl (lock);
    for (auto& entry : proxyTable)
        if (auto* dsp = entry.second->VasFirstLineDSPProxy())
            list.add (dsp);
    return ! list.isEmpty();
}
