#include "devices/boreline/VBorelineDeviceProxyManager.h"

#include "core/VLog.h"
#include "devices/boreline/VBorelineDSPDeviceProxy.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "model/definitions/VBorelineDeviceDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/definitions/VMarwenDeviceDefinitionLibrary.h"
#include "model/identity/VBorelineDeviceID.h"

namespace
{
/** The first line's definition of a device that reports its model by the second
    line's own name ("BDP-1208" for "BDP-1208M"): the one of the same physical model
    and boot ID. Null when the name is no second-line model or none matches. */
VSharedDefinition borelineFirstLineCounterpart (const juce::String& modelName)
{
    auto& libraries = VDefinitionLibraryManager::VgetInstance();
    const auto named = libraries.VgetSharedDefinition (modelName);
    const auto* second = named != nullptr ? named->VasSecondLineDeviceDefinition() : nullptr;
    if (second == nullptr || second->VgetPhysicalModel().isEmpty())
        return {};
    auto& firstLine = libraries.VgetMarwenDeviceLibrary();
    for (const int id : firstLine.VgetDefinitionIDList())
    {
        auto candidate = firstLine.VfindDefinitionByID (id);
        const auto* first = candidate != nullptr ? candidate->VasFirstLineDeviceDefinition() : nullptr;
        if (first != nullptr && first->VgetPhysicalModel() == second->VgetPhysicalModel()
            && first->VgetBootID() == second->VgetBootID())
            return candidate;
    }
    return {};
}
} // namespace

VBorelineDeviceProxyManager::VBorelineDeviceProxyManager()
    : VFamilyProxyManager ("VBorelineDeviceProxyManager", true, VDeviceFamily::secondLine)
{
    VgetAdmission().VuseRules ({});
    // A second-line device's countdown starts from 0.
    VgetAdmission().VuseAnchorRules (0, false);
}

VBorelineDeviceProxyManager::~VBorelineDeviceProxyManager() = default;

void VBorelineDeviceProxyManager::VsetDeviceInfoRequester (std::function<void()> requester)
{
    const juce::ScopedLock sl (lock);
    deviceInfoRequester = std::move (requester);
}

void VBorelineDeviceProxyManager::VsetProxyService (VBorelineService* service, std::shared_ptr<VNetworkClock> waitClock)
{
    const juce::ScopedLock sl (lock);
    proxyService = service;
    proxyWaitClock = std::move (waitClock);
}

void VBorelineDeviceProxyManager::VjoinProxyService (VBorelineService* service)
{
    const juce::ScopedLock sl (lock);
    proxyService = service;
}

void VBorelineDeviceProxyManager::VleaveProxyService (VBorelineService* service)
{
    const juce::ScopedLock sl (lock);
    if (proxyService == service)
        proxyService = nullptr;
    // The proxies made meanwhile hold it too, and may outlive it.
    for (auto& entry : proxyTable)
        if (auto* line = entry.second->VasLineProxy())
            line->VforgetBorelineService (service);
}

VDeviceProxy* VBorelineDeviceProxyManager::vcreateProxy (const VDeviceID& identity)
{
    auto shared = vfindDeviceDefinition (identity.VgetModelName());
    if (shared == nullptr)
        shared = borelineFirstLineCounterpart (identity.VgetModelName());
    // Under `lock` (the proxy is made there): what the proxy needs comes first.
    return vcreateLineProxy (identity, shared, std::make_unique<VBorelineDeviceID>(), {},
                             [this] (VDeviceProxy& proxy)
                             {
                                 if (auto* line = proxy.VasLineProxy(); line != nullptr && proxyService != nullptr)
                                     line->VsetBorelineService (proxyService);
                                 if (proxyWaitClock != nullptr)
                                     proxy.VsetWaitClock (proxyWaitClock);
                             });
}

void VBorelineDeviceProxyManager::VDeviceInfoReceived (juce::int64 deviceID, VBorelineDeviceID& identity, bool online,
                                                       uint32_t sender)
{
    const auto id = (uint64_t) deviceID;
    // Anyone can send a device-information record: a device known only from it holds
    // one of the capped places until an exchange with it confirms it. A record from
    // another address than a confirmed device's anchor, while the anchor answers, is
    // not taken; the anchor's own brings the device back, and its check asks it there.
    VAnnouncementVerdict record;
    if (online)
        record = vcheckRecord (id, sender, identity.VgetIPAddressText());
    if (record.skip)
        return;
    vreceiveDeviceInfo (id, identity, online, {});
    if (record.askInformation)
        VDeviceNotification8035 (deviceID);
}

