// The amplifier and Bluetooth tabs of the wall-panel I/O devices against the
// simulated first-line device: what each tab shows of the device's answers, what its
// switches and "Apply" send and in which order, and what it refuses.
#include "devices/VMarwenServiceRig.h"

#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/marwen/VMarwenQDPIODeviceProxy.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/identity/VMarwenDeviceID.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "texts/VTextTables.h"
#include "ui/setup/VDeviceSetupBluetoothScreen.h"
#include "ui/setup/VDeviceSetupTovilAmpScreen.h"

using namespace VMarwenServiceTesting;

namespace
{
/** "Word target" for each received message naming one of the targets, in order. */
std::vector<std::string> wallPanelSent (const std::vector<Device::Received>& messages, size_t from,
                                        std::initializer_list<const char*> targets)
{
    // Each message gives at most one entry and the result keeps arrival order. The target is
    // searched as plain text anywhere in the bytes, so a short target such as "Name:" matches the
    // name of whichever channel was written.
    std::vector<std::string> found;
    for (size_t i = from; i < messages.size(); ++i)
        for (auto* target : targets)
            if (messages[i].bytes.find (target) != std::string::npos)
            {
                found.push_back (Device::VgetWord (messages[i].bytes) + " " + target);
                // Stops at the first target found, so a request that carries several of them
                // counts once, under the one that stands earliest in the list passed in.
                break;
            }
    return found;
}

/** How many received messages since `from` name a target below the prefix. */
size_t wallPanelCount (const std::vector<Device::Received>& messages, size_t from, const std::string& prefix)
{
    // Reads and writes count alike here, which suits checks that nothing at all was sent. Where a
    // poll may run in between, wallPanelWrites is the one to use.
    size_t count = 0;
    for (size_t i = from; i < messages.size(); ++i)
        if (messages[i].bytes.find (prefix) != std::string::npos)
            ++count;
    return count;
}

/** How many writes ("Set", "SetStr") since `from` name a target below the prefix; the
    tab's reads of its poll may land between any two steps of a test. */
size_t wallPanelWrites (const std::vector<Device::Received>& messages, size_t from, const std::string& prefix)
{
    // The search for "Set" is limited to position 0 of the message's word, so "Set" and "SetStr"
    // both pass while a word that merely contains "Set" further on does not.
    size_t count = 0;
    for (size_t i = from; i < messages.size(); ++i)
        if (Device::VgetWord (messages[i].bytes).rfind ("Set", 0) == 0 && messages[i].bytes.find (prefix) != std::string::npos)
            ++count;
    return count;
}

/** An amplifier tab that counts as on screen, as it does inside an open dialog. */
struct ShownAmpScreen : VDeviceSetupTovilAmpScreen
{
    // A test sets this to false to play a tab that has left the screen, without building a dialog
    // around it.
    bool showing = true;
    bool visTabShowing() const override { return showing; }
};

// The cast is to a reference, so a widget that is not a button throws std::bad_cast and fails the
// test at that point instead of handing on a null pointer.
juce::Button& wallPanelButton (juce::Component& c) { return dynamic_cast<juce::Button&> (c); }
} // namespace

// Joins a simulated device (rig), a proxy connected to its service and the physical device that
// the tabs work on. A test first puts values into the rig, then calls make, gives the device to a
// screen and waits for the read to arrive. SetUp builds a new rig for each test, so received
// messages and device values do not carry over. The teardown order matters, because running
// commands still use the rig and the device object still refers to the proxy.
class WallPanelIOTabs : public VNetworkTest
{
protected:
    void SetUp() override
    {
        VNetworkTest::SetUp();
        rig = std::make_unique<Rig>();
        // A fatal failure here makes the framework skip the test body but still run TearDown,
        // which therefore has to cope with device and proxy never having been made.
        ASSERT_TRUE (rig->listening);
    }

    void TearDown() override
    {
        // Gives callbacks that are already queued a chance to run while the objects they may refer
        // to still exist.
        VTestEnvironment::VrunMessageLoop (20);
        // The physical device was built on the proxy, so it goes before the proxy is released.
        device.reset();
        // The pointer is null when make was not reached, or when a test released the proxy itself
        // and cleared the pointer.
        if (proxy != nullptr)
            VBaseProxy::VreleaseProxy (proxy);
        VProxyProcessorPool::VdeleteInstance(); // waits for running commands
        // Comes after the pool is deleted, because a command still running could otherwise be
        // talking to a simulated device that is gone.
        rig.reset();
        VPhysicalDeviceManager::VdeleteInstance();
        VDSPProxyManager::VdeleteInstance();
        VNetworkTest::TearDown();
    }

    // Builds proxy and physical device for the rig's target. A test that calls this a second time
    // must first reset device and release proxy, since the raw pointer is simply overwritten.
    void make (bool online, const std::function<void (VMarwenDeviceID&)>& adjust = {})
    {
        auto identity = std::make_unique<VMarwenDeviceID>();
        identity->VcopyFrom (rig->target(), false);
        // The adjustment runs while the identity is still owned here, so status flags or a
        // password are in place before the proxy and any screen see them.
        if (adjust)
            adjust (*identity);
        // release() gives up ownership of the identity, so it must not be used or deleted here
        // afterwards.
        proxy = new VMarwenQDPIODeviceProxy (identity.release());
        proxy->VobjectInitialize();
        proxy->VsetService (rig->service.get());
        // Set before the physical device exists, so a screen finds the wanted online state as soon
        // as it is given the device.
        proxy->VsetProxyOnlineFlag (online);
        device = std::make_unique<VMarwenQDPIOPhysicalDevice> (proxy);
    }

