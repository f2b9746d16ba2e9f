// The Dante network and general screens over real physical devices and Dante
// proxies, down to the Dante layer's entries (recorded): the statistics polling,
// interface addressing of a Dante device, and the second-line host whose Dante
// interfaces go in one network record through its own proxy.
#include "devices/VProxyTestSupport.h"
#include "devices/VDanteTestSupport.h"

#include "devices/boreline/VBorelineDeviceProxy.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/physical/VDantePhysicalDevice.h"
#include "model/devices/dante/VDanteConnectionDetailDevice.h"
#include "model/identity/VBorelineDeviceID.h"
#include "support/VScriptedPromptService.h"
#include "ui/dante/VDanteDeviceSetupNetworkScreen.h"

namespace
{
/** A second-line proxy whose commands are recorded instead of sent. */
class RoadSecondLineProxy : public VBorelineDeviceProxy
{
public:
    using VBorelineDeviceProxy::VBorelineDeviceProxy;
    bool VperformRemoteCommand (int32_t command, const VRemoteArguments&) override
    {
        ++commands[command & 63];
        return true;
    }
    std::atomic<int> commands[64] {};
};

void roadAddress (VDanteDeviceID& identity, int i, uint32_t address, uint32_t mask, uint32_t gateway, bool dhcp)
{
    uint8_t bytes[4];
    VUtility::VsetIPAddressBytes (address, bytes);
    identity.VsetDanteDeviceIP (i, bytes);
    VUtility::VsetIPAddressBytes (mask, bytes);
    identity.VsetDanteDeviceSubnetMask (i, bytes);
    VUtility::VsetIPAddressBytes (gateway, bytes);
    identity.VsetDanteDeviceGateway (i, bytes);
    identity.VsetDanteDeviceDHCP (i, dhcp);
}
} // namespace

class DanteSetupProxyRoad : public VProxyTest
{
protected:
    void TearDown() override
    {
        screen.reset();
        detail.reset();
        physical.reset();
        for (auto* proxy : proxies)
            VBaseProxy::VreleaseProxy (proxy);
        VProxyTest::TearDown();
    }

    /** A Dante proxy named "Stage" with two static interfaces, online. */
    VDanteDeviceProxy* danteProxy()
    {
        auto identity = danteIdentity (0xDD10, "Stage", 0xDD10, "");
        identity->VsetDanteDeviceNumInterfaces (2);
        roadAddress (*identity, 0, 0xC0A80114, 0xFFFFFF00, 0xC0A80101, false);
        roadAddress (*identity, 1, 0xC0A80214, 0xFFFFFF00, 0xC0A80201, false);
        auto* proxy = new VDanteDeviceProxy (identity.release());
        proxy->VsetProxyOnlineFlag (true);
        proxies.push_back (proxy);
        return proxy;
    }

    VDanteDeviceSetupNetworkScreen& attach (bool standAlone)
    {
        detail.reset (dynamic_cast<VDanteConnectionDetailDevice*> (
            VBaseObject::VcreateObject (VDanteConnectionDetailDevice::objectTypeID, nullptr,
                                        static_cast<VPhysicalDeviceFace*> (physical.get()))));
        screen = std::make_unique<VDanteDeviceSetupNetworkScreen>();
        screen->setSize (480, 10);
        screen->VsetDevice (detail.get(), standAlone);
        return *screen;
    }

    void applyAddress (const juce::String& address)
    {
        screen->VgetChangeButton().triggerClick();
        VTestEnvironment::VrunMessageLoop (20);
        screen->VgetEditor (0, VDanteDeviceSetupNetworkScreen::addressField).setText (address, juce::dontSendNotification);
        prompts.service.VqueueAlertAnswer (0); // the question
        prompts.service.VqueueAlertAnswer (0); // the outcome
        screen->VgetApplyButton().triggerClick();
        VTestEnvironment::VrunMessageLoop (20);
        // A host's record is told once its own proxy has run it.
        ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([this] { return ! screen->VisBusy(); }, 20000));
    }

    /** What the Dante layer was asked besides the statistics polling, which the
        network timer may have run once more before "Apply" stopped it. */
    juce::StringArray takeRequests()
    {
        juce::StringArray requests;
        for (auto& request : dante.Vtake())
            if (! request.startsWith ("ifstat "))
                requests.add (request);
        return requests;
    }

    VScriptedPromptService::Guard prompts;
    VRecordingDanteConfiguration dante;
    std::vector<VBaseProxy*> proxies;
    std::unique_ptr<VPhysicalDevice> physical;
    std::unique_ptr<VDanteConnectionDetailDevice> detail;
    std::unique_ptr<VDanteDeviceSetupNetworkScreen> screen;
};

