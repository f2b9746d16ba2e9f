#pragma once

#include "model/identity/VDeviceFamily.h"

#include <juce_core/juce_core.h>
#include <cstdint>
#include <vector>

class VDeviceID;
class VDeviceProxy;
class VDeviceProxyManager;
class VPhysicalDevice;

/**
    The family table: one row per product family, naming what the family is made of,
    and one row per kind of device the physical-device manager makes a network-view
    device for. Callers ask a proxy's or a physical device's family and capabilities
    (`VgetFamily`, `VgetCapabilities`) and look the rest up here instead of testing
    classes.

    A new family gets one family row (its service with its start and stop steps, its
    proxy manager with how it joins its service and takes a remembered device, its
    identity), its kinds' rows, and a `vsetClassKind` call in the constructor of each
    of its proxy and physical-device classes (`VClassKind`). `VDeviceServices` and the
    physical-device manager walk the rows; nothing else lists the families.
*/
struct VDeviceFamilyRow
{
    VDeviceFamily family;
    const char* name;
    /** The family's network service (null: the Dante library runs its own). */
    juce::Thread* (*service)();
    /** The family's proxy manager, made when missing; and the one made, or null. */
    VDeviceProxyManager* (*obtainProxyManager)();
    VDeviceProxyManager* (*findProxyManager)();
    /** A new, empty identity of the family; the caller owns it. */
    VDeviceID* (*newIdentity)();
    /** The class names of the family's identity and device definition (empty: none). */
    const char* identityType;
    const char* definitionType;
    /** The object type of the family's principal physical device (its processor, or
        its only kind). */
    int32_t physicalDeviceType;
    /** Whether a waiting Dante interface may belong to one of the family's devices. */
    bool takesDante;
    /** The union of the capability bits of the family's kinds. */
    uint32_t capabilities;

    // The steps of the family's service and manager. `service` is the object the caller
    // runs: the application's (`service()` above) or a test's of the same class.

    /** Starts the service (clients, service, thread); the ports it could not open are
        appended to `failedPorts`. Null: the service's thread is not started. */
    void (*startService) (juce::Thread& service, VDeviceID* ownIdentity, juce::Array<int>& failedPorts);
    /** Stops what the start started (null: no service). */
    void (*stopService) (juce::Thread& service);
    /** The manager starts listening to the service and sending through it. Null: it
        hears its devices elsewhere (Dante: through the Dante layer's bridge). */
    void (*joinService) (VDeviceProxyManager& manager, juce::Thread& service);
    /** The manager (null when it was never made) stops listening to the service. */
    void (*leaveService) (VDeviceProxyManager* manager, juce::Thread& service);
    /** Deletes the manager with its proxies (when it was made). */
    void (*deleteProxyManager)();
    /** Hands the manager a remembered device read from the known-device file (an
        identity of the family, made by `newIdentity` and read from its element). */
    void (*addKnownDevice) (VDeviceProxyManager& manager, VDeviceID& identity);
    /** The place of the family's manager when the managers join their services, leave
        them and are deleted (the serial-over-IP one first). */
    int managerOrder;
    /** Whether starting the heartbeat monitor lists the family's devices online. */
    bool reportsHeartbeats;
};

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

    /** A waiting Dante interface may belong to a device of this kind. */
    bool VtakesDante() const noexcept { return (capabilities & VDeviceCapability::danteInterface) != 0; }
};

namespace VDeviceFamilies
{
/** Every family row, in the order the services start and stop and the remembered
    devices are read back (the lines before Dante, so that a remembered Dante interface
    finds its device). */
const std::vector<VDeviceFamilyRow>& VgetFamilies() noexcept;
/** The family rows in their managers' order (`managerOrder`). */
std::vector<const VDeviceFamilyRow*> VgetFamiliesInManagerOrder();
/** The family's row, or null for `none`. */
const VDeviceFamilyRow* VfindFamily (VDeviceFamily family) noexcept;

const std::vector<VDeviceKindRow>& VgetKinds() noexcept;
/** The proxy's kind, or null when the manager makes no device for it: a line proxy's
    object type when it names a line or platform kind, else the kind of the proxy's
    class (`VgetKindTypeID`). */
const VDeviceKindRow* VfindKind (const VDeviceProxy& proxy) noexcept;
const VDeviceKindRow* VfindKindByProxyType (int32_t proxyType) noexcept;
} // namespace VDeviceFamilies
