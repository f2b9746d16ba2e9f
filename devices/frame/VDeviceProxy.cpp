/*
 * Keeps what the program knows of one device: its identity, whether it is online, its sync state
 * and the progress of its operations. The identity is read and written under identityLock, and
 * change messages go out after the lock is released, so that listeners never run inside it. Online
 * reports refill a countdown that the network timer lowers tick by tick; when it runs out, the
 * device goes offline. Confirmation and address questions go to the proxy manager of the device's
 * family.
 */
#include "devices/frame/VDeviceProxy.h"

#include "core/VAddressUtil.h"
#include "core/VHeartbeatMonitorLog.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "devices/frame/VDeviceFamilies.h"
#include "devices/frame/VDeviceProxyManager.h"
#include "net/VNetworkTimerManager.h"

VDeviceProxy::VDeviceProxy (VDeviceID* newIdentity)
    : identity (newIdentity)
{
}

// The timer holds a plain pointer to this listener, so the proxy must be taken off its list before
// it is gone.
VDeviceProxy::~VDeviceProxy()
{
    if (auto* timer = VNetworkTimerManager::VfindInstance())
        timer->VremoveTimerListener (this);
}

void VDeviceProxy::VobjectInitialize()
{
    VBaseProxy::VobjectInitialize();
    // A countdown of -1 stands for offline, which VholdOnline relies on.
    onlineCountdown = -1;
    syncState = 0;
}

bool VDeviceProxy::VrunsWithoutDevice (int32_t command) noexcept
{
    // 6 and 7 are the commands vsetOnlineStatusWithCommand gives after a change to online or
    // offline; 7 in particular has to run when the device can no longer be reached.
    return command == 6 || command == 7 || command == 12 || command == 24 || command == 30;
}

bool VDeviceProxy::vrefusesUnreachable (int32_t command) const
{
    if (VrunsWithoutDevice (command) || VcanReachDevice())
        return false;
    VUtility::VlogMessageString (1, "VDeviceProxy->VprocessRemoteCommand: Device \"" + VgetDeviceName()
                                        + "\" cannot be reached (no identity of its kind or no service). Command "
                                        + juce::String (command) + " refused!");
    return true;
}

// Only mode 0 is checked for reachability here; other modes go straight to the base class.
bool VDeviceProxy::VprocessRemoteCommand (int32_t mode, int32_t command, const VRemoteArguments& arguments)
{
    // A worker would only find out later, after whoever gave the command took its
    // start for success.
    if (mode == 0 && vrefusesUnreachable (command))
        return false;
    return VBaseProxy::VprocessRemoteCommand (mode, command, arguments);
}

bool VDeviceProxy::VstartRemoteCommand (int32_t command, const VRemoteArguments& arguments, VCommandDone done)
{
    // On a refusal `done` is dropped without being called, so the false result is the only sign
    // the caller gets.
    if (vrefusesUnreachable (command))
        return false;
    return VBaseProxy::VstartRemoteCommand (command, arguments, std::move (done));
}

bool VDeviceProxy::VsetProxyOnlineFlag (bool newOnline)
{
    return VBaseProxy::VsetProxyOnlineFlag (newOnline);
}

bool VDeviceProxy::vchangeOnlineFlag (bool newOnline, int action, bool followTimer)
{
    // The class name in the call bypasses an override in a derived class, which could otherwise
    // lead back here. When the flag is not changed, no message is sent and the timer stays as it
    // was.
    if (! VDeviceProxy::VsetProxyOnlineFlag (newOnline))
        return false;
    VsendProxyActionMessage (action);
    // Without followTimer the caller changes only the flag and its message; the countdown then
    // does not run on account of this call.
    if (! followTimer)
        return true;
    if (newOnline)
    {
        if (auto* timer = VNetworkTimerManager::VgetInstance())
            timer->VaddTimerListener (this);
    }
    else if (auto* timer = VNetworkTimerManager::VfindInstance())
    {
        timer->VremoveTimerListener (this);
    }
    return true;
}

