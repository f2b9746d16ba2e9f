/*
 * Turns Dante device reports into one proxy object per device and decides when the application is
 * told of it. A report finds or creates its proxy under `lock`, takes a hold on it through `Held`,
 * and applies the update after the lock is released. Proxies stand in a name table, in the base
 * manager's ID table once they have a MAC-derived ID, and in `owned`, which the destructor
 * releases. `vtakeAnnouncement` claims the announcement under the lock, and the handler that
 * receives true must then send it with `vannounce`, outside the lock.
 */
#include "devices/dante/VDanteDeviceProxyManager.h"

#include "core/VLog.h"
#include "devices/dante/VDanteDeviceProxy.h"
#include "model/identity/VDanteDeviceID.h"

#include <cstring>
#include <utility>
#include <vector>

namespace
{
// Both creation paths, by identity and by name, hand this same type to `vcreateProxyObject`.
constexpr int32_t danteProxyObjectType = 300006;

juce::String danteManagerQuoted (uint64_t deviceID, const juce::String& name)
{
    // The ID is written in decimal: the first temporary ID with the name Stage gives
    // "281474976710656" device Name "Stage", quotes included.
    return "\"" + juce::String (deviceID) + "\" device Name \"" + name + "\"";
}
} // namespace

//==============================================================================
/** A proxy held for the length of a report: released as it goes. A proxy removed
    meanwhile is deleted then, on the message thread. */
class VDanteDeviceProxyManager::Held
{
public:
    Held() = default;
    /** Takes over a hold already acquired. */
    explicit Held (VDanteDeviceProxy* heldProxy) noexcept : proxy (heldProxy) {}
    // The source is left null, so one acquired hold is given back exactly once however often it is
    // moved.
    Held (Held&& other) noexcept : proxy (std::exchange (other.proxy, nullptr)) {}
    Held& operator= (Held&& other) noexcept
    {
        if (this != &other)
        {
            // The hold already here goes back before the new one is taken over. Without the self
            // check above, this release would empty the very object being assigned from.
            vrelease();
            proxy = std::exchange (other.proxy, nullptr);
        }
        return *this;
    }
    ~Held() { vrelease(); }

    VDanteDeviceProxy* get() const noexcept           { return proxy; }
    VDanteDeviceProxy* operator->() const noexcept    { return proxy; }
    explicit operator bool() const noexcept           { return proxy != nullptr; }

private:
    void vrelease() noexcept
    {
        // The pointer is cleared before the release call receives it, so a second call, as from
        // the destructor after a move, finds null and does nothing.
        if (proxy != nullptr)
            VBaseProxy::VreleaseProxyUseOffMessageThread (std::exchange (proxy, nullptr));
    }

    VDanteDeviceProxy* proxy = nullptr;

    // A copy would give back the same hold a second time, so a hold can only be moved.
    Held (const Held&) = delete;
    Held& operator= (const Held&) = delete;
};

//==============================================================================
VDanteDeviceProxyManager::VDanteDeviceProxyManager()
    : VFamilyProxyManager ("VDanteDeviceProxyManager", false, VDeviceFamily::dante)
{
    // Temporary IDs start at 2^48, just past any six-byte MAC value. `VisTemporaryID` relies on
    // this: 2^48 shifted right by 32 is 65536, above 0xFFFF, while the largest 48-bit value shifts
    // to 65535 and counts as MAC-derived.
    idAllocator.VsetFirstID (firstTemporaryID);
}

// The pointers are copied out and every table emptied under the lock, and the releases follow
// outside it. `owned` is the list to go by, since it also has the proxies still under a temporary
// ID, which the ID table lacks. A proxy whose removal has begun has already left `owned` and is
// not released again.
VDanteDeviceProxyManager::~VDanteDeviceProxyManager()
{
    std::vector<VDanteDeviceProxy*> proxies;
    {
        const juce::ScopedLock sl (lock);
        proxies.assign (owned.begin(), owned.end());
        owned.clear();
        nameMap.clear();
        proxyTable.clear();
        nameTable.clear();
        deviceTimes.clear();
    }
    // Each goes now, or with the last report still working on it.
    for (auto* proxy : proxies)
        VBaseProxy::VreleaseProxy (proxy);
}

//==============================================================================
// Tables

