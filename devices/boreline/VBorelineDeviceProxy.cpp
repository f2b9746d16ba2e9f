/*
 * Carries out the numbered commands for one device proxy, answers what the device can do, judges
 * its firmware version and runs its UDP test. Answers come from two sources: the model definition,
 * copied out as a shared pointer under `definitionLock`, and the device identity, read under
 * `identityLock`; a missing source gives a fixed fallback. When a definition is set or an identity
 * update succeeds, `VcheckDeviceFirmwareVersion` compares the two versions again and rewrites the
 * status flags. The UDP test is a state machine spread over `vstartUDPTest`,
 * `VhandleUDPTestResponse` and `VnetworkTimerCallback`, which share `udpTestState`, `udpTestTicks`
 * and `continuousTest`.
 */
#include "devices/boreline/VBorelineDeviceProxy.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "core/VTimeUtil.h"
#include "firmware/VPeloraFirmware.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/identity/VBorelineDeviceID.h"
#include "model/identity/VMarwenDeviceID.h"
#include "net/VNetworkClock.h"
#include "texts/VTextTables.h"

namespace
{
/** Calls `reader` with the identity when it is a second- or first-line identity. */
template <typename Value, typename Reader>
Value borelineProxyReadIdentity (const VBorelineDeviceID* second, const VMarwenDeviceID* first, Value fallback,
                                 Reader&& reader)
{
    // `reader` is a generic lambda compiled for both identity classes, so a getter used through
    // here must exist in each. The caller holds `identityLock`, and the result comes back by
    // value, so nothing refers to the identity once the lock is gone.
    if (second != nullptr)
        return reader (*second);
    if (first != nullptr)
        return reader (*first);
    return fallback;
}

/** The leading number of a version text: up to the first of " .-_". */
int borelineProxyMajorVersion (const juce::String& text)
{
    // "4.12-b3" gives "4" and so 4; an empty text gives 0.
    return text.initialSectionNotContaining (" .-_").getIntValue();
}
} // namespace

// Both line pointers refer to the same object the base receives, seen as its own class. A null
// identity is accepted: both pointers stay null and the readers below return their fallbacks.
VBorelineDeviceProxy::VBorelineDeviceProxy (VDeviceID* newIdentity)
    : VDeviceProxy (newIdentity),
      secondLineIdentity (newIdentity != nullptr ? newIdentity->VasSecondLineIdentity() : nullptr),
      firstLineIdentity (newIdentity != nullptr ? newIdentity->VasFirstLineIdentity() : nullptr)
{
    vsetClassKind (300001, VDeviceFamily::secondLine, VDeviceCapability::lineProtocol);
}

VBorelineDeviceProxy::~VBorelineDeviceProxy() = default;

void VBorelineDeviceProxy::VobjectInitialize()
{
    tcpTestState = 0;
    udpTestState = 0;
    // -1 means no test is waiting for an answer; 0 and above counts the network ticks since the
    // message went out.
    udpTestTicks = -1;
    continuousTest = false;
    vresetUDPCounters();
    usbLoading = false;
    usbAbortRequest = false;
    VsetUSBStatus ({}, 0.0);
    VDeviceProxy::VobjectInitialize();
}

void VBorelineDeviceProxy::vresetUDPCounters()
{
    udpSent = 0;
    udpReceived = 0;
    udpLost = 0;
    for (auto& counter : histogram)
        counter = 0;
}

juce::String VBorelineDeviceProxy::VgetUSBStatusText() const
{
    const juce::ScopedLock sl (usbStatusLock);
    return usbStatusText;
}

void VBorelineDeviceProxy::VsetUSBStatus (const juce::String& text, double progress)
{
    // Text and progress are stored one after the other, not as a pair, so a reader on another
    // thread can briefly see the new text with the old progress.
    VsetUSBStatusText (text);
    VsetUSBProgress (progress);
}

