// The serial-over-IP, raw-command and generic-protocol services a started Console
// runs: the value proxies send through them, leaving online mode releases the
// generic registrations through the project's hook, the adapters' proxies configure
// through the serial-over-IP service, and after shut-down nothing points at them.
// Everything goes to loopback; the generic datagram is observed in the capture.
#include "app/VConsoleTestRig.h"
#include "support/VTestFiles.h"
#include "devices/values/VDSPProxy.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/values/VDSPServices.h"
#include "devices/ip232/VIP232DeviceProxy.h"
#include "devices/ip232/VIP232DeviceProxyManager.h"
#include "lua/VLuaDeviceDriverManager.h"
#include "model/devices/frame/VBaseDevice.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/identity/VIP232DeviceID.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "net/VNetTestSupport.h"
#include "peers/VLoopbackPeers.h"
#include "project/VProjectContainer.h"
#include "project/VThirdPartyServiceHooks.h"
#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VGenericProtocolDefinition.h"

using namespace VConsoleTesting;

namespace
{
// Keeps the message loop turning while it waits, with a limit of 5000, so work that arrives
// through the loop can finish before the caller checks the result.
bool thirdPartyPumpUntil (const std::function<bool()>& condition)
{
    return VTestEnvironment::VrunMessageLoopUntil (condition, 5000);
}
} // namespace

