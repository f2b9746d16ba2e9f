// The whole road between the network view and a Dante device: a physical device over
// the Dante proxy that the Dante layer's reports made through the bridge, its requests
// carried by the bridge to the base object and the route processor, and a routing
// device simulated on loopback that answers them.
#include "dante/VDanteRoutingRig.h"

#include "app/VDanteDeviceBridge.h"
#include "devices/dante/VDanteDeviceProxy.h"
#include "devices/dante/VDanteDeviceProxyManager.h"
#include "devices/physical/VDantePhysicalDevice.h"
#include "model/identity/VDeviceID.h"
#include "support/VLogCapture.h"

#include <memory>

class VDanteDeviceBridgeTest : public VDanteRoutingRig
{
protected:
    void SetUp() override
    {
        VDanteRoutingRig::SetUp();
        manager = VDanteDeviceProxyManager::VgetInstance();
        base = &VDanteBase::VgetInstance();
        bridge = std::make_unique<VDanteDeviceBridge> (*manager);
        bridge->Vattach();
        route->VaddDanteProcessorListener (base);
    }

    void TearDown() override
    {
        physical.reset();
        bridge.reset();
        EXPECT_EQ (VDanteConfigurationFace::VgetInstalled(), nullptr) << "the bridge leaves with its face";
        VDanteDeviceProxyManager::VdeleteInstance();
        VDanteRoutingRig::TearDown();
    }

    /** "StageB" answers its first ping, then its channels are read: the reports make its
        proxy; the network view's device stands over it. */
    VDanteDeviceProxy* bringUpDevice (uint16_t transmitChannels, uint16_t receiveChannels)
    {
        base->VdanteDevicePingResultHandler (device, true);
        bringUp (transmitChannels, receiveChannels);
        auto* proxy = manager->VgetDanteDeviceProxy ("StageB");
        if (proxy != nullptr)
            physical = std::make_unique<VDantePhysicalDevice> (proxy);
        return proxy;
    }

    VDanteDeviceProxyManager* manager = nullptr;
    VDanteBase* base = nullptr;
    std::unique_ptr<VDanteDeviceBridge> bridge;
    std::unique_ptr<VDantePhysicalDevice> physical;
};

TEST_F (VDanteDeviceBridgeTest, RequestsReachTheDeviceOnlyWhenTheyChangeSomething)
{
    auto* proxy = bringUpDevice (4, 8);
    ASSERT_NE (proxy, nullptr);
    EXPECT_TRUE (proxy->VisProxyOnline());
    EXPECT_EQ (physical->VgetDanteTransmitChannelNames()[0], "Ch1") << "the channels read reached the proxy";
    EXPECT_FALSE (physical->VgetDanteTransmitChannelMuteState (0));

    // A mute the proxy already has sends nothing the second time.
    physical->VconfigSetDeviceTransmitChannelMute (0, true);
    ASSERT_TRUE (answered());
    physical->VconfigSetDeviceTransmitChannelMute (0, true);
    ASSERT_TRUE (answered());
    EXPECT_EQ (requestsOf (0x2031).size(), 1u);

    // Receive channel 0 follows "Ch1" of "StageA": one subscription, then nothing.
    physical->VconfigConnectDeviceReceiveChannel (0, "Ch1", "StageA");
    EXPECT_EQ (physical->VgetDanteReceiveConnectionName (0), "Ch1@StageA");
    ASSERT_TRUE (answered());
    physical->VconfigConnectDeviceReceiveChannel (0, "Ch1", "StageA");
    ASSERT_TRUE (answered());
    EXPECT_EQ (requestsOf (0x3010).size(), 1u);
    EXPECT_EQ (peer.VgetRxChannels()[0].subscribedDevice, "StageA");
    EXPECT_EQ (peer.VgetRxChannels()[0].subscribedChannel, "Ch1");

    physical->VconfigClearDeviceReceiveChannel (0);
    ASSERT_TRUE (answered());
    physical->VconfigClearDeviceReceiveChannel (0);
    ASSERT_TRUE (answered());
    EXPECT_EQ (requestsOf (0x3014).size(), 1u);

    // A channel past the tables sends nothing at all.
    const auto before = peer.VgetRequests().size();
    physical->VconfigSetDeviceTransmitChannelMute (200, false);
    physical->VconfigSetDeviceReceiveChannelName (200, "");
    physical->VconfigConnectDeviceReceiveChannel (200, "Ch1", "StageA");
    peer.Vserve (20);
    EXPECT_EQ (peer.VgetRequests().size(), before);
}

TEST_F (VDanteDeviceBridgeTest, ThePhysicalDeviceAnswersFromTheProxyWithinItsCounts)
{
    VLogCapture log;
    ASSERT_NE (bringUpDevice (4, 8), nullptr);

    EXPECT_TRUE (physical->VgetDanteReceiveChannelMuteState (8));
    EXPECT_TRUE (log.contains ("VDanteDeviceProxy->VgetDanteReceiveChannelMuteState: Invalid Input Channel Number 8"));
    EXPECT_FALSE (physical->VgetDanteReceiveChannelMuteState (7));
    EXPECT_EQ (physical->VgetDanteInterfaceSpeed (2), 0);
    EXPECT_TRUE (log.contains ("VDanteDevice->VgetDanteInterfaceSpeed: Invalid interface Number 2"));

    EXPECT_EQ (physical->VgetDanteNumberOfInputs(), 8);
    EXPECT_EQ (physical->VgetDanteNumberOfOutputs(), 4);
    EXPECT_EQ (physical->VgetDeviceIOCount (2, 0), 8);
    EXPECT_EQ (physical->VgetDeviceIOCount (2, 1), 4);
    EXPECT_EQ (physical->VgetDeviceIOCount (3, 0), 0);
    EXPECT_EQ (physical->VgetDeviceIOCount (3, 1), 0);

    // A proxy without a Dante identity counts nothing and asks for nothing.
    auto* plain = new VDanteDeviceProxy (new VDeviceID());
    plain->VobjectInitialize();
    {
        VDantePhysicalDevice orphan (plain);
        EXPECT_EQ (orphan.VgetDanteNumberOfInputs(), 0);
        EXPECT_EQ (orphan.VgetDanteNumberOfOutputs(), 0);
        EXPECT_EQ (orphan.VgetDanteNumberOfInterfaces(), 0);
        const auto before = peer.VgetRequests().size();
        orphan.VconfigSetDeviceTransmitChannelMute (0, true);
        peer.Vserve (20);
        EXPECT_EQ (peer.VgetRequests().size(), before);
    }
    VBaseProxy::VreleaseProxy (plain);
}