VDanteDeviceProxy* VDanteDeviceProxyManager::vfindByName (const juce::String& deviceName) const
{
    // `find` is used and not the index operator, which would insert a null entry for an unknown
    // name. The caller must hold the lock, as the result is only sure to match the table while it
    // does.
    auto it = nameMap.find (vnameKey (deviceName));
    return it != nameMap.end() ? it->second : nullptr;
}

VDanteDeviceProxy* VDanteDeviceProxyManager::vfindByID (uint64_t deviceID) const
{
    auto it = proxyTable.find (deviceID);
    // Only Dante proxies are entered here.
    return it != proxyTable.end() ? static_cast<VDanteDeviceProxy*> (it->second) : nullptr;
}

// Takes the lock for the search only and acquires no hold. Code that works on a proxy off the
// message thread goes through `vhold` instead.
VDanteDeviceProxy* VDanteDeviceProxyManager::VgetDanteDeviceProxy (const juce::String& deviceName) const
{
    const juce::ScopedLock sl (lock);
    return vfindByName (deviceName);
}

VDanteDeviceProxy* VDanteDeviceProxyManager::VgetDanteDeviceProxyByID (uint64_t deviceID) const
{
    const juce::ScopedLock sl (lock);
    return vfindByID (deviceID);
}

VDeviceProxy* VDanteDeviceProxyManager::vcreateProxy (const VDeviceID& identity)
{
    // The proxy gets an identity object of its own, copied from the caller's. Nothing is entered
    // in `nameMap` or `owned` here, unlike in `vcreateDeviceProxy`.
    auto* copy = new VDanteDeviceID();
    copy->VcopyFrom (identity, false);
    return vcreateProxyObject (danteProxyObjectType, copy);
}

void VDanteDeviceProxyManager::vforgetProxy (VDeviceProxy* proxy)
{
    // The search goes by pointer and not by name, so the entry is found whatever name the proxy
    // stores at this moment. `erase` returns the next iterator, which keeps the loop valid while
    // it removes.
    for (auto it = nameMap.begin(); it != nameMap.end();)
        it = it->second == proxy ? nameMap.erase (it) : std::next (it);
    // From here the removal owns it.
    owned.erase (static_cast<VDanteDeviceProxy*> (proxy));
}

// Makes the identity, has the object built, then enters it in `owned` and the name table. The lock
// must already be held from the caller's failed look-up onwards, or two threads could each create
// a proxy for one name.
VDanteDeviceProxy* VDanteDeviceProxyManager::vcreateDeviceProxy (const juce::String& deviceName)
{
    const uint64_t temporaryID = idAllocator.VgetNextID();
    // Zero is the allocator's sign that it has no ID to give; nothing has been built yet, so there
    // is nothing to undo.
    if (temporaryID == 0)
    {
        VUtility::VlogMessageString (1, "VDanteDeviceProxyManager->vcreateDeviceProxy: No device ID left for device: " + deviceName);
        return nullptr;
    }
    auto* identity = new VDanteDeviceID();
    identity->VsetID (temporaryID);
    identity->VsetDeviceName (deviceName);
    auto* made = vcreateProxyObject (danteProxyObjectType, identity);
    // A null object and an object that is not a Dante proxy end in the same failure branch below.
    auto* proxy = made != nullptr ? made->VasDanteProxy() : nullptr;
    if (proxy == nullptr)
    {
        VBaseProxy::VreleaseProxy (made);
        // The temporary ID goes back to the allocator, so that failed attempts do not use up the
        // range.
        idAllocator.VremoveID (temporaryID);
        VUtility::VlogMessageString (1, "VDanteDeviceProxyManager->vcreateDeviceProxy: Cannot create Dante Device Proxy for device: "
                                            + deviceName);
        return nullptr;
    }
    // `owned` is filled here and nowhere else. Any path that drops a proxy must erase it from this
    // set and release it once, or the destructor would release it again.
    owned.insert (proxy);
    // The result can be ignored: with a temporary ID the function enters the name only and returns
    // false.
    vaddDeviceProxy (temporaryID, deviceName, proxy);
    return proxy;
}

