// A drop on the Dante matrix travels the whole road: the point views ask the
// receiving device's object, whose physical device stands over the Dante proxy that
// the bridge carries to the route processor and a routing device simulated on
// loopback.
#include "dante/VDanteRoutingRig.h"

#include "app/VDanteDeviceBridge.h"
#include "devices/dante/VDanteDeviceProxy.h"
#include "devices/dante/VDanteDeviceProxyManager.h"
#include "devices/physical/VDantePhysicalDevice.h"
#include "model/devices/dante/VDanteConnectionDetailDevice.h"
#include "model/devices/VDeviceTestSupport.h"
#include "model/system/VSystemIO.h"
#include "ui/views/system/VGUISystemDanteConnectionDetailIO.h"

#include <memory>

// Sets up the chain a matrix drop runs through, from the proxy manager and bridge to the route
// processor, and tests one drop end to end. SetUp builds the chain on the rig, and the test then
// brings up "StageB", stands a physical device over its proxy and drops one point view on another.
// What counts is the subscription that arrives at the simulated peer.
class VDanteMatrixRoadTest : public VDanteRoutingRig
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

    // Undone from the top down: the physical device was built on a proxy taken from the manager,
    // and the bridge on the manager itself, so both go before the manager is deleted.
    void TearDown() override
    {
        physical.reset();
        bridge.reset();
        VDanteDeviceProxyManager::VdeleteInstance();
        VDanteRoutingRig::TearDown();
    }

    /** A channel point of a device object, as the object's container would make it. */
    static std::unique_ptr<VSystemDanteConnectionDetailIO> point (VBaseObject* device, int direction, int channel)
    {
        auto io = std::make_unique<VSystemDanteConnectionDetailIO>();
        io->VobjectInitialize();
        io->VsetParent (device);
        io->VsetPointKind (direction);
        io->VsetPointNumber (channel);
        return io;
    }

    // Neither pointer owns its object: both come from VgetInstance, and the manager is deleted
    // through VdeleteInstance in TearDown.
    VDanteDeviceProxyManager* manager = nullptr;
    VDanteBase* base = nullptr;
    std::unique_ptr<VDanteDeviceBridge> bridge;
    std::unique_ptr<VDantePhysicalDevice> physical;
};

TEST_F (VDanteMatrixRoadTest, DroppingATransmitChannelSubscribesTheSimulatedDevice)
{
    // The ping result comes before the channels are read, and the proxy can be fetched by name
    // only after both. StageB has 4 transmit and 8 receive channels.
    base->VdanteDevicePingResultHandler (device, true);
    bringUp (4, 8);
    auto* proxy = manager->VgetDanteDeviceProxy ("StageB");
    ASSERT_NE (proxy, nullptr);
    physical = std::make_unique<VDantePhysicalDevice> (proxy);

    // The sending side needs no peer on the network: its device name and the name of channel 0 are
    // what the subscription must carry.
    VTestPhysicalDevice stageA (0xA1);
    stageA.dantePhysical = true;
    stageA.danteName = "StageA";
    stageA.transmitNames.set (0, "Ch1");

    std::unique_ptr<VBaseObject> transmitter (VBaseObject::VcreateObject (VDanteConnectionDetailDevice::objectTypeID, nullptr,
                                                                          static_cast<VPhysicalDeviceFace*> (&stageA)));
    std::unique_ptr<VBaseObject> receiver (VBaseObject::VcreateObject (VDanteConnectionDetailDevice::objectTypeID, nullptr,
                                                                       static_cast<VPhysicalDeviceFace*> (physical.get())));
    ASSERT_NE (dynamic_cast<VDanteConnectionDetailDevice*> (transmitter.get()), nullptr);
    ASSERT_NE (dynamic_cast<VDanteConnectionDetailDevice*> (receiver.get()), nullptr);

    {
        // Direction 1 makes the transmit point and 0 the receive point, both on channel 0. The
        // block ends their lives, and those of the views over them, before the device objects go.
        auto transmitPoint = point (transmitter.get(), 1, 0);
        auto receivePoint = point (receiver.get(), 0, 0);
        VGUISystemDanteConnectionDetailIO transmitView (transmitPoint.get());
        VGUISystemDanteConnectionDetailIO receiveView (receivePoint.get());

        // The receiving view is the drop target, so the request goes to StageB: its receive
        // channel 0 must end up following "Ch1" of "StageA".
        receiveView.VhandleDropItem (&transmitView);
        ASSERT_TRUE (answered());
        ASSERT_EQ (requestsOf (0x3010).size(), 1u);
        EXPECT_EQ (peer.VgetRxChannels()[0].subscribedDevice, "StageA");
        EXPECT_EQ (peer.VgetRxChannels()[0].subscribedChannel, "Ch1");
        EXPECT_EQ (receivePoint->VgetViewMarker(), 0) << "the request is marked until its link shows";
    }
    // The receiver stands over the fixture's physical device, so it must be gone before TearDown
    // destroys that.
    receiver.reset();
    transmitter.reset();
}
