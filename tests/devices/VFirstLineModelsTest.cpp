// Every model a first-line heartbeat can name: the proxy the first line makes for it
// can reach the unit with the first line's requests, and what the unit announced is
// what its tile and setup page show.
#include "VMarwenServiceRig.h"
#include "VProxyTestSupport.h"

#include "devices/marwen/VMarwenControllerProxy.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/marwen/VMarwenQDPIODeviceProxy.h"
#include "devices/marwen/VQDPDorinDeviceProxy.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/definitions/VMarwenDeviceDefinitionLibrary.h"
#include "support/VTestEnvironment.h"

#include <map>

namespace
{
/** The first line's proxy class of each model of the built-in first-line definitions;
    null for a model the first line makes no proxy for (a second-line or platform
    class, a Dante interface, or no device class at all). */
const std::map<juce::String, const char*>& firstLineModelClasses()
{
    static const std::map<juce::String, const char*> classes {
        { "MDSP-816", "VMarwenDSPDeviceProxy" },   { "MDSP-1616", "VMarwenDSPDeviceProxy" },
        { "MTC-10", "VQuenbyDeviceProxy" },        { "MWC-8", "VPendrelDeviceProxy" },
        { "MWD-4", "VQDPDorinDeviceProxy" },       { "QDP-IO-XLR", "VMarwenQDPIODeviceProxy" },
        { "QDP-IO-USB", "VMarwenQDPIODeviceProxy" }, { "QDP-IO-BT", "VMarwenQDPIODeviceProxy" },
        { "TOVIL-AMP", "VMarwenQDPIODeviceProxy" },
        { "BDP-1208M", nullptr }, { "BDP-0804M", nullptr }, { "BDP-1208DM", nullptr }, { "BSM-100M", nullptr },
        { "BPC-1M", nullptr },    { "BTP-7M", nullptr },    { "BWP-K1S4M", nullptr },  { "GPX-16", nullptr },
        { "DNT-2X2", nullptr },   { "DANTE_DEVICE", nullptr }, { "GENERIC_DEVICE", nullptr },
        { "GENERIC_3RD_PARTY_DEVICE", nullptr }, { "DANTE_CONNECTION_DETAIL", nullptr }, { "GENERIC_DANTE_DEVICE", nullptr },
        { "GENERIC_DANTE_2X2", nullptr },
    };
    return classes;
}

juce::String firstLineClassName (VDeviceProxy* proxy)
{
    if (proxy == nullptr)
        return {};
    if (dynamic_cast<VQDPDorinDeviceProxy*> (proxy) != nullptr) return "VQDPDorinDeviceProxy";
    if (dynamic_cast<VPendrelDeviceProxy*> (proxy) != nullptr) return "VPendrelDeviceProxy";
    if (dynamic_cast<VQuenbyDeviceProxy*> (proxy) != nullptr) return "VQuenbyDeviceProxy";
    if (dynamic_cast<VMarwenQDPIODeviceProxy*> (proxy) != nullptr) return "VMarwenQDPIODeviceProxy";
    if (dynamic_cast<VMarwenDSPDeviceProxy*> (proxy) != nullptr) return "VMarwenDSPDeviceProxy";
    return "another class";
}

} // namespace

using VFirstLineModelsTest = VProxyTest;

// A proxy the first line makes for a model must be one of its own, holding the
// first-line identity: only such a proxy sends anything through the first line's
// service. The table names every model of the built-in first-line definitions.
TEST_F (VFirstLineModelsTest, EveryModelGetsAFirstLineProxyWithItsFirstLineIdentityOrNone)
{
    auto& library = VDefinitionLibraryManager::VgetInstance().VgetMarwenDeviceLibrary();
    juce::StringArray models;
    for (const int id : library.VgetDefinitionIDList())
        if (auto definition = library.VfindDefinitionByID (id); definition != nullptr && definition->VasFirstLineDeviceDefinition() != nullptr)
            models.add (definition->VgetName());
    ASSERT_FALSE (models.isEmpty());

    auto* manager = VMarwenDeviceProxyManager::VgetInstance();
    uint64_t id = 0x00DD00000000ull;
    for (const auto& model : models)
    {
        SCOPED_TRACE (model);
        const auto expected = firstLineModelClasses().find (model);
        if (expected == firstLineModelClasses().end())
        {
            ADD_FAILURE() << "a model the table does not name";
            continue;
        }
        ++id;
        manager->VDeviceInfoReceived ((juce::int64) id, *firstLineIdentity (id, "Unit", model), false, false);
        auto* proxy = manager->VfindDeviceProxy (id);
        EXPECT_EQ (firstLineClassName (proxy), juce::String (expected->second != nullptr ? expected->second : ""));
        if (proxy == nullptr)
            continue;
        EXPECT_NE (proxy->VasFirstLineProxy(), nullptr);
        ASSERT_NE (proxy->VgetIdentity(), nullptr);
        EXPECT_NE (proxy->VgetIdentity()->VasFirstLineIdentity(), nullptr);
    }
}