bool VDanteDeviceProxyManager::vaddDeviceProxy (uint64_t deviceID, const juce::String& deviceName, VDanteDeviceProxy* proxy)
{
    // Taken here although some callers, such as `vreconcile`, already hold it: the JUCE critical
    // section is re-entrant, and the channel count report calls in without it.
    const juce::ScopedLock sl (lock);
    const bool macDerived = ! VisTemporaryID (deviceID);
    if (macDerived)
    {
        // A proxy stands under one ID: one that had another leaves that entry, so that
        // no stale entry keeps pointing at it after its removal.
        for (auto it = proxyTable.begin(); it != proxyTable.end();)
            it = (it->second == proxy && it->first != deviceID) ? proxyTable.erase (it) : std::next (it);

        auto it = proxyTable.find (deviceID);
        if (it == proxyTable.end())
        {
            proxyTable[deviceID] = proxy;
        }
        else if (it->second != proxy)
        {
            VUtility::VlogMessageString (2, "VDanteDeviceProxyManager->vaddDeviceProxy: try to add in duplicate device ID "
                                                + danteManagerQuoted (deviceID, deviceName));
            // The last proxy entered wins the ID. The one displaced stays in `owned`, so it is
            // still released at the end.
            it->second = proxy;
        }
    }

    // An empty name gets no entry; otherwise all nameless devices would share one key.
    if (deviceName.isNotEmpty())
    {
        auto it = nameMap.find (vnameKey (deviceName));
        if (it == nameMap.end())
        {
            VUtility::VlogMessageString (4, "VDanteDeviceProxyManager->vaddDeviceProxy: Add in Name list device ID "
                                                + danteManagerQuoted (deviceID, deviceName));
            nameMap[vnameKey (deviceName)] = proxy;
        }
        else if (it->second != proxy)
        {
            VUtility::VlogMessageString (2, "VDanteDeviceProxyManager->vaddDeviceProxy: try to add in duplicate device Name "
                                                + danteManagerQuoted (deviceID, deviceName));
            it->second = proxy;
        }
    }
    // Asked last on purpose: `vtakeAnnouncement` looks the proxy up by its ID and refuses one that
    // is not yet in the table.
    return macDerived && vtakeAnnouncement (proxy);
}

// Tests and marks in one locked step, so two reports that complete a proxy at the same moment
// cannot both receive true. True is a duty for the caller: the proxy is now marked, so if
// `vannounce` is not called, later reports will not make up for it.
bool VDanteDeviceProxyManager::vtakeAnnouncement (VDanteDeviceProxy* proxy)
{
    const juce::ScopedLock sl (lock);
    if (proxy == nullptr || proxy->VisAnnounced() || ! proxy->VisDeviceInfoKnown() || ! proxy->VisChannelCountKnown())
        return false;
    // Only a proxy under its MAC-derived ID is told of: the physical devices are kept by it.
    const auto deviceID = proxy->VgetDeviceID();
    // The second test also keeps back a proxy that was taken out of the table while a report was
    // still holding it.
    if (VisTemporaryID (deviceID) || vfindByID (deviceID) != proxy)
        return false;
    proxy->VsetAnnounced();
    return true;
}

void VDanteDeviceProxyManager::vannounce (VDanteDeviceProxy* proxy)
{
    vcallAdded (proxy);
}

//==============================================================================
// Holding

VDanteDeviceProxyManager::Held VDanteDeviceProxyManager::vhold (const juce::String& deviceName) const
{
    const juce::ScopedLock sl (lock);
    auto* proxy = vfindByName (deviceName);
    if (proxy == nullptr)
        return {};
    // Acquired before the lock is let go. Between an unlocked look-up and this call, a removal on
    // another thread could free the proxy.
    proxy->VacquireProxyUse();
    return Held (proxy);
}

VDanteDeviceProxyManager::Held VDanteDeviceProxyManager::vholdOrLog (const juce::String& deviceName, const char* operation) const
{
    auto held = vhold (deviceName);
    // `vhold` has released the lock by now, so the message is written without blocking other
    // reports.
    if (! held)
        VUtility::VlogMessageString (1, juce::String ("VDanteDeviceProxyManager->") + operation
                                            + ": Cannot find device Proxy: " + deviceName);
    return held;
}

VDanteDeviceProxyManager::Held VDanteDeviceProxyManager::vholdOrCreate (const juce::String& deviceName)
{
    // Look-up, creation and hold share one lock scope, so reports arriving together for a new name
    // end up with the same proxy.
    const juce::ScopedLock sl (lock);
    auto* proxy = vfindByName (deviceName);
    if (proxy == nullptr)
        proxy = vcreateDeviceProxy (deviceName);
    if (proxy == nullptr)
        return {};
    proxy->VacquireProxyUse();
    return Held (proxy);
}