void VDeviceProxy::vsetOnlineStatusWithCommand (bool newOnline)
{
    // VsetDeviceOnlineStatus returns nothing, so the flag is compared before and after. A repeated
    // report therefore gives no second command.
    const bool before = VisProxyOnline();
    VDeviceProxy::VsetDeviceOnlineStatus (newOnline);
    if (VisProxyOnline() != before)
        VprocessRemoteCommand (0, newOnline ? 6 : 7);
}

//==============================================================================
bool VDeviceProxy::VupdateDeviceID (const VDeviceID& newIdentity)
{
    bool idChanged = false, nameChanged = false;
    {
        const juce::ScopedLock sl (identityLock);
        if (identity == nullptr || identity->VisEqual (newIdentity))
            return false;
        // Both differences must be taken before the copy, after which the two identities would
        // match. A change in neither ID nor name, such as a new address, is copied and returns
        // true but sends no message.
        idChanged = ! identity->VisSameDeviceID (newIdentity);
        nameChanged = ! identity->VisSameName (newIdentity);
        identity->VcopyFrom (newIdentity, true);
    }
    if (idChanged)
        VsendProxyActionMessage (VProxyAction::identityChanged);
    if (nameChanged)
        VsendProxyActionMessage (VProxyAction::nameChanged);
    return true;
}

// This and the getters below return a value taken under the lock, so it stays usable when another
// thread replaces the identity's contents. Without an identity they give an empty string, 0 or
// false.
juce::String VDeviceProxy::VgetDeviceModelName() const
{
    const juce::ScopedLock sl (identityLock);
    return identity != nullptr ? identity->VgetModelName() : juce::String();
}

uint64_t VDeviceProxy::VgetDeviceMac() const
{
    const juce::ScopedLock sl (identityLock);
    return identity != nullptr ? VUtility::VgetMACAddressValue (identity->VgetMAC()) : 0;
}

juce::String VDeviceProxy::VgetDeviceIPText() const
{
    const juce::ScopedLock sl (identityLock);
    return identity != nullptr ? identity->VgetIPAddressText() : juce::String();
}

uint32_t VDeviceProxy::VgetDeviceIP() const
{
    const juce::ScopedLock sl (identityLock);
    return identity != nullptr ? VUtility::VgetIPAddressValue (identity->VgetIPAddress()) : 0;
}

uint32_t VDeviceProxy::VgetDeviceSubnetMask() const
{
    const juce::ScopedLock sl (identityLock);
    return identity != nullptr ? VUtility::VgetIPAddressValue (identity->VgetSubnetMask()) : 0;
}

uint32_t VDeviceProxy::VgetDeviceGateway() const
{
    const juce::ScopedLock sl (identityLock);
    return identity != nullptr ? VUtility::VgetIPAddressValue (identity->VgetGateway()) : 0;
}

bool VDeviceProxy::VgetDeviceDHCP() const
{
    const juce::ScopedLock sl (identityLock);
    return identity != nullptr && identity->VgetDHCP();
}

juce::String VDeviceProxy::VgetDeviceSerialNumber() const
{
    // Only first-line identities carry a serial number (see the line proxy).
    return {};
}

juce::String VDeviceProxy::VgetDeviceVersion() const
{
    const juce::ScopedLock sl (identityLock);
    return identity != nullptr ? identity->VgetVersion() : juce::String();
}

int32_t VDeviceProxy::VgetDeviceIOCount (int32_t, int32_t) const
{
    return 0;
}

uint64_t VDeviceProxy::VgetDeviceID() const
{
    const juce::ScopedLock sl (identityLock);
    return identity != nullptr ? identity->VgetID() : 0;
}

juce::String VDeviceProxy::VgetDeviceName() const
{
    const juce::ScopedLock sl (identityLock);
    return identity != nullptr ? identity->VgetDeviceName() : juce::String();
}

void VDeviceProxy::VsetDeviceID (uint64_t newID)
{
    juce::String line;
    {
        const juce::ScopedLock sl (identityLock);
        if (identity == nullptr)
            return;
        const auto oldID = identity->VgetID();
        // Only replacing one known ID by a different one is worth a log line; a first ID (old
        // value 0) or the same ID again is silent. The text is built under the lock and logged
        // after it.
        if (oldID != 0 && oldID != newID)
            line = "VDeviceProxy->VsetDeviceID: Overriding Deivce ID Old " + juce::String (oldID) + ", New "
                   + juce::String (newID) + " for device \"" + identity->VgetDeviceName() + "\"";
        identity->VsetID (newID);
    }
    if (line.isNotEmpty())
        VUtility::VlogMessageString (2, line);
}

