/*
 * Keeps two constant tables, one of device families and one of device kinds, and the lookups over
 * them. A family row reduces a manager class, an identity class and a Steps struct to plain
 * function pointers, so that code walking the table can make, find, start, join, leave and stop a
 * family through base types alone. Those functions cast back to the concrete classes without a
 * check, so the service, manager and identity passed to a row's functions must belong to that same
 * row. A kind row ties a proxy type to its family and capabilities, and a proxy finds its kind by
 * its type number.
 */
#include "devices/frame/VDeviceFamilies.h"

#include "devices/boreline/VBorelineDeviceProxyManager.h"
#include "devices/boreline/VBorelineService.h"
#include "devices/values/VDSPServices.h"
#include "devices/dante/VDanteDeviceProxyManager.h"
#include "devices/frame/VDeviceProxy.h"
#include "devices/grenmoor/VGrenmoorDeviceProxyManager.h"
#include "devices/grenmoor/VGrenmoorService.h"
#include "devices/ip232/VIP232DeviceProxyManager.h"
#include "devices/ip232/VIP232Service.h"
#include "devices/marwen/VMarwenDeviceProxyManager.h"
#include "devices/marwen/VMarwenService.h"
#include "model/identity/VBorelineDeviceID.h"
#include "model/identity/VDanteDeviceID.h"
#include "model/identity/VGrenmoorDeviceID.h"
#include "model/identity/VIP232DeviceID.h"
#include "model/identity/VMarwenDeviceID.h"

#include <algorithm>

