#pragma once

#include "dante/VDanteBase.h"
#include "dante/VDanteBrowseProcessor.h"
#include "dante/VDanteConmonProcessor.h"
#include "dante/VDanteProcessDevice.h"
#include "dante/VDanteProcessDeviceList.h"
#include "dante/VDanteRouteProcessor.h"
#include "dante/library/aud/aud_address.h"
#include "dante/library/aud/aud_runtime.h"
#include "dante/VDanteRuntimeTurn.h"
#include "dante/library/dapi/dapi_env.h"
#include "dante/library/dr/dr_device.h"
#include "dante/library/dr/dr_devices.h"
#include "dante/library/dt_dnssd/dt_dns_loopback.h"

#include "net/VNetTestSupport.h"
#include "peers/VSimulatedDanteDevice.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>


#include <functional>
#include <memory>
#include <string>
#include <vector>

/** Bytes and channels of the simulated routing device. */
namespace VDanteRoutingRigParts
{
    inline std::string be16 (uint16_t v) { return std::string { (char) (v >> 8), (char) v }; }
    inline std::string be32 (uint32_t v) { return be16 ((uint16_t) (v >> 16)) + be16 ((uint16_t) v); }

    inline VSimulatedDanteDevice::Answer answer (const std::string& body)
    {
        VSimulatedDanteDevice::Answer a;
        a.body = body;
        return a;
    }

    /** The capabilities answer: channel counts, four flow slots each way, labels. */
    inline std::string capabilities (uint16_t tx, uint16_t rx, uint16_t labels)
    {
        return be16 (0) + be16 (tx) + be16 (rx) + be16 (0) + be16 (4) + be16 (4) + be16 (4) + be16 (4) + be16 (labels)
               + be16 (0) + be16 (2) + be16 (0) + be32 (0);
    }

    inline std::string pairs (const std::vector<std::pair<uint16_t, uint16_t>>& list, const std::string& heap = {})
    {
        std::string body { (char) list.size(), (char) list.size() };
        for (const auto& p : list)
            body += be16 (p.first) + be16 (p.second);
        return body + heap;
    }

    inline VSimulatedDanteDevice::TxChannel tx (uint16_t id, const std::string& name, bool muted = false)
    {
        VSimulatedDanteDevice::TxChannel c;
        c.id = id;
        c.name = name;
        c.flags = (uint16_t) (0x2 | (muted ? 0x8 : 0));
        return c;
    }

    inline VSimulatedDanteDevice::RxChannel rx (uint16_t id, const std::string& name)
    {
        VSimulatedDanteDevice::RxChannel c;
        c.id = id;
        c.name = name;
        c.flags = 0x8;
        return c;
    }
}