// The argument count is matched first and the command number second. A known number with the wrong
// count, such as 5 without arguments, is therefore not handled here and goes on to the base class.
bool VBorelineDeviceProxy::VperformRemoteCommand (int32_t command, const VRemoteArguments& args)
{
    switch (args.size())
    {
        case 0:
            switch (command)
            {
                case 0:  return VresetDevice();
                // The message goes out whether the test passed or failed, because the state to
                // show changes in both cases; the result is kept aside so that it can be returned
                // afterwards.
                case 9:  { const bool ok = VperformTCPTest(); VsendProxyActionMessage (VProxyAction::tcpTestChanged); return ok; }
                case 10: { const bool ok = VperformUDPTest(); VsendProxyActionMessage (VProxyAction::udpTestChanged); return ok; }
                case 12:
                    // State 0 makes `VnetworkTimerCallback` return before it counts a tick or
                    // sends the next message, which is what ends the repetition.
                    continuousTest = false;
                    udpTestState = 0;
                    VsendProxyActionMessage (VProxyAction::udpTestChanged);
                    return true;
                case 16: return VclearDeviceData();
                case 25: return VsyncDeviceRTClock();
                default: break;
            }
            break;

        case 1:
        {
            const auto& a = args.getReference (0);
            switch (command)
            {
                case 1:  return VsetDeviceName (a.toString());
                case 2:  return VsetDeviceFlash ((bool) a);
                case 3:  return VsetDeviceMute ((bool) a);
                case 4:  return VsetDevicePassword (a.toString());
                // A value without an object is refused here with false and does not fall through
                // to the base class.
                case 5:  return a.getObject() != nullptr && VsetDeviceNetworkConfig (a);
                case 6:  VsetSyncState (1); return true;
                case 11: return VstartContinuousUDPTest (a.toString());
                case 23:
                {
                    // The cast gives null both for a value without an object and for an object of
                    // another class, so either is refused before the firmware type is read.
                    auto* firmware = dynamic_cast<VPeloraFirmware*> (a.getObject());
                    if (firmware == nullptr)
                        return false;
                    return firmware->VgetFirmwareType() == VPeloraFirmware::firmwareTypeAndroidZip ? vloadAndroidDeviceFirmware (a)
                                                                                                   : vloadDeviceFirmware (a);
                }
                case 24: return a.getObject() != nullptr && vloadDeviceUSBFirmware (a);
                case 26: return VsetDeviceDNSIP ((uint32_t) (juce::int64) a);
                default: break;
            }
            break;
        }

        case 2:
            if (command == 27)
                return VsetDeviceTimeZone ((bool) args.getReference (0), args.getReference (1).toString());
            if (command == 30)
                return vbootDeviceIntoRecoveryMode (args.getReference (0).toString(), (int) args.getReference (1));
            break;

        default:
            break;
    }
    return VDeviceProxy::VperformRemoteCommand (command, args);
}

bool VBorelineDeviceProxy::VsetProxyOnlineFlag (bool newOnline)
{
    return vchangeOnlineFlag (newOnline, VProxyAction::onlineChanged, false);
}

bool VBorelineDeviceProxy::VupdateDeviceID (const VDeviceID& newIdentity)
{
    // Read before the base update, which can change the mark; the comparison below needs the old
    // value.
    const bool wasUpgrading = VisDeviceUpgrading();
    if (! VDeviceProxy::VupdateDeviceID (newIdentity))
        return false;
    // The update may have brought another version text, so the flags are worked out again. A
    // refused update returns earlier and leaves them alone.
    VcheckDeviceFirmwareVersion();
    if (VisDeviceUpgrading() != wasUpgrading)
        VsendProxyActionMessage (VProxyAction::firmwareChanged);
    return true;
}

juce::String VBorelineDeviceProxy::VgetDeviceModelName() const
{
    if (auto def = VgetDeviceDefinitionCache())
        return def->VgetDescription();
    return VDeviceProxy::VgetDeviceModelName();
}

int32_t VBorelineDeviceProxy::VgetDeviceObjectTypeID() const
{
    if (auto def = VgetDeviceDefinitionCache())
        return def->VgetNetworkViewGUIID();
    return 410000;
}

juce::String VBorelineDeviceProxy::VgetDeviceImageName() const
{
    // A definition with an empty image name is treated like a missing definition, so the caller
    // gets a usable name in both cases.
    if (auto def = VgetDeviceDefinitionCache())
        if (def->VgetImage().isNotEmpty())
            return def->VgetImage();
    return "device_default_png";
}

juce::String VBorelineDeviceProxy::VgetDeviceVersionText() const
{
    // The pointer itself never changes, but the values behind it can; holding the lock for the
    // whole text keeps the digital, analog and panel versions from one moment.
    const juce::ScopedLock sl (identityLock);
    auto* second = secondLineIdentity;
    if (second == nullptr)
        return {};
    return "Digital(" + second->VgetVersion() + ") Analog(" + juce::String (second->VgetAnalogBoardID()) + ":"
           + juce::String (second->VgetAnalogBoardVersion()) + ") Panel(" + juce::String (second->VgetPanelID()) + ":"
           + juce::String (second->VgetPanelVersion()) + ")";
}

