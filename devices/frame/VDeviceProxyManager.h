#pragma once

#include "devices/frame/VAnnouncement.h"
#include "devices/frame/VDeviceProxy.h"
#include "devices/frame/VLineProxyMaker.h"
#include "devices/frame/VProxyAdmission.h"
#include "devices/frame/VProxyListenerLists.h"
#include "model/definitions/VObjectDefinition.h"

#include <juce_events/juce_events.h>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>

/**
    What the proxy managers of the device families share: one proxy per 64-bit device
    ID, the name table that notices two devices with one name, the per-device times
    or counts of the heartbeat handling, and the one step every announcement takes.
    Its listeners (`VProxyListenerLists`) are told of added and updated proxies and
    of removed ones; its proxies are made by `VLineProxyMaker`.

    Locks: `lock` guards the tables and is held for table work only. Listener calls,
    the message-manager lock, identity updates, online changes and the start of
    remote commands all happen after it is released; a proxy used outside the lock is
    held (`VacquireProxyUse`) so a concurrent removal cannot free it. Listener calls
    from other threads are made under the JUCE message-manager lock and skipped when
    it cannot be had (the thread is being stopped).

    Removing a proxy calls the removal listeners, tells the value proxies to forget
    the device (`VsetRemovedDeviceHandler`), and gives the proxy up; it is deleted when
    no worker still runs one of its commands.

    Who may have a proxy, and who may be asked, is its gate's to decide
    (`VgetAdmission`, a `VProxyAdmission` under `lock`): every announcement of a
    family comes through one step (`vcheckAnnouncement`) with its record, sender
    included, and leaves with one verdict; the manager acts on it (a quiet holder's
    proxy goes) after the gate has answered.
*/
class VDeviceProxyManager : public VProxyListenerLists, protected VLineProxyMaker
{
public:
    /** `className` begins the manager's log lines. */
    VDeviceProxyManager (const char* className, bool keepsNameTable);
    virtual ~VDeviceProxyManager();

    /** The proxy of the ID, or null. The pointer is valid on the message thread until
        the proxy's removal is reported. */
    VDeviceProxy* VfindDeviceProxy (uint64_t deviceID) const;
    /** The identity of the ID's proxy, or null. */
    VDeviceID* VgetDeviceIdentity (uint64_t deviceID) const;
    int VgetProxyCount() const;

    /** Removes the proxy of an offline device (the network view's removal); false
        (logged) when there is none or it is online. */
    virtual bool VremoveOfflineProxy (uint64_t deviceID);

    /** While the heartbeat monitor runs: one ONLINE line per online proxy. */
    void VreportHeartbeatStatus();

    /** Called with the ID of each device whose proxy a manager removed, after the
        removal listeners and before the proxy is given up (not by a manager whose
        devices have no value proxies): the value proxies forget the device. Installed
        once at start-up, before any other thread runs (`VregisterDeviceKinds`). */
    static void VsetRemovedDeviceHandler (std::function<void (uint64_t deviceID)> handler);

    /** Milliseconds of the manager's clock (tests move it by hand). */
    using Clock = std::function<int64_t()>;
    void VsetClock (Clock clock);

    /** The gate of the family's devices (any thread; it takes `lock`). */
    VProxyAdmission& VgetAdmission() const noexcept     { return admission; }

    /** The device answered over TCP from `address`: whether its answer is taken (the
        gate's `VtakeAnswer`); a quiet device whose place in the family's total it took
        loses its proxy, its entry in the known-device file kept. */
    bool VtakeAnswer (uint64_t deviceID, uint32_t address);

    /** The user's choice of the device's address (its setup dialog's new address, or
        the other address of its conflict; 0: none until it next answers): its anchor
        from now on, what names it there is asked at once and its answer brings the
        device there. False when nothing changed. Any thread. */
    bool VuseAddress (uint64_t deviceID, uint32_t address);
    /** Whether the device may be asked at `address`, and whether its answer from there
        is taken: the family's step of a request and of an answer (anchors, the bound per
        address and the total), for exchanges a proxy makes itself. */
    bool VmayAskAt (uint64_t deviceID, uint32_t address);
    bool VtakeAnswerFrom (uint64_t deviceID, uint32_t address);
    /** The proxy takes the anchor and conflict the gate holds for the ID. */
    void VshowAnchor (uint64_t deviceID)                { vshowAnchor (deviceID); }