void VDeviceProxy::VstoreDeviceName (const juce::String& name)
{
    {
        const juce::ScopedLock sl (identityLock);
        if (identity == nullptr)
            return;
        identity->VsetDeviceName (name);
    }
    // Sent even when the name is the same as before, unlike in VupdateDeviceID.
    VsendProxyActionMessage (VProxyAction::nameChanged);
}

// Copies without any message; a caller whose listeners must learn of the change uses
// VupdateDeviceID.
void VDeviceProxy::VcopyDeviceID (const VDeviceID& other)
{
    const juce::ScopedLock sl (identityLock);
    if (identity != nullptr)
        identity->VcopyFrom (other, true);
}

// Only this proxy's identity is locked: the caller must keep other threads away from the target.
// False means that the target was left untouched, either for lack of an identity or because it is
// this proxy's own.
bool VDeviceProxy::VcopyIdentityTo (VDeviceID& target, bool whole) const
{
    const juce::ScopedLock sl (identityLock);
    if (identity == nullptr || identity.get() == &target)
        return false;
    if (whole)
        target.VcopyWhole (*identity);
    else
        target.VcopyFrom (*identity, false);
    return true;
}

bool VDeviceProxy::VwriteIdentityXML (juce::OutputStream& stream) const
{
    const juce::ScopedLock sl (identityLock);
    if (identity == nullptr)
        return false;
    return VisConfirmed() ? identity->VwriteXMLWithFlag (stream, confirmedAttribute) : identity->VwriteXML (stream);
}

bool VDeviceProxy::VsetConfirmedFlag (bool announce)
{
    // The exchange lets exactly one caller see the change from false to true, so the message goes
    // out once even when two threads confirm together.
    if (confirmed.exchange (true))
        return false;
    if (announce)
        VsendProxyActionMessage (VProxyAction::identityChanged);
    return true;
}

namespace
{
VDeviceProxyManager* managerOfFamily (VDeviceFamily family)
{
    auto* entry = VDeviceFamilies::VfindFamily (family);
    return entry != nullptr ? entry->VfindProxyManager() : nullptr;
}
} // namespace

bool VDeviceProxy::VmarkConfirmed()
{
    auto* manager = managerOfFamily (VgetFamily());
    // The exchange went to the device's address: it counts there, unless the address
    // answers for its bound of other devices already, or another address is the
    // device's anchor and answers for it.
    const auto address = VgetDeviceIP();
    if (manager != nullptr && ! manager->VtakeAnswerFrom (VgetDeviceID(), address))
        return false;
    // The result is ignored on purpose of order: an already confirmed device still goes on to the
    // admission step below, which may anchor it at this address.
    VsetConfirmedFlag();
    // The family's gate lets the place it held for the device go; the device is
    // anchored where it answered, unless it has an anchor.
    if (manager != nullptr && manager->VgetAdmission().Vconfirm (VgetDeviceID(), address))
        manager->VshowAnchor (VgetDeviceID());
    return true;
}

bool VDeviceProxy::VmayConfirm() const
{
    auto* manager = managerOfFamily (VgetFamily());
    // With no manager there is no one to object, so asking is allowed, in line with
    // VmarkConfirmed, which then confirms without a check. VuseAddress differs: it needs a manager
    // to succeed.
    return manager == nullptr || manager->VmayAskAt (VgetDeviceID(), VgetDeviceIP());
}

// Each value is announced by its own message and only when it differs. A new conflict under an
// unchanged anchor sends stateWordChanged alone.
void VDeviceProxy::VsetAnchorState (uint32_t anchor, uint32_t conflict)
{
    if (anchorAddress.exchange (anchor) != anchor)
        VsendProxyActionMessage (VProxyAction::identityChanged);
    if (conflictAddress.exchange (conflict) != conflict)
        VsendProxyActionMessage (VProxyAction::stateWordChanged);
}

