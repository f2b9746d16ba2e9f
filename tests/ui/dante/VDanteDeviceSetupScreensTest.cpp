// The Dante general, network and configuration setup screens, on Dante connection
// detail devices bound to test units that record every Dante command, with the
// prompts answered by the scripted prompt service.
#include "model/devices/VDanteDeviceSupport.h"

#include "model/devices/dante/VDanteConnectionDetailDevice.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VViewRenderHarness.h"
#include "dante/VDanteConmonProcessor.h"
#include "dante/library/aud/aud_error.h"
#include "ui/dante/VDanteDeviceSetupConfigScreen.h"
#include "ui/dante/VDanteDeviceSetupDialog.h"
#include "ui/dante/VDanteDeviceSetupGeneralScreen.h"
#include "ui/dante/VDanteDeviceSetupNetworkScreen.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <deque>

// The fixture keeps the test units and the detail devices built on them alive until teardown, so
// tests can hold plain references and pointers. A test fills in a unit's reported values, wraps it
// with detail(), attaches the result to a screen and compares the unit's recorded commands as
// text.
class DanteSetupScreens : public VDanteDeviceTest
{
protected:
    void TearDown() override
    {
        // Teardown runs from the outside in: a dialog may still hold a device object, and the
        // device objects were built on pointers to the units. Clearing the units first would leave
        // the devices with dangling pointers.
        VdeleteAllDialogs();
        objects.clear();
        units.clear();
        VDanteDeviceTest::TearDown();
    }

    /** A stand-alone Dante unit named `name` with the given interface count. */
    VTestPhysicalDevice& unit (const juce::String& name, int32_t interfaceCount = 1)
    {
        // The id follows from the count before the insertion, so the first unit gets 0x3000 and
        // the second 0x3001. Names may repeat, as in the loops that build several units called
        // "Stage", but the ids stay distinct within a test.
        units.emplace_back (0x3000 + units.size());
        auto& u = units.back();
        u.dantePhysical = true;
        u.danteName = name;
        u.danteInterfaces = interfaceCount;
        return u;
    }

    // Returns a borrowed pointer; the fixture keeps ownership in `objects`. The pointer dies with
    // objects.clear(), which some tests call on purpose while a screen is still attached.
    VDanteConnectionDetailDevice* detail (VTestPhysicalDevice& u)
    {
        auto device = VmakeDanteDevice<VDanteConnectionDetailDevice> (VDanteConnectionDetailDevice::objectTypeID, nullptr, &u);
        auto* raw = device.get();
        objects.push_back (std::move (device));
        return raw;
    }

    // Joins text and id, as in "48000#2", so that one comparison covers the order, the wording and
    // the ids of the items.
    static juce::StringArray itemTexts (const juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (box.getItemText (i) + "#" + juce::String (box.getItemId (i)));
        return texts;
    }

    // Gives one "title|text" entry for each recorded prompt, in the order shown. The list grows
    // until a test clears it, so comparing the whole list also proves that no further prompt
    // appeared.
    static juce::StringArray alertTexts (const VScriptedPromptService& service)
    {
        juce::StringArray texts;
        for (const auto& p : service.prompts)
            texts.add (p.title + "|" + p.text);
        return texts;
    }

    // A deque keeps references to its elements valid when more are added at the end. Tests hold a
    // reference from unit() while creating further units, which a vector could break by
    // reallocating.
    std::deque<VTestPhysicalDevice> units;
    // Declared after `units`, so the members' own destruction also removes the devices before the
    // units they point to.
    std::vector<std::unique_ptr<VDanteConnectionDetailDevice>> objects;
};

//==============================================================================
// The configuration screen

