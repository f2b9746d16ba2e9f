/*
 * Describes the supported devices in two constant tables, one row per product family and one per
 * kind of device, so that other code can look up names, types, capabilities and factory functions
 * instead of branching on classes. Family rows carry plain function pointers, which small
 * templates generate from the service, manager and identity classes. Kind rows refer back to a
 * family by its enum value. The lookups scan a table from the top and return a pointer into it, or
 * null when no row matches.
 */
#include "devices/VDeviceFamilies.h"

#include "devices/VBorelineDeviceProxyManager.h"
#include "devices/VBorelineService.h"
#include "devices/VDanteDeviceProxyManager.h"
#include "devices/VDeviceProxy.h"
#include "devices/VGrenmoorDeviceProxyManager.h"
#include "devices/VGrenmoorService.h"
#include "devices/VIP232DeviceProxyManager.h"
#include "devices/VIP232Service.h"
#include "devices/VMarwenDeviceProxyManager.h"
#include "devices/VMarwenService.h"
#include "model/identity/VBorelineDeviceID.h"
#include "model/identity/VDanteDeviceID.h"
#include "model/identity/VGrenmoorDeviceID.h"
#include "model/identity/VIP232DeviceID.h"
#include "model/identity/VMarwenDeviceID.h"

namespace
{
// VgetInstance returns a reference to the concrete service; taking its address here converts it to
// juce::Thread*, which gives all families one function type. The service is not touched until
// somebody calls the pointer, so building the table starts nothing.
template <class Service>
juce::Thread* familyService()
{
    return &Service::VgetInstance();
}

template <class Manager>
VDeviceProxyManager* familyObtainManager()
{
    return Manager::VgetInstance();
}

// Kept apart from the obtaining function so that a caller can ask for an existing manager without
// making one; the Dante manager, for instance, creates its instance in VgetInstance and only looks
// in its slot in VfindInstance.
template <class Manager>
VDeviceProxyManager* familyFindManager()
{
    return Manager::VfindInstance();
}

template <class Identity>
VDeviceID* familyNewIdentity()
{
    // Every call makes a new identity on the heap, and whoever calls through the row must take
    // ownership of it.
    return new Identity();
}

/** A family's row: its proxy manager's and identity's classes name the functions that
    make and find them. */
template <class Manager, class Identity>
VDeviceFamilyRow familyRow (VDeviceFamily family, const char* name, juce::Thread* (*service)(), const char* identityType,
                            const char* definitionType, int32_t physicalDeviceType, bool takesDante, uint32_t capabilities)
{
    return { family, name, service, familyObtainManager<Manager>, familyFindManager<Manager>, familyNewIdentity<Identity>,
             identityType, definitionType, physicalDeviceType, takesDante, capabilities };
}

// The first matching row wins, so a value listed twice would hide the later row. The result points
// into the vector passed in, which therefore has to outlive it; the static tables below do.
template <class Row, class Match>
const Row* familyTableFind (const std::vector<Row>& rows, Match&& match) noexcept
{
    for (const auto& row : rows)
        if (match (row))
            return &row;
    return nullptr;
}

using namespace VDeviceCapability;

// Equals the union of the capabilities in the second-line kind rows below; a capability given to
// one of those rows belongs here too, or the family and its kinds disagree.
constexpr uint32_t secondLineKinds = lineProtocol | secondLineDSP | panel | siteManager | danteInterface;
// Covers the first-line kind rows in the same way and adds wan, which none of those rows carries.
constexpr uint32_t firstLineKinds = lineProtocol | firstLineProtocol | firstLineDSP | wallPanelIO | controlDevice
                                    | controller | wan | danteInterface;
} // namespace