bool VDeviceProxy::VuseAddress (uint32_t address)
{
    auto* manager = managerOfFamily (VgetFamily());
    return manager != nullptr && manager->VuseAddress (VgetDeviceID(), address);
}

bool VDeviceProxy::VisSameModel (const VDeviceID& other) const
{
    const juce::ScopedLock sl (identityLock);
    return identity != nullptr && identity->VisSameModelName (other);
}

//==============================================================================
int32_t VDeviceProxy::vgetOfflineTolerance()
{
    return VSystemSettings::get().offlineTolerance;
}

// The kinds passed in this class are 0 for going online, 1 for going offline and 2 for a tick with
// an overdue heartbeat. The texts are copied under the lock so that the logging itself runs
// outside it.
void VDeviceProxy::vlogHeartbeat (int kind) const
{
    if (! VUtility::VisHeartbeatMonitorRunning())
        return;
    juce::String name, mac, ip;
    {
        const juce::ScopedLock sl (identityLock);
        if (identity == nullptr)
            return;
        name = identity->VgetDeviceName();
        mac = VUtility::VgetMACAddressString (identity->VgetMAC());
        ip = identity->VgetIPAddressText();
    }
    VUtility::VlogDeviceHeartbeatStatus (kind, name, mac, ip);
}

void VDeviceProxy::VnetworkTimerCallback()
{
    // fetch_sub gives the value before the decrement. With a countdown of 13, thirteen ticks see
    // 13 down to 1, and the fourteenth sees 0 and takes the device offline.
    const auto remembered = onlineCountdown.fetch_sub (1);
    if (remembered <= 0)
        VsetDeviceOnlineStatus (false);

    // One tick after a refill is normal and not logged. With base 10 and tolerance 3 the refill is
    // 13 and the limit 12: the first tick leaves 12, the second leaves 11 and is logged. The
    // online test comes after the step above, which may just have ended the online state.
    if (VisProxyOnline() && onlineCountdown.load() < vgetOfflineTolerance() - 1 + countdownBase.load())
        vlogHeartbeat (2);
}

void VDeviceProxy::VresetOnlineCountdown()
{
    // The base is kept for later online reports as well, which refill to base plus tolerance. The
    // plain store below sets the countdown whatever it held, a longer hold included.
    countdownBase = 10;
    onlineCountdown = 10 + vgetOfflineTolerance();
}

void VDeviceProxy::VholdOnline (int32_t ticks)
{
    // With 30 ticks and a tolerance of 3 a countdown of 12 is raised to 33, while one of 40 is
    // left alone. A failed exchange reloads `current`, so a timer tick or an offline change in
    // between is judged afresh.
    const int32_t held = ticks + vgetOfflineTolerance();
    auto current = onlineCountdown.load();
    // Offline, the countdown is -1: a hold never brings the device back.
    while (current >= 0 && current < held && ! onlineCountdown.compare_exchange_weak (current, held))
    {
    }
}

void VDeviceProxy::VsetDeviceOnlineStatus (bool newOnline)
{
    // True only on a real change; the log lines and the timer registration hang on it, whereas the
    // refill at the end serves repeated online reports too.
    const bool changed = VsetProxyOnlineFlag (newOnline);
    if (changed)
    {
        vlogHeartbeat (newOnline ? 0 : 1);
        VUtility::VlogMessageString (4, "VDeviceProxy->VsetDeviceOnlineStatus: Device " + juce::String (VgetDeviceID())
                                            + (newOnline ? " Go ONLINE" : " Go OFFLINE"));
        if (! newOnline)
        {
            if (auto* timer = VNetworkTimerManager::VfindInstance())
                timer->VremoveTimerListener (this);
            // Written last, so that a later VholdOnline finds the device offline and leaves it so.
            onlineCountdown = -1;
            return;
        }
        if (auto* timer = VNetworkTimerManager::VgetInstance())
            timer->VaddTimerListener (this);
    }
    else if (! newOnline)
    {
        // Already offline: there is no countdown to refill and no report to count.
        return;
    }
    // Counts every online report that gets here, the repeated ones included.
    ++onlineReports;
    // The restart never shortens a hold that runs longer (`VholdOnline`): a heartbeat
    // right after a keep-alive reply must not leave the device to the next heartbeats.
    const int32_t restart = countdownBase.load() + vgetOfflineTolerance();
    // With base 10 and tolerance 3 the goal is 13: a countdown of 9, or the -1 of a device just
    // come online, rises to 13, and a hold at 33 stays.
    auto current = onlineCountdown.load();
    while (current < restart && ! onlineCountdown.compare_exchange_weak (current, restart))
    {
    }
}