TEST_F (DanteSetupScreens, ConfigBoxesListWhatTheDeviceReportsAndSendOnlyAnotherValue)
{
    auto& u = unit ("Stage");
    // The lists and the current values are set before the screen is attached, because attaching is
    // what fills the boxes.
    u.danteRates = { 44100, 48000, 96000 };
    u.danteRate = 48000;
    u.danteEncodings = { 24, 0x1300, 32 };
    u.danteEncoding = 0x1300;
    auto* device = detail (u);
    VDanteDeviceSetupConfigScreen screen;
    screen.VsetDevice (device, true);

    // Item ids are list positions counted from 1: 48000 is the second rate, so id 2 is selected.
    // The encoding 0x1300 is likewise second in its list and appears as "RAW 32".
    auto& rates = screen.VgetSampleRateBox();
    EXPECT_EQ (itemTexts (rates), juce::StringArray ({ "44100#1", "48000#2", "96000#3" }));
    EXPECT_EQ (rates.getSelectedId(), 2);
    EXPECT_EQ (itemTexts (screen.VgetEncodingBox()), juce::StringArray ({ "PCM24#1", "RAW 32#2", "PCM32#3" }));
    EXPECT_EQ (screen.VgetEncodingBox().getSelectedId(), 2);
    EXPECT_EQ (screen.getHeight(), 380);
    EXPECT_EQ (device->VgetDanteDetailListenerCount(), 1);

    // The current rate chosen again sends nothing; another sends it once.
    screen.comboBoxChanged (&rates);
    // The synchronous notification runs the change callback inside this call, so the command is
    // recorded without running the message loop. Id 3 stands for the third rate, 96000, and id 1
    // below for the first encoding, 24.
    rates.setSelectedId (3, juce::sendNotificationSync);
    screen.VgetEncodingBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (u.commands, juce::StringArray ({ "rate 96000", "encoding 24" }));

    // Without lists: one item that names the current value, or says there is none.
    struct Case { uint64_t rate, encoding; const char* rateItem; const char* encodingItem; };
    // Both lists are emptied for these rows, and only the current values differ. A current value
    // of 0 gives the "Does not support" text, while 44100 is shown as the single item. Either way
    // the item has id 99999, well away from the ids used for list positions.
    for (const auto& c : { Case { 0, 0, "Does not support Sampling Rate Configuration#99999", "Does not support Encoding Configuration#99999" },
                           Case { 44100, 0x1300, "44100#99999", "RAW 32#99999" } })
    {
        SCOPED_TRACE (c.rateItem);
        auto& bare = unit ("Bare");
        bare.danteRates.clear();
        bare.danteEncodings.clear();
        bare.danteRate = c.rate;
        bare.danteEncoding = c.encoding;
        screen.VsetDevice (detail (bare), true);
        EXPECT_EQ (itemTexts (screen.VgetSampleRateBox()), juce::StringArray (c.rateItem));
        EXPECT_EQ (itemTexts (screen.VgetEncodingBox()), juce::StringArray (c.encodingItem));
        EXPECT_EQ (screen.VgetSampleRateBox().getSelectedId(), 99999);
        // The placeholder's id must not be used as a position in the empty lists, so running the
        // callback with it selected has to leave the command list empty.
        screen.comboBoxChanged (&screen.VgetSampleRateBox());
        screen.comboBoxChanged (&screen.VgetEncodingBox());
        EXPECT_TRUE (bare.commands.isEmpty());
    }
    // Attaching the other devices must have removed the screen's listener from the first one;
    // otherwise its reports would still reach a screen that shows something else.
    EXPECT_EQ (device->VgetDanteDetailListenerCount(), 0);

    // A null device is a valid argument: the screen hides its controls and shrinks to a height of
    // 10.
    screen.VsetDevice (nullptr, true);
    EXPECT_EQ (screen.getHeight(), 10);
    EXPECT_FALSE (screen.VgetSampleRateBox().isVisible());
}

TEST_F (DanteSetupScreens, ConfigLatencyButtonsFollowTheDevicesLatencies)
{
    // Unicast latency, network latency -> selected button, enabled buttons.
    struct Case { uint64_t latency, network; int selected; const char* enabled; };
    // The rows fit two rules: the selected button is the first whose latency is not below the
    // unicast latency, and the enabled ones are those not below the network latency. For 300/1000
    // that selects button 2 (500 usec) but enables from button 3 (1 msec), so the selected button
    // can be a disabled one. A latency of 2001 just misses button 4 and moves up to 5.
    const Case cases[] = {
        { 300, 0, 2, "011111" },      // network latency 0 is taken as 200
        { 300, 1000, 2, "000111" },
        { 150, 150, 0, "111111" },
        { 2001, 200, 5, "011111" },
        { 0, 6000, 0, "000000" },
    };
    VDanteDeviceSetupConfigScreen screen;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((juce::int64) c.latency) + "/" + juce::String ((juce::int64) c.network));
        // Every row gets a fresh unit, so the empty command list checked at the end of the row
        // belongs to that row alone.
        auto& u = unit ("Stage");
        u.unicastLatency = c.latency;
        u.networkLatency = c.network;
        screen.VsetDevice (detail (u), true);
        juce::String enabled;
        for (int i = 0; i < VDanteDeviceSetupConfigScreen::numLatencies; ++i)
        {
            // Checks all the buttons and not just the expected one, so a second button left on
            // from the previous row would be noticed.
            EXPECT_EQ (screen.VgetLatencyButton (i).getToggleState(), i == c.selected) << i;
            enabled << (screen.VgetLatencyButton (i).isEnabled() ? "1" : "0");
        }
        EXPECT_EQ (enabled, c.enabled);
        // Attaching sets the toggles from the device's values. If that went through the click
        // handling, the screen would send the device its own latency back.
        EXPECT_TRUE (u.commands.isEmpty());
    }
    EXPECT_EQ (screen.VgetLatencyButton (2).getButtonText(), "500 usec : Gigabit network with five switches");

    // A detail refresh moves the switches without sending the device its own values.
    auto& u = unit ("Stage");
    auto* device = detail (u);
    screen.VsetDevice (device, true);
    EXPECT_FALSE (screen.VgetPreferredMasterButton().getToggleState());
    u.preferredMaster = true;
    u.unicastLatency = 5000;
    // Changing the unit's fields alone tells the screen nothing. This call makes the device object
    // report, and the screen then rereads both values; 5000 selects button 5.
    device->VdanteDeviceRefresh();
    EXPECT_TRUE (screen.VgetPreferredMasterButton().getToggleState());
    EXPECT_TRUE (screen.VgetLatencyButton (5).getToggleState());
    EXPECT_TRUE (u.commands.isEmpty());
}

