#include "VProxyTestSupport.h"

#include "devices/VBorelinePhysicalDevice.h"
#include "devices/VDanteDeviceProxy.h"
#include "devices/VDantePhysicalDevice.h"
#include "devices/VMarwenDeviceProxy.h"
#include "support/VLogCapture.h"

namespace
{
struct VRecordingStatusListener : VPhysicalDeviceStatusListener
{
    void VphysicalDeviceOnlineChanged (VPhysicalDeviceFace*, bool on) override     { calls.add ("online " + juce::String ((int) on)); }
    void VphysicalDeviceSyncStateChanged (VPhysicalDeviceFace*, int32_t s) override { calls.add ("sync " + juce::String (s)); }
    void VphysicalDeviceFirmwareStatus (VPhysicalDeviceFace*, bool f, bool e) override
    {
        calls.add ("firmware " + juce::String ((int) f) + juce::String ((int) e));
    }
    void VphysicalDeviceDeleted (VPhysicalDeviceFace*) override                      { calls.add ("deleted"); }
    juce::StringArray calls;
};

struct VRecordingDanteListener : VPhysicalDanteDeviceStatusListener
{
    void VdanteTransmitChannelNameChanged (int32_t flag, int32_t n, const juce::String& name) override
    {
        calls.add ("tx name " + juce::String (flag) + " " + juce::String (n) + " " + name);
        if (removeSelfFrom != nullptr)
            removeSelfFrom->VremoveDanteDeviceStatusListener (this);
    }
    void VdanteDeviceRefresh() override { calls.add ("refresh"); }
    void VdanteDeviceInfoChanged (const juce::String& name, const juce::String&, const juce::String&) override
    {
        calls.add ("info " + name);
    }
    juce::StringArray calls;
    VPhysicalDevice* removeSelfFrom = nullptr;
};
} // namespace

class VPhysicalDeviceTest : public VProxyTest
{
protected:
    void SetUp() override
    {
        VProxyTest::SetUp();
        proxy = new VMarwenDSPDeviceProxy (firstLineIdentity (0x001122334455ull, "Hall").release());
        proxy->VobjectInitialize();
        device = std::make_unique<VMarwenDSPPhysicalDevice> (proxy);
        device->VobjectInitialize();
        auto identity = danteIdentity (0x00DD00000001ull, "00-11-22-33-44-55", 0x00DD00000001ull, "");
        dante = new VDanteDeviceProxy (identity.release());
        dante->VeditTransmitChannel (7)->name = "Out 8";
    }

    void TearDown() override
    {
        device.reset();
        VBaseProxy::VreleaseProxy (proxy);
        VBaseProxy::VreleaseProxy (dante);
        VProxyTest::TearDown();
    }

    VMarwenDSPDeviceProxy* proxy = nullptr;
    VDanteDeviceProxy* dante = nullptr;
    std::unique_ptr<VMarwenDSPPhysicalDevice> device;
};

TEST_F (VPhysicalDeviceTest, StatusLettersCallListenersOnlyOnRealChanges)
{
    VRecordingStatusListener status;
    device->VaddDeviceStatusListener (&status);
    EXPECT_EQ (device->VgetName(), "Hall");

    device->actionListenerCallback ("b"); // state still 0
    device->actionListenerCallback ("c"); // still offline
    device->actionListenerCallback ("O");
    EXPECT_TRUE (status.calls.isEmpty());

    proxy->VsetSyncState (3);
    device->actionListenerCallback ("b");
    device->actionListenerCallback ("b");
    EXPECT_EQ (status.calls, juce::StringArray ({ "sync 3" }));

    device->actionListenerCallback ("l");
    device->actionListenerCallback ("m");
    device->actionListenerCallback ("n");
    device->actionListenerCallback ("o"); // not in the table: the component's, no listener
    EXPECT_EQ (status.calls, juce::StringArray ({ "sync 3", "firmware 00", "firmware 10", "firmware 01" }));

    device.reset();
    EXPECT_EQ (status.calls.strings.getLast(), "deleted");
}

