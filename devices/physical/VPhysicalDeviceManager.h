#pragma once

#include "devices/frame/VBaseProxy.h"
#include "devices/physical/VPhysicalDeviceListener.h"
#include "devices/physical/VRememberedDevices.h"
#include "model/devices/frame/VPhysicalDeviceLookup.h"

#include "net/VNetworkClock.h"

#include <juce_events/juce_events.h>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

class VPhysicalDevice;
class VDanteDeviceProxy;
class VDeviceProxy;

/**
    The one owner of every physical device, keyed by the device's 64-bit ID. It
    listens to the first-line, second-line, serial-bridge, processor-platform and
    Dante proxy managers: for every new proxy it creates the matching physical device,
    binds Dante proxies to the device whose Dante interface they are (also when the
    Dante proxy shows up first: it waits in a pending table) and tells its own
    listeners.

    What "Devices.xml" remembers, its bounds and its writes are `VRememberedDevices`'
    (`VgetRememberedDevices`); this manager hands it what the families decide: a
    device known, heard, gone, set aside or acted on by the user, and at each write
    the elements of the devices it holds. At registration it reads the list and hands
    every remembered device to its family, through the family's gate, so that the
    remembered devices exist, offline, before the first broadcast; an entry that does
    not become a device stays in the list as its text. The application's start reads
    the list on the file thread (`VregisterWithProxyManagers` with a completion):
    until it is handed back the families' gates take no announcement, and the message
    thread stays free.

    A device a project binds comes back when the project looks it up
    (`VfindPhysicalDevice`): its kept entry is handed to its family as bound, so it
    never counts against the cap, and the user's mapping is remembered.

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
    static constexpr const char* deviceListName = VRememberedDevices::fileName;
    static constexpr int deviceListXMLType = VRememberedDevices::xmlType;

    static VPhysicalDeviceManager* VgetInstance();
    static VPhysicalDeviceManager* VfindInstance();
    static void VdeleteInstance();

    VPhysicalDeviceManager();
    ~VPhysicalDeviceManager() override;

    /** Joins the proxy managers' listener lists (creating the Dante manager), then
        reads the device list and hands each remembered device to its family. Without
        `whenRead` all of it happens now. With it (the application's start) the list is
        read on the file thread while every family's gate takes no announcement; the
        message thread then hands it back, opens the gates and calls `whenRead` with
        the name an unreadable list was moved aside to (none when it was read). */
    void VregisterWithProxyManagers (std::function<void (const juce::File& movedAside)> whenRead = {});
    /** True from an asynchronous registration's start until its list is handed back. */
    bool VisReadingDeviceList() const noexcept          { return readingList.load(); }
    void VunregisterFromProxyManagers();

    void VproxyAddedHandler (VDeviceProxy* proxy) override;
    void VproxyRemovedHandler (VDeviceProxy* proxy) override;
    void VproxyUpdatedHandler (VDeviceProxy* proxy) override;
    /** "P" tells the listeners of the devices added since; letters of stored changes
        rewrite the device list. */
    void actionListenerCallback (const juce::String& message) override;

    VPhysicalDevice* VgetPhysicalDevice (uint64_t deviceID) const;
    /** The look-up of a project device that binds: a device the list keeps without a
        device of its own comes back, offline, to be bound; the user acted on it. */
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
        as well, except those of devices a project device is bound to and those of
        units that gave their place in their family's total. */
    void VforgetKeptEntries();
    int VgetDeviceCount() const;
    /** Dante proxies waiting for their device (tests). */
    int VgetPendingDanteCount() const;

    void VaddPhysicalDeviceListener (VPhysicalDeviceListener* listener);
    void VremovePhysicalDeviceListener (VPhysicalDeviceListener* listener);
    void VaddPhysicalDeviceRemovalListener (VPhysicalDeviceListener* listener);
    void VremovePhysicalDeviceRemovalListener (VPhysicalDeviceListener* listener);

    /** What happened to a device that the device list keeps. */
    enum class DeviceNote
    {
        heard,      ///< it was heard (went online)
        userActed   ///< the user acted on it: loaded, set it up, renamed it
    };
    /** Notes it for the manager that exists (any thread); nothing without one. */
    static void VnoteDevice (uint64_t deviceID, DeviceNote note);

    /** Takes the copy of "Devices.xml" (the known devices and the entries kept from the
        file, in device-ID order) now, for the file's own thread to write: the caller,
        the message thread, never waits for the disk. True when it was queued. */
    bool vupdateDeviceListXML();

    /** The least time between two writes of the device list after changes. */
    static constexpr int deviceListWriteGapMs = VRememberedDevices::writeGapMs;
    /** The clock the gap is measured on (tests; the system clock otherwise). */
    void VsetClock (std::shared_ptr<VNetworkClock> clock);
    /** Writes the device list now when a change waits, and waits for it on disk; true
        when it was written. */
    bool VflushDeviceList();
    /** Writes of the device list so far (tests). */
    int VgetDeviceListWriteCount() const noexcept       { return remembered.VgetWriteCount(); }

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
    bool VareDeviceListWritesHeld() const noexcept      { return remembered.VisHeld(); }
    /** Takes a read of the device list in (`read`, or the file read now) and hands each
        remembered device to its family, the gate asked first. */
    bool vloadDeviceListXML (VRememberedDevices::Read* read = nullptr);
    /** Entries of the file kept as their text: no device of their ID is known, or
        their ID is listed again (tests). */
    int VgetKeptEntryCount() const;
    juce::File VgetDeviceListFile() const;
    /** The remembered devices and their file. */
    VRememberedDevices& VgetRememberedDevices() noexcept { return remembered; }

private:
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

    mutable juce::CriticalSection mapLock;
    mutable juce::CriticalSection pendingLock;
    juce::Array<VPhysicalDeviceListener*> deviceListeners;
    juce::Array<VPhysicalDeviceListener*> removalListeners;
    std::map<uint64_t, VPhysicalDevice*> devices;
    std::map<int64_t, VDanteDeviceProxy*> pendingDanteByName;
    std::map<int64_t, VDanteDeviceProxy*> pendingDanteByMac;
    juce::Array<VPhysicalDevice*> newDevices;
    VRememberedDevices remembered;
    std::atomic<bool> readingList { false };
    /** Tells this manager from a later one made at the same address (holds). */
    const uint64_t serial;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VPhysicalDeviceManager)
};