TEST_F (DanteSetupScreens, ConfigClicksSendTheLatencyAndThePreferredMaster)
{
    auto& u = unit ("Stage");
    u.unicastLatency = 500;
    // The frames per packet travel with the latency: the command expected below is "unicast 1000
    // 32", where 1000 comes from the clicked button and 32 from this field.
    u.framesPerPacket = 32;
    auto* device = detail (u);
    VDanteDeviceSetupConfigScreen screen;
    screen.VsetDevice (device, true);

    // The button switched on sends; the one the group switches off does not.
    auto& oneMillisecond = screen.VgetLatencyButton (3);
    EXPECT_EQ (oneMillisecond.getButtonText(), "1 msec : Gigabit network with ten switches or gigabit network with 100Mbps leaf nodes");
    oneMillisecond.triggerClick();
    // triggerClick() only posts the click, so the message loop has to run before its effect can be
    // checked. The same pairing recurs throughout these tests.
    VTestEnvironment::VrunMessageLoop (20);
    // The exact one-entry list matters here: button 2 changes state as well when the group
    // switches it off, and reacting to that would add a second command with the old latency.
    EXPECT_EQ (u.commands, juce::StringArray ("unicast 1000 32"));
    EXPECT_FALSE (screen.VgetLatencyButton (2).getToggleState());

    u.commands.clear();
    screen.VgetPreferredMasterButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (u.commands, juce::StringArray ("master on"));

    // Released: nothing is sent.
    screen.VreleaseDevice();
    // Cleared after the release, so that what is checked below can come only from the click that
    // follows.
    u.commands.clear();
    screen.VgetLatencyButton (4).triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_TRUE (u.commands.isEmpty());
    EXPECT_EQ (device->VgetDanteDetailListenerCount(), 0);
}

TEST_F (DanteSetupScreens, ConfigClockStateShowsSyncFromAnyInterface)
{
    struct Case { int interfaces; int32_t primary, secondary, syncState; const char* name; const char* text; bool green; };
    // State 6 on an interface the device has gives "SYNC" in green, whatever the other interface
    // says. Without it the text is the device's own state name, green in the row with sync state 3
    // and yellow in the others.
    const Case cases[] = {
        { 2, 9, 6, 1, "LISTENING", "SYNC", true },       // the secondary alone is enough
        { 1, 9, 6, 1, "LISTENING", "LISTENING", false },  // an interface the device lacks is not asked
        { 2, 9, 9, 3, "LOCKED", "LOCKED", true },         // the device's own sync state
        { 1, 2, 9, 0, "UNKNOWN", "UNKNOWN", false },
    };
    VDanteDeviceSetupConfigScreen screen;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto& u = unit ("Stage", c.interfaces);
        u.clockState[0] = c.primary;
        // The secondary state is set even for a unit with one interface. Row two depends on this:
        // its 6 would give "SYNC" if the screen did not check the interface count.
        u.clockState[1] = c.secondary;
        u.clockSyncState = c.syncState;
        u.clockSyncStateName = c.name;
        screen.VsetDevice (detail (u), true);
        EXPECT_EQ (screen.VgetClockStateText(), c.text);
        EXPECT_EQ (screen.VgetClockStateColour(), juce::Colour (c.green ? 0xff00ff00 : 0xffffff00));
        // The square beside the state (x 195, 22 below the clock section's top of 100).
        screen.setSize (480, screen.getHeight());
        // The sampled point lies 7 pixels inside the square on both axes: 195 + 7 = 202, and 100 +
        // 22 + 7 = 129. The second sample, at 5,5, is plain background. Moving the clock section
        // means changing these numbers too.
        const auto image = VViewRenderHarness::Vrender (screen);
        EXPECT_EQ (VViewRenderHarness::Vargb (image, 202, 129), c.green ? 0xff00ff00u : 0xffffff00u);
        EXPECT_EQ (VViewRenderHarness::Vargb (image, 5, 5), 0xffbfc6cdu);
    }
}

//==============================================================================
// The general screen