// The ID outranks the name. Say ID 5 is known as A and a report brings B with ID 5: the proxy of A
// is chosen, a temporary proxy under B is discarded, the name entry moves from A to B, and the new
// name is stored after the lock. If the ID is unknown, the proxy of the name, or a new one,
// receives it. When `announce` comes back true, the caller must announce.
VDanteDeviceProxyManager::Held VDanteDeviceProxyManager::vreconcile (const juce::String& deviceName, uint64_t deviceID,
                                                                     bool& announce, bool& renamed)
{
    announce = false;
    renamed = false;
    VDanteDeviceProxy* discarded = nullptr;
    Held held;
    {
        const juce::ScopedLock sl (lock);
        // An ID of zero or a temporary one identifies no device, so such a report is matched by
        // name alone and changes no ID.
        const bool idKnown = deviceID != 0 && ! VisTemporaryID (deviceID);
        auto* byName = vfindByName (deviceName);
        auto* byID = idKnown ? vfindByID (deviceID) : nullptr;
        VDanteDeviceProxy* proxy = nullptr;

        if (byID != nullptr)
        {
            // Known by its ID: the device's own proxy, whatever it is called now.
            proxy = byID;
            if (byName != byID)
            {
                // Renamed on the network. A proxy made meanwhile under the new name (a
                // report that came before this one) was never told of: it goes.
                if (byName != nullptr && VisTemporaryID (byName->VgetDeviceID()))
                {
                    nameMap.erase (vnameKey (deviceName));
                    owned.erase (byName);
                    idAllocator.VremoveID (byName->VgetDeviceID());
                    discarded = byName;
                    // Cleared so that the rename below sees the new name as free. A proxy with a
                    // MAC-derived ID is another real device: it stays in `byName`, keeps the name,
                    // and no rename takes place.
                    byName = nullptr;
                }
                const auto oldName = byID->VgetDeviceName();
                // The old entry is moved only if it still leads to this proxy, so a name meanwhile
                // taken by another device is not erased from under it.
                if (deviceName.isNotEmpty() && oldName.isNotEmpty() && vfindByName (oldName) == byID && byName == nullptr)
                {
                    nameMap.erase (vnameKey (oldName));
                    nameMap[vnameKey (deviceName)] = byID;
                    renamed = true;
                }
            }
            announce = vtakeAnnouncement (proxy);
        }
        else
        {
            proxy = byName != nullptr ? byName : vcreateDeviceProxy (deviceName);
            if (proxy != nullptr && idKnown)
            {
                // Read before it is overwritten, since a temporary ID has to go back to the
                // allocator.
                const auto oldID = proxy->VgetDeviceID();
                if (VisTemporaryID (oldID))
                    idAllocator.VremoveID (oldID);
                // Must come before `vaddDeviceProxy`, because the announcement check in there
                // reads the ID from the proxy and would refuse a temporary one.
                proxy->VsetDeviceID (deviceID);
                announce = vaddDeviceProxy (deviceID, deviceName, proxy);
            }
        }

        if (proxy != nullptr)
        {
            proxy->VacquireProxyUse();
            held = Held (proxy);
        }
    }

    // Done after the lock scope because storing the name also notifies listeners. `held` cannot be
    // empty here: `renamed` is set only when a proxy was found by its ID.
    if (renamed)
        held->VstoreDeviceName (deviceName);
    // Never announced and out of every table: nothing but a report can still hold it.
    if (discarded != nullptr)
        VBaseProxy::VreleaseProxy (discarded);
    return held;
}

//==============================================================================
// Renaming and removal

bool VDanteDeviceProxyManager::VrenameDeviceProxy (VDanteDeviceProxy* proxy, const juce::String& oldName,
                                                   const juce::String& newName)
{
    if (proxy == nullptr || oldName.isEmpty() || newName.isEmpty())
        return false;
    {
        const juce::ScopedLock sl (lock);
        // The proxy is compared with the table before it is used, so one no longer entered under
        // the old name is refused. Equal old and new names also give false, as the new name is
        // then taken.
        if (vfindByName (oldName) != proxy || vfindByName (newName) != nullptr)
            return false;
        nameMap.erase (vnameKey (oldName));
        nameMap[vnameKey (newName)] = proxy;
        proxy->VacquireProxyUse();
    }
    // Takes over the hold acquired under the lock, which keeps the proxy alive while the name is
    // stored unlocked.
    Held held (proxy);
    held->VstoreDeviceName (newName);
    return true;
}