    VMarwenQDPIOPhysicalDevice& wallPanel() { return *device; }
    // A position in the list of received messages, to be passed as `from` to the counting helpers,
    // so that they see what arrives after this moment and nothing older.
    size_t mark() const { return rig->device.VgetReceived().size(); }
    std::vector<Device::Received> received() const { return rig->device.VgetReceived(); }

    /** Waits until a command-44 read has reached the tab (the names it shows). */
    bool waitForAmpRead (VDeviceSetupTovilAmpScreen& screen, const juce::String& channel1Name)
    {
        // The name in the field serves as the signal that the read has been shown. This works only
        // when the expected text differs from what the field already holds, so tests give channel
        // 1 a name of its own before the device is read.
        return VTestEnvironment::VrunMessageLoopUntil ([&] { return screen.VgetNameField (1).getText() == channel1Name; }, 60000);
    }

    juce::StringArray takePrompts()
    {
        // Returns the texts and empties the list, so each call reports just the prompts since the
        // previous one.
        juce::StringArray texts;
        for (auto& p : prompts.service.prompts)
            texts.add (p.text);
        prompts.service.prompts.clear();
        return texts;
    }

    std::unique_ptr<Rig> rig;
    // Not owned by a smart pointer: it is given back through VreleaseProxy, either in TearDown or
    // by a test that then sets it to null.
    VMarwenQDPIODeviceProxy* proxy = nullptr;
    std::unique_ptr<VMarwenQDPIOPhysicalDevice> device;
    VScriptedPromptService::Guard prompts;
};

//==============================================================================
TEST (WallPanelAmpStatus, TheFirstFaultInOrderWinsThenTheWarningThenActive)
{
    using A = VDeviceSetupTovilAmpScreen;
    // Rows with two bits fix the order of the faults. 0x8000 with 0x40000 must read "Over Current
    // Fault", and 0x40000 with 0x80000 must read as the shutdown and not as the warning. The first
    // row carries a fault bit while offline and still expects "Off", so the online state is looked
    // at before the word.
    const struct { bool online; uint32_t word; const char* text; juce::Colour disc; } cases[] = {
        { false, 0x8000u, "Off", juce::Colours::lightgrey },
        { true, 0x8000u | 0x40000u, "Over Current Fault", juce::Colours::red },
        { true, 0x100000u | 0x4000u, "Output DC Voltage Fault", juce::Colours::red },
        { true, 0x40000u | 0x80000u, "Over Temperature Shutdown", juce::Colours::red },
        { true, 0x100000u, "Amp Shutdown", juce::Colours::red },
        { true, 0x80000u, "Over Temperature Warning", juce::Colours::yellow },
        { true, 0x2000u | 0x200000u, "Active", juce::Colours::green }, // bits outside the fault set
    };
    for (auto& c : cases)
    {
        const auto status = A::VgetAmpStatus (c.online, c.word);
        EXPECT_EQ (status.text, c.text) << std::hex << c.word;
        EXPECT_EQ (status.disc, c.disc) << std::hex << c.word;
    }
}