int32_t VBorelineDeviceProxy::VgetDeviceIOCount (int32_t kind, int32_t direction) const
{
    auto def = VgetDeviceDefinitionCache();
    if (def == nullptr)
        return 0;
    // Only 1 means output; any other direction is counted as input.
    const bool out = direction == 1;
    switch (kind)
    {
        case 4: return out ? def->VgetNumOut() : def->VgetNumIn();
        case 2: return out ? def->VgetNumNetOut() : def->VgetNumNetIn();
        case 5: return out ? def->VgetNumLogicOut() : def->VgetNumLogicIn();
        default: return 0;
    }
}

bool VBorelineDeviceProxy::vperformPlainOnlineCommand (int32_t command, const VRemoteArguments& args,
                                                       const std::function<void()>& check)
{
    if (! args.isEmpty() || (command != 6 && command != 7))
        return false;
    if (command == 6)
    {
        // Confirmation and `check` come first, so the proxy is marked in step only after both have
        // run. Their outcome does not matter here: command 6 returns true even when the
        // confirmation read fails.
        vconfirmOnce();
        if (check)
            check();
        if (VgetSyncState() != 1)
            VsetSyncState (1);
    }
    return true;
}

// The flag is exchanged last in the condition, so a device that may not be confirmed yet does not
// use up its one try. Because reading and setting are one step, two workers cannot both get past
// it.
void VBorelineDeviceProxy::vconfirmOnce()
{
    // Going online confirms nothing for these kinds: one read of the extended
    // information, the first time the device is heard, tells a real unit from a
    // record anyone could send. A device remembered confirmed is read once too: its
    // answer over TCP is what gives it a place in its family's total, by its rank.
    // An address that answers for its bound of confirmed devices is not asked for
    // another; it is tried when it goes online again after one of them went, as a
    // device the full total refused is.
    // A first-line device is confirmed by its own information answer, and the
    // extended information is a second-line request.
    if (secondLineIdentity == nullptr || ! VmayConfirm() || confirmationTried.exchange (true))
        return;
    // The flag is given back only when the device answered but `VmarkConfirmed` refused it; the
    // next command 6 then tries again. A failed read leaves the flag set, so a silent device is
    // not asked each time it goes online.
    if (VreadDeviceExtendedInfo() && ! VmarkConfirmed())
        confirmationTried = false;
}

bool VBorelineDeviceProxy::vmarkLoadOutcome (bool loaded)
{
    // Stored even when unchanged: the write tells a mark after the load's hand-over
    // that the load has set its state.
    VsetSyncState (loaded ? 1 : 2);
    return loaded;
}

void VBorelineDeviceProxy::VsetDeviceOnlineStatus (bool newOnline)
{
    vsetOnlineStatusWithCommand (newOnline);
}

//==============================================================================
void VBorelineDeviceProxy::VsetDeviceDefinitionCache (VSharedDefinition newDefinition)
{
    {
        // The inner scope releases `definitionLock` before the firmware check, which takes that
        // lock again and then `identityLock`; the two are thus not held together.
        const juce::ScopedLock sl (definitionLock);
        definition = std::move (newDefinition);
    }
    VcheckDeviceFirmwareVersion();
}

std::shared_ptr<const VMarwenDeviceDefinition> VBorelineDeviceProxy::VgetDeviceDefinitionCache() const
{
    const juce::ScopedLock sl (definitionLock);
    // A definition of another class gives null, just like no definition. The returned pointer
    // shares ownership, so a caller may keep using it after another thread has replaced the cached
    // one.
    return std::dynamic_pointer_cast<const VMarwenDeviceDefinition> (definition);
}

template <typename Value, typename Reader>
Value VBorelineDeviceProxy::vreadDefinition (Value fallback, Reader&& reader) const
{
    // The local pointer keeps the definition alive while `reader` runs, and `definitionLock` is
    // already released by then.
    auto def = VgetDeviceDefinitionCache();
    return def != nullptr ? reader (*def) : fallback;
}