// An unchanged word returns false without a message, so a device that repeats its state does not
// stir the listeners.
bool VDeviceProxy::VsetDeviceStateWord (uint32_t word)
{
    {
        const juce::ScopedLock sl (identityLock);
        if (identity == nullptr || identity->VgetStatusFlags() == word)
            return false;
        identity->VsetStatusFlags (word);
    }
    VsendProxyActionMessage (VProxyAction::stateWordChanged);
    return true;
}

//==============================================================================
void VDeviceProxy::VsetSyncState (int32_t state)
{
    int32_t previous = 0;
    {
        const juce::SpinLock::ScopedLockType sl (syncStateLock);
        // State and counter change under one lock, or VsetSyncStateUnlessWrittenSince could slip
        // in between and miss this write. The counter rises even when the state stays the same, as
        // that too is a newer statement.
        previous = syncState.exchange (state);
        ++syncStateWrites;
    }
    // Sent after the lock is released: a juce::SpinLock is not re-entrant, so a listener asking
    // for the write count would hang inside it.
    if (previous != state)
        VsendProxyActionMessage (VProxyAction::syncStateChanged);
}

uint32_t VDeviceProxy::VgetSyncStateWrites() const
{
    const juce::SpinLock::ScopedLockType sl (syncStateLock);
    return syncStateWrites;
}

// Meant for a result that took time to obtain: read VgetSyncStateWrites first, then hand that
// count in here. If 5 was read and another write made it 6, this returns false and the newer state
// stands. True means written, even if the state was equal.
bool VDeviceProxy::VsetSyncStateUnlessWrittenSince (int32_t state, uint32_t writesSeen)
{
    int32_t previous = 0;
    {
        const juce::SpinLock::ScopedLockType sl (syncStateLock);
        if (syncStateWrites != writesSeen)
            return false;
        previous = syncState.exchange (state);
        ++syncStateWrites;
    }
    if (previous != state)
        VsendProxyActionMessage (VProxyAction::syncStateChanged);
    return true;
}

void VDeviceProxy::VsetLoading (bool flag)
{
    // The flag often ends silently (a closing request with no transfer, a load that
    // fails where no status flag changes): its listeners would keep the last "f" they
    // read, taken while it was still set.
    bool changed = loading.exchange (flag) != flag;
    if (! flag)
    {
        // A transfer that fails sends no finishing event, so the progress it began
        // would outlive the operation ("Reading Current Value" under a unit that
        // has long stopped): the end of the operation ends its progress.
        const juce::ScopedLock sl (identityLock);
        // Bit 0 is tested so that ending an operation without a progress entry does not count as a
        // change. This runs even if the loading flag was already off.
        if (identity != nullptr && (identity->VgetModeFlags() & 1u) != 0)
        {
            identity->VclearRuntimeEntry();
            changed = true;
        }
    }
    if (changed)
        VsendProxyActionMessage (VProxyAction::progressChanged);
}

