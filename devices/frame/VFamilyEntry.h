#pragma once

#include "core/VAddressUtil.h"
#include "devices/frame/VDeviceFamilies.h"
#include "devices/frame/VDeviceProxyManager.h"
#include "model/identity/VDeviceID.h"
#include "net/VThreadStops.h"

#include <memory>
#include <type_traits>
#include <utility>

/**
    A family's entry with its proxy manager and identity typed: the manager's steps
    through its singleton slot (`Manager::VgetInstance`, `VfindInstance`,
    `VdeleteInstance`, as `VFamilyProxyManager` gives them), new identities of
    `Identity`, and a remembered device read into an `Identity` and handed to the
    manager by the family's `vaddKnownDevice` when the manager's gate takes it back
    (`VProxyAdmission::VtakeRemembered`: the mark, rank and anchor the list read for
    the entry, and the cap of devices known only from datagrams).
*/
template <class Manager, class Identity>
class VFamilyEntry : public VDeviceFamilyEntry
{
public:
    using VDeviceFamilyEntry::VDeviceFamilyEntry;

    VDeviceProxyManager& VobtainProxyManager() override      { return *Manager::VgetInstance(); }
    VDeviceProxyManager* VfindProxyManager() const override  { return Manager::VfindInstance(); }
    void VdeleteProxyManager() override                      { Manager::VdeleteInstance(); }
    std::unique_ptr<VDeviceID> VnewIdentity() const override { return std::make_unique<Identity>(); }

    bool VaddKnownDevice (const juce::XmlElement& element, const VKnownDeviceEntry& entry, uint64_t& deviceID) override
    {
        const auto identity = std::make_unique<Identity>();
        if (! identity->VloadXMLAttributes (element))
            return false;
        deviceID = identity->VgetID();
        auto& manager = *Manager::VgetInstance();
        auto& gate = manager.VgetAdmission();
        const auto taken = gate.VtakeRemembered (deviceID, entry);
        if (taken == VProxyAdmission::Remembered::refused)
            return true;
        // The frame's step of device information lets go of what the gate gave it
        // when no proxy comes of it.
        vaddKnownDevice (manager, *identity);
        // A confirmed one comes back confirmed (its entry says so already: no "a"),
        // anchored where its entry says, else at its remembered address.
        const auto anchor = entry.anchor != 0 ? entry.anchor : VUtility::VgetIPAddressValue (identity->VgetIPAddressText());
        if (entry.confirmed && gate.Vconfirm (deviceID, anchor, false, vserialOf (*identity, 0)))
        {
            manager.VwithProxy (deviceID, [] (VDeviceProxy& proxy) { proxy.VsetConfirmedFlag (false); });
            manager.VshowAnchor (deviceID);
        }
        return true;
    }

protected:
    /** The manager takes a remembered device as if reported offline. */
    virtual void vaddKnownDevice (Manager& manager, Identity& identity) = 0;

private:
    /** The serial number an identity of a line that has one holds; empty otherwise. */
    template <class Id>
    static auto vserialOf (const Id& identity, int) -> decltype (juce::String (identity.VgetSerialNumber()))
    {
        return identity.VgetSerialNumber();
    }
    template <class Id>
    static juce::String vserialOf (const Id&, long)     { return {}; }
};

/**
    A family entry with a service object of its own (`Service`, whose `VgetInstance`
    is the application's): the application's entry runs on the application's service,
    a test's entry on the test's. Its service stops in two halves (servers and thread,
    then clients); a family names only what lets go of the service as it begins to
    stop (`vserviceStopping`).
*/
template <class Manager, class Identity, class Service>
class VServedFamilyEntry : public VFamilyEntry<Manager, Identity>
{
public:
    /** `service` (not owned) must outlive the entry; null: the application's. */
    VServedFamilyEntry (VDeviceFamilyEntry::Description description, Service* service)
        : VFamilyEntry<Manager, Identity> (std::move (description)), chosenService (service)
    {
    }

    /** The service object the family runs on. */
    Service& VgetService() const
    {
        return chosenService != nullptr ? *chosenService : Service::VgetInstance();
    }

    /** A service that runs its own thread stops: the first half, then the wait for
        its thread, then the second half. */
    void VstopService() override
    {
        const auto left = VThreadStops::VwaitForAll ({ VbeginServiceStop() }, VDeviceFamilyEntry::serviceStopWaitMs);
        VThreadStops::VlogLeftRunning (left, juce::String (this->VgetName()) + " service stop", VDeviceFamilyEntry::serviceStopWaitMs);
        VfinishServiceStop();
    }
    /** The first half: what must not find the service lets go of it
        (`vserviceStopping`), the servers stop and the thread is asked to end. */
    juce::Thread* VbeginServiceStop() override
    {
        vserviceStopping();
        auto& service = VgetService();
        service.VstopService();
        VThreadStops::VaskToEnd (service);
        return &service;
    }
    /** The second half, once the thread was waited for: the clients stop (a service
        that keeps none has nothing to stop). */
    void VfinishServiceStop() override
    {
        if constexpr (hasClients<Service>::value)
            VgetService().VstopClients();
    }

protected:
    /** As the service begins to stop, either way. Nothing by default. */
    virtual void vserviceStopping() {}

private:
    template <class S, class = void>
    struct hasClients : std::false_type {};
    template <class S>
    struct hasClients<S, std::void_t<decltype (std::declval<S&>().VstopClients())>> : std::true_type {};

    Service* const chosenService;
};