TEST_F (WallPanelIOTabs, AmpShowsTheStatusWordAndAnOfflineDeviceIsLeftAlone)
{
    // The word 0x48000 holds two fault bits and is already in the identity when the tab opens, so
    // the status checked below does not depend on a later notification.
    make (true, [] (VMarwenDeviceID& id) { id.VsetStatusFlags (0x8000u | 0x40000u); });
    rig->device.VsetValue ("/CPU/TOVIL-AMP/Ch1Name", "Lobby");
    rig->device.VsetValue ("/CPU/TOVIL-AMP/InPower", "7");
    rig->device.VsetValue ("/CPU/TOVIL-AMP/Out2Status", "-3");
    {
        ShownAmpScreen screen;
        // A height of 10 is deliberately wrong. The check after the device is set then shows that
        // the tab brings itself to its own height.
        screen.setSize (600, 10);
        screen.VsetPhysicalDevice (device.get());
        EXPECT_EQ (screen.getHeight(), VDeviceSetupTovilAmpScreen::screenHeight);
        EXPECT_TRUE (screen.isTimerRunning());
        // Fatal on failure, because the checks that follow would be looking at a tab that has not
        // yet shown the device's answers.
        ASSERT_TRUE (waitForAmpRead (screen, "Lobby"));
        EXPECT_EQ (screen.VgetAmpStatus().text, "Over Current Fault");
        EXPECT_EQ (screen.VgetAmpStatus().disc, juce::Colours::red);

        // The disc is painted in the status colour; odd values from the device draw nothing.
        {
            // The image starts cleared to transparent, so a pixel the tab did not paint has red 0
            // and fails the first colour check below.
            juce::Image image (juce::Image::ARGB, 600, VDeviceSetupTovilAmpScreen::screenHeight, true);
            juce::Graphics g (image);
            screen.paint (g);
            // This point lies inside the status disc. High red together with low green tells red
            // from yellow and from a white background, both of which have high green; the limits
            // leave room for blending.
            const auto disc = image.getPixelAt (173, 65);
            EXPECT_GT (disc.getRed(), 200);
            EXPECT_LT (disc.getGreen(), 80);
        }
        // A new status word arrives with the next data notification.
        proxy->VsetDeviceStateWord (0x80000u);
        EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return screen.VgetAmpStatus().text == "Over Temperature Warning"; }, 60000));
        EXPECT_EQ (screen.VgetAmpStatus().disc, juce::Colours::yellow);
        screen.VclearPhysicalDevice();
        // Clearing the device must also stop the poll timer, or it would go on firing for a tab
        // that has no device.
        EXPECT_FALSE (screen.isTimerRunning());
    }
    VTestEnvironment::VrunMessageLoop (50);

    proxy->VsetProxyOnlineFlag (false);
    // A new screen is used, so disabled widgets and the "Off" text cannot be left over from the
    // online part above.
    ShownAmpScreen screen;
    // Taken before the device is set, so a read started by setting it would be counted as well.
    const auto start = mark();
    screen.VsetPhysicalDevice (device.get());
    // The poll is called directly instead of waiting for the timer. The loop run that follows
    // gives a wrongly sent request time to arrive before the count of zero is checked.
    screen.timerCallback();
    VTestEnvironment::VrunMessageLoop (100);
    EXPECT_EQ (wallPanelCount (received(), start, "/CPU/TOVIL-AMP/"), 0u);
    // The status word still holds 0x80000, which would read "Over Temperature Warning" online, so
    // "Off" here comes from the online flag alone.
    EXPECT_EQ (screen.VgetAmpStatus().text, "Off");
    using W = VDeviceSetupTovilAmpScreen;
    for (auto w : { W::powerButton, W::modifyButton, W::detectButton, W::masterMuteButton, W::toneList, W::volumeSlider })
        EXPECT_FALSE (screen.VgetWidget (w).isEnabled()) << w;
    for (int ch = 1; ch <= 4; ++ch)
    {
        EXPECT_FALSE (screen.VgetMuteButton (ch).isEnabled());
        EXPECT_FALSE (screen.VgetTestButton (ch).isEnabled());
        EXPECT_FALSE (screen.VgetNameField (ch).isEnabled());
        EXPECT_FALSE (screen.VgetSpeakerList (ch).isEnabled());
    }
    // Clicks on an offline device change and send nothing.
    screen.buttonClicked (&screen.VgetMuteButton (2));
    // Calling the handler directly goes round the button's own disabled state, so this checks that
    // the handler itself refuses while offline.
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::modifyButton)));
    EXPECT_FALSE (screen.VisEditing());
    EXPECT_EQ (wallPanelCount (received(), start, "/CPU/TOVIL-AMP/"), 0u);
    screen.VclearPhysicalDevice();
}

TEST_F (WallPanelIOTabs, AmpSwitchesSliderAndToneListSendAtOnce)
{
    rig->device.VsetValue ("/CPU/TOVIL-AMP/Ch1Name", "Lobby");
    rig->device.VsetValue ("/CPU/TOVIL-AMP/Standby", "1");
    rig->device.VsetValue ("/CPU/TOVIL-AMP/TestVol", "10");
    make (true);
    using W = VDeviceSetupTovilAmpScreen;
    ShownAmpScreen screen;
    screen.VsetPhysicalDevice (device.get());
    ASSERT_TRUE (waitForAmpRead (screen, "Lobby"));
    auto& power = wallPanelButton (screen.VgetWidget (W::powerButton));
    // The caption names what a click will do and not the present state: with Standby at 1 it
    // offers "Power On", and after the click, with Standby at 0, it offers "Standby".
    EXPECT_EQ (power.getButtonText(), "Power On");
    auto& slider = dynamic_cast<juce::Slider&> (screen.VgetWidget (W::volumeSlider));
    EXPECT_EQ (slider.getValue(), 10.0);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);

    // The synchronous notification runs the slider's listener before setValue returns, which is
    // why the device can be asked on the next line without running the message loop. The value
    // 37.0 must arrive as "37", without decimals.
    slider.setValue (37.0, juce::sendNotificationSync);
    EXPECT_EQ (rig->device.VgetValue ("/CPU/TOVIL-AMP/TestVol"), "37");
    screen.buttonClicked (&power);
    EXPECT_EQ (rig->device.VgetValue ("/CPU/TOVIL-AMP/Standby"), "0");
    EXPECT_EQ (power.getButtonText(), "Standby");
    screen.buttonClicked (&screen.VgetMuteButton (2));
    EXPECT_EQ (rig->device.VgetValue ("/CPU/TOVIL-AMP/Ch2Mute"), "1");
    EXPECT_EQ (screen.VgetMuteButton (2).getButtonText(), "Unmute");
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::masterMuteButton)));
    EXPECT_EQ (rig->device.VgetValue ("/CPU/TOVIL-AMP/MasterMute"), "1");
    auto& tone = dynamic_cast<juce::ComboBox&> (screen.VgetWidget (W::toneList));
    // List ids start at 1, because JUCE keeps 0 for "nothing selected", while the device counts
    // from 0. Choosing id 3 must therefore send 2.
    tone.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (rig->device.VgetValue ("/CPU/TOVIL-AMP/TestTone"), "2");
    // The identity holds what was sent before the next read confirms it.
    EXPECT_TRUE (proxy->VgetAmplifierSettings().channelMute[1]);
    EXPECT_EQ (proxy->VgetAmplifierSettings().testVolume, 37);

    // A channel test on locks the tone list; detection leaves only the mute switches.
    screen.buttonClicked (&screen.VgetTestButton (3));
    EXPECT_EQ (rig->device.VgetValue ("/CPU/TOVIL-AMP/Ch3Test"), "1");
    EXPECT_EQ (screen.VgetTestButton (3).getButtonText(), "Testing");
    EXPECT_FALSE (tone.isEnabled());
    EXPECT_TRUE (slider.isEnabled());
    // The second click turns the channel test off again and frees the tone list, so the lock found
    // further down comes from the detection and not from this test.
    screen.buttonClicked (&screen.VgetTestButton (3));
    EXPECT_TRUE (tone.isEnabled());
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::detectButton)));
    EXPECT_EQ (rig->device.VgetValue ("/CPU/TOVIL-AMP/StartTest"), "1");
    EXPECT_EQ (wallPanelButton (screen.VgetWidget (W::detectButton)).getButtonText(), "Test In Progress");
    for (auto w : { W::powerButton, W::modifyButton, W::detectButton, W::toneList, W::volumeSlider })
        EXPECT_FALSE (screen.VgetWidget (w).isEnabled()) << w;
    // Muting has to stay possible during a detection, so the master mute is checked apart from the
    // widgets that are locked.
    EXPECT_TRUE (screen.VgetWidget (W::masterMuteButton).isEnabled());
    for (int ch = 1; ch <= 4; ++ch)
    {
        EXPECT_TRUE (screen.VgetMuteButton (ch).isEnabled());
        EXPECT_FALSE (screen.VgetTestButton (ch).isEnabled());
    }
    screen.VclearPhysicalDevice();
}