// Without a definition each of these capabilities is refused, so a device of unknown model offers
// none of them.
bool VBorelineDeviceProxy::VcanFlash() const          { return vreadDefinition (false, [] (auto& d) { return d.VcanFlash(); }); }
bool VBorelineDeviceProxy::VcanMute() const           { return vreadDefinition (false, [] (auto& d) { return d.VcanMute(); }); }
bool VBorelineDeviceProxy::VcanClearData() const      { return vreadDefinition (false, [] (auto& d) { return d.VcanClearData(); }); }
bool VBorelineDeviceProxy::VcanCheckClock() const     { return vreadDefinition (false, [] (auto& d) { return d.VcheckClock(); }); }
bool VBorelineDeviceProxy::VcanSetNetwork() const     { return vreadDefinition (false, [] (auto& d) { return d.VcanSetNetwork(); }); }
bool VBorelineDeviceProxy::VcanTestNetwork() const    { return vreadDefinition (false, [] (auto& d) { return d.VcanTestNetwork(); }); }
bool VBorelineDeviceProxy::VcanSetPassword() const    { return vreadDefinition (false, [] (auto& d) { return d.VcanSetPassword(); }); }
bool VBorelineDeviceProxy::VcanRemoteReset() const    { return vreadDefinition (false, [] (auto& d) { return d.VcanRemoteReset(); }); }
bool VBorelineDeviceProxy::VcanUpgradeFirmware() const { return vreadDefinition (false, [] (auto& d) { return d.VcanUpgradeFirmware(); }); }
bool VBorelineDeviceProxy::VcanUpgradeFrontPanelFirmware() const
{
    return vreadDefinition (false, [] (auto& d) { return d.VcanUpgradeFrontPanelFirmware(); });
}
bool VBorelineDeviceProxy::VcanUpgradeIOFirmware() const { return vreadDefinition (false, [] (auto& d) { return d.VcanUpgradeIOFirmware(); }); }
int32_t VBorelineDeviceProxy::VgetFirmwareType() const { return vreadDefinition (0, [] (auto& d) { return d.VgetFirmwareType(); }); }
uint16_t VBorelineDeviceProxy::VgetBootID() const     { return vreadDefinition ((uint16_t) 0, [] (auto& d) { return (uint16_t) d.VgetBootID(); }); }

bool VBorelineDeviceProxy::VcanRecoverDevice() const
{
    // Model and unit must both agree: the definition has to allow recovery over the network and
    // the first-line identity has to report it. A second-line device always gives false.
    if (! vreadDefinition (false, [] (auto& d) { return d.VcanRecoverOverNetwork(); }))
        return false;
    const juce::ScopedLock sl (identityLock);
    auto* first = firstLineIdentity;
    return first != nullptr && first->VhasNetworkRecovery();
}

bool VBorelineDeviceProxy::VhasDanteCard() const
{
    auto def = VgetDeviceDefinitionCache();
    if (def == nullptr || ! def->VisDante())
        return false;
    const juce::ScopedLock sl (identityLock);
    auto* first = firstLineIdentity;
    // Without a first-line identity there is no reported card to look at, so the definition alone
    // decides. A first-line device needs both a hardware module ID in the definition and a
    // non-zero card type in the identity.
    if (first == nullptr)
        return true;
    return def->VgetHardwareModuleID() != 0 && first->VgetDanteCardType() != 0;
}

// Without a definition or an identity there is nothing to compare, and the flags keep their last
// values instead of being cleared.
void VBorelineDeviceProxy::VcheckDeviceFirmwareVersion()
{
    auto def = VgetDeviceDefinitionCache();
    if (def == nullptr)
        return;
    juce::String deviceVersion;
    {
        // The version is copied out so that the comparison and the flag changes below run without
        // `identityLock`.
        const juce::ScopedLock sl (identityLock);
        if (identity == nullptr)
            return;
        deviceVersion = identity->VgetVersion();
    }
    const auto bits = VgetFirmwareStateBits (def->VgetCPUFirmware(), deviceVersion);
    const bool behind = (bits & 0x4) != 0, majorBehind = (bits & 0x8) != 0;
    // At most one of the two bits is set, and both flags are written each time. A device that
    // moves from a major version behind to a minor one therefore loses 0x8 as it gains 0x4.
    VsetStatusFlags (0x4, behind);
    VsetStatusFlags (0x8, majorBehind);
}

