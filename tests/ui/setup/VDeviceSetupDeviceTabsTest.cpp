// The resource, USB and forced-Dante network tabs of the device setup dialogs,
// against the simulated first-line device: what each tab asks the device, what it
// shows of the answers, and what "Apply" sends (or refuses to send).
#include "devices/VMarwenServiceRig.h"

#include "core/VAddressUtil.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/marwen/VMarwenQDPIODeviceProxy.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/identity/VBorelineDeviceID.h"
#include "model/identity/VMarwenDeviceID.h"
#include "model/identity/VPeloraNetworkConfig.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "texts/VTextTables.h"
#include "ui/setup/VDeviceSetupForceDanteNetworkScreen.h"
#include "ui/setup/VDeviceSetupResourceScreen.h"
#include "ui/setup/VDeviceSetupUSBScreen.h"

using namespace VMarwenServiceTesting;

namespace
{
/** The first of the targets each received message names, in the order received. */
std::vector<std::string> tabsTargetsIn (const std::vector<Device::Received>& messages, size_t from,
                                        std::initializer_list<const char*> targets)
{
    // Each message gives at most one entry, because the inner loop stops at its first match. If
    // one message names two targets, the order of the list passed in decides which is reported. A
    // message naming none of them is skipped, so an index into the result is not an index into the
    // messages.
    std::vector<std::string> found;
    for (size_t i = from; i < messages.size(); ++i)
        for (auto* target : targets)
            if (messages[i].bytes.find (std::string (target) + "\x1c") != std::string::npos
                || messages[i].bytes.find (std::string (target)) != std::string::npos)
            {
                // The entry joins the message's command word and the target, for example "Set
                // /CPU/USB/ID", so a test can tell a write from a later read of the same target.
                found.push_back (Device::VgetWord (messages[i].bytes) + " " + target);
                break;
            }
    return found;
}

/** A second-line proxy that records command 5 and answers as told: refused at once
    without `accept`, else with `outcome`. */
struct TabsSecondLineProxy : VBorelineDeviceProxy
{
    using VBorelineDeviceProxy::VBorelineDeviceProxy;
    using VBorelineDeviceProxy::VprocessRemoteCommand;
    // This entry point records into the same list as VstartRemoteCommand but has no callback, so
    // `outcome` plays no part here and the caller learns no more than `accept`.
    bool VprocessRemoteCommand (int32_t, int32_t command, const VRemoteArguments& arguments) override
    {
        commands.push_back ({ command, arguments });
        return accept;
    }
    // Calls `done` before it returns, so the caller must cope with the outcome arriving inside its
    // own start call. When `accept` is false, `done` is never called and the return value is the
    // whole answer.
    bool VstartRemoteCommand (int32_t command, const VRemoteArguments& arguments, VCommandDone done) override
    {
        // Recorded before the answer is decided, so a refused command also counts in `commands`.
        commands.push_back ({ command, arguments });
        if (accept)
            done (outcome);
        return accept;
    }
    // Command number and arguments of each call, oldest first. An empty list is how the tests show
    // that a screen sent nothing to a second-line device.
    std::vector<std::pair<int, VRemoteArguments>> commands;
    bool accept = true;
    // Read by VstartRemoteCommand while `accept` is true; otherwise it has no effect.
    VCommandOutcome outcome = VCommandOutcome::acknowledged;
};
} // namespace

// Fixture for tabs attached to a device. First-line tests call make() and leave the release to
// TearDown; second-line tests build their own proxy and release it themselves, so `proxy` and
// `device` stay null there.
class DeviceSetupDeviceTabs : public VNetworkTest
{
protected:
    void SetUp() override
    {
        VNetworkTest::SetUp();
        rig = std::make_unique<Rig>();
        // A fatal failure here skips the test body but not TearDown, which therefore has to work
        // without a proxy or device.
        ASSERT_TRUE (rig->listening);
    }