TEST_F (WallPanelIOTabs, AmpApplySendsChangedNamesThenOneConfigurationAndKeepsUnknownOutputs)
{
    rig->device.VsetValue ("/CPU/TOVIL-AMP/Ch1Name", "Lobby");
    rig->device.VsetValue ("/CPU/TOVIL-AMP/Ch2Name", "Bar");
    const char* reported[] = { "0", "1", "3", "2" }; // 1 is none of the list's values
    // The targets count outputs from 1 and the array from 0, so reported[1], the value "1",
    // belongs to Out2Config.
    for (int i = 0; i < 4; ++i)
        rig->device.VsetValue ("/CPU/TOVIL-AMP/Out" + std::to_string (i + 1) + "Config", reported[i]);
    make (true);
    using W = VDeviceSetupTovilAmpScreen;
    ShownAmpScreen screen;
    screen.VsetPhysicalDevice (device.get());
    ASSERT_TRUE (waitForAmpRead (screen, "Lobby"));
    EXPECT_EQ (screen.VgetSpeakerList (1).getSelectedId(), 1);
    // A value without a list entry leaves the list unselected instead of showing some other entry.
    // For comparison, output 1 reports 0 and gets id 1, and output 3 reports 3 and shows "1
    // Speaker".
    EXPECT_EQ (screen.VgetSpeakerList (2).getSelectedItemIndex(), -1);
    EXPECT_EQ (screen.VgetSpeakerList (3).getText(), "1 Speaker");

    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::modifyButton)));
    ASSERT_TRUE (screen.VisEditing());
    EXPECT_TRUE (screen.VgetNameField (2).isEnabled());
    EXPECT_TRUE (screen.VgetWidget (W::applyButton).isVisible());
    EXPECT_FALSE (screen.VgetWidget (W::modifyButton).isVisible());
    // Set without notification, so no editor callback handles the text and "Apply" has to pick it
    // up from the field itself. Channel 1 keeps its name, which makes channel 2 the single changed
    // one.
    screen.VgetNameField (2).setText ("Terrace", juce::dontSendNotification);
    // Output 4 was reported as 2. Id 1 stands for the device value 0, so the request below must
    // carry Out4Config:0.
    screen.VgetSpeakerList (4).setSelectedId (1, juce::dontSendNotification);
    auto start = mark();
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::applyButton)));
    EXPECT_FALSE (screen.VisEditing());
    const auto names = wallPanelSent (received(), start, { "Name:" });
    // Exactly one entry proves that the unchanged channel names are not sent again.
    ASSERT_EQ (names.size(), 1u);
    EXPECT_EQ (names[0], "SetStr Name:");
    EXPECT_EQ (rig->device.VgetValue ("/CPU/TOVIL-AMP/Ch2Name"), "Terrace");
    const auto configs = wallPanelSent (received(), start, { "Config:" });
    // One entry also means that the four output values and ConfigApply travel in a single message,
    // since wallPanelSent counts messages and not targets.
    ASSERT_EQ (configs.size(), 1u);
    EXPECT_EQ (configs[0], "Set Config:");
    // The configuration's own request: a read the tab starts after the apply may come
    // after it.
    std::string bytes;
    // Looks through everything received and keeps the last match. That is the right request
    // because "Apply" has been clicked once so far.
    for (const auto& m : received())
        if (Device::VgetWord (m.bytes) == "Set" && m.bytes.find ("/CPU/TOVIL-AMP/ConfigApply") != std::string::npos)
            bytes = m.bytes;
    // Out2Config:1 is the point of this list: its box has no selection, so the value has to come
    // from what the device last reported and not from the box.
    for (auto* part : { "/CPU/TOVIL-AMP/Out1Config:0", "/CPU/TOVIL-AMP/Out2Config:1", "/CPU/TOVIL-AMP/Out3Config:3",
                        "/CPU/TOVIL-AMP/Out4Config:0", "/CPU/TOVIL-AMP/ConfigApply:1" })
        EXPECT_NE (bytes.find (part), std::string::npos) << part;
    // An unselected list has index -1, and that index must not reach the device as a configuration
    // value.
    EXPECT_EQ (bytes.find (":-1"), std::string::npos);

    // Unchanged names: no name request, the configuration still goes.
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::modifyButton)));
    start = mark();
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::applyButton)));
    // Editing has ended, so a poll may read the names again at any moment; counting just the
    // writes keeps such a read from failing the check.
    EXPECT_EQ (wallPanelWrites (received(), start, "Name:"), 0u);
    EXPECT_EQ (wallPanelWrites (received(), start, "ConfigApply"), 1u);

    // "Cancel" puts the last-read names back.
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::modifyButton)));
    screen.VgetNameField (1).setText ("Typed", juce::dontSendNotification);
    start = mark();
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::cancelButton)));
    EXPECT_EQ (screen.VgetNameField (1).getText(), "Lobby");
    EXPECT_FALSE (screen.VisEditing());
    // Cancelling restores the fields from what was last read and must not write anything to the
    // device.
    EXPECT_EQ (wallPanelWrites (received(), start, "/CPU/TOVIL-AMP/"), 0u);
    screen.VclearPhysicalDevice();
}