TEST_F (DanteSetupScreens, GeneralRenameChecksTheNameAndAsksBeforeSending)
{
    // Declared before the screen and therefore destroyed after it, so the scripted prompts stay in
    // place for the screen's whole life.
    VScriptedPromptService::Guard prompts;
    auto& u = unit ("Stage");
    auto* device = detail (u);
    VDanteDeviceSetupGeneralScreen screen;
    screen.setSize (480, 10);
    screen.VsetDevice (device, true);
    auto& editor = screen.VgetNameEditor();
    auto& modify = screen.VgetModifyButton();
    EXPECT_EQ (editor.getText(), "Stage");
    EXPECT_FALSE (editor.isEnabled());
    EXPECT_TRUE (modify.isVisible());
    EXPECT_FALSE (screen.VgetCancelButton().isVisible());
    EXPECT_FALSE (screen.VgetSoftResetButton().isVisible());

    const juce::String renameQuestion = "Please Select|Renaming a Dante device breaks existing audio routes from this device to "
                                        "other devices\nAre you sure you want to proceed rename device \"Stage\" to ";
    // Typed name -> the one prompt it gets (each answered "Ok"/"No", index 1 for No).
    struct Case { const char* typed; juce::String prompt; int answer; };
    // The name is checked in steps: the same name is refused first, then invalid characters are
    // listed in typing order with repeats, so "a_b#c_" gives "_#_". For "Stage A" the offending
    // character is the space, which is why that message ends in two spaces. An empty name passes
    // the checks and still reaches the question, so it is the answer No that stops it here.
    const Case cases[] = {
        { "Stage", "Warning Detected.|New name is the same as the existing name. Name not changed.", 0 },
        { "Stage A", "Warning Detected.|Name contains the following invalid characters:  ", 0 },
        { "a_b#c_", "Warning Detected.|Name contains the following invalid characters: _#_", 0 },
        { "", renameQuestion + "\"\"\nDo you want to proceed?", 1 },
        { "Stage-2", renameQuestion + "\"Stage-2\"\nDo you want to proceed?", 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // The comparison below covers the full prompt list, so prompts from the previous row have
        // to go first.
        prompts.service.prompts.clear();
        modify.triggerClick();
        VTestEnvironment::VrunMessageLoop (20);
        // The remaining checks of the row mean nothing unless editing has begun, so a failure here
        // ends the test.
        ASSERT_TRUE (screen.VisEditing());
        EXPECT_EQ (modify.getButtonText(), "Apply");
        EXPECT_TRUE (editor.isEnabled());
        EXPECT_TRUE (screen.VgetCancelButton().isVisible());
        editor.setText (c.typed, juce::dontSendNotification);
        // The answer is queued before the action that asks, because the prompt takes it while that
        // action is still running.
        prompts.service.VqueueAlertAnswer (c.answer);
        // Calls the Return key handler directly. It runs the same check and question as the Apply
        // button, and without a posted click there is no need for the message loop.
        screen.textEditorReturnKeyPressed (editor);
        EXPECT_EQ (alertTexts (prompts.service), juce::StringArray (c.prompt));
        // Nothing sent: back to viewing with the device's name.
        EXPECT_FALSE (screen.VisEditing());
        EXPECT_EQ (editor.getText(), "Stage");
        EXPECT_FALSE (editor.isEnabled());
        EXPECT_EQ (modify.getButtonText(), "Modify");
        EXPECT_FALSE (screen.VgetCancelButton().isVisible());
    }
    EXPECT_TRUE (u.commands.isEmpty());

    // Yes sends once; the new text stays until the device reports.
    modify.triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    editor.setText ("Stage-2", juce::dontSendNotification);
    prompts.service.VqueueAlertAnswer (0);
    // While editing, the Modify button acts as Apply, so this second click on the same button
    // submits the name.
    modify.triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (u.commands, juce::StringArray ("name Stage-2"));
    // The unit records the command but keeps its own name. The editor therefore shows the
    // requested "Stage-2" until the refresh below brings back "Stage".
    EXPECT_EQ (editor.getText(), "Stage-2");
    EXPECT_FALSE (editor.isEnabled());
    EXPECT_FALSE (screen.VisEditing());
    // A device that did not take the name shows its own again on its next report.
    device->VdanteDeviceRefresh();
    EXPECT_EQ (editor.getText(), "Stage");

    // Escape and "Cancel" give the device's name back without a prompt.
    prompts.service.prompts.clear();
    modify.triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    editor.setText ("Other", juce::dontSendNotification);
    screen.textEditorEscapeKeyPressed (editor);
    EXPECT_EQ (editor.getText(), "Stage");
    modify.triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    screen.VgetCancelButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_FALSE (screen.VisEditing());
    EXPECT_TRUE (prompts.service.prompts.empty());
    // The count is still the one rename from the accepted question, so neither way of leaving the
    // edit sent anything.
    EXPECT_EQ (u.commands.size(), 1);
}

TEST_F (DanteSetupScreens, GeneralOffersRenameAndSoftResetOnlyForADanteDeviceOfItsOwn)
{
    VScriptedPromptService::Guard prompts;
    struct Case { bool standAlone; uint32_t capability; bool modify, reset; const char* fixedText; const char* resetText; };
    // Renaming depends on the device standing alone; soft reset needs that and capability bit
    // 0x02. With the bit set on a device that does not stand alone, the text points to the General
    // Tab; without the bit it says just that the reboot is not supported. The 0x06 row shows that
    // a further bit beside 0x02 does not matter.
    const Case cases[] = {
        { false, 0x02, false, false, "Fixed Dante Name.",
          "Dante Module Reboot not supported. Need to reset the whole device in General Tab." },
        { false, 0x00, false, false, "Fixed Dante Name.", "Dante Module Reboot not supported." },
        { true, 0x00, true, false, "", "Dante Module Reboot not supported." },
        { true, 0x06, true, true, "", "" },
    };
    VDanteDeviceSetupGeneralScreen screen;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.standAlone) + "/" + juce::String (c.capability));
        auto& u = unit ("Stage");
        u.capabilityMask = c.capability;
        screen.VsetDevice (detail (u), c.standAlone);
        EXPECT_EQ (screen.VgetModifyButton().isVisible(), c.modify);
        EXPECT_EQ (screen.VgetSoftResetButton().isVisible(), c.reset);
        EXPECT_TRUE (screen.VgetIdentifyButton().isVisible());
        EXPECT_EQ (screen.VgetFixedNameText(), c.fixedText);
        EXPECT_EQ (screen.VgetResetSectionText(), c.resetText);
        // A hidden button does nothing even when clicked; a shown soft reset asks.
        if (c.reset)
            prompts.service.VqueueAlertAnswer (1);
        // Row three leaves the screen editing. In row four this click starts a new edit only if
        // attaching the next device ended the old one; otherwise it would act as Apply and add a
        // prompt of its own.
        screen.VgetModifyButton().triggerClick();
        screen.VgetSoftResetButton().triggerClick();
        VTestEnvironment::VrunMessageLoop (20);
        EXPECT_EQ (screen.VisEditing(), c.modify);
        const juce::String asked = c.reset ? "Please Select|Do you want to soft reset Dante Device :\"Stage\"" : "";
        // Joining an empty list gives an empty string, so one comparison serves both the rows that
        // ask and those that must stay silent.
        EXPECT_EQ (alertTexts (prompts.service).joinIntoString ("\n"), asked);
        EXPECT_TRUE (u.commands.isEmpty());
        prompts.service.prompts.clear();
    }

    // Painted in every state without a fault, also narrower than its rows.
    for (int width : { 480, 60 })
    {
        screen.setSize (width, 380);
        EXPECT_EQ (VViewRenderHarness::Vargb (VViewRenderHarness::Vrender (screen), 2, 2), 0xffbfc6cdu);
    }
    screen.setSize (480, 380);

    // Soft reset on Yes only.
    auto& u = unit ("Stage");
    u.capabilityMask = 0x02;
    screen.VsetDevice (detail (u), true);
    // Queued answers are used in order: the first click gets No and the second Yes. The single
    // "reset" at the end therefore belongs to the second click.
    prompts.service.VqueueAlertAnswer (1);
    prompts.service.VqueueAlertAnswer (0);
    screen.VgetSoftResetButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    screen.VgetSoftResetButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (u.commands, juce::StringArray ("reset"));
}