    void TearDown() override
    {
        // Gives messages already posted a chance to be delivered while the device and its proxy
        // still exist.
        VTestEnvironment::VrunMessageLoop (20);
        // The physical device was built on the raw proxy pointer, so it goes before the proxy is
        // released.
        device.reset();
        // Null when the test never called make().
        if (proxy != nullptr)
            VBaseProxy::VreleaseProxy (proxy);
        // Has to come before the rig is reset: a command still running may use the service that
        // the rig owns and the proxy holds by plain pointer.
        VProxyProcessorPool::VdeleteInstance(); // waits for running commands
        rig.reset();
        VPhysicalDeviceManager::VdeleteInstance();
        VDSPProxyManager::VdeleteInstance();
        VNetworkTest::TearDown();
    }

    /** A first-line proxy of the kind on the rig's device, and its physical device. */
    template <class Proxy, class Physical>
    void make (bool online, const std::function<void (VMarwenDeviceID&)>& adjust = {})
    {
        // The identity starts as a copy of the rig's target, so that the proxy stands for the
        // simulated device. `adjust` changes that copy before the proxy takes it over, which means
        // the proxy is built with the changed values already in place.
        auto identity = std::make_unique<VMarwenDeviceID>();
        identity->VcopyFrom (rig->target(), false);
        if (adjust)
            adjust (*identity);
        auto* made = new Proxy (identity.release());
        made->VobjectInitialize();
        made->VsetService (rig->service.get());
        // The online state is set before the physical device is built and before any screen is
        // attached, because the tabs decide on attaching whether to ask the device.
        made->VsetProxyOnlineFlag (online);
        // This overwrites the fixture's pointer without releasing an earlier proxy. A test that
        // calls make() a second time must first reset `device` and release `proxy`.
        proxy = made;
        device = std::make_unique<Physical> (made);
    }

    // The number of messages received so far, which is also the index of the next one. Take it
    // just before the action under test and pass it as the start of the search, so that earlier
    // traffic is not counted.
    size_t mark() const { return rig->device.VgetReceived().size(); }

    std::unique_ptr<Rig> rig;
    // Plain pointer, given back through VBaseProxy::VreleaseProxy rather than deleted.
    VDeviceProxy* proxy = nullptr;
    std::unique_ptr<VPhysicalDevice> device;
    // Answers are queued before the action that raises the alert, 0 for Ok and 1 for Cancel, and
    // the shown texts pile up in `service.prompts` until a test clears them.
    VScriptedPromptService::Guard prompts;
};

//==============================================================================
TEST_F (DeviceSetupDeviceTabs, ResourceTabReadsTheFiguresOncePerAttachAndShowsThem)
{
    // The values are all different so that a mixed-up label shows. In the memory figures the first
    // digit stands for the kind and the second for the core: 21 under dataCore1 proves that
    // /CPU/DMDA/Used/1 reached that label.
    const std::pair<const char*, const char*> figures[] = {
        { "/CPU/PMDA/Used/1", "11" }, { "/CPU/PMDA/Used/2", "12" }, { "/CPU/DMDA/Used/1", "21" }, { "/CPU/DMDA/Used/2", "22" },
        { "/CPU/ExtMem/Used/1", "31" }, { "/CPU/ExtMem/Used/2", "32" }, { "/CPU/Temperature", "45" }, { "/CPU/DspErr/Write", "7" },
    };
    for (auto& f : figures)
        rig->device.VsetValue (f.first, f.second);
    make<VMarwenDSPDeviceProxy, VMarwenDSPPhysicalDevice> (true);

    VDeviceSetupResourceScreen screen;
    screen.setSize (600, 10);
    const auto reads = [&] (size_t from)
    {
        // The figures may be asked for in one message or several: count the targets asked.
        size_t asked = 0;
        const auto messages = rig->device.VgetReceived();
        for (auto& f : figures)
            for (size_t i = from; i < messages.size(); ++i)
                if (messages[i].bytes.find (f.first) != std::string::npos)
                {
                    ++asked;
                    // A figure counts once however often it is asked for, so 8 means that every
                    // figure was requested and 0 that none was.
                    break;
                }
        return asked;
    };
    // Taken before attaching, since attaching is what starts the read.
    auto start = mark();
    screen.VsetPhysicalDevice (device.get());
    EXPECT_EQ (screen.getHeight(), VDeviceSetupResourceScreen::screenHeight);
    using V = VDeviceSetupResourceScreen;
    // The device holds "45" and the screen adds the unit. This wait covers the whole read: the
    // request count and the other seven labels are checked straight after it.
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return screen.VgetValueLabel (V::temperature).getText() == "45C"; }, 5000));
    EXPECT_EQ (reads (start), 8u);
    const std::pair<V::Value, const char*> shown[] = {
        { V::dspErrors, "7" }, { V::dataCore1, "21" }, { V::dataCore2, "22" }, { V::programCore1, "11" },
        { V::programCore2, "12" }, { V::externalCore1, "31" }, { V::externalCore2, "32" },
    };
    for (auto& s : shown)
        EXPECT_EQ (screen.VgetValueLabel (s.first).getText(), s.second) << s.first;

    // A data notification alone asks the device nothing; a second attach reads once more.
    start = mark();
    screen.VphysicalDeviceStatusValueChanged (device.get());
    // Nothing is expected, so there is no condition to wait for; the pause gives an unwanted
    // request time to arrive before the count.
    VTestEnvironment::VrunMessageLoop (100);
    EXPECT_EQ (reads (start), 0u);
    screen.VclearPhysicalDevice();
    screen.VsetPhysicalDevice (device.get());
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return reads (start) == 8u; }, 5000));
    screen.VclearPhysicalDevice();
}