bool VDanteDeviceProxyManager::VremoveOfflineProxy (uint64_t deviceID)
{
    VDeviceProxy* removed = nullptr;
    bool found = false, isOnline = false;
    {
        // Checked and taken out in one step: a report cannot bring it online in between.
        const juce::ScopedLock sl (lock);
        // A proxy with a temporary ID is not in this table and so counts as not found.
        auto* proxy = vfindByID (deviceID);
        found = proxy != nullptr;
        isOnline = found && proxy->VisProxyOnline();
        if (found && ! isOnline)
            removed = vdetachDeviceProxy (deviceID);
    }
    if (! found)
    {
        VUtility::VlogMessageString (2, "VDanteDeviceProxyManager::VremoveOfflineProxy: Device Not found! Device ID:"
                                            + juce::String (deviceID));
        return false;
    }
    if (isOnline)
    {
        VUtility::VlogMessageString (2, "VDanteDeviceProxyManager::VremoveOfflineProxy: Device is ONLINE! Device ID:"
                                            + juce::String (deviceID));
        return false;
    }
    // Runs after the lock scope, since finishing the removal calls listeners.
    vfinishRemoval (removed, deviceID);
    return true;
}

void VDanteDeviceProxyManager::VaddDeviceFromDeviceID (uint64_t deviceID, const VDanteDeviceID& stored)
{
    const auto name = stored.VgetDeviceName();
    {
        // A device not heard of yet takes every stored value, so that the device list
        // written again keeps what it held; one already reported keeps its own.
        const juce::ScopedLock sl (lock);
        if (vfindByName (name) == nullptr)
            if (auto* proxy = vcreateDeviceProxy (name))
            {
                VDanteDeviceID copy;
                copy.VcopyFrom (stored, false);
                // The copy carries the stored ID; it is replaced by the temporary one, so the
                // proxy keeps the ID it was allocated until an interface report brings the real
                // one.
                copy.VsetID (proxy->VgetDeviceID());
                copy.VsetDeviceName (name);
                proxy->VcopyDeviceID (copy);
            }
    }

    // The order of these calls matters. This one can create the proxy, the channel counts need it
    // to exist, and the interface calls bring `deviceID` and so complete it. With no stored
    // interfaces the loop does not run, and a new proxy stays under its temporary ID, unannounced.
    VdanteDeviceInfoUpdateHandler (name, stored.VgetDanteDeviceVendorName(), stored.VgetDanteDeviceManufacturerID(),
                                   stored.VgetDanteDeviceProductType(), stored.VgetDanteDeviceModelID(),
                                   stored.VgetDanteDeviceProductVersion());
    // Stored inputs go in as receive channels and stored outputs as transmit channels.
    VdeviceNumberOfDanteIOUpdateHandler (name, stored.VgetDanteDeviceNumInputs(), stored.VgetDanteDeviceNumOutputs());
    const int count = stored.VgetDanteDeviceNumInterfaces();
    for (int i = 0; i < count; ++i)
    {
        // The address in the byte form the Dante layer passes, so that the same bytes
        // are stored again.
        uint32_t address = 0;
        std::memcpy (&address, stored.VgetDanteDeviceIP (i), sizeof (address));
        VdeviceInterfaceUpdateHandler (name, deviceID, count, i, stored.VgetDanteDeviceMac (i), address);
        VdeviceInterfaceOnlineStatusUpdateHandler (name, deviceID, i, 0, 0);
    }
}

//==============================================================================
// Reports

void VDanteDeviceProxyManager::VdanteDeviceFoundHandler (const juce::String& deviceName, bool online)
{
    if (! online)
    {
        // A lost device that never got its ID was never told of: its proxy goes with
        // it, so that names come and gone leave nothing behind.
        VDanteDeviceProxy* dropped = nullptr;
        {
            const juce::ScopedLock sl (lock);
            auto* proxy = vfindByName (deviceName);
            if (proxy != nullptr && ! proxy->VisAnnounced() && VisTemporaryID (proxy->VgetDeviceID()))
            {
                // Both entries go under the lock, so no new report can find the proxy; the release
                // follows outside.
                nameMap.erase (vnameKey (deviceName));
                owned.erase (proxy);
                idAllocator.VremoveID (proxy->VgetDeviceID());
                dropped = proxy;
            }
        }
        if (dropped != nullptr)
        {
            VBaseProxy::VreleaseProxy (dropped);
            // Going on would have `vholdOrCreate` make a new proxy for the name just dropped.
            return;
        }
    }

    auto held = vholdOrCreate (deviceName);
    if (! held)
        return;
    held->VdeviceFoundUpdate (deviceName, online);
    if (vtakeAnnouncement (held.get()))
        vannounce (held.get());
}