TEST_F (DanteSetupScreens, GeneralIdentifyShowsItsBoxEvenWhenNothingCouldBeSent)
{
    VScriptedPromptService::Guard prompts;
    auto& u = unit ("Stage");
    u.vendorName = "Maker";
    auto& plain = unit ("Plain");
    plain.dantePhysical = false; // neither a Dante device nor one with a Dante proxy
    VDanteDeviceSetupGeneralScreen screen;
    // Both units go through the same steps and must show the same box. The command lists after the
    // loop tell them apart: one holds "identify", the other nothing.
    for (auto* target : { &u, &plain })
    {
        screen.VsetDevice (detail (*target), true);
        prompts.service.prompts.clear();
        prompts.service.VqueueAlertAnswer (0);
        screen.VgetIdentifyButton().triggerClick();
        VTestEnvironment::VrunMessageLoop (20);
        // Stops the test if no prompt came, since the next line reads the first element.
        ASSERT_EQ (prompts.service.prompts.size(), 1u);
        EXPECT_TRUE (prompts.service.prompts[0].text.startsWith ("Identify request has been sent to Dante device."));
    }
    EXPECT_EQ (u.commands, juce::StringArray ("identify"));
    EXPECT_TRUE (plain.commands.isEmpty());
}

//==============================================================================
// The network screen