TEST_F (DeviceSetupDeviceTabs, ResourceTabOfAnOfflineOrSecondLineDeviceSendsNothing)
{
    make<VMarwenDSPDeviceProxy, VMarwenDSPPhysicalDevice> (false);
    {
        VDeviceSetupResourceScreen screen;
        const auto start = mark();
        screen.VsetPhysicalDevice (device.get());
        VTestEnvironment::VrunMessageLoop (100);
        // Compares the count of all messages, not just those for the figures, so a request of
        // another kind would fail here too.
        EXPECT_EQ (rig->device.VgetReceived().size(), start);
        EXPECT_TRUE (screen.VisFirstLineDSP());
        // With no answer from the device the labels read zero, and the temperature keeps its unit.
        EXPECT_EQ (screen.VgetValueLabel (VDeviceSetupResourceScreen::temperature).getText(), "0C");
        EXPECT_EQ (screen.VgetValueLabel (VDeviceSetupResourceScreen::dataCore1).getText(), "0");
    }

    auto* second = new TabsSecondLineProxy (new VBorelineDeviceID());
    second->VobjectInitialize();
    // The proxy is online, so the empty command list below comes from the kind of device and not
    // from its being offline.
    second->VsetProxyOnlineFlag (true);
    auto secondDevice = std::make_unique<VBorelinePhysicalDevice> (second);
    {
        // The inner scope destroys this screen before the device it is attached to is reset below.
        VDeviceSetupResourceScreen screen;
        screen.VsetPhysicalDevice (secondDevice.get());
        EXPECT_FALSE (screen.VisFirstLineDSP());
        EXPECT_FALSE (screen.VgetValueLabel (VDeviceSetupResourceScreen::temperature).isVisible());
        EXPECT_TRUE (second->commands.empty());
        EXPECT_EQ (screen.getHeight(), VDeviceSetupResourceScreen::screenHeight);
    }
    secondDevice.reset();
    // The fixture does not know this proxy, so the test releases it, after the physical device
    // built on it.
    VBaseProxy::VreleaseProxy (second);
}