TEST_F (DanteSetupProxyRoad, TheNetworkScreenPollsOnlyWhileAttachedAndUntilApply)
{
    auto* proxy = danteProxy();
    physical = std::make_unique<VDantePhysicalDevice> (proxy);
    auto ticks = [&] (int n)
    {
        for (int i = 0; i < n; ++i)
            proxy->VnetworkTimerCallback();
        return dante.Vtake();
    };

    attach (true);
    EXPECT_EQ (proxy->VgetProxyFlag(), 1);
    EXPECT_EQ (ticks (3), juce::StringArray ({ "ifstat Stage", "ifstat Stage", "ifstat Stage" }));
    screen->VreleaseDevice();
    EXPECT_TRUE (ticks (2).isEmpty());

    // "Apply" stops the polling, then the changed interface goes as an interface
    // control with its address, mask, no DNS server and gateway.
    screen->VsetDevice (detail.get(), true);
    EXPECT_EQ (ticks (1), juce::StringArray ("ifstat Stage"));
    applyAddress ("192.168.1.30");
    EXPECT_EQ (dante.Vtake(), juce::StringArray ("static Stage 0 c0a8011e ffffff00 0 c0a80101"));
    EXPECT_TRUE (ticks (2).isEmpty());
    EXPECT_FALSE (screen->VisEditing());
}

TEST_F (DanteSetupProxyRoad, ASecondLineHostTakesBothInterfacesInOneRecord)
{
    auto* line = new RoadSecondLineProxy (new VBorelineDeviceID());
    line->VobjectInitialize();
    proxies.push_back (line);
    auto host = std::make_unique<VBorelinePhysicalDevice> (line);
    host->VsetDanteDeviceProxy (danteProxy());
    auto* hostDevice = host.get();
    physical = std::move (host);

    attach (false);
    applyAddress ("192.168.1.30");

    auto config = hostDevice->VgetLastNetworkConfig();
    ASSERT_NE (config, nullptr);
    EXPECT_EQ (VUtility::VgetIPAddressValue (config->interfaceIP[0]), 0xC0A8011Eu);
    EXPECT_EQ (VUtility::VgetIPAddressValue (config->interfaceGateway[0]), 0xC0A80101u);
    EXPECT_EQ (VUtility::VgetIPAddressValue (config->interfaceIP[1]), 0xC0A80214u);
    EXPECT_EQ (VUtility::VgetIPAddressValue (config->interfaceSubnetMask[1]), 0xFFFFFF00u);
    EXPECT_EQ (config->interfaceDHCP[0], 0);
    // One network-configuration command reaches the host's own proxy.
    for (int i = 0; i < 500 && line->commands[5].load() == 0; ++i)
        juce::Thread::sleep (5);
    EXPECT_EQ (line->commands[5].load(), 1);
    ASSERT_EQ (prompts.service.prompts.size(), 2u);
    EXPECT_TRUE (prompts.service.prompts[1].text.startsWith ("Dante Network configuration successful.\n\n"));
    // No interface control of its own; the Dante layer forgets the device.
    EXPECT_EQ (takeRequests(), juce::StringArray ("forget Stage"));
    EXPECT_FALSE (screen->VisEditing());
}

TEST_F (DanteSetupProxyRoad, ASecondLineHostWithoutItsProxyReportsTheFailure)
{
    auto host = std::make_unique<VBorelinePhysicalDevice> (nullptr);
    host->VsetDanteDeviceProxy (danteProxy());
    physical = std::move (host);

    attach (false);
    applyAddress ("192.168.1.30");
    ASSERT_EQ (prompts.service.prompts.size(), 2u);
    EXPECT_EQ (prompts.service.prompts[1].text, "Fail to set device IP to physical device. Please retry.");
    EXPECT_TRUE (takeRequests().isEmpty());
    EXPECT_FALSE (screen->VisEditing());
}