TEST_F (DanteSetupScreens, NetworkShowsTheInterfacesAndPollsWhileAttached)
{
    auto& u = unit ("Stage", 1);
    // The address is packed with its first part in the highest byte: C0, A8, 01, 14 reads as
    // 192.168.1.20. The gateway below differs in the last byte, 01.
    u.danteIp[0] = 0xC0A80114;
    u.danteDHCP[0] = false;
    u.danteGateway[0] = 0xC0A80101;
    auto* device = detail (u);
    VDanteDeviceSetupNetworkScreen screen;
    screen.setSize (480, 10);
    screen.VsetDevice (device, true);

    // Attaching switches the device's polling on with "flag 1", and releasing switches it off with
    // "flag 0". The two have to pair up, or the device would go on being polled with no screen
    // showing it.
    EXPECT_EQ (u.commands, juce::StringArray ("flag 1"));
    EXPECT_EQ (screen.getHeight(), 340);
    EXPECT_EQ (screen.VgetInterfaceCount(), 1);
    using S = VDanteDeviceSetupNetworkScreen;
    EXPECT_EQ (screen.VgetEditor (0, S::addressField).getText(), "192.168.1.20");
    // The test sets no mask, so this value comes from the unit's default.
    EXPECT_EQ (screen.VgetEditor (0, S::maskField).getText(), "255.255.255.0");
    EXPECT_EQ (screen.VgetEditor (0, S::gatewayField).getText(), "192.168.1.1");
    EXPECT_TRUE (screen.VgetEditor (0, S::addressField).isVisible());
    EXPECT_FALSE (screen.VgetEditor (0, S::addressField).isEnabled());
    // The second interface's controls exist on a device with one interface too, but stay hidden.
    // They can be reached by index, which the apply test makes use of.
    EXPECT_FALSE (screen.VgetEditor (1, S::addressField).isVisible());
    EXPECT_FALSE (screen.VgetDHCPButton (1).isVisible());
    EXPECT_TRUE (screen.VgetChangeButton().isVisible());
    EXPECT_FALSE (screen.VgetApplyButton().isVisible());
    EXPECT_TRUE (screen.VgetResetErrorsButton().isVisible());

    screen.VgetResetErrorsButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (u.commands.strings.getLast(), "ifstat clear");

    screen.VreleaseDevice();
    EXPECT_EQ (u.commands.strings.getLast(), "flag 0");
    EXPECT_EQ (device->VgetDanteDetailListenerCount(), 0);

    // Painted with and without a device (narrower than the columns need, too).
    for (int width : { 480, 100 })
    {
        screen.setSize (width, 340);
        screen.VsetDevice (device, true);
        EXPECT_EQ (VViewRenderHarness::Vargb (VViewRenderHarness::Vrender (screen), 2, 2), 0xffbfc6cdu);
        screen.VreleaseDevice();
        EXPECT_EQ (VViewRenderHarness::Vargb (VViewRenderHarness::Vrender (screen), 2, 2), 0xffbfc6cdu);
    }
    screen.setSize (480, 340);

    // Statistics rows.
    struct Case { int32_t kbps; const char* text; };
    // Values below 1000 stay in Kbps, and from 1000 on the figure is divided by 1000 with the
    // remainder dropped, so 1500 still reads "1Mbps".
    for (const auto& c : { Case { 999, "999Kbps" }, Case { 1000, "1Mbps" }, Case { 1500, "1Mbps" }, Case { 0, "0Kbps" } })
        EXPECT_EQ (S::VformatUtilisation (c.kbps), c.text);
    u.txUtilisation[0] = 999;
    u.txErrors[0] = 3;
    u.rxUtilisation[0] = 2500;
    u.rxErrors[0] = 7;
    screen.VsetDevice (device, true);
    // The flag chooses the row: true reads the transmit values, false the receive values. The
    // receive rate of 2500 is cut to 2, not rounded.
    EXPECT_EQ (screen.VgetStatisticsText (0, true), "999Kbps  Error: 3");
    EXPECT_EQ (screen.VgetStatisticsText (0, false), "2Mbps  Error : 7");

    // A device object destroyed while attached is forgotten, and the polling it
    // started stops through the physical device.
    u.commands.clear();
    // Destroys the device object while the screen is attached. The screen must drop its pointer
    // and send the closing "flag 0" through the unit, which is still alive.
    objects.clear();
    EXPECT_EQ (screen.VgetDevice(), nullptr);
    EXPECT_EQ (u.commands, juce::StringArray ("flag 0"));
    // A listener left on the unit would be called at its next status report, after the device
    // object it worked for has gone.
    EXPECT_TRUE (u.statusListeners.isEmpty());

    // A physical device destroyed while attached is forgotten as well.
    {
        // Built here and not through unit(), so that it dies at the end of this block while its
        // device object lives on in `objects`. That is the reverse of the order tested above.
        VTestPhysicalDevice gone (0x3999);
        gone.dantePhysical = true;
        screen.VsetDevice (detail (gone), true);
        EXPECT_EQ (gone.commands, juce::StringArray ("flag 1"));
    }
    // The device object now goes after its physical device, so neither its destructor nor the
    // screen may reach for the unit any more.
    objects.clear();
    EXPECT_EQ (screen.VgetDevice(), nullptr);
}