TEST_F (ConsoleRig, TheThirdPartyServicesRunBetweenStartUpAndShutDown)
{
    startedConsole();
    EXPECT_EQ (VDSPServices::VgetThirdPartyService(), &thirdPartyService);
    EXPECT_EQ (VDSPServices::VgetGenericService(), &genericService);
    // Exactly one listener each: a manager that registered twice during start-up would fail here
    // just as one that never registered.
    EXPECT_EQ (genericService.VgetListenerCount(), 1) << "the DSP proxy manager";
    EXPECT_EQ (ip232Service.VgetListenerCount(), 1) << "the adapters' proxy manager";
    auto* dsp = VDSPProxyManager::VfindInstance();
    ASSERT_NE (dsp, nullptr);

    // A raw-command value proxy writes through the installed service.
    VLoopbackUdpSink rawDevice;
    VDSP3rdPartyParameterID raw;
    bool changed;
    raw.VsetIPAddress ("127.0.0.1");
    // The port belongs to the sink opened just above, so the text read back can be compared whole.
    raw.VsetPort (rawDevice.VgetPort());
    raw.VsetTransport (1);
    raw.VsetWriteRaw ("W7", changed);
    // The key is computed once the attributes are set and before the manager is asked for a proxy.
    raw.VcomputeParameterKey();
    auto* rawProxy = dsp->VacquireDSPProxy (raw.VgetDevicePhysicalID(), raw);
    ASSERT_NE (rawProxy, nullptr);
    // The value 1 does not show up in the datagram: the sink must receive exactly the raw write
    // text "W7".
    ASSERT_TRUE (rawProxy->VupdateNetwork (1, false));
    EXPECT_EQ (rawDevice.Vreceive (5000), "W7");
    // Balances VacquireDSPProxy; rawProxy is not used after this.
    rawProxy->VremoveProxyUser();

    // A generic value proxy of the built-in UDP protocol writes through the generic
    // service, from the UDP server of the device's registration.
    auto held = VDefinitionLibraryManager::VgetInstance()
                    .VgetLibrary (VDefinitionLibraryManager::genericProtocolLibrary)
                    .VfindDefinitionByID (2000001);
    // held must stay in scope while definition and description are used: the first is a plain
    // pointer into it, the second a reference reached through that pointer.
    auto* definition = dynamic_cast<const VGenericProtocolDefinition*> (held.get());
    ASSERT_NE (definition, nullptr);
    const auto& description = definition->VgetProtocolDescription();
    juce::String error;
    // The device has to be registered before the proxy writes, because the datagram leaves from
    // the UDP server this registration brings.
    ASSERT_TRUE (genericService.VregisterGenericProtocolProcessing ("127.0.0.9", &description, nullptr, error)) << error;
    EXPECT_TRUE (genericService.VisEnabled());
    // Created before the write, so that the send is recorded.
    VTraceRecorder capture;
    VDSPGenericParameterID generic;
    // The description fills in the key first; the device, protocol and message ids set next are
    // then the last changes before the key is computed.
    description.VinitializeDSPKeyAttributes (&generic);
    // The registered address as a number, first octet highest: 0x7F is 127, then 0, 0 and 9,
    // giving 127.0.0.9.
    generic.VsetDeviceID (0x7F000009);
    generic.VsetProtocolID (2000001, changed);
    generic.VsetWriteMsgID (10, changed);
    generic.VcomputeParameterKey();
    auto* genericProxy = dsp->VacquireDSPProxy (generic.VgetDevicePhysicalID(), generic);
    ASSERT_NE (genericProxy, nullptr);
    ASSERT_TRUE (genericProxy->VupdateNetwork (3, false));
    // Looks through the whole capture at each poll and passes over other traffic; only a send to
    // the registered address and the protocol's remote port counts.
    EXPECT_TRUE (thirdPartyPumpUntil ([&] {
        for (const auto& entry : capture.VgetEntries())
            if (entry.address == "127.0.0.9" && entry.port == description.VgetRemotePort() && entry.kind == VNetworkTrace::kindSend)
                return true;
        return false;
    }));
    genericProxy->VremoveProxyUser();

    // Leaving online mode releases the registrations through the project's hook.
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
    // object keeps ownership; project only borrows the same instance under its real type.
    auto* project = dynamic_cast<VProjectContainer*> (object.get());
    ASSERT_NE (project, nullptr);
    int32_t result = -1;
    EXPECT_TRUE (project->VstopThirdPartyServices (result));
    EXPECT_FALSE (genericService.VisEnabled());
    // The lookup takes the address with ":0" appended, although the registration took it bare. A
    // result of 0 means no server is left for it.
    EXPECT_EQ (genericService.VgetUDPServerPort ("127.0.0.9:0"), 0);

    // An adapter's proxy sends its configuration through the serial-over-IP service.
    VIP232DeviceID::Ptr adapter (new VIP232DeviceID());
    const uint8_t mac[6] = { 0x00, 0x20, 0x4A, 0x0A, 0x0B, 0x0C };
    adapter->VsetMAC (mac);
    // The id carries the six MAC bytes with the first one highest: 00 20 4A 0A 0B 0C becomes
    // 0x00204A0A0B0C. The proxy is looked up by this id, while the datagram is recognised by the
    // bytes in mac.
    adapter->VsetID (0x00204A0A0B0Cull);
    auto* adapters = VIP232DeviceProxyManager::VgetInstance();
    // Reports the adapter to the manager directly, in place of a discovery on the network; the
    // proxy looked up next depends on it.
    adapters->VDeviceInfoReceived ((juce::int64) adapter->VgetID(), *adapter, true);
    auto* adapterProxy = adapters->VfindDeviceProxy (adapter->VgetID());
    ASSERT_NE (adapterProxy, nullptr);
    ASSERT_TRUE (adapterProxy->VprocessRemoteCommand (1, 22, juce::var (adapter.get())));
    bool configured = false;
    juce::uint8 datagram[64];
    // Other datagrams may reach the sink first, so it reads on until the configuration turns up.
    // Each wait lasts up to 2000 ms; a timeout (0) or a socket error (-1) ends the loop with
    // configured still false.
    while (! configured && sink.socket.waitUntilReady (true, 2000) == 1)
    {
        const int length = sink.socket.read (datagram, (int) sizeof (datagram), false);
        // The length is tested first, so a failed or short read never gets as far as comparing
        // bytes left in the buffer by an earlier datagram.
        configured = length == 40 && std::memcmp (datagram, mac, 6) == 0;
    }
    EXPECT_TRUE (configured);

    // The service objects belong to the rig and outlive the console, so they can still be
    // questioned below.
    console.reset();
    EXPECT_EQ (VDSPServices::VgetThirdPartyService(), nullptr);
    EXPECT_EQ (VDSPServices::VgetGenericService(), nullptr);
    EXPECT_FALSE ((bool) VThirdPartyServiceHooks::get().stopGenericProtocolService);
    EXPECT_FALSE (VIP232DeviceProxy::VsendConfiguration (*adapter)) << "no service lends its send any more";
    EXPECT_EQ (ip232Service.VgetUDPServerPort(), 0);
}