//==============================================================================
uint32_t VBorelineDeviceProxy::VgetFirmwareStateBits (const juce::String& modelText, const juce::String& deviceText)
{
    // Both texts are brought to the dotted form before they are compared, so "4_7" and "4.7" count
    // as the same version.
    const auto modelVersion = modelText.replaceCharacter ('_', '.');
    const auto deviceVersion = deviceText.replaceCharacter ('_', '.');
    if (VUtility::VisNewerOrSameVersion (modelVersion, deviceVersion))
        return 0;
    if (modelVersion.isEmpty())
        return 0x4;
    // Needed because an empty text has major number 0: against a model version "0_9" the
    // comparison below would find 0 and 0 and answer 0x4 instead of 0x8.
    if (deviceVersion.isEmpty())
        return 0x8;
    // Reached only when the device is behind. Model "5_1" against device "4.9" compares 5 with 4
    // and gives 0x8; model "4_7" against "4.2" has equal major numbers and gives 0x4.
    return borelineProxyMajorVersion (modelVersion) > borelineProxyMajorVersion (deviceVersion) ? 0x8u : 0x4u;
}

juce::String VBorelineDeviceProxy::VgetDevicePassword() const
{
    const juce::ScopedLock sl (identityLock);
    return borelineProxyReadIdentity (secondLineIdentity, firstLineIdentity, juce::String(), [] (auto& id) { return id.VgetDevicePassword(); });
}

juce::String VBorelineDeviceProxy::VgetLocalPassword() const
{
    const juce::ScopedLock sl (identityLock);
    return borelineProxyReadIdentity (secondLineIdentity, firstLineIdentity, juce::String(), [] (auto& id) { return id.VgetLocalPassword(); });
}

bool VBorelineDeviceProxy::VhasDevicePassword() const
{
    return VgetDevicePassword().isNotEmpty();
}

bool VBorelineDeviceProxy::VisLocalPasswordAccepted() const
{
    const juce::ScopedLock sl (identityLock);
    // A device without a password accepts any local one, even an empty one. Both passwords are
    // read under one lock, so an update cannot come between them.
    return borelineProxyReadIdentity (secondLineIdentity, firstLineIdentity, false, [] (auto& id)
                                      { return id.VgetDevicePassword().isEmpty() || id.VgetLocalPassword() == id.VgetDevicePassword(); });
}

bool VBorelineDeviceProxy::VsetLocalPassword (const juce::String& password, bool skipCheck)
{
    {
        const juce::ScopedLock sl (identityLock);
        if (secondLineIdentity != nullptr)
            secondLineIdentity->VsetLocalPassword (password);
        else if (firstLineIdentity != nullptr)
            firstLineIdentity->VsetLocalPassword (password);
        else
            return false;
    }
    // The password is already stored at this point, so false means it does not match, not that it
    // was dropped. With `skipCheck` the comparison is left out; without an identity the method has
    // returned false before this.
    return skipCheck || VisLocalPasswordAccepted();
}

bool VBorelineDeviceProxy::VisDeviceUpgrading() const
{
    const juce::ScopedLock sl (identityLock);
    return borelineProxyReadIdentity (secondLineIdentity, firstLineIdentity, false, [] (auto& id) { return id.VisUpgrading(); });
}

// The member pointer chooses which four-byte field to read, so address, mask and gateway share one
// locked path. The bytes are turned into a number while the lock is held, because they lie inside
// the identity.
uint32_t VBorelineDeviceProxy::vreadDanteAddress (int n, const uint8_t (VDanteInterfaceSettings::*address)[4]) const
{
    const juce::ScopedLock sl (identityLock);
    return borelineProxyReadIdentity (secondLineIdentity, firstLineIdentity, (uint32_t) 0,
                                      [n, address] (auto& id) { return VUtility::VgetIPAddressValue (id.VgetDanteInterface (n).*address); });
}

uint32_t VBorelineDeviceProxy::VgetDanteIP (int n) const
{
    return vreadDanteAddress (n, &VDanteInterfaceSettings::ipAddress);
}

uint32_t VBorelineDeviceProxy::VgetDanteSubnet (int n) const
{
    return vreadDanteAddress (n, &VDanteInterfaceSettings::subnetMask);
}

uint32_t VBorelineDeviceProxy::VgetDanteGateway (int n) const
{
    return vreadDanteAddress (n, &VDanteInterfaceSettings::gateway);
}

bool VBorelineDeviceProxy::VgetDanteDHCP (int n) const
{
    const juce::ScopedLock sl (identityLock);
    return borelineProxyReadIdentity (secondLineIdentity, firstLineIdentity, false, [n] (auto& id) { return id.VgetDanteInterface (n).VgetDHCP(); });
}