//==============================================================================
TEST_F (DeviceSetupDeviceTabs, UsbApplySendsNameTypeAndApplyThenReadsBack)
{
    rig->device.VsetValue ("/CPU/USB/Name", "Desk");
    rig->device.VsetValue ("/CPU/USB/Enable", "0");
    rig->device.VsetValue ("/CPU/USB/ID", "0");
    make<VMarwenQDPIODeviceProxy, VMarwenQDPIOPhysicalDevice> (true);
    using W = VDeviceSetupUSBScreen;
    VDeviceSetupUSBScreen screen;
    screen.VsetPhysicalDevice (device.get());
    EXPECT_EQ (screen.getHeight(), W::screenHeight);
    auto& name = dynamic_cast<juce::TextEditor&> (screen.VgetWidget (W::nameField));
    auto& list = dynamic_cast<juce::ComboBox&> (screen.VgetWidget (W::connectionList));
    // Waiting for the first read matters: an answer that came later would overwrite the name typed
    // further down.
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return name.getText() == "Desk"; }, 5000));

    // The port button goes at once.
    screen.buttonClicked (&dynamic_cast<juce::Button&> (screen.VgetWidget (W::portButton)));
    // Checked without running the message loop, so the write must have reached the device before
    // buttonClicked returns. The second click sends the opposite value, taking Enable from 0 to 1
    // and back to 0.
    EXPECT_EQ (rig->device.VgetValue ("/CPU/USB/Enable"), "1");
    EXPECT_TRUE (dynamic_cast<juce::Button&> (screen.VgetWidget (W::portButton)).getButtonText().endsWith (VUtility::VgetCaptionText (940)));
    screen.buttonClicked (&dynamic_cast<juce::Button&> (screen.VgetWidget (W::portButton)));
    EXPECT_EQ (rig->device.VgetValue ("/CPU/USB/Enable"), "0");

    // A 33-character name warns and is still sent on "Apply", in the order the device expects.
    screen.buttonClicked (&dynamic_cast<juce::Button&> (screen.VgetWidget (W::modifyButton)));
    EXPECT_TRUE (screen.VisEditing());
    // One character over the limit of 32.
    const juce::String longName = juce::String::repeatedString ("n", 33);
    name.setText (longName, juce::dontSendNotification);
    prompts.service.VqueueAlertAnswer (0);
    EXPECT_FALSE (screen.VcheckUSBName());
    ASSERT_FALSE (prompts.service.prompts.empty());
    EXPECT_EQ (prompts.service.prompts.back().text, "USB .name cannot be more than 32 characters");
    // List ids are one above the device's values, because a JUCE combo box keeps id 0 for "nothing
    // selected". Id 3 therefore arrives at the device as "2", as checked below.
    list.setSelectedId (3, juce::dontSendNotification);
    const auto start = mark();
    screen.buttonClicked (&dynamic_cast<juce::Button&> (screen.VgetWidget (W::applyButton)));
    EXPECT_FALSE (screen.VisEditing());
    // The read-back that follows "Apply" names the same targets and may already have begun, so
    // there can be more than three entries and just the first three are compared.
    const auto sent = tabsTargetsIn (rig->device.VgetReceived(), start, { "/CPU/USB/Name", "/CPU/USB/ID", "/CPU/USB/ConfigApply" });
    ASSERT_GE (sent.size(), 3u);
    EXPECT_EQ (sent[0], "SetStr /CPU/USB/Name");
    EXPECT_EQ (sent[1], "Set /CPU/USB/ID");
    // ConfigApply comes last, after both values it is to put into effect.
    EXPECT_EQ (sent[2], "Set /CPU/USB/ConfigApply");
    EXPECT_EQ (rig->device.VgetValue ("/CPU/USB/Name"), longName.toStdString());
    EXPECT_EQ (rig->device.VgetValue ("/CPU/USB/ID"), "2");
    EXPECT_EQ (rig->device.VgetValue ("/CPU/USB/ConfigApply"), "1");
    // Then the settings are read back (remote command 42).
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil (
        [&] { return tabsTargetsIn (rig->device.VgetReceived(), start, { "/CPU/USB/Name" }).size() > 1; }, 5000));

    // Without a chosen type no type request goes.
    screen.buttonClicked (&dynamic_cast<juce::Button&> (screen.VgetWidget (W::modifyButton)));
    // Id 0 clears the selection, so the screen has no type to send.
    list.setSelectedId (0, juce::dontSendNotification);
    name.setText ("Room", juce::dontSendNotification);
    const auto second = mark();
    screen.buttonClicked (&dynamic_cast<juce::Button&> (screen.VgetWidget (W::applyButton)));
    // The name is left out of the targets, so the first entry would be the type request if one had
    // gone before ConfigApply. Later entries may come from the read-back and are not checked.
    const auto again = tabsTargetsIn (rig->device.VgetReceived(), second, { "/CPU/USB/ID", "/CPU/USB/ConfigApply" });
    ASSERT_FALSE (again.empty());
    EXPECT_EQ (again[0], "Set /CPU/USB/ConfigApply");
    EXPECT_EQ (rig->device.VgetValue ("/CPU/USB/Name"), "Room");
    // Leaves time for the read-back of this second "Apply" before the screen is detached.
    VTestEnvironment::VrunMessageLoop (200);
    screen.VclearPhysicalDevice();
}