TEST_F (VPhysicalDeviceTest, DanteLettersReachTheirOwnListsAndASelfRemovingListenerOnce)
{
    VRecordingDanteListener statusA, statusB, refresh;
    device->VsetDanteDeviceProxy (dante);
    device->VaddDanteDeviceStatusListener (&statusA);
    device->VaddDanteDeviceStatusListener (&statusB);
    device->VaddDanteDeviceRefreshListener (&refresh);
    statusB.removeSelfFrom = device.get();

    device->actionListenerCallback ("v@7");
    device->actionListenerCallback ("v@7");
    EXPECT_EQ (statusA.calls, juce::StringArray ({ "tx name 0 7 Out 8", "tx name 0 7 Out 8" }));
    EXPECT_EQ (statusB.calls, juce::StringArray ({ "tx name 0 7 Out 8" }));
    EXPECT_TRUE (refresh.calls.isEmpty());

    device->actionListenerCallback ("E@7");
    EXPECT_EQ (statusA.calls.strings.getLast(), "tx name 1 7 Out 8");

    device->actionListenerCallback ("t");
    EXPECT_EQ (refresh.calls, juce::StringArray ({ "refresh" }));
    EXPECT_EQ (statusA.calls.size(), 3);

    device->actionListenerCallback ("p");
    EXPECT_EQ (statusA.calls.strings.getLast(), "info 00-11-22-33-44-55");
    EXPECT_TRUE (refresh.calls.size() == 1);
}

TEST_F (VPhysicalDeviceTest, DanteQueriesWithoutADanteProxyAndWithABadInterface)
{
    VLogCapture log;
    EXPECT_EQ (device->VgetDanteClockSyncState(), 6);
    EXPECT_EQ (device->VgetDanteClockSyncStateName(), "");
    EXPECT_TRUE (device->VgetDanteTransmitChannelMuteState (0));
    EXPECT_EQ (device->VgetDanteTransmitChannelNames(), nullptr);
    device->actionListenerCallback ("v@7"); // ignored

    device->VsetDanteDeviceProxy (dante);
    EXPECT_EQ (device->VgetDanteDeviceIp (2), 0u);
    EXPECT_TRUE (log.contains ("VPhysicalDevice->VgetDanteDeviceIp: Invalid interface Number 2"));
    EXPECT_EQ (device->VgetDanteClockSyncStateName(), "NONE");
}

TEST_F (VPhysicalDeviceTest, CommandsGoToWorkersAndDesignLoadsMarkTheDataChanged)
{
    VProxyProcessorPool::VgetInstance();
    EXPECT_TRUE (device->VloadDeviceDesign ({}, {}, {}, {}, false, "Hall", "", false));
    EXPECT_EQ (proxy->VgetSyncState(), 3);
    EXPECT_EQ (device->VgetDeviceSyncState(), 3);

    // A second-line physical device without a proxy refuses and sends nothing.
    VBorelinePhysicalDevice orphan (nullptr);
    EXPECT_FALSE (orphan.VsetDeviceFlash (true));
    EXPECT_EQ (orphan.VgetDeviceRunState(), 0);

    // Run state: 0x8 wins over 0x4.
    proxy->VsetStatusFlags (0x4 | 0x8, true);
    EXPECT_EQ (device->VgetDeviceRunState(), 0);
}

TEST_F (VPhysicalDeviceTest, AStandAloneDanteDeviceAnswersFromItsOwnProxy)
{
    VLogCapture log;
    auto identity = danteIdentity (0x00DD00000002ull, "Stage Box", 0x00DD00000002ull, "");
    identity->VsetDanteDeviceProductVersion ("4.2.1");
    identity->VsetDanteDeviceVendorName ("Vendor");
    auto* own = new VDanteDeviceProxy (identity.release());
    {
        VDantePhysicalDevice standAlone (own);
        EXPECT_EQ (standAlone.VgetDeviceVersion(), "4.2.1");
        EXPECT_EQ (standAlone.VgetManufacturer(), "Vendor");
        EXPECT_EQ (standAlone.VgetDeviceImageName(), "device_dante_png");
        EXPECT_EQ (standAlone.VgetDanteDeviceName(), "Stage Box");
        EXPECT_FALSE (standAlone.VgetDanteInterfaceOnline (5));
        EXPECT_TRUE (log.contains ("VDanteDevice->VgetDanteInterfaceOnline: Invalid interface Number 5"));
    }
    VBaseProxy::VreleaseProxy (own);
}
