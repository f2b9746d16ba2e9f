#pragma once

#include "core/VInstanceSlot.h"
#include "devices/frame/VDeviceFamilies.h"
#include "devices/frame/VDeviceProxyManager.h"

#include <atomic>
#include <memory>

class VNetworkClock;

/**
    The frame of one device family's proxy manager: the tables, listener lists and
    heartbeat bookkeeping of `VDeviceProxyManager`, the family's own service listener
    interface (`Listener`) as a second base, and the singleton slot of `Derived`
    (`VgetInstance` creates it, `VdeleteInstance` takes it off its service and deletes
    it with every proxy). A family's manager derives from it and keeps only what
    differs: how it makes its proxies and how it answers its service.
*/
template <typename Derived, typename Listener>
class VFamilyProxyManager : public VDeviceProxyManager,
                            public Listener
{
public:
    static Derived* VgetInstance()      { return vinstanceSlot().VobtainOrMake ([] { return new Derived(); }); }
    static Derived* VfindInstance()     { return vinstanceSlot().Vfind(); }
    static void VdeleteInstance()
    {
        // Out of the slot first, so that what the deletion calls finds no manager.
        VFamilyProxyManager* manager = vinstanceSlot().Vtake();
        if (manager != nullptr)
            manager->vleaveService();
        delete manager;
    }

protected:
    VFamilyProxyManager (const char* className, bool keepsNameTable, VDeviceFamily family)
        : VDeviceProxyManager (className, keepsNameTable)
    {
        if (auto* entry = VDeviceFamilies::VfindFamily (family))
            familyName = entry->VgetName();
    }

    /** Before its deletion: a manager that joined its service's listeners leaves them. */
    virtual void vleaveService() {}

    /** A datagram from `sender` carried the device's whole record, naming `address`
        (empty: its sender): the frame's verdict, `skip` when no place is left for a
        device known only from it, or another address is the device's anchor and
        answers for it. */
    VAnnouncementVerdict vcheckRecord (uint64_t deviceID, uint32_t sender, const juce::String& address = {})
    {
        VAnnouncement record;
        record.kind = VAnnouncement::Kind::record;
        record.deviceID = deviceID;
        record.sender = sender;
        record.carried.ipAddress = address;
        return this->vcheckAnnouncement (record, {}).verdict;
    }

private:
    static VInstanceSlot<Derived>& vinstanceSlot()
    {
        static VInstanceSlot<Derived> slot;
        return slot;
    }
};

/**
    A family manager that listens to a service object of its own (`Service`, with
    `VaddDeviceServiceListener` / `VremoveDeviceServiceListener` and a `VgetInstance`
    of the application's), and hands its proxies that service and a wait clock, so
    that a test rig's loopback service and hand-moved clock reach them.
*/
template <typename Derived, typename Listener, typename Service>
class VServedProxyManager : public VFamilyProxyManager<Derived, Listener>
{
    using Family = VFamilyProxyManager<Derived, Listener>;

public:
    /** Joins the service's device listeners (once); `Unregister` leaves them. */
    static void VregisterServiceListener()
    {
        auto* manager = Family::VgetInstance();
        manager->VgetService().VaddDeviceServiceListener (manager);
    }
    static void VunregisterServiceListener()
    {
        if (auto* manager = Family::VfindInstance())
            manager->VgetService().VremoveDeviceServiceListener (manager);
    }

    /** The service the manager listens to and its new proxies use (null: the
        application's); set before the manager hears devices. */
    void VsetService (Service* newService) noexcept   { service = newService; }
    Service& VgetService() const
    {
        auto* chosen = service.load();
        return chosen != nullptr ? *chosen : Service::VgetInstance();
    }
    /** The clock new proxies pause on between online-check attempts (null: the
        system's); set before the manager hears devices. */
    void VsetWaitClock (std::shared_ptr<VNetworkClock> clock)
    {
        const juce::ScopedLock sl (clockLock);
        waitClock = std::move (clock);
    }

protected:
    VServedProxyManager (const char* className, bool keepsNameTable, VDeviceFamily family)
        : Family (className, keepsNameTable, family)
    {
    }

    void vleaveService() override    { VgetService().VremoveDeviceServiceListener (this); }

    /** What a new proxy is given: the chosen service (null: the application's). */
    Service* vchosenService() const noexcept     { return service.load(); }
    std::shared_ptr<VNetworkClock> vwaitClock() const
    {
        const juce::ScopedLock sl (clockLock);
        return waitClock;
    }

private:
    std::atomic<Service*> service { nullptr };
    juce::CriticalSection clockLock;
    std::shared_ptr<VNetworkClock> waitClock;
};