TEST_F (DeviceSetupDeviceTabs, UsbReadAnswerReplacesTypedNameAndAForeignPasswordLocksTheTab)
{
    rig->device.VsetValue ("/CPU/USB/Name", "Desk");
    make<VMarwenQDPIODeviceProxy, VMarwenQDPIOPhysicalDevice> (true);
    using W = VDeviceSetupUSBScreen;
    {
        VDeviceSetupUSBScreen screen;
        screen.VsetPhysicalDevice (device.get());
        auto& name = dynamic_cast<juce::TextEditor&> (screen.VgetWidget (W::nameField));
        ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return name.getText() == "Desk"; }, 5000));
        EXPECT_TRUE (screen.VgetWidget (W::portButton).isEnabled());
        EXPECT_TRUE (screen.VgetWidget (W::modifyButton).isEnabled());

        screen.buttonClicked (&dynamic_cast<juce::Button&> (screen.VgetWidget (W::modifyButton)));
        name.setText ("Typed", juce::dontSendNotification);
        rig->device.VsetValue ("/CPU/USB/Name", "Hall");
        // The read is started on the device object, not by the screen. Its answer replaces the
        // unsent "Typed" with "Hall", yet the tab stays in editing mode.
        ASSERT_TRUE (dynamic_cast<VMarwenQDPIOPhysicalDevice&> (*device).VreadDeviceUSBInfo());
        EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return name.getText() == "Hall"; }, 5000));
        EXPECT_TRUE (screen.VisEditing());
        screen.VclearPhysicalDevice();
    }
    // Lets pending messages run out before the device goes. The order then matches TearDown:
    // device first, proxy after it, and the pointer set to null so that it cannot be released
    // twice.
    VTestEnvironment::VrunMessageLoop (50);
    device.reset();
    VBaseProxy::VreleaseProxy (proxy);
    proxy = nullptr;

    // This device is offline and carries a password. Both buttons must be disabled as soon as it
    // is attached, which is why nothing is waited for here.
    make<VMarwenQDPIODeviceProxy, VMarwenQDPIOPhysicalDevice> (false, [] (VMarwenDeviceID& id) { id.VsetDevicePassword ("secret"); });
    VDeviceSetupUSBScreen screen;
    screen.VsetPhysicalDevice (device.get());
    EXPECT_FALSE (screen.VgetWidget (W::portButton).isEnabled());
    EXPECT_FALSE (screen.VgetWidget (W::modifyButton).isEnabled());
    screen.VclearPhysicalDevice();
}