    /** Heartbeats of devices without a proxy remembered at most (duplicate times and
        counts); past it those of devices without a proxy are forgotten. */
    static constexpr int maximumUnknownBeats = 8192;

    /** Runs `work` on the ID's proxy, held outside `lock`; false when there is none. */
    template <typename Work>
    bool VwithProxy (uint64_t deviceID, Work&& work) const
    {
        auto* proxy = vholdProxy (deviceID);
        if (proxy == nullptr)
            return false;
        work (*proxy);
        VBaseProxy::VreleaseProxyUse (proxy);
        return true;
    }

protected:
    struct Found
    {
        VDeviceProxy* proxy = nullptr;  ///< held: release with VBaseProxy::VreleaseProxyUse
        bool added = false;
    };

    /** Steps common to every family's device information: find the proxy, replace an
        offline one of another model (unless `alwaysKeep`), or create one with
        `vcreateProxy` and add it. The result is held, or null when nothing was created. */
    Found vfindOrCreateProxy (uint64_t deviceID, const VDeviceID& identity, bool alwaysKeep);

    /** Builds the family's proxy for an identity (under `lock`); null (logged) for an
        unknown model. */
    virtual VDeviceProxy* vcreateProxy (const VDeviceID& identity) = 0;

    /** Stores the proxy under its ID (and name); see the log lines of duplicates. */
    void vaddDeviceProxy (uint64_t deviceID, const juce::String& name, VDeviceProxy* proxy, bool& added);
    /** Removes the ID's proxy with its listener calls; logged when there is none. */
    void vremoveDeviceProxy (uint64_t deviceID);
    /** Under `lock`: takes the proxy out of every table; null when there is none. */
    VDeviceProxy* vdetachDeviceProxy (uint64_t deviceID);
    /** Outside `lock`: removal listeners, DSP proxies forget the device, proxy given up. */
    void vfinishRemoval (VDeviceProxy* proxy, uint64_t deviceID);
    /** The proxy held, or null. */
    VDeviceProxy* vholdProxy (uint64_t deviceID) const;

    //==============================================================================
    // What every family's service listener does the same way

    /** How a family keeps `deviceTimes` for heartbeats. */
    enum class BeatRule
    {
        timed,   ///< the time of the last accepted heartbeat; one within 100 ms of it is a duplicate
        counted  ///< the number of heartbeats of a device without a (fitting) proxy
    };
    struct BeatRules
    {
        BeatRule rule = BeatRule::timed;
        bool onlineProxyOnly = false;   ///< an offline proxy counts as none
        int64_t askKnownEveryMs = 0;    ///< timed: a device with a proxy is asked this often (0: never)
    };
    /** What the step found besides its verdict. */
    struct Heard
    {
        VAnnouncementVerdict verdict;
        VDeviceProxy* proxy = nullptr;  ///< heartbeat: the device's proxy, held (release with VBaseProxy::VreleaseProxyUse)
        int64_t missed = 0;             ///< counted: this heartbeat's number, 0 when a proxy was found
    };
    /** The one step of an announcement (its `now` set here, from the manager's clock):
        - heartbeat: booked under `lock` (the sender renews its place, the duplicate
          test or the count of `rules`); timed: one without a proxy is asked and, when
          it carried a model and the gate admits it, a proxy known only from it is made;
          one with a proxy is asked while known only from datagrams, or each
          `askKnownEveryMs`; a request goes only where the gate lets it be asked;
        - record: one with a proxy is heard again, one without made when admitted,
          else skipped;
        - answer: skipped when the gate does not take it from its sender (a place
          refused, `refusedPlace`);
        - request: skipped when the gate does not let it be asked at the address.
        A place taken from a quiet holder removes that holder's proxy, without `lock`. */
    Heard vcheckAnnouncement (VAnnouncement& announcement, const BeatRules& rules);
    /** Under `lock`: a heartbeat the gate let through is booked by `rules` (its time and source, or
        its count while no proxy `counts` it); `proxy`, when one counts it, is held in
        `heard`. */
    void vbookBeat (const VAnnouncement& beat, uint64_t source, const BeatRules& rules, VDeviceProxy* proxy, Heard& heard);
    /** A heartbeat's sender and the address it names, as one key. */
    static uint64_t vbeatSource (const VAnnouncement& beat);
    /** Outside `lock`: what a judgement decided for others than the announcement (a
        displaced holder, the address the device left, its anchor shown, the lines). */
    void vcarryOut (uint64_t deviceID, const VProxyAdmission::Judgement& judged);