uint32_t VBorelineDeviceProxy::VgetDeviceDNSIP() const
{
    const juce::ScopedLock sl (identityLock);
    return borelineProxyReadIdentity (secondLineIdentity, firstLineIdentity, (uint32_t) 0,
                                      [] (auto& id) { return VUtility::VgetIPAddressValue (id.VgetDNSServer()); });
}

bool VBorelineDeviceProxy::VgetDeviceNTP() const
{
    const juce::ScopedLock sl (identityLock);
    return borelineProxyReadIdentity (secondLineIdentity, firstLineIdentity, false, [] (auto& id) { return id.VgetNTP(); });
}

juce::String VBorelineDeviceProxy::VgetDeviceTimeZone() const
{
    const juce::ScopedLock sl (identityLock);
    return borelineProxyReadIdentity (secondLineIdentity, firstLineIdentity, juce::String(), [] (auto& id) { return id.VgetTimeZone(); });
}

// Upper limits, inclusive and in rising order, which the search in `VhandleUDPTestResponse` relies
// on. The last slot also takes slower answers and lost ones.
const int VBorelineDeviceProxy::histogramLimits[numHistogramSlots] = { 1, 2, 3, 5, 10, 20, 30, 50, 100, 500, 1000, 2000, 3000 };


bool VBorelineDeviceProxy::vstartUDPTest (const juce::String& interfaceAddress)
{
    // State 1 must be set for the timer callback to count this test at all. If the send fails,
    // state 3 makes that callback return early, so a continuous test sends nothing further either.
    udpTestState = 1;
    if (! vsendUDPTestMessage (interfaceAddress))
    {
        udpTestTicks = -1;
        udpTestState = 3;
        return false;
    }
    // Send time, wait counter and sent count are touched only after the message went out, so a
    // failed send is not counted.
    udpSendTime = vnowMs();
    udpTestTicks = 0;
    ++udpSent;
    return true;
}

bool VBorelineDeviceProxy::VperformUDPTest()
{
    return vstartUDPTest ({});
}

bool VBorelineDeviceProxy::VperformUDPTestOnInterface (const juce::String& interfaceAddress)
{
    return vstartUDPTest (interfaceAddress);
}

bool VBorelineDeviceProxy::VstartContinuousUDPTest (const juce::String& interfaceAddress)
{
    continuousTest = true;
    // Clearing comes before the first send, which already counts as sent; the other way round that
    // message would be missing from the totals.
    vresetUDPCounters();
    {
        const juce::ScopedLock sl (testLock);
        // Kept for `VnetworkTimerCallback`, which sends the following messages on the same
        // interface.
        testInterface = interfaceAddress;
    }
    const bool sent = VperformUDPTestOnInterface (interfaceAddress);
    VsendProxyActionMessage (VProxyAction::udpTestChanged);
    return sent;
}

void VBorelineDeviceProxy::VhandleUDPTestResponse()
{
    if (continuousTest.load())
    {
        // The first answer takes the wait away in one step. A second answer to the same message
        // finds -1 and returns uncounted, unless the next message has already gone out.
        if (udpTestTicks.exchange (-1) == -1)
            return;
        ++udpReceived;
        const auto roundTrip = vnowMs() - udpSendTime.load();
        // Starts at the last slot in case no limit fits. A 4 ms answer passes over 1, 2 and 3 and
        // stops at limit 5, slot 3; a 4000 ms answer exceeds all limits and stays in slot 12.
        int slot = numHistogramSlots - 1;
        for (int i = 0; i < numHistogramSlots; ++i)
            if (histogramLimits[i] >= roundTrip)
            {
                slot = i;
                break;
            }
        ++histogram[slot];
    }
    else
    {
        // Leaving state 1 stops the timer callback from counting on towards the failure limit. A
        // single test records no round trip.
        udpTestState = 2;
        udpTestTicks = -1;
    }
    VsendProxyActionMessage (VProxyAction::udpTestChanged);
}