namespace VDeviceFamilies
{
// Built on the first call and constant from then on, so row pointers may be kept. The Dante row
// has a null service, so test that pointer before calling it. Unqualified names such as
// serialBridge are capability bits, while VDeviceFamily::serialBridge is the family. The platform
// row shares its definition type with the first line.
const std::vector<VDeviceFamilyRow>& VgetFamilies() noexcept
{
    // clang-format off
    static const std::vector<VDeviceFamilyRow> rows {
        familyRow<VDanteDeviceProxyManager, VDanteDeviceID> (VDeviceFamily::dante, "Dante", nullptr, "VDanteDeviceID", "", 320007, false, danteDevice),
        familyRow<VBorelineDeviceProxyManager, VBorelineDeviceID> (VDeviceFamily::secondLine, "Boreline", familyService<VBorelineService>, "VBorelineDeviceID", "VBorelineDeviceDefinition", 320002, true, secondLineKinds),
        familyRow<VMarwenDeviceProxyManager, VMarwenDeviceID> (VDeviceFamily::firstLine, "Marwen", familyService<VMarwenService>, "VMarwenDeviceID", "VMarwenDeviceDefinition", 320008, true, firstLineKinds),
        familyRow<VIP232DeviceProxyManager, VIP232DeviceID> (VDeviceFamily::serialBridge, "IP232", familyService<VIP232Service>, "VIP232DeviceID", "", 320010, false, serialBridge),
        familyRow<VGrenmoorDeviceProxyManager, VGrenmoorDeviceID> (VDeviceFamily::platform, "Grenmoor", familyService<VGrenmoorService>, "VGrenmoorDeviceID", "VMarwenDeviceDefinition", 320015, true, platformDSP | danteInterface),
    };
    // clang-format on
    return rows;
}

const VDeviceFamilyRow* VfindFamily (VDeviceFamily family) noexcept
{
    return familyTableFind (VgetFamilies(), [family] (const VDeviceFamilyRow& row) { return row.family == family; });
}

// The two numbers of a row cannot be worked out from each other: 300016 stands beside 320015, but
// 300015 beside 320014. Each family's physical device type in the table above recurs as the second
// number of one of its kind rows here, so change both together.
const std::vector<VDeviceKindRow>& VgetKinds() noexcept
{
    // The names are those of the manager's log lines.
    // clang-format off
    static const std::vector<VDeviceKindRow> rows {
        { 300002, 320002, VDeviceFamily::secondLine, "Boreline DSP", lineProtocol | secondLineDSP | danteInterface, true },
        { 300003, 320003, VDeviceFamily::secondLine, "Boreline Mini", lineProtocol | panel, true },
        { 300004, 320004, VDeviceFamily::secondLine, "Boreline Touch", lineProtocol | panel, true },
        { 300005, 320005, VDeviceFamily::secondLine, "Boreline PC", lineProtocol | panel, true },
        { 300008, 320006, VDeviceFamily::secondLine, "Boreline SM", lineProtocol | siteManager, true },
        { 300013, 320013, VDeviceFamily::firstLine, "Marwen QDP_IO", lineProtocol | firstLineProtocol | firstLineDSP | wallPanelIO | danteInterface, true },
        { 300007, 320008, VDeviceFamily::firstLine, "Marwen DSP", lineProtocol | firstLineProtocol | firstLineDSP | danteInterface, true },
        { 300009, 320009, VDeviceFamily::firstLine, "Marwen Control", lineProtocol | controlDevice, true },
        { 300011, 320011, VDeviceFamily::firstLine, "Quenby", lineProtocol | firstLineProtocol | controller, true },
        { 300015, 320014, VDeviceFamily::firstLine, "QDP Dorin", lineProtocol | firstLineProtocol | controller, true },
        { 300012, 320012, VDeviceFamily::firstLine, "Pendrel", lineProtocol | firstLineProtocol | controller, true },
        { 300016, 320015, VDeviceFamily::platform, "Grenmoor DSP", platformDSP | danteInterface, true },
        { 300010, 320010, VDeviceFamily::serialBridge, "IP232", serialBridge, false },
        { 300006, 320007, VDeviceFamily::dante, "Dante", danteDevice, false },
    };
    // clang-format on
    return rows;
}

const VDeviceKindRow* VfindKindByProxyType (int32_t proxyType) noexcept
{
    return familyTableFind (VgetKinds(), [proxyType] (const VDeviceKindRow& row) { return row.proxyType == proxyType; });
}

const VDeviceKindRow* VfindKind (const VDeviceProxy& proxy) noexcept
{
    // A line proxy goes by the object type it was made as (one proxy class serves
    // several kinds of device); any other proxy, and one made without the factory,
    // by its class.
    if (proxy.VhasCapability (VDeviceCapability::lineProtocol))
    {
        // Dante and serial bridge rows are left out of this search, so a line proxy that carries
        // one of their type numbers is not taken for such a device. With no match the search falls
        // through to the class type below.
        const auto type = proxy.VgetObjectTypeID();
        if (auto* row = familyTableFind (VgetKinds(), [type] (const VDeviceKindRow& row)
                                         { return row.proxyType == type && row.family != VDeviceFamily::dante
                                                  && row.family != VDeviceFamily::serialBridge; }))
            return row;
    }
    // This can still be null when the class type has no row either, so callers must check the
    // result.
    return VfindKindByProxyType (proxy.VgetKindTypeID());
}
} // namespace VDeviceFamilies