// With `step` one step is finished and `fraction` is not used; without it `fraction` is the part
// done of the current step, or of the whole when no total is set.
void VDeviceProxy::VupdateProgress (bool step, const juce::String& text, double fraction)
{
    {
        const juce::ScopedLock sl (identityLock);
        if (identity == nullptr)
            return;
        const int total = progressTotal.load();
        if (step)
        {
            int done = progressStep.load();
            if (total > 0)
                done = ++progressStep;
            // Of 4 steps, finishing the second shows 0.5; finishing the fourth clears the entry
            // instead of showing 1. Without a total a finished step clears it as well.
            if (total > 0 && done < total)
                identity->VsetRuntimeEntry (text, (double) done / (double) total);
            else
                identity->VclearRuntimeEntry();
        }
        else
        {
            // With 1 of 4 steps done and the current one half way, this is (1 + 0.5) / 4 = 0.375.
            const double value = total > 0 ? ((double) progressStep.load() + fraction) / (double) total : fraction;
            identity->VsetRuntimeEntry (text, value);
        }
    }
    VsendProxyActionMessage (VProxyAction::progressChanged);
}

void VDeviceProxy::VcountFailedDesignLoad()
{
    ++failedDesignLoads;
    VsendProxyActionMessage (VProxyAction::progressChanged);
}

// The mask goes to the identity's mode bits, the ones VgetStatusFlags reads, not to the device's
// state word. The message is sent whether or not a bit changed.
bool VDeviceProxy::VsetStatusFlags (uint32_t mask, bool on)
{
    {
        const juce::ScopedLock sl (identityLock);
        if (identity == nullptr)
            return false;
        if (on)
            identity->VsetModeBits (mask);
        else
            identity->VclearModeBits (mask);
    }
    VsendProxyActionMessage (VProxyAction::progressChanged);
    return true;
}

// On false, `text` and `fraction` keep what the caller had in them.
bool VDeviceProxy::VgetProgress (juce::String& text, double& fraction) const
{
    const juce::ScopedLock sl (identityLock);
    if (identity == nullptr)
        return false;
    text = identity->VgetRuntimeText();
    fraction = identity->VgetRuntimeValue();
    return true;
}

uint32_t VDeviceProxy::VgetStatusFlags() const
{
    const juce::ScopedLock sl (identityLock);
    return identity != nullptr ? identity->VgetModeFlags() : 0;
}

// Reads the identity's status flags, while this class's VgetStatusFlags reads its mode flags; the
// two words must not be mixed up.
uint32_t VDeviceProxy::VgetDeviceStateWord() const
{
    const juce::ScopedLock sl (identityLock);
    return identity != nullptr ? identity->VgetStatusFlags() : 0;
}

bool VDeviceProxy::stateBit (int bit) const
{
    // `bit` must lie in 0 to 31, as a wider shift of a 32-bit word is undefined. A word of 0x6
    // gives true for bit 1 and false for bit 0.
    return ((VgetDeviceStateWord() >> bit) & 1u) != 0;
}

int32_t VDeviceProxy::VgetFirmwareUpgradeState() const
{
    const auto flags = VgetStatusFlags();
    // Bit 0x8 outranks 0x4: flags 0xC give 0, 0x4 alone gives 1 and neither gives 2, which is also
    // the answer without an identity.
    if ((flags & 0x8) != 0)
        return 0;
    return (flags & 0x4) != 0 ? 1 : 2;
}

bool VDeviceProxy::VgetClockCheckResults (bool& second) const
{
    // Read once, so that both results come from the same moment. `second` is set even when the
    // function returns false: 0x10 gives false with `second` true.
    const auto flags = VgetStatusFlags();
    second = (flags & 0x10) != 0;
    return (flags & 0x2) != 0;
}

bool VDeviceProxy::vstartOnlineCheckProcess()
{
    // Test and set under one lock let only one of two threads begin. Whoever gets true must call
    // vendOnlineCheckProcess on every way out, or all later checks are skipped; whoever gets false
    // must not call it.
    const juce::ScopedLock sl (onlineCheckLock);
    if (onlineCheckRunning)
    {
        VUtility::VlogMessage (2, "VDeviceProxy->vstartOnlineCheckProcess: --- Online checking already in progress! Skip this one.");
        return false;
    }
    onlineCheckRunning = true;
    return true;
}

void VDeviceProxy::vendOnlineCheckProcess()
{
    const juce::ScopedLock sl (onlineCheckLock);
    onlineCheckRunning = false;
}

// The base has no cached schematic to give and leaves both arguments untouched.
bool VDeviceProxy::VcopyCachedSchematic (juce::MemoryBlock&, juce::String&)
{
    return false;
}
