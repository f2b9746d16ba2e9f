#pragma once

#include "devices/frame/VBaseProxy.h"
#include "devices/physical/VPhysicalDeviceListener.h"
#include "model/devices/frame/VPhysicalDeviceLookup.h"

#include "net/VNetworkClock.h"

#include <juce_events/juce_events.h>
#include <atomic>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

class VPhysicalDevice;
class VDanteDeviceProxy;
class VDeviceProxy;

/**
    The one owner of every physical device, keyed by the device's 64-bit ID. It
    listens to the first-line, second-line, serial-bridge, processor-platform and
    Dante proxy managers:
    for every new proxy it creates the matching physical device, binds Dante proxies
    to the device whose Dante interface they are (also when the Dante proxy shows up
    first: it waits in a pending table), tells its own listeners, and keeps
    "Devices.xml" in the data folder, which remembers every device seen and is read
    once at registration to recreate the remembered devices offline. An entry of the
    file that does not become a physical device (a kind this build has no proxy or
    device for, a model it does not know, a device never confirmed past its family's
    cap at start) is kept as its text and written back in its place until a device
    of that ID is known again, so nothing the file remembers, stored passwords
    included, is lost by a rewrite. A remembered device whose proxy goes without the
    user asking (a newcomer took its place) goes back to its entry. Only the user's
    removal, of one device or of all offline ones, forgets an entry.

    A device a project binds comes back when the project looks it up
    (`VfindPhysicalDevice`): its kept entry is handed to its family as bound, so it
    never counts against the cap. An ID the file lists twice (under two families, or
    twice under one) comes back from one entry, the first in the families' order; the
    other is kept as its text beside it and named in a log line.

    "Devices.xml" holds device passwords: it is written owner-only through a
    temporary file that is renamed into place. Changes of the devices are written
    together: the file is rewritten on the message thread at most once a second
    (`deviceListWriteGapMs`, on the manager's clock), always after the last change,
    and at once when the manager unregisters or goes; a burst of announcements thus
    costs a few writes, not one per device.

    Threads: the proxy managers call the three proxy-listener operations under the
    JUCE message-manager lock from their own thread; look-ups from the message thread
    take `mapLock`. `mapLock` is taken before `pendingLock`; no listener is called
    under either. Also the model's physical-device look-up while it exists.
*/
class VPhysicalDeviceManager : public VProxyListener,
                               public juce::ActionListener,
                               public juce::ActionBroadcaster,
                               public VPhysicalDeviceLookup
{
public:
    static constexpr const char* deviceListName = "Devices.xml";
    static constexpr int deviceListXMLType = 4;

    static VPhysicalDeviceManager* VgetInstance();
    static VPhysicalDeviceManager* VfindInstance();
    static void VdeleteInstance();

    VPhysicalDeviceManager();
    ~VPhysicalDeviceManager() override;

    /** Joins the proxy managers' listener lists (creating the Dante manager), then
        reads the device list. */
    void VregisterWithProxyManagers();
    void VunregisterFromProxyManagers();

    void VproxyAddedHandler (VDeviceProxy* proxy) override;
    void VproxyRemovedHandler (VDeviceProxy* proxy) override;
    void VproxyUpdatedHandler (VDeviceProxy* proxy) override;
    /** "P" tells the listeners of the devices added since; letters of stored changes
        rewrite the device list. */
    void actionListenerCallback (const juce::String& message) override;

    VPhysicalDevice* VgetPhysicalDevice (uint64_t deviceID) const;
    /** The look-up of a project device that binds: a device the list keeps without a
        device of its own comes back, offline, to be bound. */
    VPhysicalDeviceFace* VfindPhysicalDevice (uint64_t deviceID) override;
    bool VgetDeviceIDsByModelName (const juce::String& modelName, juce::Array<uint64_t>& ids) const;
    bool VgetDanteDeviceIDsByChannelCount (int32_t inputs, int32_t outputs, juce::Array<uint64_t>& ids) const;
    /** Appends the IDs of the Dante devices whose Dante identity carries this
        manufacturer ID and this model ID; true when any was found. An identifier of
        0 is unknown and matches nothing (identities without them report 0). */
    bool VgetDanteDeviceIDs (uint64_t manufacturerID, uint64_t modelID, juce::Array<uint64_t>& ids) const;
    /** Appends the IDs of every Dante device; true when any was found. */
    bool VgetAllDanteDeviceIDs (juce::Array<uint64_t>& ids) const;
    bool VisDeviceNameUnique (const juce::String& name) const;
    /** Removes an offline device's proxy through whichever manager holds it; the
        user's choice, so its entries leave the device list too. */
    bool VremoveOfflineProxy (uint64_t deviceID);
    /** The user removes every offline device: the entries kept without a device go
        as well. */
    void VforgetKeptEntries();
    int VgetDeviceCount() const;
    /** Dante proxies waiting for their device (tests). */
    int VgetPendingDanteCount() const;

    void VaddPhysicalDeviceListener (VPhysicalDeviceListener* listener);
    void VremovePhysicalDeviceListener (VPhysicalDeviceListener* listener);
    void VaddPhysicalDeviceRemovalListener (VPhysicalDeviceListener* listener);
    void VremovePhysicalDeviceRemovalListener (VPhysicalDeviceListener* listener);

    /** Writes "Devices.xml" (the known devices and the entries kept from the file,
        in device-ID order) now; true on success. */
    bool vupdateDeviceListXML();

    /** The least time between two writes of the device list after changes. */
    static constexpr int deviceListWriteGapMs = 1000;
    /** The clock the gap is measured on (tests; the system clock otherwise). */
    void VsetClock (std::shared_ptr<VNetworkClock> clock);
    /** Writes the device list when a change waits and the last write is at least the
        gap ago (the write timer's step); true when it wrote. */
    bool VwriteDeviceListIfDue();
    /** Writes the device list now when a change waits; true when it wrote. */
    bool VflushDeviceList();
    /** Writes of the device list so far (tests). */
    int VgetDeviceListWriteCount() const noexcept   { return deviceListWrites.load(); }

    /** While one lives, changes of the devices are not written (a batch of removals the
        user asked for, which runs over several passes of the message loop): they are
        written together once the last hold ends, at once when the gap allows, else by
        the write timer. A flush (unregistering, shut-down) still writes. The hold
        belongs to the manager that exists when it is taken; one that outlives it
        changes nothing. Message thread. */
    class DeviceListWriteHold
    {
    public:
        DeviceListWriteHold();
        ~DeviceListWriteHold();

    private:
        VPhysicalDeviceManager* manager = nullptr;
        uint64_t managerSerial = 0;
        JUCE_DECLARE_NON_COPYABLE (DeviceListWriteHold)
    };
    bool VareDeviceListWritesHeld() const noexcept  { return deviceListWriteHolds.load() > 0; }
    /** Reads "Devices.xml", keeps every entry and hands each remembered device to its
        proxy manager. */
    bool vloadDeviceListXML();
    /** Entries of the file kept as their text: no device of their ID is known, or
        their ID is listed again (tests). */
    int VgetKeptEntryCount() const;
    juce::File VgetDeviceListFile() const;

private:
    /** Leaves the listener lists of every proxy manager that exists. */
    void vleaveProxyManagers();
    /** Step 3 of an added proxy: binds the Dante proxy, gives it its own device or
        lets it wait. */
    void vaddDanteProxy (VDanteDeviceProxy* dante);
    /** Adds a created device (steps 7 to 10); `boundDante` calls the updated listeners. */
    void vaddDevice (VPhysicalDevice* device, VDeviceProxy* proxy, uint64_t key, bool boundDante);
    /** Binds a waiting Dante proxy to the device of an own proxy; true when one was bound. */
    bool vattachPendingDanteProxy (VDeviceProxy* proxy, VPhysicalDevice* device);
    void vbindDante (VPhysicalDevice* device, VDanteDeviceProxy* dante);
    /** Lets a Dante proxy wait for its device (by MAC for an own module, else by name). */
    void vpendDante (VDanteDeviceProxy* dante);
    /** Forgets a Dante proxy everywhere: pending tables and attached devices. */
    void vforgetDanteProxy (const VDeviceProxy* dante);
    void vcallUpdated (VPhysicalDevice* device);
    /** Notes a change of what "Devices.xml" holds; the write timer writes it (any thread). */
    void vdeviceListChanged();
    bool vwriteChangedDeviceList();
    /** A device of that ID is known again: its kept file entry goes (`twinsToo`: also
        the later entries of the ID, as a removal by the user does). */
    void vforgetKeptEntry (uint64_t deviceID, bool twinsToo = false);
    /** Hands the kept entry of a device a project binds to its family; true when it
        was handed on. */
    bool vrestoreKeptDevice (uint64_t deviceID);
    /** A device left out at start and heard now keeps the password the user entered
        for it (its kept entry's `LOCAL_PASS`), which no announcement carries. */
    void vtakeRememberedPassword (VDeviceProxy& proxy);
    /** A remembered device's proxy goes without the user asking: its identity goes
        back to the kept entries. */
    void vkeepRemovedIdentity (const VDeviceProxy& proxy);
    /** The entry just kept for a device of this run that gave its place in its
        family's total: the family keeps at most `cap` such entries, the oldest
        forgotten first. */
    void vboundSetAsideEntries (uint64_t deviceID, int family, int cap);

    static int64_t vtextKey (const juce::String& text);
    static juce::String vmacText (uint64_t mac);

    mutable juce::CriticalSection mapLock;
    mutable juce::CriticalSection pendingLock;
    juce::Array<VPhysicalDeviceListener*> deviceListeners;
    juce::Array<VPhysicalDeviceListener*> removalListeners;
    std::map<uint64_t, VPhysicalDevice*> devices;
    std::map<int64_t, VDanteDeviceProxy*> pendingDanteByName;
    std::map<int64_t, VDanteDeviceProxy*> pendingDanteByMac;
    juce::Array<VPhysicalDevice*> newDevices;
    /** An entry of the file held as its text (one line, as it was read). */
    struct KeptEntry
    {
        juce::String tag;
        juce::String text;
        bool twin = false;   ///< another entry of an ID brought back from one entry: never brought back
        int order = -1;      ///< its place in the file read at start (-1: not from it)
    };
    std::map<uint64_t, std::vector<KeptEntry>> keptEntries;
    /** The IDs the file listed at start: their devices stay remembered. */
    std::set<uint64_t> rememberedIDs;
    /** Entries kept only because their device, not read from the file, gave its place in
        its family's total this run: by family, oldest first (a flood of inventions
        that answer would otherwise grow the list without end). */
    std::map<int, std::map<uint64_t, uint64_t>> setAsideBySequence;   ///< family: sequence -> ID
    std::map<uint64_t, std::pair<int, uint64_t>> setAsideOf;           ///< ID -> family, sequence
    uint64_t setAsideSequence = 0;
    /** IDs whose removal the user asked for, while it runs. */
    std::set<uint64_t> userRemovals;
    /** While the list is read, which tells itself which entry became a device. */
    std::atomic<bool> loadingList { false };

    /** Steps the coalesced writes on the message thread while a change waits. */
    struct WriteTimer : juce::Timer
    {
        explicit WriteTimer (VPhysicalDeviceManager& m) : manager (m) {}
        void timerCallback() override;
        VPhysicalDeviceManager& manager;
    };
    std::shared_ptr<VNetworkClock> clock = VNetworkClock::VgetSharedSystemClock();
    juce::CriticalSection writeLock;   ///< one writer of the file at a time; taken before `mapLock`
    std::atomic<bool> deviceListDirty { false };
    std::atomic<juce::int64> lastDeviceListWrite { std::numeric_limits<juce::int64>::min() / 2 };
    std::atomic<int> deviceListWrites { 0 };
    std::atomic<int> deviceListWriteHolds { 0 };
    /** Tells this manager from a later one made at the same address (holds). */
    const uint64_t serial;
    WriteTimer writeTimer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VPhysicalDeviceManager)
};