void VBorelineDeviceProxy::VnetworkTimerCallback()
{
    // The base's work is due on each tick, so it runs before the early return for a proxy without
    // a running test.
    VDeviceProxy::VnetworkTimerCallback();
    if (udpTestState.load() != 1)
        return;

    // The value before this tick decides. It is 0 on the first callback after a send, so a
    // continuous test is given up on the fifth callback, which reads 4.
    const int before = udpTestTicks.load();
    if (before >= 0)
    {
        udpTestTicks = before + 1;
        if (continuousTest.load())
        {
            if (before > 3)
            {
                ++udpLost;
                // A lost answer is put in the slowest slot as well, so that slot holds answers
                // over 2000 ms together with losses, and the histogram covers both received and
                // lost tests.
                ++histogram[numHistogramSlots - 1];
                udpTestTicks = -1;
                VsendProxyActionMessage (VProxyAction::udpTestChanged);
            }
        }
        else if (before > 60)
        {
            // A single test gets here when 61 is read, on the 62nd callback after the send. State
            // 3 ends it, and nothing is sent again.
            udpTestTicks = -1;
            udpTestState = 3;
            VsendProxyActionMessage (VProxyAction::udpTestChanged);
        }
    }

    // The counter is read afresh, since -1 may come from an answer since the last tick or from the
    // loss just recorded. Either way the next message goes out in this same callback, and none is
    // sent while one is still waiting.
    if (continuousTest.load() && udpTestTicks.load() == -1)
    {
        juce::String address;
        {
            // The address is copied so that sending does not hold `testLock`.
            const juce::ScopedLock sl (testLock);
            address = testInterface;
        }
        VperformUDPTestOnInterface (address);
    }
}

void VBorelineDeviceProxy::VgetUDPTestCounters (int32_t& sent, int32_t& lost, int32_t* counters) const
{
    // Each counter is read on its own, so while a test runs the totals can differ by a message or
    // so. `counters` may be null; otherwise it needs room for `numHistogramSlots` values.
    sent = udpSent.load();
    lost = udpLost.load();
    if (counters != nullptr)
        for (int i = 0; i < numHistogramSlots; ++i)
            counters[i] = histogram[i].load();
}

//==============================================================================
namespace
{
// Unlike `borelineProxyReadIdentity` this ignores a second-line identity, which gets the fallback
// for values that only the first line reports.
template <typename Value, typename Reader>
Value borelineProxyReadFirstLine (const VMarwenDeviceID* first, Value fallback, Reader&& reader)
{
    return first != nullptr ? reader (*first) : fallback;
}
} // namespace

juce::String VBorelineDeviceProxy::VgetDeviceSerialNumber() const
{
    const juce::ScopedLock sl (identityLock);
    return borelineProxyReadFirstLine (firstLineIdentity, juce::String(), [] (auto& id) { return id.VgetSerialNumber(); });
}

int32_t VBorelineDeviceProxy::VgetMainBoardTypeID() const
{
    const juce::ScopedLock sl (identityLock);
    // The main board type is the identity's Dante card type, the same value `VhasDanteCard` tests,
    // so 0 means that no type was reported.
    return borelineProxyReadFirstLine (firstLineIdentity, 0, [] (auto& id) { return id.VgetDanteCardType(); });
}

int32_t VBorelineDeviceProxy::VgetCardTypeID (int slot) const
{
    const juce::ScopedLock sl (identityLock);
    return borelineProxyReadFirstLine (firstLineIdentity, 0, [slot] (auto& id) { return id.VgetCardType (slot); });
}

juce::String VBorelineDeviceProxy::VgetCardVersion (int slot) const
{
    const juce::ScopedLock sl (identityLock);
    return borelineProxyReadFirstLine (firstLineIdentity, juce::String(), [slot] (auto& id) { return id.VgetCardVersion (slot); });
}

bool VBorelineDeviceProxy::VgetFirstLineDanteCardID (int32_t& cardID) const
{
    const juce::ScopedLock sl (identityLock);
    auto* first = firstLineIdentity;
    if (first == nullptr)
        return false;
    cardID = first->VgetDanteCardID();
    return true;
}

int32_t VBorelineDeviceProxy::VgetSamplingRate() const
{
    const juce::ScopedLock sl (identityLock);
    return borelineProxyReadFirstLine (firstLineIdentity, 0, [] (auto& id) { return id.VgetSamplingRate(); });
}

juce::String VBorelineDeviceProxy::vreadFirstLineText (const juce::String& (VMarwenDeviceID::*text)() const noexcept) const
{
    const juce::ScopedLock sl (identityLock);
    // The getters return references into the identity. The lambda's plain return type turns that
    // into a copy while the lock is still held, so the caller's text cannot change under it.
    return borelineProxyReadFirstLine (firstLineIdentity, juce::String(), [text] (auto& id) { return (id.*text)(); });
}

