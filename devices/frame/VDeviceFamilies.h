#pragma once

#include "devices/frame/VKnownDeviceEntry.h"
#include "model/identity/VDeviceFamily.h"

#include <juce_core/juce_core.h>
#include <cstdint>
#include <memory>
#include <vector>

class VDeviceID;
class VDeviceProxy;
class VDeviceProxyManager;

/** One kind of device with a network-view device: the proxy's object type, the
    physical device's, the name its log lines give and its capability bits. */
struct VDeviceKindRow
{
    int32_t proxyType;
    int32_t physicalDeviceType;
    VDeviceFamily family;
    const char* name;
    uint32_t capabilities;
    /** The proxy must hold its device definition before a device is made for it. */
    bool needsDefinition;
    /** The kind the first line's manager makes in place of this one for a device it
        hears itself, when this kind's class reaches its device through another line
        (0: this kind). A model's definition names one class for both lines. */
    int32_t heardByFirstLineAs = 0;

    /** A waiting Dante interface may belong to a device of this kind. */
    bool VtakesDante() const noexcept { return (capabilities & VDeviceCapability::danteInterface) != 0; }
};

/**
    One product family as the family table holds it: what the family is made of (its
    name, identity and definition types, principal physical device, capability flags
    and kinds) and the steps of its service and proxy manager that the walks over the
    table take (`VDeviceServices`, the physical-device manager).

    Each family implements it once, in its own folder, with its service, manager and
    identity typed (`VFamilyEntry` and `VServedFamilyEntry`, `devices/frame/VFamilyEntry.h`),
    so that no step casts. The application's entries run on the application's service
    objects; a test makes an entry of the same family on its own service objects and
    hands it to `VDeviceServices` in place of the application's.

    The steps run on the message thread, at start-up and shut-down. A step a family
    does not take does nothing.
*/
class VDeviceFamilyEntry
{
public:
    /** What the family is made of. */
    struct Description
    {
        VDeviceFamily family = VDeviceFamily::none;
        const char* name = "";
        /** The class names of the family's identity and device definition (empty: none). */
        const char* identityType = "";
        const char* definitionType = "";
        /** The object type of the family's principal physical device (its processor, or
            its only kind). */
        int32_t physicalDeviceType = 0;
        /** Whether a waiting Dante interface may belong to one of the family's devices. */
        bool takesDante = false;
        /** The union of the capability bits of the family's kinds. */
        uint32_t capabilities = 0;
        /** The place of the family's manager when the managers join their services,
            leave them and are deleted (the serial-over-IP one first). */
        int managerOrder = 0;
        /** Whether starting the heartbeat monitor lists the family's devices online. */
        bool reportsHeartbeats = false;
        /** The kinds of device the physical-device manager makes a network-view device for. */
        std::vector<VDeviceKindRow> kinds;
    };

    explicit VDeviceFamilyEntry (Description description);
    virtual ~VDeviceFamilyEntry();

    VDeviceFamily VgetFamily() const noexcept               { return description.family; }
    const char* VgetName() const noexcept                   { return description.name; }
    const char* VgetIdentityType() const noexcept           { return description.identityType; }
    const char* VgetDefinitionType() const noexcept         { return description.definitionType; }
    int32_t VgetPhysicalDeviceType() const noexcept         { return description.physicalDeviceType; }
    bool VtakesDante() const noexcept                       { return description.takesDante; }
    uint32_t VgetCapabilities() const noexcept              { return description.capabilities; }
    int VgetManagerOrder() const noexcept                   { return description.managerOrder; }
    bool VreportsHeartbeats() const noexcept                { return description.reportsHeartbeats; }
    const std::vector<VDeviceKindRow>& VgetKinds() const noexcept { return description.kinds; }

    //==============================================================================
    // The service