//==============================================================================
TEST_F (DeviceSetupDeviceTabs, ForcedDanteApplySendsInterfaceZeroAndKeepsTheDeviceDns)
{
    const uint8_t dns[4] = { 10, 0, 0, 53 };
    make<VMarwenDSPDeviceProxy, VMarwenDSPPhysicalDevice> (true, [&] (VMarwenDeviceID& id)
    {
        // These addresses differ from the ones typed later, so the block the device receives shows
        // which set was sent.
        uint8_t ip[4] = { 127, 0, 0, 2 }, mask[4] = { 255, 0, 0, 0 }, gateway[4] = { 127, 0, 0, 1 };
        id.VsetIPAddress (ip);
        id.VsetSubnetMask (mask);
        id.VsetGateway (gateway);
        id.VsetDHCP (false);
        id.VsetDNSServer (dns);
    });
    using W = VDeviceSetupForceDanteNetworkScreen;
    VDeviceSetupForceDanteNetworkScreen screen;
    screen.setSize (600, 10);
    screen.VsetPhysicalDevice (device.get());
    EXPECT_EQ (screen.getHeight(), W::screenHeight);
    // A device without a Dante part reports nothing for interface 0: the fields show 0.0.0.0.
    auto field = [&] (W::Widget w) -> juce::TextEditor& { return dynamic_cast<juce::TextEditor&> (screen.VgetWidget (w)); };
    EXPECT_EQ (field (W::ipField).getText(), "0.0.0.0");

    screen.buttonClicked (&dynamic_cast<juce::Button&> (screen.VgetWidget (W::changeButton)));
    field (W::ipField).setText ("192.168.7.20", juce::dontSendNotification);
    field (W::maskField).setText ("255.255.255.0", juce::dontSendNotification);
    field (W::gatewayField).setText ("192.168.7.1", juce::dontSendNotification);
    prompts.service.VqueueAlertAnswer (0); // Ok to the question
    prompts.service.VqueueAlertAnswer (0); // the result box
    screen.buttonClicked (&dynamic_cast<juce::Button&> (screen.VgetWidget (W::applyButton)));
    // The click returns while the command is still running, so the device's block and the result
    // box can be checked after the wait below and not before.
    EXPECT_TRUE (screen.VisBusy());

    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return ! screen.VisBusy(); }, 20000));
    // The expected text is built with an explicit length of 17, because it contains zero bytes and
    // a plain C string would end at the first of them.
    ASSERT_EQ (rig->device.VgetBlock ("/Sys/NetworkConfig").size(), 17u);
    // The device's own block, with the DNS server it had (bytes 13 to 16).
    EXPECT_EQ (rig->device.VgetBlock ("/Sys/NetworkConfig"),
               std::string ("\x7f\x00\x00\x02\x7f\x00\x00\x01\xff\x00\x00\x00\x00\x0a\x00\x00\x35", 17));
    juce::StringArray shown;
    for (auto& p : prompts.service.prompts)
        shown.add (p.text);
    // Exactly two alerts: the question before sending and the box with the result.
    ASSERT_EQ (shown.size(), 2);
    // Compared by its beginning, so the question may carry further text after the message.
    EXPECT_TRUE (shown[0].startsWith (VUtility::VgetMessageText (108)));
    // A first-line device takes no Dante values by this command: the box says so.
    EXPECT_EQ (shown[1], VUtility::VgetMessageText (W::danteValuesNotAppliedMessage));
    // 231 is the text a second-line device gets after an acknowledged command; it must not appear
    // when the Dante values were not applied.
    EXPECT_NE (shown[1], VUtility::VgetMessageText (231));
    EXPECT_FALSE (screen.VisEditing());
    screen.VclearPhysicalDevice();
}