namespace
{
template <class Service>
juce::Thread* familyService()
{
    // The address of a reference is never null, so a family without a service is marked by a null
    // function in its row, as Dante's is, and not by a null result from here.
    return &Service::VgetInstance();
}

template <class Manager>
VDeviceProxyManager* familyObtainManager()
{
    return Manager::VgetInstance();
}

// Unlike familyObtainManager, this goes through VfindInstance, whose result can be null and has to
// be tested. The leave steps accept such a null.
template <class Manager>
VDeviceProxyManager* familyFindManager()
{
    return Manager::VfindInstance();
}

template <class Identity>
VDeviceID* familyNewIdentity()
{
    // The caller receives a bare new object and with it the duty to delete it.
    return new Identity();
}

template <class Manager>
void familyDeleteManager()
{
    Manager::VdeleteInstance();
}

/** What differs between the families' services and managers: each family's `Steps`. */
struct NoServiceSteps
{
    // A null step means there is nothing to do, so whoever walks the table must test each step
    // before calling it. The members still have to exist, because familyRow names all four for
    // each Steps type.
    static constexpr void (*start) (juce::Thread&, VDeviceID*, juce::Array<int>&) = nullptr;
    static constexpr void (*stop) (juce::Thread&) = nullptr;
    static constexpr void (*join) (VDeviceProxyManager&, juce::Thread&) = nullptr;
    static constexpr void (*leave) (VDeviceProxyManager*, juce::Thread&) = nullptr;
};

/** A service that runs its own thread: clients, service, thread; at the end service,
    thread, clients. */
template <class Service>
void familyStopService (juce::Thread& thread)
{
    auto& service = static_cast<Service&> (thread);
    service.VstopService();
    // The thread gets up to 10000 ms, that is 10 seconds, to end its loop. The clients are stopped
    // only after that, so the loop does not lose them while it is still running.
    service.stopThread (10000);
    service.VstopClients();
}

template <class Manager, class Service>
void familyLeaveService (VDeviceProxyManager* manager, juce::Thread& service)
{
    // With no manager there is no listener to take out. The cast to the concrete manager comes
    // first so that the service is given the same listener address that join added; the base
    // pointer need not be that address.
    if (manager != nullptr)
        static_cast<Service&> (service).VremoveDeviceServiceListener (static_cast<Manager*> (manager));
}

struct SecondLineSteps
{
    static void start (juce::Thread& thread, VDeviceID* own, juce::Array<int>& failedPorts)
    {
        auto& service = static_cast<VBorelineService&> (thread);
        service.VstartClients();
        // Ports that could not be opened come back through failedPorts, so the start goes on to
        // run the thread whatever the list holds.
        service.VstartService (own, 0, 0, failedPorts);
        service.startThread();
    }
    static constexpr auto stop = familyStopService<VBorelineService>;
    static void join (VDeviceProxyManager& base, juce::Thread& thread)
    {
        auto& service = static_cast<VBorelineService&> (thread);
        auto& manager = static_cast<VBorelineDeviceProxyManager&> (base);
        // The requester is set before the manager starts to listen, so a report that arrives right
        // after joining already finds it in place. It holds the service by reference and must
        // therefore be cleared before the service goes, which leave does.
        manager.VsetDeviceInfoRequester ([&service] { service.VsendDeviceInfoRequest(); });
        service.VaddDeviceServiceListener (&manager);
    }
    static void leave (VDeviceProxyManager* base, juce::Thread& thread)
    {
        if (base == nullptr)
            return;
        auto* manager = static_cast<VBorelineDeviceProxyManager*> (base);
        // This undoes join in reverse: first no more reports reach the manager, then the requester
        // with its reference to the service is dropped.
        static_cast<VBorelineService&> (thread).VremoveDeviceServiceListener (manager);
        manager->VsetDeviceInfoRequester (nullptr);
    }
};

struct FirstLineSteps
{
    static void start (juce::Thread& thread, VDeviceID* own, juce::Array<int>& failedPorts)
    {
        auto& service = static_cast<VMarwenService&> (thread);
        service.VstartClients();
        service.VstartService (own, failedPorts);
        service.startThread();
    }
    static constexpr auto stop = familyStopService<VMarwenService>;
    static void join (VDeviceProxyManager& base, juce::Thread& thread)
    {
        // The first-line proxies send through the service their manager listens to.
        auto& service = static_cast<VMarwenService&> (thread);
        auto& manager = static_cast<VMarwenDeviceProxyManager&> (base);
        // Set before the manager is added as a listener, so that a proxy made for the very first
        // report already has a service to send through.
        manager.VsetService (&service);
        service.VaddDeviceServiceListener (&manager);
    }
    static constexpr auto leave = familyLeaveService<VMarwenDeviceProxyManager, VMarwenService>;
};

struct SerialBridgeSteps
{
    // Its port 1500 is not part of the start's warning: the adapters are found only
    // while it can be bound, and discovery goes out anyway.
    static void start (juce::Thread& thread, VDeviceID*, juce::Array<int>&)
    {
        // The identity and the port list are left unnamed and unused; they are there only so that
        // this function fits the row's pointer type.
        auto& service = static_cast<VIP232Service&> (thread);
        service.VstartClients();
        service.VstartService();
        service.startThread();
    }
    static constexpr auto stop = familyStopService<VIP232Service>;
    static void join (VDeviceProxyManager& manager, juce::Thread& service)
    {
        static_cast<VIP232Service&> (service).VaddDeviceServiceListener (&static_cast<VIP232DeviceProxyManager&> (manager));
    }
    static constexpr auto leave = familyLeaveService<VIP232DeviceProxyManager, VIP232Service>;
};

struct PlatformSteps
{
    // The platform's service carries the platform value proxies' reads and writes; its
    // thread is not started. Nothing finds platform devices on the network: the
    // remembered ones get their proxies from the known-device file.
    static constexpr void (*start) (juce::Thread&, VDeviceID*, juce::Array<int>&) = nullptr;
    // As no thread was started for this service, there is none to wait for, and familyStopService
    // is not used.
    static void stop (juce::Thread& service) { static_cast<VGrenmoorService&> (service).VstopService(); }
    static void join (VDeviceProxyManager&, juce::Thread& service)
    {
        VDSPServices::VsetPlatformService (&static_cast<VGrenmoorService&> (service));
    }
    static void leave (VDeviceProxyManager* manager, juce::Thread& service)
    {
        // This is cleared first and whether or not there is a manager, so the platform value
        // proxies are no longer pointed at a service that is about to stop.
        VDSPServices::VsetPlatformService (nullptr);
        familyLeaveService<VGrenmoorDeviceProxyManager, VGrenmoorService> (manager, service);
    }
};

/** The known-device file hands each manager its remembered devices as if reported
    offline. */
template <class Manager, class Identity>
void familyAddKnownDevice (VDeviceProxyManager& manager, VDeviceID& identity)
{
    // The ID comes from the identity itself, so the two cannot disagree. Both casts are unchecked
    // and rely on the row pairing this manager class with this identity class.
    static_cast<Manager&> (manager).VaddKnownDevice (identity.VgetID(), static_cast<Identity&> (identity));
}

// An entry with that model name is just skipped here; it is not passed on to the first line's
// manager.
void secondLineAddKnownDevice (VDeviceProxyManager& manager, VDeviceID& identity)
{
    // A control device once remembered with the second line's element belongs to the first.
    if (identity.VgetModelName() != "MARWEN_CONTROL")
        familyAddKnownDevice<VBorelineDeviceProxyManager, VBorelineDeviceID> (manager, identity);
}

void danteAddKnownDevice (VDeviceProxyManager& manager, VDeviceID& identity)
{
    // Dante has a function of its own because its manager is fed through VaddDeviceFromDeviceID,
    // where the shared template calls VaddKnownDevice.
    static_cast<VDanteDeviceProxyManager&> (manager).VaddDeviceFromDeviceID (identity.VgetID(),
                                                                            static_cast<VDanteDeviceID&> (identity));
}

/** A family's row: its proxy manager's and identity's classes name the functions that
    make and find them, its `Steps` how its service starts, stops and is listened to. */
template <class Manager, class Identity, class Steps>
VDeviceFamilyRow familyRow (VDeviceFamily family, const char* name, juce::Thread* (*service)(), const char* identityType,
                            const char* definitionType, int32_t physicalDeviceType, bool takesDante, uint32_t capabilities,
                            void (*addKnownDevice) (VDeviceProxyManager&, VDeviceID&), int managerOrder,
                            bool reportsHeartbeats)
{
    // The values are matched by position, so their order must follow the fields of
    // VDeviceFamilyRow. Neighbours of the same type, such as identityType and definitionType,
    // could be swapped without an error from the compiler.
    return { family, name, service, familyObtainManager<Manager>, familyFindManager<Manager>, familyNewIdentity<Identity>,
             identityType, definitionType, physicalDeviceType, takesDante, capabilities,
             Steps::start, Steps::stop, Steps::join, Steps::leave, familyDeleteManager<Manager>, addKnownDevice,
             managerOrder, reportsHeartbeats };
}

template <class Row, class Match>
const Row* familyTableFind (const std::vector<Row>& rows, Match&& match) noexcept
{
    // The first match wins. The result points into rows, so rows must outlive it; the callers here
    // pass the static tables, whose rows stay in place until the program ends.
    for (const auto& row : rows)
        if (match (row))
            return &row;
    return nullptr;
}

using namespace VDeviceCapability;

// This joins the bits of the family's five rows in VgetKinds: the DSP row brings secondLineDSP and
// danteInterface, the three touch and PC rows bring panel, the last one siteManager, and all share
// lineProtocol. A new kind with another bit needs it added here as well.
constexpr uint32_t secondLineKinds = lineProtocol | secondLineDSP | panel | siteManager | danteInterface;
// Covers the bits of the six first-line kinds and adds wan, which none of those rows carries.
constexpr uint32_t firstLineKinds = lineProtocol | firstLineProtocol | firstLineDSP | wallPanelIO | controlDevice
                                    | controller | wan | danteInterface;
} // namespace