TEST_F (WallPanelIOTabs, AmpChannelNamesAreCheckedWhereTheyAreTyped)
{
    rig->device.VsetValue ("/CPU/TOVIL-AMP/Ch1Name", "Lobby");
    make (true);
    using W = VDeviceSetupTovilAmpScreen;
    ShownAmpScreen screen;
    screen.VsetPhysicalDevice (device.get());
    ASSERT_TRUE (waitForAmpRead (screen, "Lobby"));
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::modifyButton)));
    auto& field = screen.VgetNameField (1);

    // Exactly 32 characters is the longest name accepted; the first refused row below has 33, one
    // more.
    const juce::String exact = juce::String::repeatedString ("a", 32);
    field.setText (exact, juce::dontSendNotification);
    // The check has two ways in, the return key here and leaving the field further down. Both
    // handlers are called directly, as the screen is not in a window that has keyboard focus.
    screen.textEditorReturnKeyPressed (field);
    EXPECT_EQ (field.getText(), exact);
    EXPECT_TRUE (takePrompts().isEmpty());

    const struct { juce::String typed; const char* warning; } refused[] = {
        { juce::String::repeatedString ("a", 33), "Channel 1 .name cannot be more than 32 characters" },
        { {}, "Channel 1 name cannot be empty." },
    };
    for (auto& r : refused)
    {
        field.setText (r.typed, juce::dontSendNotification);
        // Queued beforehand, because the prompt opens and is answered inside the focus-lost call;
        // its text is already there on the next line.
        prompts.service.VqueueAlertAnswer (0);
        screen.textEditorFocusLost (field);
        EXPECT_EQ (takePrompts(), juce::StringArray (r.warning));
        // After a refusal the field falls back to the last name read from the device, so it does
        // not keep showing a name that was not accepted.
        EXPECT_EQ (field.getText(), "Lobby");
    }

    // A refused name typed straight before "Apply" is not handed to the device.
    field.setText (juce::String::repeatedString ("b", 40), juce::dontSendNotification);
    prompts.service.VqueueAlertAnswer (0);
    const auto start = mark();
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::applyButton)));
    // One prompt shows that "Apply" runs the same check itself, although no focus or return event
    // came first. The field is then back at "Lobby", which equals the stored name, so no name
    // request follows.
    EXPECT_EQ (takePrompts().size(), 1);
    EXPECT_TRUE (wallPanelSent (received(), start, { "Name:" }).empty());
    EXPECT_EQ (rig->device.VgetValue ("/CPU/TOVIL-AMP/Ch1Name"), "Lobby");
    screen.VclearPhysicalDevice();
}

TEST_F (WallPanelIOTabs, AmpPollsWhileShownAndNotEditingAndReloadsKeepTypedValues)
{
    rig->device.VsetValue ("/CPU/TOVIL-AMP/Ch1Name", "Lobby");
    make (true);
    using W = VDeviceSetupTovilAmpScreen;
    ShownAmpScreen screen;
    screen.VsetPhysicalDevice (device.get());
    ASSERT_TRUE (waitForAmpRead (screen, "Lobby"));
    // Lets what the first read left in the queue be handled before the mark is taken.
    VTestEnvironment::VrunMessageLoop (50);

    // Counts by one target that a poll asks for once, so the result is the number of polls and not
    // the number of values read.
    const auto reads = [&] (size_t from) { return wallPanelSent (received(), from, { "/CPU/TOVIL-AMP/Ch1Name" }).size(); };
    auto start = mark();
    screen.timerCallback();
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return reads (start) == 1u; }, 60000));

    // While editing no read is asked for; a read that still arrives keeps what is typed.
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::modifyButton)));
    screen.VgetNameField (1).setText ("Typed", juce::dontSendNotification);
    screen.VgetSpeakerList (1).setSelectedId (3, juce::dontSendNotification);
    // A poll the tab's own timer began before the editing may still be reading: only
    // what is asked for from now on counts.
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return VProxyProcessorPool::VgetInstance()->VgetActiveCount() == 0; }, 30000));
    start = mark();
    screen.timerCallback();
    // A check that nothing was sent needs this wait, since a read would arrive on the device some
    // time after the timer call returned.
    VTestEnvironment::VrunMessageLoop (100);
    EXPECT_EQ (reads (start), 0u);

    // Channel 2's mute serves as the signal that the read has arrived. The name field cannot do
    // that here, because it is expected to keep the typed text.
    rig->device.VsetValue ("/CPU/TOVIL-AMP/Ch2Mute", "1");
    rig->device.VsetValue ("/CPU/TOVIL-AMP/Ch1Name", "Other");
    proxy->VsetDeviceStateWord (0x4000u);
    // The read is asked for on the device object directly, as the tab's own poll is held back
    // while editing.
    ASSERT_TRUE (wallPanel().VreadDeviceAmpInfo());
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return screen.VgetMuteButton (2).getButtonText() == "Unmute"; }, 60000));
    EXPECT_EQ (screen.VgetAmpStatus().text, "Output DC Voltage Fault");
    // The device now says "Other", yet the typed name and speaker choice stay, while the status
    // and mute caption checked above did follow the device.
    EXPECT_EQ (screen.VgetNameField (1).getText(), "Typed");
    EXPECT_EQ (screen.VgetSpeakerList (1).getSelectedId(), 3);
    EXPECT_TRUE (screen.VisEditing());

    // A tab no longer on screen reads once more, then the timer stops.
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::cancelButton)));
    screen.showing = false;
    start = mark();
    screen.timerCallback();
    EXPECT_FALSE (screen.isTimerRunning());
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return reads (start) == 1u; }, 60000));
    screen.VclearPhysicalDevice();
}