TEST_F (DanteSetupScreens, NetworkApplyChecksTheFieldsAndSendsOnlyChangedInterfaces)
{
    VScriptedPromptService::Guard prompts;
    using S = VDanteDeviceSetupNetworkScreen;
    auto& u = unit ("Stage", 1);
    u.danteIp[0] = 0xC0A80114;
    u.danteGateway[0] = 0xC0A80101;
    u.danteDHCP[0] = false;
    auto* device = detail (u);
    VDanteDeviceSetupNetworkScreen screen;
    screen.setSize (480, 10);
    screen.VsetDevice (device, true);
    auto& address = screen.VgetEditor (0, S::addressField);
    auto& gateway = screen.VgetEditor (0, S::gatewayField);

    // An ASSERT returns from the function it stands in, here the lambda. If editing does not
    // begin, the failure is recorded but the calling test carries on.
    auto startEditing = [&]
    {
        u.commands.clear();
        prompts.service.prompts.clear();
        screen.VgetChangeButton().triggerClick();
        VTestEnvironment::VrunMessageLoop (20);
        ASSERT_TRUE (screen.VisEditing());
    };
    // The answers are used in the order the boxes appear: first the question, then any warning or
    // result message. A single 0 accepts the question and expects no second box; a 1 refuses it.
    auto apply = [&] (std::initializer_list<int> answers)
    {
        for (int a : answers)
            prompts.service.VqueueAlertAnswer (a);
        screen.VgetApplyButton().triggerClick();
        VTestEnvironment::VrunMessageLoop (20);
    };
    const juce::String question = "Please Select|Setting IP address for Dante Device :Stage\nDo you want to proceed?";

    // Unchanged: nothing sent, no message, editing ends.
    startEditing();
    EXPECT_TRUE (address.isEnabled());
    EXPECT_TRUE (screen.VgetApplyButton().isVisible());
    EXPECT_FALSE (screen.VgetChangeButton().isVisible());
    // The hidden secondary is neither checked nor sent.
    screen.VgetEditor (1, S::addressField).setText ("not an address", juce::dontSendNotification);
    apply ({ 0 });
    EXPECT_EQ (alertTexts (prompts.service), juce::StringArray (question));
    // Answering Yes stops the polling before the fields are compared or checked, so "flag 0" is
    // recorded even when nothing else is sent. The later runs begin with it as well, whether they
    // fail or succeed.
    EXPECT_EQ (u.commands, juce::StringArray ("flag 0"));
    EXPECT_FALSE (screen.VisEditing());
    EXPECT_FALSE (address.isEnabled());
    EXPECT_TRUE (screen.VgetChangeButton().isVisible());

    // The question refused: still editing, nothing else.
    startEditing();
    apply ({ 1 });
    EXPECT_TRUE (screen.VisEditing());
    // Refusing the question leaves the polling alone: there is no "flag 0" here, unlike in the
    // runs answered with Yes.
    EXPECT_TRUE (u.commands.isEmpty());

    // A zero gateway fails the subnet check and keeps editing.
    gateway.setText ("0.0.0.0", juce::dontSendNotification);
    apply ({ 0, 0 });
    // Editing has gone on since the refused question, so the prompt list still holds earlier
    // entries and only the last one is compared.
    EXPECT_EQ (alertTexts (prompts.service).strings.getLast(),
               "Warning Detected.|IP or gateway or subnet mask address cannot be 0.0.0.0. Please fix the issue and try again.");
    EXPECT_TRUE (screen.VisEditing());
    EXPECT_EQ (u.commands, juce::StringArray ("flag 0"));

    // A bad address: the warning, and the device's value back in the editor.
    u.commands.clear();
    // The gateway is put right first, so that the three-part address is the one thing left to
    // fail.
    gateway.setText ("192.168.1.1", juce::dontSendNotification);
    address.setText ("192.168.1", juce::dontSendNotification);
    apply ({ 0, 0 });
    EXPECT_EQ (alertTexts (prompts.service).strings.getLast(), "Warning Detected.|Invalid IP address format. Please retry.");
    EXPECT_EQ (address.getText(), "192.168.1.20");
    EXPECT_TRUE (screen.VisEditing());
    EXPECT_EQ (u.commands, juce::StringArray ("flag 0"));

    // The Return key checks one editor the same way.
    address.setText ("300.1.1.1", juce::dontSendNotification);
    // The first part, 300, is above 255, so the Return key brings up the warning that takes this
    // answer, and the editor goes back to the device's address.
    prompts.service.VqueueAlertAnswer (0);
    screen.textEditorReturnKeyPressed (address);
    EXPECT_EQ (address.getText(), "192.168.1.20");

    // A new static address goes as one interface control, with the success note.
    u.commands.clear();
    prompts.service.prompts.clear();
    address.setText ("192.168.1.30", juce::dontSendNotification);
    apply ({ 0, 0 });
    // The static command names the interface, then carries the complete set of addresses and not
    // just the edited one; the gateway comes last. The hidden second interface adds no command,
    // although its editor still holds the invalid text from above.
    EXPECT_EQ (u.commands, juce::StringArray ({ "flag 0", "static 0 192.168.1.30 255.255.255.0 0.0.0.0 192.168.1.1" }));
    ASSERT_EQ (prompts.service.prompts.size(), 2u);
    EXPECT_TRUE (prompts.service.prompts[1].text.startsWith ("Dante Network configuration successful."));
    EXPECT_TRUE (prompts.service.prompts[1].text.contains ("RESTART"));
    EXPECT_FALSE (screen.VisEditing());

    // DHCP: the address editors lock at once, and only the switch is sent.
    startEditing();
    screen.VgetDHCPButton (0).triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_FALSE (address.isEnabled());
    EXPECT_FALSE (gateway.isEnabled());
    EXPECT_TRUE (screen.VgetDHCPButton (0).isEnabled());
    apply ({ 0, 0 });
    // With DHCP switched on, the command carries the interface number alone, and whatever the
    // locked address editors show is left out.
    EXPECT_EQ (u.commands, juce::StringArray ({ "flag 0", "dynamic 0" }));
}

TEST_F (DanteSetupScreens, NetworkEditorsFollowTheDeviceOnlyWhileViewing)
{
    using S = VDanteDeviceSetupNetworkScreen;
    auto& u = unit ("Stage", 2);
    u.danteIp[0] = 0x0A000001;
    u.danteIp[1] = 0x0A010001;
    auto* device = detail (u);
    VDanteDeviceSetupNetworkScreen screen;
    screen.setSize (480, 10);
    screen.VsetDevice (device, true);
    EXPECT_TRUE (screen.VgetEditor (1, S::addressField).isVisible());
    EXPECT_EQ (screen.VgetEditor (1, S::addressField).getText(), "10.1.0.1");
    // DHCP interfaces keep their address editors locked while editing.
    screen.VgetChangeButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_FALSE (screen.VgetEditor (1, S::addressField).isEnabled());
    EXPECT_TRUE (screen.VgetDHCPButton (1).isEnabled());

    screen.VgetEditor (0, S::addressField).setText ("10.0.0.9", juce::dontSendNotification);
    u.danteIp[0] = 0x0A000002;
    // The device can announce a change through its detail refresh or through a plain change
    // message. Both are tried, since either one could overwrite what the user is typing.
    device->VdanteDeviceRefresh();
    device->sendSynchronousChangeMessage();
    EXPECT_EQ (screen.VgetEditor (0, S::addressField).getText(), "10.0.0.9");

    screen.VgetCancelButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (screen.VgetEditor (0, S::addressField).getText(), "10.0.0.2");
    u.danteIp[0] = 0x0A000003;
    device->VdanteDeviceRefresh();
    // After the cancel the editors follow the device again, so a hold on updates that outlived the
    // edit would show up here.
    EXPECT_EQ (screen.VgetEditor (0, S::addressField).getText(), "10.0.0.3");
}