/**
    A routing device simulated on loopback ("StageB" on 127.0.0.2), found through the
    DNS-SD stand-in and driven by the route processor with no processing thread: the
    test turns the loop by hand (serve the peer, run the library's sockets), so work
    handed to the processing thread runs at once on the test's thread. `bringUp` opens
    the device and reads its capabilities and channels.
*/
class VDanteRoutingRig : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        using namespace VDanteRoutingRigParts;
        VTempDataFolder::SetUp();
        ASSERT_TRUE (peer.VisOpen());
        dnssd = dt_dns_loopback_new();
        dt_dns_service_set (dt_dns_loopback_service (dnssd));
        ASSERT_EQ (dapi_env_new (&env), AUD_SUCCESS);
        ASSERT_EQ (dr_devices_new (env, &routing), AUD_SUCCESS);
        dr_devices_set_batch_capacity (routing, 100);

        dt_dns_loopback_resolve service;
        service.name = "StageB";
        service.type = "_netaudio-arc._udp.";
        service.interface_index = 2;
        service.host_target = "stageb.local.";
        service.port = peer.VgetPort();
        for (const std::string entry : { "arcp_vers=2.7.3", "router_vers=4.1.0" })
            service.txt += (char) entry.size() + entry;
        dt_dns_loopback_add_service (dnssd, service);
        dt_dns_loopback_query host;
        host.host = "stageb.local.";
        host.interface_index = 2;
        uint32_t address = 0;
        aud_inet_aton ("127.0.0.2", &address);
        host.rdata = std::string (reinterpret_cast<const char*> (&address), 4);
        dt_dns_loopback_add_host (dnssd, host);

        peer.VsetAnswer (0x1002, answer (std::string ("StageB", 7)));
        peer.VsetAnswer (0x1102, answer (pairs ({ { 0x8205, 3 }, { 0x0210, 3 } })));
        peer.VsetAnswer (0x1100, answer (pairs ({ { 0x8205, 20 }, { 0x0210, 16 } }, be32 (2000000))));
        peer.VsetAnswer (0x3300, answer (be32 (0) + be16 (7) + be16 (9)));
        peer.VsetAnswer (0x2200, answer (std::string (2, '\0')));
        peer.VsetAnswer (0x3200, answer (std::string (2, '\0')));

        route = &VDanteRouteProcessor::VgetInstance();
        route->VsetRoutingDevices (routing);
        route->VsetClock (std::make_shared<VManualClock>());
        route->VsetAdditionalInformationQuery ([] (VDanteProcessDevice*) {});
        device = VDanteProcessDeviceList::VgetInstance().VcreateProcessDevice ("StageB");
        ASSERT_NE (device, nullptr);
    }

    void TearDown() override
    {
        while (routing != nullptr && routing->open.first != nullptr)
            dr_device_close (routing->open.first);
        if (env != nullptr)
            pump (0);
        if (VDanteRouteProcessor::VgetInstance().VgetRoutingDevices() == routing)
            VDanteRouteProcessor::VgetInstance().VsetRoutingDevices (nullptr);
        // The base object has no environment of its own here: it frees only the
        // processors' instances.
        VDanteBase::VdeleteInstance();
        VDanteRouteProcessor::VdeleteInstance();
        VDanteConmonProcessor::VdeleteInstance();
        VDanteBrowseProcessor::VdeleteInstance();
        VDanteProcessDeviceList::VdeleteInstance();
        if (routing != nullptr)
            EXPECT_EQ (dr_devices_delete (routing), AUD_SUCCESS);
        if (env != nullptr)
            EXPECT_EQ (dapi_env_delete (env), AUD_SUCCESS);
        dt_dns_service_set (nullptr);
        dt_dns_loopback_delete (dnssd);
        VTempDataFolder::TearDown();
    }

    /** One turn of the library's sockets. */
    void pump (int waitMs)
    {
        aud_runtime* runtime = dapi_env_get_runtime (env);
        VrunDanteRuntimeTurn (runtime, waitMs);
    }

    /** Serves the peer and runs the sockets until `done`, at most about three seconds. */
    bool until (const std::function<bool()>& done)
    {
        for (int i = 0; i < 200 && ! done(); ++i)
        {
            peer.Vserve (5);
            pump (10);
        }
        return done();
    }

    /** Every routing request answered. */
    bool answered() { return until ([this] { return route->VgetNumberOfOutstandingRequests() == 0; }); }

    /** The requests of that opcode the device got so far. */
    std::vector<VSimulatedDanteDevice::Request> requestsOf (uint16_t opcode) const
    {
        std::vector<VSimulatedDanteDevice::Request> chosen;
        for (const auto& request : peer.VgetRequests())
            if (request.opcode == opcode)
                chosen.push_back (request);
        return chosen;
    }

    /** Opens the device, reads its capabilities and, in quiet turns, its channels. */
    void bringUp (uint16_t transmitChannels, uint16_t receiveChannels)
    {
        using namespace VDanteRoutingRigParts;
        std::vector<VSimulatedDanteDevice::TxChannel> txs;
        for (uint16_t i = 1; i <= transmitChannels; ++i)
            txs.push_back (tx (i, "Ch" + std::to_string (i)));
        std::vector<VSimulatedDanteDevice::RxChannel> rxs;
        for (uint16_t i = 1; i <= receiveChannels; ++i)
            rxs.push_back (rx (i, "In" + std::to_string (i)));
        peer.VsetTxChannels (txs);
        peer.VsetRxChannels (rxs);
        peer.VsetAnswer (0x1000, answer (capabilities (transmitChannels, receiveChannels, 0)));

        route->VopenDevice (device);
        ASSERT_NE (device->routingDevice, nullptr);
        ASSERT_TRUE (until ([this] { return dr_device_get_state (device->routingDevice) == DR_DEVICE_STATE_RESOLVED; }));
        route->VsendRoutingCapabilitiesQurey (device);
        ASSERT_TRUE (answered());
        ASSERT_EQ (dr_device_get_state (device->routingDevice), DR_DEVICE_STATE_ACTIVE);
        for (int turn = 0; turn < 20 && ! route->VgetBackgroundList().empty(); ++turn)
        {
            route->VsendNextBackgroundUpdateChannelCommand();
            ASSERT_TRUE (answered());
        }
        ASSERT_TRUE (route->VgetBackgroundList().empty());
    }

    VSimulatedDanteDevice peer;
    dt_dns_loopback* dnssd = nullptr;
    dapi_env* env = nullptr;
    dr_devices* routing = nullptr;
    VDanteRouteProcessor* route = nullptr;
    VDanteProcessDevice* device = nullptr;
};