//==============================================================================
TEST_F (WallPanelIOTabs, BluetoothApplySendsTheGroupInOrder)
{
    rig->device.VsetValue ("/CPU/BT/BroadcastName", "Lobby");
    rig->device.VsetValue ("/CPU/BT/ConnectionMode", "1");
    rig->device.VsetValue ("/CPU/BT/SupportedProfile", "2");
    rig->device.VsetValue ("/CPU/BT/PinCode", "4711");
    make (true);
    using W = VDeviceSetupBluetoothScreen;
    VDeviceSetupBluetoothScreen screen;
    screen.VsetPhysicalDevice (device.get());
    EXPECT_EQ (screen.getHeight(), W::screenHeight);
    auto& name = dynamic_cast<juce::TextEditor&> (screen.VgetWidget (W::nameField));
    auto& pin = dynamic_cast<juce::TextEditor&> (screen.VgetWidget (W::pinField));
    auto& connection = dynamic_cast<juce::ComboBox&> (screen.VgetWidget (W::connectionList));
    auto& bridging = dynamic_cast<juce::ComboBox&> (screen.VgetWidget (W::bridgingList));
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return name.getText() == "Lobby"; }, 60000));
    EXPECT_EQ (pin.getText(), "4711");
    // The id is one more than the device value: mode 1 shows as id 2, which leaves id 0 free for
    // "nothing selected".
    EXPECT_EQ (connection.getSelectedId(), 2);
    EXPECT_EQ (bridging.getText(), "HFP + A2DP + AVRCP");
    EXPECT_FALSE (name.isEnabled());
    EXPECT_FALSE (screen.VgetWidget (W::applyButton).isVisible());

    // The order in this list does not shape the result. Entries follow the order in which the
    // messages arrived, so the comparison below really tests the sending order.
    const std::initializer_list<const char*> group = { "/CPU/BT/BroadcastName", "/CPU/BT/ConnectionMode", "/CPU/BT/SupportedProfile",
                                                       "/CPU/BT/PinCode", "/CPU/BT/PIN:", "/CPU/BT/ConfigApply" };
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::modifyButton)));
    EXPECT_TRUE (name.isEnabled());
    EXPECT_TRUE (screen.VgetWidget (W::pinSwitch).isEnabled());
    name.setText ("Hall", juce::dontSendNotification);
    pin.setText ("1234", juce::dontSendNotification);
    // Id 1 stands for profile 0, so the earlier value 2 must be replaced by 0 on the device. The
    // connection list is left alone on purpose.
    bridging.setSelectedId (1, juce::dontSendNotification);
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::pinSwitch))); // goes with "Apply"
    auto start = mark();
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::applyButton)));
    EXPECT_FALSE (screen.VisEditing());
    // Six separate messages, unlike the amplifier's single configuration request, with ConfigApply
    // closing the group. The connection mode is sent although it was not changed, so this tab does
    // not compare with the stored values first.
    EXPECT_EQ (wallPanelSent (received(), start, group),
               (std::vector<std::string> { "SetStr /CPU/BT/BroadcastName", "Set /CPU/BT/ConnectionMode", "Set /CPU/BT/SupportedProfile",
                                           "SetStr /CPU/BT/PinCode", "Set /CPU/BT/PIN:", "Set /CPU/BT/ConfigApply" }));
    EXPECT_EQ (rig->device.VgetValue ("/CPU/BT/BroadcastName"), "Hall");
    EXPECT_EQ (rig->device.VgetValue ("/CPU/BT/ConnectionMode"), "1");
    EXPECT_EQ (rig->device.VgetValue ("/CPU/BT/SupportedProfile"), "0");
    EXPECT_EQ (rig->device.VgetValue ("/CPU/BT/PinCode"), "1234");
    EXPECT_EQ (rig->device.VgetValue ("/CPU/BT/PIN"), "1");
    EXPECT_EQ (rig->device.VgetValue ("/CPU/BT/ConfigApply"), "1");
    // Stored before sending: a load now shows what was sent.
    EXPECT_EQ (proxy->VgetBluetoothSettings().broadcastName, "Hall");

    // Without a connection mode chosen that one request is left out.
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::modifyButton)));
    // Id 0 clears the choice in JUCE. By the rule of id minus one it would become -1, so the
    // request has to be dropped instead of being sent.
    connection.setSelectedId (0, juce::dontSendNotification);
    start = mark();
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::applyButton)));
    EXPECT_EQ (wallPanelSent (received(), start, group),
               (std::vector<std::string> { "SetStr /CPU/BT/BroadcastName", "Set /CPU/BT/SupportedProfile", "SetStr /CPU/BT/PinCode",
                                           "Set /CPU/BT/PIN:", "Set /CPU/BT/ConfigApply" }));

    // The name is checked where it is typed, also on leaving the PIN field.
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::modifyButton)));
    const struct { juce::String typed; const char* warning; } refused[] = {
        { juce::String::repeatedString ("n", 33), "Bluetooth .name cannot be more than 32 characters" },
        { {}, "Bluetooth name cannot be empty." },
    };
    for (auto& r : refused)
    {
        name.setText (r.typed, juce::dontSendNotification);
        prompts.service.VqueueAlertAnswer (0);
        // The field being left is the PIN, yet the bad text stands in the name. The handler must
        // check the name whichever of the two fields reports the event.
        screen.textEditorFocusLost (pin);
        EXPECT_EQ (takePrompts(), juce::StringArray (r.warning));
        EXPECT_EQ (name.getText(), "Hall");
    }
    // The limit itself passes: 32 characters give no prompt where 33 did.
    name.setText (juce::String::repeatedString ("n", 32), juce::dontSendNotification);
    screen.textEditorReturnKeyPressed (name);
    EXPECT_TRUE (takePrompts().isEmpty());

    // A refused name typed straight before "Apply" is not handed to the device: the stored one goes.
    name.setText (juce::String::repeatedString ("n", 40), juce::dontSendNotification);
    prompts.service.VqueueAlertAnswer (0);
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::applyButton)));
    EXPECT_EQ (takePrompts().size(), 1);
    EXPECT_EQ (rig->device.VgetValue ("/CPU/BT/BroadcastName"), "Hall");
    screen.VclearPhysicalDevice();
}