    /** The steps of device information that differ between the families. */
    struct InfoSteps
    {
        bool alwaysKeep = false;    ///< an existing proxy is never replaced
        bool tellUpdated = false;   ///< an existing proxy's update is told to the listeners
        std::function<void (VDeviceProxy&)> beforeUpdate;   ///< before the identity update
        std::function<void (VDeviceProxy&)> beforeOnline;   ///< after the listeners, before the online change
        std::function<void (VDeviceProxy&)> afterOnline;
    };
    /** A device's information: find, replace or create its proxy, update an existing
        one's identity, tell the listeners, then set its online state. */
    void vreceiveDeviceInfo (uint64_t deviceID, const VDeviceID& identity, bool online, const InfoSteps& steps);
    /** Progress of a transfer for the ID's proxy; logged when there is none. */
    void vprogressUpdate (uint64_t deviceID, bool finished, const juce::String& caption, double fraction);
    /** The device answered over its own connection (`keptAlive`: its keep-alive, at
        its address): its place in the total is renewed, and the anchors' verdict of it
        carried out. */
    void vheardAnswer (uint64_t deviceID, bool keptAlive = false);
    /** What the gate decided of the device's anchor: the address it leaves keeps
        nothing of it (`vdropAt`), and its proxy shows the anchor and the conflict. */
    void vfollowAnchor (uint64_t deviceID, const VAddressAnchors::Verdict& anchored);
    /** The proxy takes the anchor and conflict the gate holds for the ID. */
    void vshowAnchor (uint64_t deviceID);
    /** Outside `lock`: the device's connections at `address`, and what its family keeps
        of them there, go (it left that address, or another unit answers for it there). */
    virtual void vdropAt (uint64_t /*deviceID*/, uint32_t /*address*/) {}
    /** The device answered: its proxy goes online with the state word. */
    void vstatusReceived (uint64_t deviceID, uint32_t stateWord);
    /** The ID's proxy is told that its device answered a UDP test. */
    void vudpTestResponse (uint64_t deviceID);
    /** A heard device's identity: the ID, its MAC (the ID's 48 low bits), the
        addresses that parse and the DHCP flag. */
    static void vfillHeardIdentity (VDeviceID& identity, uint64_t deviceID, const juce::String& ipAddress,
                                    const juce::String& gateway, const juce::String& subnetMask, bool dhcp);

    int64_t vnow() const;
    virtual bool vclearsDSPProxies() const               { return true; }
    /** Outside `lock`, as a device that gave its place in the total leaves the view
        (its proxy out of the tables, not yet given up): what it holds open goes. */
    virtual void vsetAside (VDeviceProxy&)               {}
    /** Under `lock`, as the proxy leaves the tables: a family's own tables forget it. */
    virtual void vforgetProxy (VDeviceProxy*)            {}
    /** What the log line of a second device of an existing name says before the ID. */
    virtual juce::String vduplicateNameText() const;
    /** The family's product name, set by a family's manager (the line of a proxy to
        remove that is not found names it); empty for none. */
    juce::String familyName;

    const juce::String className;
    const bool keepsNameTable;
    mutable juce::CriticalSection lock;
    std::map<uint64_t, VDeviceProxy*> proxyTable;
    std::map<int32_t, VDeviceProxy*> nameTable;
    /** Under `lock`: the key of the name entry `vaddDeviceProxy` gave each proxy (or
        `noNameKey`, or `unknownNameKey` when it gave two), so that a removal finds it. */
    std::map<const VDeviceProxy*, int64_t> nameKeys;
    static constexpr int64_t noNameKey = int64_t (1) << 40;
    static constexpr int64_t unknownNameKey = int64_t (1) << 41;
    /** Under `lock`, per ID: the time of the last timed heartbeat taken, with where it
        came from and the address it named (`vbeatSource`), which a duplicate repeats;
        or the count of a counted rule. */
    struct Beat
    {
        int64_t value = 0;
        uint64_t source = 0;
    };
    std::map<uint64_t, Beat> deviceTimes;
    Clock clock;
    /** Who may have a proxy (declared after `lock`, which it holds). */
    mutable VProxyAdmission admission;
private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDeviceProxyManager)
};
