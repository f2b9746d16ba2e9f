#pragma once

#include "core/VRepeatedLogLine.h"
#include "devices/frame/VAnsweringAddresses.h"
#include "devices/frame/VDeviceProxy.h"
#include "devices/frame/VIdentityAdmission.h"
#include "model/definitions/VObjectDefinition.h"

#include <juce_events/juce_events.h>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>

class VMarwenDeviceDefinition;

/**
    What the proxy managers of the device families share: one proxy per 64-bit device
    ID, the name table that notices two devices with one name, the per-device times
    or counts of the heartbeat handling, and two listener lists (`VProxyListener`)
    told of added and updated proxies and of removed ones.

    Locks: `lock` guards the tables and is held for table work only. Listener calls,
    the message-manager lock, identity updates, online changes and the start of
    remote commands all happen after it is released; a proxy used outside the lock is
    held (`VacquireProxyUse`) so a concurrent removal cannot free it. Listener calls
    from other threads are made under the JUCE message-manager lock and skipped when
    it cannot be had (the thread is being stopped).

    Removing a proxy calls the removal listeners, tells the value proxies to forget
    the device (`VsetRemovedDeviceHandler`), and gives the proxy up; it is deleted when
    no worker still runs one of its commands.

    Devices known only from datagrams (a family that takes them, `vuseAdmission`,
    asks `vadmitHeardOnly` before it makes a proxy from an announcement alone) hold
    places of the manager's `VIdentityAdmission`, up to a cap: anyone on the network
    can announce devices that do not exist. Past the cap a newcomer takes a place only
    once its holder has gone quiet, one place a gap at most, a newcomer from a sender
    address that holds fewer places first, the place taken from the address holding
    the most; otherwise the newcomer gets no proxy. The sender is the address of the
    datagram being handled on the calling thread (`VDatagramSender`). A device a
    project device is bound to never counts and never goes. A device that answers an
    exchange only a real device answers (`VconfirmDevice`, `vmarkAnswered`) leaves the
    count for good and is remembered in the known-device file as confirmed; at the
    next start the unconfirmed ones come back only up to the cap, in file order
    (`VaddRememberedDevice`).

    An answer counts only from an address that holds fewer than `answeredPerAddress`
    devices that answered from it over TCP (the connection's peer, which a datagram
    cannot forge): a further identity there is not asked (`VmayAskAt`) and its answer
    is not taken (`VtakeAnswerFrom`), so it stays known only from its announcements;
    a device whose proxy is confirmed already is never refused.
    A device leaves its address's count when its proxy is removed, or when it answers
    from another address that has room. A device a project binds never counts and is
    never refused.
*/
class VDeviceProxyManager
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

    void VaddProxyListener (VProxyListener* listener);
    void VremoveProxyListener (VProxyListener* listener);
    void VaddProxyRemovalListener (VProxyListener* listener);
    void VremoveProxyRemovalListener (VProxyListener* listener);
    bool VhasProxyListener (VProxyListener* listener) const;
    bool VhasProxyRemovalListener (VProxyListener* listener) const;

    /** While the heartbeat monitor runs: one ONLINE line per online proxy. */
    void VreportHeartbeatStatus();

    /** Whether listener calls take the message-manager lock (the default). A caller
        that is the only thread using the managers while the message thread waits for
        it (the fuzz driver) turns it off. */
    static void VsetListenerCallsLockMessageThread (bool lockMessageThread) noexcept;

    /** Called with the ID of each device whose proxy a manager removed, after the
        removal listeners and before the proxy is given up (not by a manager whose
        devices have no value proxies): the value proxies forget the device. Installed
        once at start-up, before any other thread runs (`VregisterDeviceKinds`). */
    static void VsetRemovedDeviceHandler (std::function<void (uint64_t deviceID)> handler);

    /** Milliseconds of the manager's clock (tests move it by hand). */
    using Clock = std::function<int64_t()>;
    void VsetClock (Clock clock);

    //==============================================================================
    // Devices known only from their announcements

    static constexpr int defaultHeardOnlyCap = 256;
    /** A device not heard for this long may give its place to a newcomer (the lines'
        time; a family sets its own with `vuseAdmission`)... */
    static constexpr int64_t heardOnlyQuietMs = 15000;
    /** ...one place at most each this long. */
    static constexpr int64_t heardOnlyReplaceGapMs = 1000;
    /** Heartbeats of devices without a proxy remembered at most (duplicate times and
        counts); past it those of devices without a proxy are forgotten. */
    static constexpr int maximumUnknownBeats = 8192;
    void VsetHeardOnlyCap (int cap);
    int VgetHeardOnlyCap() const;
    /** Whether the family caps its devices known only from datagrams. */
    bool VcapsHeardOnly() const;
    /** The family's rules of those places. */
    VIdentityAdmission::Rules VgetAdmissionRules() const;
    /** Proxies of devices known only from their announcements, in all and from one
        sender address. */
    int VgetHeardOnlyCount() const;
    int VgetHeardOnlyCountFrom (uint32_t address) const;
    bool VisHeardOnly (uint64_t deviceID) const;
    /** True (once) when a remembered device of the ID was refused a proxy because the
        cap was full: the device list then forgets its entry instead of keeping it. */
    bool VtakeRefusedKnownDevice (uint64_t deviceID);

    /** The device answered an exchange only a real device answers: its proxy is
        marked confirmed (`announce`: with its "a") and it no longer holds a place.
        Any thread. */
    void VconfirmDevice (uint64_t deviceID, bool announce = true);
    /** A device remembered in the known-device file (`confirmed`: with its mark)
        comes back through `add`, the family's own step, when it may: a confirmed one,
        one a project binds and one already known always; the others, of a family
        that caps them, only while a place is free, never one taken from another. A
        refused one is noted (`VtakeRefusedKnownDevice`). A confirmed one comes back
        confirmed. */
    void VaddRememberedDevice (uint64_t deviceID, bool confirmed, const std::function<void()>& add);

    /** Devices kept as answered from one address at most. */
    static constexpr int answeredPerAddress = 64;
    /** Whether the device may be asked over TCP at the address (the peer its answer
        would come from): false while the address holds `answeredPerAddress` others. */
    bool VmayAskAt (uint64_t deviceID, uint32_t address) const;
    /** The device answered over TCP from `address` (the connection's peer): true when
        it is kept as answered from there; false (logged as a repeated line) when the
        address holds `answeredPerAddress` others, and its answer is to be dropped. */
    bool VtakeAnswerFrom (uint64_t deviceID, uint32_t address);
    /** Devices kept as answered from the address. */
    int VgetAnsweredCountFrom (uint32_t address) const;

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
    /** Runs `work` on the ID's proxy, held outside `lock`; false when there is none. */
    template <typename Work>
    bool vwithProxy (uint64_t deviceID, Work&& work) const
    {
        auto* proxy = vholdProxy (deviceID);
        if (proxy == nullptr)
            return false;
        work (*proxy);
        VBaseProxy::VreleaseProxyUse (proxy);
        return true;
    }

    //==============================================================================
    // What every family's service listener does the same way

    /** How a family keeps `deviceTimes` for heartbeats. */
    enum class BeatRule
    {
        timed,   ///< the time of the last accepted heartbeat; one within 100 ms of it is a duplicate
        counted  ///< the number of heartbeats of a device without a (fitting) proxy
    };
    struct Beat
    {
        VDeviceProxy* proxy = nullptr;  ///< held: release with VBaseProxy::VreleaseProxyUse
        bool duplicate = false;
        int64_t now = 0;                ///< the manager's clock at the heartbeat
        int64_t missed = 0;             ///< counted: this heartbeat's number, 0 when a proxy was found
    };
    /** The one bookkeeping of a heartbeat, under `lock`: the duplicate test or the
        count of `rule`, and the device's proxy (held). `onlineProxyOnly`: an offline
        proxy counts as none. */
    Beat vbookHeartBeat (uint64_t deviceID, BeatRule rule, bool onlineProxyOnly);

    /** The family takes devices known only from datagrams under these rules (its
        constructor calls it; without it every device is taken). */
    void vuseAdmission (const VIdentityAdmission::Rules& rules);
    /** Before a proxy is made for a device known only from its announcement, heard now
        from the calling thread's datagram sender: true when it may have one (it is
        counted from now on, or never counts); false when no place is free for it
        (logged once until there is room again, naming the address holding the most).
        A place taken from a quiet holder removes that holder's proxy. */
    bool vadmitHeardOnly (uint64_t deviceID);
    /** A proxy admitted by `vadmitHeardOnly` was not made after all. */
    void vcancelHeardOnly (uint64_t deviceID);
    /** The device was heard again (its place, or its wait for one, is renewed). */
    void vnoteHeard (uint64_t deviceID);
    /** A device heard from its announcement: one with a proxy is noted as heard and
        may go on; one without goes on only when `vadmitHeardOnly` gives it a place. */
    bool vnoteHeardOrAdmit (uint64_t deviceID);
    /** The device answered: it no longer counts as known only from announcements. */
    void vmarkAnswered (uint64_t deviceID);
    /** An answer taken by `VtakeAnswerFrom` made no proxy after all: it is not kept. */
    void vforgetAnswerWithoutProxy (uint64_t deviceID);
    /** Under `lock`: the ID has a proxy marked confirmed. */
    bool visConfirmedProxy (uint64_t deviceID) const;
    /** The log lines' words for the address holding the most places. */
    static juce::String vheardOnlyHoldersText (uint32_t address, int count);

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
    /** The device answered: its proxy goes online with the state word. */
    void vstatusReceived (uint64_t deviceID, uint32_t stateWord);
    /** The ID's proxy is told that its device answered a UDP test. */
    void vudpTestResponse (uint64_t deviceID);
    /** A heard device's identity: the ID, its MAC (the ID's 48 low bits), the
        addresses that parse and the DHCP flag. */
    static void vfillHeardIdentity (VDeviceID& identity, uint64_t deviceID, const juce::String& ipAddress,
                                    const juce::String& gateway, const juce::String& subnetMask, bool dhcp);

    void vcallAdded (VDeviceProxy* proxy);
    void vcallUpdated (VDeviceProxy* proxy);
    void vcallRemoved (VDeviceProxy* proxy);

    /** The device definition of a model name when it is a device definition. */
    static VSharedDefinition vfindDeviceDefinition (const juce::String& modelName);
    /** Creates a proxy of the object type with the identity (taken over); null when
        the type is not a device proxy type or has no class yet. */
    static VDeviceProxy* vcreateProxyObject (int32_t objectType, VDeviceID* identity);
    /** "<Class>::VDeviceInfoReceived: Unknown device model proxy object NOT created! ..." */
    void vlogUnknownModel (const VDeviceID& identity) const;
    /** True (logged) when a product line's model names the proxy type of the
        processor platform, which speaks HTTP and could not talk to such a device. */
    bool vrefusesPlatformProxy (int32_t proxyType, const VDeviceID& identity) const;
    /** The proxy type the manager makes for a model whose definition names
        `definedType`: that type here; a line whose devices one class serves through
        the other line makes its own kind instead. */
    virtual int32_t vproxyTypeFor (int32_t definedType) const { return definedType; }
    /** The device definition held by `shared`, or null (logged as an unknown model). */
    const VMarwenDeviceDefinition* vdeviceDefinitionOf (const VSharedDefinition& shared, const VDeviceID& identity) const;
    /** A product line's proxy: the class the definition names (`vproxyTypeFor`),
        made with `newIdentity` (empty, of the family's class) as a copy of `identity`.
        `prepare` completes the new identity, `equip` the proxy before it takes its
        definition. Null (logged) for an unknown model, a platform proxy class or a
        class that sends with another line's identity, which could reach nothing. */
    VDeviceProxy* vcreateLineProxy (const VDeviceID& identity, const VSharedDefinition& shared,
                                    std::unique_ptr<VDeviceID> newIdentity,
                                    const std::function<void (const VMarwenDeviceDefinition&)>& prepare = {},
                                    const std::function<void (VDeviceProxy&)>& equip = {});

    int64_t vnow() const;
    virtual bool vclearsDSPProxies() const               { return true; }
    /** Under `lock`, as the proxy leaves the tables: a family's own tables forget it. */
    virtual void vforgetProxy (VDeviceProxy*)            {}
    /** What the log line of a second device of an existing name says before the ID. */
    virtual juce::String vduplicateNameText() const;
    /** The line logged when a proxy to remove is not found; it names the family
        (`familyName`) of a family's manager. */
    juce::String vmissingProxyText() const;
    /** The family's product name, set by a family's manager; empty for none. */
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
    void vnoteNameKey (const VDeviceProxy* proxy, int64_t key);
    std::map<uint64_t, int64_t> deviceTimes;
    VIdentityAdmission admission;            ///< the places of devices known only from datagrams
    bool capsHeardOnly = false;              ///< the family takes such devices under `admission`
    std::set<uint64_t> refusedKnownDevices;
    // The refusals' lines, each written once and then at most once a gap with its count.
    VRepeatedLogLine heardOnlyFullLine { 1 };
    VRepeatedLogLine addressFullLine { 1 };
    VAnsweringAddresses answering;           ///< the devices that answered, per address, under `lock`
    VRepeatedLogLine answeredFullLine { 1 };
    juce::Array<VProxyListener*, juce::CriticalSection> proxyListeners;
    juce::Array<VProxyListener*, juce::CriticalSection> proxyRemovalListeners;
    Clock clock;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDeviceProxyManager)
};