TEST_F (WallPanelIOTabs, BluetoothSwitchesSendAtOnceExceptThePinSwitch)
{
    // The screen reads the device's settings on a worker and shows them when they come:
    // the name tells that the read has arrived, so it cannot reset the switches later.
    rig->device.VsetValue ("/CPU/BT/BroadcastName", "Lobby");
    make (true);
    using W = VDeviceSetupBluetoothScreen;
    VDeviceSetupBluetoothScreen screen;
    screen.VsetPhysicalDevice (device.get());
    auto& name = dynamic_cast<juce::TextEditor&> (screen.VgetWidget (W::nameField));
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return name.getText() == "Lobby"; }, 30000));
    VTestEnvironment::VrunMessageLoop (50);
    auto& radio = wallPanelButton (screen.VgetWidget (W::radioSwitch));
    auto& led = wallPanelButton (screen.VgetWidget (W::ledSwitch));
    // Caption text 941 belongs to the off state and 940 to the on state, and the button colour
    // follows with grey and blue.
    EXPECT_EQ (radio.getButtonText(), "Radio " + VUtility::VgetCaptionText (941));
    EXPECT_EQ (radio.findColour (juce::TextButton::buttonColourId), juce::Colour (0xFF808080));

    auto start = mark();
    screen.buttonClicked (&radio);
    EXPECT_EQ (rig->device.VgetValue ("/CPU/BT/Enable"), "1");
    // A click leaves the state text alone, without the "Radio " prefix that a load puts in front
    // of it. The LED caption also differs between the two, "LED " after a click and "Bluetooth LED
    // " after a load.
    EXPECT_EQ (radio.getButtonText(), VUtility::VgetCaptionText (940));
    EXPECT_EQ (radio.findColour (juce::TextButton::buttonColourId), juce::Colour (0xFF0000FF));
    screen.buttonClicked (&led);
    EXPECT_EQ (rig->device.VgetValue ("/CPU/BT/LED"), "1");
    EXPECT_EQ (led.getButtonText(), "LED " + VUtility::VgetCaptionText (940));
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::pairingSwitch)));
    EXPECT_EQ (rig->device.VgetValue ("/CPU/BT/Pairing"), "1");
    // These two buttons have no state of their own to show, so the check looks at the requests
    // they send and at their order.
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::clearPairingButton)));
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::disconnectButton)));
    EXPECT_EQ (wallPanelSent (received(), start, { "/CPU/BT/ClearPairing", "/CPU/BT/Disconnect" }),
               (std::vector<std::string> { "Set /CPU/BT/ClearPairing", "Set /CPU/BT/Disconnect" }));

    start = mark();
    // This click comes before editing starts and must have no effect. If it counted, the second
    // click would switch the PIN code off again and the caption at the end would not show the on
    // text.
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::pinSwitch)));
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::modifyButton)));
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::pinSwitch)));
    EXPECT_EQ (wallPanelSent (received(), start, { "/CPU/BT/" }).size(), 0u);
    EXPECT_EQ (wallPanelButton (screen.VgetWidget (W::pinSwitch)).getButtonText(), "PIN Code " + VUtility::VgetCaptionText (940));

    // A load puts the prefixes back.
    screen.VloadBluetoothSettings();
    EXPECT_EQ (radio.getButtonText(), "Radio " + VUtility::VgetCaptionText (940));
    EXPECT_EQ (led.getButtonText(), "Bluetooth LED " + VUtility::VgetCaptionText (940));
    screen.VclearPhysicalDevice();
}