TEST_F (DeviceSetupDeviceTabs, ForcedDanteApplyChecksAddressesAndReportsTheProxysAnswer)
{
    using W = VDeviceSetupForceDanteNetworkScreen;
    // Uses a second-line proxy because its answer can be set through `accept` and `outcome`, with
    // no simulated device taking part.
    auto* second = new TabsSecondLineProxy (new VBorelineDeviceID());
    second->VobjectInitialize();
    second->VsetProxyOnlineFlag (true);
    auto secondDevice = std::make_unique<VBorelinePhysicalDevice> (second);
    VDeviceSetupForceDanteNetworkScreen screen;
    screen.setSize (600, 10);
    auto field = [&] (W::Widget w) -> juce::TextEditor& { return dynamic_cast<juce::TextEditor&> (screen.VgetWidget (w)); };
    // Clicks and then waits until no command is running, so the checks after it need no wait of
    // their own. The ASSERT inside leaves just this lambda: after a timeout the test goes on.
    auto press = [&] (W::Widget w)
    {
        screen.buttonClicked (&dynamic_cast<juce::Button&> (screen.VgetWidget (w)));
        ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return ! screen.VisBusy(); }, 20000));
    };
    // Also empties the list, so after each "Apply" index 0 is the question and index 1 the result,
    // provided the prompts of the step before were taken.
    const auto takePrompts = [&]
    {
        juce::StringArray texts;
        for (auto& p : prompts.service.prompts)
            texts.add (p.text);
        prompts.service.prompts.clear();
        return texts;
    };

    // The explanation is painted before any device is attached.
    {
        juce::Image image (juce::Image::ARGB, 600, 100, true);
        juce::Graphics g (image);
        screen.paint (g);
        bool red = false;
        // Looks for one clearly red pixel from x 50 to 549 and y 20 to 69. The green limit keeps
        // white from counting, and the image starts out transparent, so a hit must come from
        // paint().
        for (int y = 20; y < 70 && ! red; ++y)
            for (int x = 50; x < 550 && ! red; ++x)
                red = image.getPixelAt (x, y).getRed() > 200 && image.getPixelAt (x, y).getGreen() < 80;
        EXPECT_TRUE (red);
    }
    screen.VsetPhysicalDevice (secondDevice.get());

    // A malformed address: message 53, the device's value back, nothing sent.
    press (W::changeButton);
    // 300 does not fit into one byte of an address.
    field (W::ipField).setText ("300.1.1.1", juce::dontSendNotification);
    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueAlertAnswer (0);
    press (W::applyButton);
    // Index 1, because the question is asked before the addresses are checked; that is also why
    // two answers are queued for a malformed address.
    EXPECT_EQ (takePrompts()[1], VUtility::VgetMessageText (53));
    EXPECT_EQ (field (W::ipField).getText(), "0.0.0.0");
    EXPECT_TRUE (second->commands.empty());
    EXPECT_FALSE (screen.VisEditing());

    // Cancel on the question sends nothing and ends editing.
    press (W::changeButton);
    // One answer is enough, since Cancel ends the step without a result box.
    prompts.service.VqueueAlertAnswer (1);
    press (W::applyButton);
    EXPECT_TRUE (second->commands.empty());
    EXPECT_FALSE (screen.VisEditing());
    // The text is not checked, but it has to be taken or it would shift the indexes of the next
    // step.
    takePrompts();

    // DHCP on: the addresses are read-only and go unchanged; interface 1 is cleared with DHCP on.
    press (W::changeButton);
    // Typed before DHCP is switched on, since the field is read-only afterwards. The value must
    // still go out with the command.
    field (W::ipField).setText ("10.1.1.5", juce::dontSendNotification);
    auto& dhcp = dynamic_cast<juce::Button&> (screen.VgetWidget (W::dhcpSwitch));
    // The state is set by hand because press() calls the handler directly, and that does not flip
    // the switch as a real click would.
    dhcp.setToggleState (true, juce::dontSendNotification);
    press (W::dhcpSwitch);
    EXPECT_TRUE (field (W::ipField).isReadOnly());
    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueAlertAnswer (0);
    press (W::applyButton);
    // The malformed address and the Cancel recorded nothing, so this is the first command. The
    // size must hold before entry 0 is read.
    ASSERT_EQ (second->commands.size(), 1u);
    EXPECT_EQ (second->commands[0].first, 5);
    // The object is borrowed from the recorded arguments. The cast gives null for an argument of
    // another type, which the next check catches.
    auto* config = dynamic_cast<VPeloraNetworkConfig*> (second->commands[0].second[0].getObject());
    ASSERT_NE (config, nullptr);
    EXPECT_EQ (VUtility::VgetIPAddressString (config->interfaceIP[0]), "10.1.1.5");
    EXPECT_EQ (config->interfaceDHCP[0], 1);
    EXPECT_EQ (VUtility::VgetIPAddressString (config->interfaceIP[1]), "0.0.0.0");
    EXPECT_EQ (VUtility::VgetIPAddressString (config->interfaceSubnetMask[1]), "0.0.0.0");
    EXPECT_EQ (VUtility::VgetIPAddressString (config->interfaceGateway[1]), "0.0.0.0");
    EXPECT_EQ (config->interfaceDHCP[1], 1);
    EXPECT_EQ (takePrompts()[1], VUtility::VgetMessageText (231));

    // A command the unit did not take, and one refused at once: message 55.
    second->outcome = VCommandOutcome::failed;
    press (W::changeButton);
    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueAlertAnswer (0);
    press (W::applyButton);
    EXPECT_EQ (takePrompts()[1], VUtility::VgetMessageText (55));
    // Now the start itself returns false and the callback never comes. The screen has to end its
    // busy state on the return value alone, or press() would run into its 20-second limit.
    second->accept = false;
    press (W::changeButton);
    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueAlertAnswer (0);
    press (W::applyButton);
    EXPECT_EQ (takePrompts()[1], VUtility::VgetMessageText (55));
    // The screen lives until the end of the test, so it must let go of the device before the
    // device is reset, and the proxy goes last.
    screen.VclearPhysicalDevice();
    secondDevice.reset();
    VBaseProxy::VreleaseProxy (second);
}