void VBorelineDeviceProxyManager::VaddKnownDevice (uint64_t deviceID, VBorelineDeviceID& identity)
{
    VDeviceInfoReceived ((juce::int64) deviceID, identity, false);
}

void VBorelineDeviceProxyManager::VDeviceHeartBeatReceived (juce::int64 deviceID, uint16_t stateWord, uint32_t sender)
{
    VAnnouncement heard;
    heard.deviceID = (uint64_t) deviceID;
    heard.sender = sender;
    BeatRules rules;
    rules.rule = BeatRule::counted;
    // A device that reports bit 0x1 is not taken for online while its proxy is offline.
    rules.onlineProxyOnly = (stateWord & 0x1) != 0;
    const auto beat = vcheckAnnouncement (heard, rules);
    // A heartbeat from the other address of an ID conflict is not taken; while the
    // device is away from its anchor, the anchor's record is asked for.
    if (beat.verdict.skip && ! VgetAdmission().VawaitsRemembered())
    {
        if (beat.verdict.askAt != 0)
            vrequestDeviceInfo (heard.now, true);
        return;
    }
    if (beat.proxy != nullptr)
    {
        beat.proxy->VsetDeviceStateWord (stateWord);
        beat.proxy->VsetDeviceOnlineStatus (true);
        VBaseProxy::VreleaseProxyUse (beat.proxy);
        vrequestDeviceInfo (heard.now, beat.verdict.askInformation || beat.verdict.askAt != 0);
        return;
    }

    // The broadcast goes at the 1st, 2nd, 4th ... 128th missed heartbeat, then every 128th.
    const auto count = beat.missed;
    const bool powerOfTwo = count <= 128 && (count & (count - 1)) == 0;
    if (powerOfTwo)
        missedRequestLine.Vlog ("VBorelineDeviceProxyManager::VDeviceHeartBeatReceived: *** Sending missed device info request!");
    vrequestDeviceInfo (heard.now, powerOfTwo || count % 128 == 0);
}

void VBorelineDeviceProxyManager::vrequestDeviceInfo (int64_t now, bool wanted)
{
    std::function<void()> requester;
    {
        const juce::ScopedLock sl (lock);
        if (wanted)
            deviceInfoRequestWaiting = true;
        if (! deviceInfoRequestWaiting || ! deviceInfoRequester)
            return;
        // A clock that went back does not hold the broadcast back for as long.
        const auto since = now - lastDeviceInfoRequestAt;
        if (since >= 0 && since < deviceInfoRequestGapMs)
            return;
        deviceInfoRequestWaiting = false;
        lastDeviceInfoRequestAt = now;
        ++deviceInfoRequests;
        requester = deviceInfoRequester;
    }
    requester();
}

int VBorelineDeviceProxyManager::VgetDeviceInfoRequestCount() const
{
    const juce::ScopedLock sl (lock);
    return deviceInfoRequests;
}

void VBorelineDeviceProxyManager::VDeviceLocalProgressUpdate (juce::int64 deviceID, bool, bool finished,
                                                              const juce::String& caption, double fraction)
{
    vprogressUpdate ((uint64_t) deviceID, finished, caption, fraction);
}

bool VBorelineDeviceProxyManager::VDeviceNotification8002 (juce::int64 deviceID)
{
    // The device asks for its values to be read now; the read runs on this thread.
    bool read = false;
    VwithProxy ((uint64_t) deviceID, [&read] (VDeviceProxy& proxy)
    {
        auto* dsp = proxy.VasSecondLineDSPProxy();
        read = dsp != nullptr && dsp->vreadDeviceCurrentValue();
    });
    return read;
}

void VBorelineDeviceProxyManager::VDeviceNotification8035 (juce::int64 deviceID)
{
    // The device asks for an online check, which runs on a pooled worker.
    VwithProxy ((uint64_t) deviceID, [] (VDeviceProxy& proxy)
    {
        if (proxy.VhasCapability (VDeviceCapability::secondLineDSP))
            proxy.VprocessRemoteCommand (0, 8);
    });
}

void VBorelineDeviceProxyManager::VDeviceUDPTestResponseReceived (juce::int64 deviceID)
{
    vudpTestResponse ((uint64_t) deviceID);
}