TEST_F (WallPanelIOTabs, BluetoothReloadWhileEditingShowsTheDevicesValuesAndKeepsEditing)
{
    rig->device.VsetValue ("/CPU/BT/BroadcastName", "Lobby");
    rig->device.VsetValue ("/CPU/BT/PinCode", "4711");
    make (true);
    using W = VDeviceSetupBluetoothScreen;
    VDeviceSetupBluetoothScreen screen;
    screen.VsetPhysicalDevice (device.get());
    auto& name = dynamic_cast<juce::TextEditor&> (screen.VgetWidget (W::nameField));
    auto& pin = dynamic_cast<juce::TextEditor&> (screen.VgetWidget (W::pinField));
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return name.getText() == "Lobby"; }, 30000));

    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::modifyButton)));
    name.setText ("Typed", juce::dontSendNotification);
    pin.setText ("0000", juce::dontSendNotification);
    // The device's profile was not set in this test, so the expected return to id 1, the entry for
    // value 0, shows that the reload replaced this choice.
    dynamic_cast<juce::ComboBox&> (screen.VgetWidget (W::bridgingList)).setSelectedId (2, juce::dontSendNotification);
    rig->device.VsetValue ("/CPU/BT/BroadcastName", "Hall");
    ASSERT_TRUE (wallPanel().VreadDeviceBluetoothInfo());
    // "Hall" differs from both the first name and the typed one, so seeing it proves that the new
    // read was shown. Unlike the amplifier tab, this one lets a read overwrite what is being
    // typed.
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return name.getText() == "Hall"; }, 60000));
    EXPECT_EQ (pin.getText(), "4711");
    EXPECT_EQ (dynamic_cast<juce::ComboBox&> (screen.VgetWidget (W::bridgingList)).getSelectedId(), 1);
    // The values are replaced but the edit mode is kept, so the fields stay open for typing after
    // the reload.
    EXPECT_TRUE (screen.VisEditing());
    EXPECT_TRUE (name.isEnabled());
    screen.VclearPhysicalDevice();
}

TEST_F (WallPanelIOTabs, BluetoothWithoutAccessIsReadOnlyAndThePinStaysOutOfTheCapture)
{
    {
        // The device is online here, so the disabled widgets can be put down to the password on
        // the identity and not to a lost connection.
        make (true, [] (VMarwenDeviceID& id) { id.VsetDevicePassword ("secret"); });
        using W = VDeviceSetupBluetoothScreen;
        VDeviceSetupBluetoothScreen screen;
        screen.VsetPhysicalDevice (device.get());
        for (auto w : { W::radioSwitch, W::pairingSwitch, W::ledSwitch, W::clearPairingButton, W::disconnectButton, W::modifyButton,
                        W::nameField, W::pinField, W::pinSwitch })
            EXPECT_FALSE (screen.VgetWidget (w).isEnabled()) << w;
        // Reads started by opening the tab should arrive before the mark, so that they are not
        // mistaken for an effect of the clicks.
        VTestEnvironment::VrunMessageLoop (100);
        const auto start = mark();
        // The handlers are called although the buttons are disabled, so the refusal has to come
        // from the handlers too.
        screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::radioSwitch)));
        screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::modifyButton)));
        EXPECT_FALSE (screen.VisEditing());
        EXPECT_EQ (wallPanelCount (received(), start, "/CPU/BT/"), 0u);
        screen.VclearPhysicalDevice();
    }
    VTestEnvironment::VrunMessageLoop (50);
    // Same order as in TearDown: the screen is already gone with its block, then the device goes,
    // then the proxy it was built on.
    device.reset();
    VBaseProxy::VreleaseProxy (proxy);
    // Keeps TearDown from releasing the same proxy twice should the test end before make sets the
    // pointer again.
    proxy = nullptr;

    // The capture sees the PIN target but never the code, sent or read.
    rig->device.VsetValue ("/CPU/BT/PinCode", "8642");
    rig->device.VsetValue ("/CPU/BT/BroadcastName", "Lobby");
    make (true);
    // Started before the screen gets the device, so the first read, whose answer carries the code,
    // falls into the capture.
    VTraceRecorder capture;
    using W = VDeviceSetupBluetoothScreen;
    VDeviceSetupBluetoothScreen screen;
    screen.VsetPhysicalDevice (device.get());
    auto& pin = dynamic_cast<juce::TextEditor&> (screen.VgetWidget (W::pinField));
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return pin.getText() == "8642"; }, 60000));
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::modifyButton)));
    pin.setText ("97531", juce::dontSendNotification);
    screen.buttonClicked (&wallPanelButton (screen.VgetWidget (W::applyButton)));
    // The device holds the real new code, so the code did go out and its absence from the capture
    // is not due to a request that was not sent.
    EXPECT_EQ (rig->device.VgetValue ("/CPU/BT/PinCode"), "97531");
    screen.VclearPhysicalDevice();

    int pinEntries = 0;
    for (auto& entry : capture.VgetEntries())
    {
        // The length is passed along because the recorded bytes are raw data and need not end with
        // a zero.
        const std::string bytes (static_cast<const char*> (entry.bytes.getData()), entry.bytes.getSize());
        // Counts the entries that name the PIN target. Without this count an empty capture would
        // pass the two searches below and prove nothing.
        pinEntries += bytes.find ("/CPU/BT/PinCode:") != std::string::npos ? 1 : 0;
        EXPECT_EQ (bytes.find ("8642"), std::string::npos) << bytes;
        EXPECT_EQ (bytes.find ("97531"), std::string::npos) << bytes;
    }
    EXPECT_GE (pinEntries, 2); // the read answer and the write
}