//==============================================================================
// The dialog

TEST_F (DanteSetupScreens, DialogStopsThePollingOfTheDeviceItReplaces)
{
    VScriptedDialogLauncher::Guard launcher;
    auto& first = unit ("First");
    auto& second = unit ("Second");
    auto* dialog = VDanteDeviceSetupDialog::VgetInstance();
    EXPECT_NE (dynamic_cast<VDanteDeviceSetupGeneralScreen*> (dialog->VgetScreen (0)), nullptr);
    EXPECT_NE (dynamic_cast<VDanteDeviceSetupConfigScreen*> (dialog->VgetScreen (2)), nullptr);
    // The recorded "flag" commands come from the network screen, so its tab is selected before a
    // device is attached.
    dialog->setCurrentTabIndex (1);

    // The creator captures this pointer by reference. Pointing it at the other unit later makes
    // the same creator build a device for that one.
    VTestPhysicalDevice* next = &first;
    dialog->VsetDetailDeviceCreator ([&next] (VPhysicalDevice*)
    {
        // Ownership goes to the dialog through the returned pointer and not to `objects`, so it is
        // the dialog that destroys the old device when a new one is set.
        return std::unique_ptr<VBaseObject> (VBaseObject::VcreateObject (VDanteConnectionDetailDevice::objectTypeID, nullptr,
                                                                         static_cast<VPhysicalDeviceFace*> (next)));
    });
    // The argument is passed to the creator, which ignores it here, so even a null device leads to
    // a newly created object.
    dialog->VsetDevice (nullptr);
    EXPECT_EQ (first.commands, juce::StringArray ("flag 1"));

    // The old object goes while its screen still polls it: the screen lets go first.
    next = &second;
    dialog->VsetDevice (nullptr);
    // "flag 0" must arrive before the first device object is destroyed. If the dialog deleted the
    // object first, its screen would be left to cope with a device that had vanished.
    EXPECT_EQ (first.commands, juce::StringArray ({ "flag 1", "flag 0" }));
    EXPECT_EQ (second.commands, juce::StringArray ("flag 1"));

    dialog->VgetDoneButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    // The Done button also has to end the polling, since the dialog object itself stays alive
    // until teardown.
    EXPECT_EQ (second.commands, juce::StringArray ({ "flag 1", "flag 0" }));
}

//==============================================================================
// The dialog's word on a refused setting

TEST_F (DanteSetupScreens, TheDialogShowsWhyTheLocalDanteServiceRefusedASetting)
{
    auto& stage = unit ("Stage");
    auto& processor = VDanteConmonProcessor::VgetInstance();
    // Noted before the dialog has a device. The dialog must tell this earlier refusal from a new
    // one, even though the device name matches.
    processor.VnoteControlFailure ("Stage", AUD_ERR_NOTSUPPORTED, "Not supported");

    VScriptedDialogLauncher::Guard launcher;
    auto* dialog = VDanteDeviceSetupDialog::VgetInstance();
    dialog->VattachDeviceObject (detail (stage));
    // The check is called directly, so the test does not depend on when the dialog would make it
    // by itself.
    dialog->VcheckControlFailure();
    EXPECT_TRUE (dialog->VgetFailureText().isEmpty()) << "a refusal from before the device was shown";

    processor.VnoteControlFailure ("Elsewhere", AUD_ERR_NOTFOUND, "Not found");
    dialog->VcheckControlFailure();
    EXPECT_TRUE (dialog->VgetFailureText().isEmpty()) << "another device's refusal";

    // The arguments are the same as in the first call, so the refusal now counts because of when
    // it came and not because of what it says.
    processor.VnoteControlFailure ("Stage", AUD_ERR_NOTSUPPORTED, "Not supported");
    dialog->VcheckControlFailure();
    // The part in brackets is the text handed to VnoteControlFailure, placed at the end of the
    // dialog's own sentence.
    EXPECT_EQ (dialog->VgetFailureText(),
               "Not done: the local Dante service cannot pass this setting or query on to the device (Not supported).");

    dialog->VreleaseDevice();
    EXPECT_TRUE (dialog->VgetFailureText().isEmpty());
    // The processor is a shared instance that still holds the refusals noted here. Deleting it
    // keeps them from reaching a later test.
    VDanteConmonProcessor::VdeleteInstance();
}