namespace VDeviceFamilies
{
// The table is built on the first call, once even if several threads arrive together, and is
// constant afterwards, so references and pointers to its rows may be kept.
const std::vector<VDeviceFamilyRow>& VgetFamilies() noexcept
{
    // clang-format off
    static const std::vector<VDeviceFamilyRow> rows {
        familyRow<VBorelineDeviceProxyManager, VBorelineDeviceID, SecondLineSteps> (VDeviceFamily::secondLine, "Boreline", familyService<VBorelineService>, "VBorelineDeviceID", "VBorelineDeviceDefinition", 320002, true, secondLineKinds,
            secondLineAddKnownDevice, 2, true),
        familyRow<VMarwenDeviceProxyManager, VMarwenDeviceID, FirstLineSteps> (VDeviceFamily::firstLine, "Marwen", familyService<VMarwenService>, "VMarwenDeviceID", "VMarwenDeviceDefinition", 320008, true, firstLineKinds,
            familyAddKnownDevice<VMarwenDeviceProxyManager, VMarwenDeviceID>, 3, true),
        familyRow<VDanteDeviceProxyManager, VDanteDeviceID, NoServiceSteps> (VDeviceFamily::dante, "Dante", nullptr, "VDanteDeviceID", "", 320007, false, danteDevice,
            danteAddKnownDevice, 1, true),
        familyRow<VIP232DeviceProxyManager, VIP232DeviceID, SerialBridgeSteps> (VDeviceFamily::serialBridge, "IP232", familyService<VIP232Service>, "VIP232DeviceID", "", 320010, false, serialBridge,
            familyAddKnownDevice<VIP232DeviceProxyManager, VIP232DeviceID>, 0, false),
        familyRow<VGrenmoorDeviceProxyManager, VGrenmoorDeviceID, PlatformSteps> (VDeviceFamily::platform, "Grenmoor", familyService<VGrenmoorService>, "VGrenmoorDeviceID", "VMarwenDeviceDefinition", 320015, true, platformDSP | danteInterface,
            familyAddKnownDevice<VGrenmoorDeviceProxyManager, VGrenmoorDeviceID>, 4, false),
    };
    // clang-format on
    return rows;
}

std::vector<const VDeviceFamilyRow*> VgetFamiliesInManagerOrder()
{
    std::vector<const VDeviceFamilyRow*> ordered;
    for (const auto& row : VgetFamilies())
        ordered.push_back (&row);
    // The order numbers in the table read 2, 3, 1, 0, 4 from top to bottom, which sorts to IP232,
    // Dante, Boreline, Marwen, Grenmoor. Rows with equal numbers would keep their table order.
    std::stable_sort (ordered.begin(), ordered.end(),
                      [] (const VDeviceFamilyRow* a, const VDeviceFamilyRow* b) { return a->managerOrder < b->managerOrder; });
    return ordered;
}

const VDeviceFamilyRow* VfindFamily (VDeviceFamily family) noexcept
{
    // The result is null for a family that has no row, so callers test it before use.
    return familyTableFind (VgetFamilies(), [family] (const VDeviceFamilyRow& row) { return row.family == family; });
}

// The two numbers at the start of a row do not run in step: 300007 stands beside 320008 and 300008
// beside 320006. One cannot be worked out from the other, so a new row needs both looked up.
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
        const auto type = proxy.VgetObjectTypeID();
        // Dante and serial bridge rows are left out, so a line proxy that carries one of their
        // type numbers is not taken for such a device but falls through to the lookup by class.
        if (auto* row = familyTableFind (VgetKinds(), [type] (const VDeviceKindRow& row)
                                         { return row.proxyType == type && row.family != VDeviceFamily::dante
                                                  && row.family != VDeviceFamily::serialBridge; }))
            return row;
    }
    // A line proxy whose object type matched no row ends up here too. The result is null when the
    // class's type is not in the table either.
    return VfindKindByProxyType (proxy.VgetKindTypeID());
}
} // namespace VDeviceFamilies