    /** Whether the family runs a service thread that `VstartService` starts (the others'
        service, if any, only stops, after the protocol services). */
    virtual bool VrunsServiceThread() const                 { return false; }
    /** Starts the service (clients, service, thread); the ports it could not open are
        appended to `failedPorts`. */
    virtual void VstartService (VDeviceID* /*ownIdentity*/, juce::Array<int>& /*failedPorts*/) {}
    /** Stops what the start started (a service without a thread: what it holds). */
    virtual void VstopService()                             {}
    /** `VstopService` in two halves, so that every family's service thread is asked to
        end before any is waited for: the first stops the servers and asks the thread
        to end, without waiting, and returns the thread (null: none, all is stopped);
        the second, once the thread has ended or the wait for it gave up, stops the
        clients. */
    virtual juce::Thread* VbeginServiceStop()               { VstopService(); return nullptr; }
    virtual void VfinishServiceStop()                       {}
    /** The longest a service thread is waited for at its stop. */
    static constexpr int serviceStopWaitMs = 10000;
    /** Asks the family's devices on the network to tell their information, as a
        broadcast; false when the family sends none (its devices announce themselves)
        or it could not be sent. */
    virtual bool VbroadcastDeviceInfoRequest()              { return false; }
    /** The PC's interface addresses changed (a cable plugged in, an address set): a
        family whose own discovery runs on a slow rhythm sends it again soon, so that
        its devices on a new link are found within a second or so. */
    virtual void VlocalInterfacesChanged()                  {}

    //==============================================================================
    // The proxy manager

    /** The manager (made when missing) starts listening to the service and sending
        through it. */
    virtual void VjoinService()                             {}
    /** The manager, when it was made, stops listening to the service. */
    virtual void VleaveService()                            {}
    /** The family's proxy manager, made when missing; and the one made, or null. */
    virtual VDeviceProxyManager& VobtainProxyManager() = 0;
    virtual VDeviceProxyManager* VfindProxyManager() const = 0;
    /** Deletes the manager with its proxies (when it was made). */
    virtual void VdeleteProxyManager() = 0;

    //==============================================================================
    // Identities and the known-device file

    /** A new, empty identity of the family (its element tag names the family's entries
        of the known-device file). */
    virtual std::unique_ptr<VDeviceID> VnewIdentity() const = 0;
    /** Reads a remembered device from its element of the known-device file and hands it
        to the manager (made when missing) as if reported offline, with the mark, rank
        and anchor its list read (`entry`); false (nothing handed on) when the element
        does not read. `deviceID` is the device's ID. */
    virtual bool VaddKnownDevice (const juce::XmlElement& element, const VKnownDeviceEntry& entry, uint64_t& deviceID) = 0;

private:
    const Description description;

    JUCE_DECLARE_NON_COPYABLE (VDeviceFamilyEntry)
};

/**
    The family table: the application's family entries, in the order the services
    start and stop and the remembered devices are read back, and the kinds of all of
    them. Callers ask a proxy's or a physical device's family and capabilities
    (`VgetFamily`, `VgetCapabilities`) and look the rest up here instead of testing
    classes.

    The entries are installed once at start-up, before any other thread runs
    (`VregisterDeviceKinds`); nothing else lists the families.
*/
namespace VDeviceFamilies
{
/** Takes over the application's family entries, in the table's order (the lines
    before Dante, so that a remembered Dante interface finds its device). */
void VinstallFamilies (std::vector<std::unique_ptr<VDeviceFamilyEntry>> families);
/** Every family entry, in the table's order. */
const std::vector<VDeviceFamilyEntry*>& VgetFamilies() noexcept;
/** The table's entries in their managers' order (`VgetManagerOrder`). */
std::vector<VDeviceFamilyEntry*> VgetFamiliesInManagerOrder();
/** The same for any list of entries (a stable order: equal places keep theirs). */
std::vector<VDeviceFamilyEntry*> VinManagerOrder (std::vector<VDeviceFamilyEntry*> families);
/** The family's entry, or null (also for `none`). */
VDeviceFamilyEntry* VfindFamily (VDeviceFamily family) noexcept;
/** The managers made so far of the families that have any of the capability bits, in
    the table's order. */
std::vector<VDeviceProxyManager*> VfindProxyManagers (uint32_t capabilities);

/** The kinds of every family, family by family in the table's order. */
const std::vector<VDeviceKindRow>& VgetKinds() noexcept;
/** The proxy's kind, or null when the manager makes no device for it: a line proxy's
    object type when it names a line or platform kind, else the kind of the proxy's
    class (`VgetKindTypeID`). */
const VDeviceKindRow* VfindKind (const VDeviceProxy& proxy) noexcept;
const VDeviceKindRow* VfindKindByProxyType (int32_t proxyType) noexcept;
} // namespace VDeviceFamilies