juce::String VBorelineDeviceProxy::VgetNetlistHash() const
{
    return vreadFirstLineText (&VMarwenDeviceID::VgetNetlistHash);
}

juce::String VBorelineDeviceProxy::VgetSchematicHash() const
{
    return vreadFirstLineText (&VMarwenDeviceID::VgetSchematicHash);
}

juce::String VBorelineDeviceProxy::VgetSchedulerHash() const
{
    return vreadFirstLineText (&VMarwenDeviceID::VgetSchedulerHash);
}

juce::String VBorelineDeviceProxy::VgetControllerHash() const
{
    return vreadFirstLineText (&VMarwenDeviceID::VgetControllerHash);
}

juce::String VBorelineDeviceProxy::VgetTouchConfigHash() const
{
    return vreadFirstLineText (&VMarwenDeviceID::VgetTouchControllerHash);
}

bool VBorelineDeviceProxy::VhasScheduler() const
{
    const juce::ScopedLock sl (identityLock);
    return borelineProxyReadFirstLine (firstLineIdentity, false, [] (auto& id) { return id.VhasScheduler(); });
}

bool VBorelineDeviceProxy::VhasController() const
{
    const juce::ScopedLock sl (identityLock);
    return borelineProxyReadFirstLine (firstLineIdentity, false, [] (auto& id) { return id.VhasController(); });
}

void VBorelineDeviceProxy::VgetResourceValues (int32_t& data1, int32_t& data2, int32_t& program1, int32_t& program2,
                                               int32_t& external1, int32_t& external2) const
{
    const juce::ScopedLock sl (identityLock);
    // The order of this array is the index order of `VgetResourceUsage`: 0 and 1 are data, 2 and 3
    // program, 4 and 5 external memory. Moving an entry would swap values without any error.
    int32_t* out[] = { &data1, &data2, &program1, &program2, &external1, &external2 };
    auto* first = firstLineIdentity;
    for (int i = 0; i < 6; ++i)
        *out[i] = first != nullptr ? first->VgetResourceUsage (i) : 0;
}

int32_t VBorelineDeviceProxy::VgetResourceValue7() const
{
    const juce::ScopedLock sl (identityLock);
    return borelineProxyReadFirstLine (firstLineIdentity, 0, [] (auto& id) { return id.VgetTemperature(); });
}

int32_t VBorelineDeviceProxy::VgetResourceValue8() const
{
    const juce::ScopedLock sl (identityLock);
    return borelineProxyReadFirstLine (firstLineIdentity, 0, [] (auto& id) { return id.VgetDSPErrorCount(); });
}

juce::String VBorelineDeviceProxy::VgetPresetHash (int presetNumber) const
{
    const juce::ScopedLock sl (identityLock);
    return identity != nullptr ? identity->VgetPresetHash (presetNumber) : juce::String();
}

bool VBorelineDeviceProxy::VstartNetworkFirmwareUpgrade (const juce::var& firmware, juce::String& error)
{
    return vstartFirmwareUpgrade (23, firmware, error);
}

bool VBorelineDeviceProxy::VstartUSBFirmwareUpgrade (const juce::var& firmware, juce::String& error)
{
    return vstartFirmwareUpgrade (24, firmware, error);
}

// False with `error` untouched means there was no firmware object; false with a text means the
// command was not taken. True says only that the command was accepted, not that the upgrade
// succeeded.
bool VBorelineDeviceProxy::vstartFirmwareUpgrade (int32_t command, const juce::var& firmware, juce::String& error)
{
    if (firmware.getObject() == nullptr)
        return false;
    if (VprocessRemoteCommand (0, command, firmware))
        return true;
    error = VUtility::VgetMessageText (214);
    return false;
}

VNetworkClock& VBorelineDeviceProxy::VgetSerialClock() const
{
    // The caller gets a plain reference, and a clock handed in is kept alive by `serialClock`;
    // replacing it during a serial procedure could leave that reference dangling.
    return serialClock != nullptr ? *serialClock : VNetworkClock::VgetSystemClock();
}

int VBorelineDeviceProxy::VgetTestStateMessage (int32_t state)
{
    switch (state)
    {
        case 1:  return 60;
        case 2:  return 57;
        case 3:  return 58;
        // State 0 and any unknown value read as ready.
        default: return 56;
    }
}