void VDanteDeviceProxyManager::VdanteDeviceInfoUpdateHandler (const juce::String& deviceName,
                                                              const juce::String& manufacturerName, uint64_t manufacturerID,
                                                              const juce::String& productType, uint64_t modelID,
                                                              const juce::String& productVersion)
{
    auto held = vholdOrCreate (deviceName);
    if (! held)
        return;
    held->VdeviceInfoUpdate (deviceName, manufacturerName, manufacturerID, productType, modelID, productVersion);
    // Set after the data is stored, so another thread cannot announce the proxy while the
    // manufacturer fields are still missing.
    held->VsetDeviceInfoKnown();
    if (vtakeAnnouncement (held.get()))
        vannounce (held.get());
}

void VDanteDeviceProxyManager::VdeviceInterfaceUpdateHandler (const juce::String& deviceName, uint64_t deviceID,
                                                              int numberOfInterfaces, int interfaceIndex,
                                                              const uint8_t* mac, uint32_t ipAddress)
{
    bool announce = false, renamed = false;
    // A true `announce` means the announcement is already claimed, though it is sent only after
    // the update below.
    auto held = vreconcile (deviceName, deviceID, announce, renamed);
    if (! held)
        return;
    held->VdeviceInterfaceUpdateHandler (numberOfInterfaces, interfaceIndex, mac, ipAddress);
    // Told of with its addresses in place: the physical devices match Dante cards by MAC.
    if (announce)
        vannounce (held.get());
}

void VDanteDeviceProxyManager::VdeviceInterfaceOnlineStatusUpdateHandler (const juce::String& deviceName, uint64_t deviceID,
                                                                          int interfaceIndex, uint8_t linkUp,
                                                                          uint32_t linkSpeed)
{
    bool announce = false, renamed = false;
    auto held = vreconcile (deviceName, deviceID, announce, renamed);
    if (! held)
        return;
    held->VdeviceInterfaceOnlineStatusUpdateHandler (interfaceIndex, linkUp, linkSpeed);
    if (announce)
        vannounce (held.get());
}

void VDanteDeviceProxyManager::VdeviceInterfaceDetailUpdateHandler (const juce::String& deviceName, int interfaceIndex,
                                                                    uint32_t subnetMask, uint32_t gateway,
                                                                    uint32_t dnsServer, uint8_t dhcp)
{
    // The hold lives until the end of the `if` statement, so it covers the update. This report and
    // the status reports after it create no proxy: for an unknown name they do nothing and log
    // nothing.
    if (auto held = vhold (deviceName))
        held->VdeviceInterfaceDetailUpdate (interfaceIndex, subnetMask, gateway, dnsServer, dhcp);
}

void VDanteDeviceProxyManager::VdeviceVersionsUpdateHandler (const juce::String& deviceName, const juce::String& modelName,
                                                             const juce::String& softwareVersion,
                                                             const juce::String& firmwareVersion, uint32_t capabilities)
{
    if (auto held = vhold (deviceName))
        held->VdeviceVersionsUpdate (modelName, softwareVersion, firmwareVersion, capabilities);
}

void VDanteDeviceProxyManager::VdeviceSampleRateUpdateHandler (const juce::String& deviceName, int64_t currentRate,
                                                               const juce::Array<int64_t>& availableRates)
{
    if (auto held = vhold (deviceName))
        held->VdeviceSampleRateUpdate (currentRate, availableRates);
}

void VDanteDeviceProxyManager::VdeviceEncodingUpdateHandler (const juce::String& deviceName, int64_t currentEncoding,
                                                             const juce::Array<int64_t>& availableEncodings)
{
    if (auto held = vhold (deviceName))
        held->VdeviceEncodingUpdate (currentEncoding, availableEncodings);
}

void VDanteDeviceProxyManager::VdeviceClockSyncStateUpdateHandler (const juce::String& deviceName, int32_t syncState,
                                                                   uint8_t preferredMaster, int32_t clockFlags,
                                                                   int32_t clockExtValue, uint16_t clockExtState)
{
    if (auto held = vhold (deviceName))
        held->VdeviceClockSyncStateUpdate (syncState, preferredMaster, clockFlags, clockExtValue, clockExtState);
}