TEST_F (ConsoleRig, ALuaDrivenDevicesLoadStartsItsDriverAndLeavingOnlineStopsIt)
{
    startedConsole();
    // A reference to the shared hooks, so the checks after shut-down see the same object with its
    // functions cleared.
    auto& hooks = VThirdPartyServiceHooks::get();
    EXPECT_TRUE ((bool) hooks.registerGenericProtocol);
    EXPECT_TRUE ((bool) hooks.registerLuaDriverProcessor);
    EXPECT_TRUE ((bool) hooks.unregisterAllLuaDriverProcessors);

    // A driver as a download installs it: its cache file, then both libraries.
    constexpr int driverID = 4000031;
    juce::File cache (VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (driverID));
    // Also succeeds when the folder already exists.
    ASSERT_TRUE (cache.getParentDirectory().createDirectory());
    ASSERT_TRUE (VTestFiles::VwriteText (cache, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA>\n<PELORA_HEADER XML_TYPE=\"15\" XML_CONSOLE_APP=\"MarwenConsole\">"
        "</PELORA_HEADER>\n<LIBRARY><DRIVER_DEF><DEFINITION ID=\"4000031\" NAME=\"T_CONSOLE_DRIVER\" DESC=\"Console driver\""
        " MASTER_IO_CARD=\"CARD_CUSTOM_MASTER\" CTL_MAP=\"TRUE\" CTL_DRIVER_TYPE=\"1\" CTL_PCOL=\"4000031\"/></DRIVER_DEF>"
        "</LIBRARY>\n</PELORA>\n"));
    juce::String error;
    ASSERT_TRUE (VDefinitionLibraryManager::VgetInstance().VloadLuaDriverFromCache (driverID, error)) << error;

    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
    auto* project = dynamic_cast<VProjectContainer*> (object.get());
    ASSERT_NE (project, nullptr);
    auto* device = dynamic_cast<VBaseDevice*> (VBaseObject::VcreateObject (driverID, project, nullptr));
    ASSERT_NE (device, nullptr);
    project->VaddChild (dynamic_cast<VBaseObject*> (device));
    // Set before the load, because the driver's processor is looked up under this address
    // afterwards.
    device->VsetDeviceAddress ("127.0.0.31");

    juce::Array<VPhysicalDeviceFace*> loading;
    juce::String message;
    // The test registers no processor itself, so one found under the device's address afterwards
    // was started by this call.
    EXPECT_TRUE (device->VgenerateDeviceDesignFiles (loading, false, true, message)) << message;
    auto* drivers = VLuaDeviceDriverManager::VfindInstance();
    ASSERT_NE (drivers, nullptr);
    EXPECT_NE (drivers->VgetProcessor ("127.0.0.31"), nullptr);

    int32_t result = -1;
    EXPECT_TRUE (project->VstopThirdPartyServices (result));
    // Leaving online mode removes the processors but not their manager, which is still valid here
    // and goes only with the console.
    EXPECT_EQ (drivers->VgetNumProcessors(), 0);

    // The project and its device go first, while the console and its services still exist. After
    // the console is gone, drivers must not be used, which is why the last check asks
    // VfindInstance again.
    object.reset();
    console.reset();
    EXPECT_FALSE ((bool) hooks.registerGenericProtocol);
    EXPECT_FALSE ((bool) hooks.registerLuaDriverProcessor);
    EXPECT_FALSE ((bool) hooks.unregisterAllLuaDriverProcessors);
    EXPECT_EQ (VLuaDeviceDriverManager::VfindInstance(), nullptr);
}