// Each of those models announced by a simulated unit: its heartbeat brings its
// tile; the network setup, the name change and the reset given through its physical
// device reach the unit; the version the tile and setup page show is the announced one.
TEST_F (VFirstLineModelsTest, EachModelsUnitTakesItsNetworkNameAndResetAndShowsItsVersion)
{
    /** The rig's service with the first-line manager listening; the proxies send
        through that service, so they and their workers go before it. */
    struct ManagedRig
    {
        ManagedRig()
        {
            manager->VsetService (rig.service.get());
            rig.service->VremoveDeviceServiceListener (&rig.recorder);
            rig.service->VaddDeviceServiceListener (manager);
            VPhysicalDeviceManager::VgetInstance()->VregisterWithProxyManagers();
        }
        ~ManagedRig()
        {
            VPhysicalDeviceManager::VdeleteInstance();
            VProxyProcessorPool::VdeleteInstance();
            rig.service->VremoveDeviceServiceListener (manager);
            VMarwenDeviceProxyManager::VdeleteInstance();
        }
        VMarwenServiceTesting::Rig rig;
        VMarwenDeviceProxyManager* const manager = VMarwenDeviceProxyManager::VgetInstance();
    };
    int unitNumber = 0;
    for (const auto& [model, className] : firstLineModelClasses())
    {
        if (className == nullptr)
            continue;
        SCOPED_TRACE (model);
        ++unitNumber;
        // A unit, service and managers of its own: the proxies of the units before
        // would go on talking to the unit's address.
        ManagedRig managed;
        auto& rig = managed.rig;
        ASSERT_TRUE (rig.listening && rig.started);
        auto* physicalDevices = VPhysicalDeviceManager::VgetInstance();
        VSimulatedMarwenDevice::Identity unit;
        unit.mac = juce::String::formatted ("00-DE-00-00-00-%02X", unitNumber).toStdString();
        unit.model = model.toStdString();
        unit.name = "Unit " + std::to_string (unitNumber);
        unit.version = "2." + std::to_string (unitNumber) + ".0";
        rig.device.VsetIdentity (unit);
        const uint64_t id = 0x00DE00000000ull + (uint64_t) unitNumber;

        ASSERT_TRUE (rig.device.VsendHeartBeat());
        VPhysicalDevice* physical = nullptr;
        ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&]
        {
            physical = physicalDevices->VgetPhysicalDevice (id);
            return physical != nullptr && physical->VisProxyOnline() && physical->VgetDeviceVersion() == juce::String (unit.version);
        }, 20000));
        EXPECT_EQ (firstLineClassName (physical->VgetDeviceProxy()), juce::String (className));
        EXPECT_TRUE (physical->VgetDeviceVersionText().startsWith ("CPU (" + juce::String (unit.version) + ")"))
            << physical->VgetDeviceVersionText();

        auto* line = dynamic_cast<VBorelinePhysicalDevice*> (physical);
        ASSERT_NE (line, nullptr);
        // The settings go to the unit as the network block it keeps: address, gateway, mask.
        const uint8_t address[4] = { 127, 0, (uint8_t) unitNumber, 9 };
        ASSERT_TRUE (line->VsetDeviceNetworkConfig (VUtility::VgetIPAddressValue (address), VUtility::VgetIPAddressValue ("255.0.0.0"),
                                                    VUtility::VgetIPAddressValue ("127.0.0.254"), false, 0));
        EXPECT_TRUE (VwaitUntil ([&] { return rig.device.VgetBlock ("/Sys/NetworkConfig").substr (0, 4) == std::string ((const char*) address, 4); }));
        ASSERT_TRUE (line->VsetDeviceNameOnDevice ("Renamed " + juce::String (unitNumber)));
        EXPECT_TRUE (VwaitUntil ([&] { return rig.device.VgetValue ("/Dev/Name") == "Renamed " + std::to_string (unitNumber); }));
        const int resets = rig.device.VcountReceived ("Reset");
        ASSERT_TRUE (line->VresetDevice());
        EXPECT_TRUE (VwaitUntil ([&] { return rig.device.VcountReceived ("Reset") > resets; }));
    }
}