void VDanteDeviceProxyManager::VdeviceClockingStateUpdateHandler (const juce::String& deviceName, int interfaceIndex,
                                                                  int32_t portState)
{
    if (auto held = vhold (deviceName))
        held->VdeviceClockingStateUpdate (interfaceIndex, portState);
}

void VDanteDeviceProxyManager::VdeviceIfstatUpdateHandler (const juce::String& deviceName, int interfaceIndex,
                                                           int32_t transmitErrors, int32_t transmitUtilisation,
                                                           int32_t receiveErrors, int32_t receiveUtilisation,
                                                           uint16_t flags)
{
    if (auto held = vhold (deviceName))
        held->VdeviceIfstatUpdate (interfaceIndex, transmitErrors, transmitUtilisation, receiveErrors, receiveUtilisation,
                                   flags);
}

void VDanteDeviceProxyManager::VdeviceUnicastPerformanceUpdateHandler (const juce::String& deviceName,
                                                                       int64_t unicastLatency, int64_t framesPerPacket,
                                                                       int64_t networkLatency)
{
    if (auto held = vhold (deviceName))
        held->VdeviceUnicastPerformanceUpdate (unicastLatency, framesPerPacket, networkLatency);
}

void VDanteDeviceProxyManager::VdeviceNumberOfDanteIOUpdateHandler (const juce::String& deviceName, int receiveChannels,
                                                                    int transmitChannels)
{
    // Unlike the manufacturer report, this one does not create a proxy; counts for an unknown name
    // are logged and dropped.
    auto held = vholdOrLog (deviceName, "VdeviceNumberOfDanteIOUpdateHandler");
    if (! held)
        return;
    held->VdeviceNumberOfDanteIOUpdate (receiveChannels, transmitChannels);
    held->VsetChannelCountKnown();
    // Entered again under its current ID: announced once that ID is the MAC-derived one.
    if (vaddDeviceProxy (held->VgetDeviceID(), deviceName, held.get()))
        vannounce (held.get());
}

void VDanteDeviceProxyManager::VdeviceDanteTransmitChannelNameChangedHandler (const juce::String& deviceName, int channel,
                                                                              const juce::String& name,
                                                                              const juce::String& label)
{
    // Channel reports log an unknown device, and the handler's name passed here becomes part of
    // that message. The channel number goes on exactly as reported.
    if (auto held = vholdOrLog (deviceName, "VdeviceDanteTransmitChannelNameChangedHandler"))
        held->VdeviceDanteTransmitChannelNameChanged (channel, name, label);
}

void VDanteDeviceProxyManager::VdeviceDanteTransmitChannelInfoChangedHandler (const juce::String& deviceName, int channel,
                                                                              int32_t sampleRate, uint8_t enabled,
                                                                              uint8_t muted)
{
    if (auto held = vholdOrLog (deviceName, "VdeviceDanteTransmitChannelInfoChangedHandler"))
        held->VdeviceDanteTransmitChannelInfoChanged (channel, sampleRate, enabled, muted);
}

void VDanteDeviceProxyManager::VdeviceDanteReceiveChannelNameChangedHandler (const juce::String& deviceName, int channel,
                                                                             const juce::String& name)
{
    if (auto held = vholdOrLog (deviceName, "VdeviceDanteReceiveChannelNameChangedHandler"))
        held->VdeviceDanteReceiveChannelNameChanged (channel, name);
}

void VDanteDeviceProxyManager::VdeviceDanteReceiveChannelConnectionChangedHandler (const juce::String& deviceName,
                                                                                   int channel,
                                                                                   const juce::String& connection)
{
    // The connection text is forwarded unchanged, an empty one included.
    if (auto held = vholdOrLog (deviceName, "VdeviceDanteReceiveChannelConnectionChangedHandler"))
        held->VdeviceDanteReceiveChannelConnectionChanged (channel, connection);
}

void VDanteDeviceProxyManager::VdeviceDanteReceiveChannelInfoChangedHandler (const juce::String& deviceName, int channel,
                                                                             int32_t sampleRate, uint8_t muted)
{
    if (auto held = vholdOrLog (deviceName, "VdeviceDanteReceiveChannelInfoChangedHandler"))
        held->VdeviceDanteReceiveChannelInfoChanged (channel, sampleRate, muted);
}
