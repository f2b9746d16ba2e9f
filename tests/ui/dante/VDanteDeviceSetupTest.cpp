// The Dante device setup dialog and its channel screen, on Dante connection detail
// devices bound to test units that record every Dante command.
#include "model/devices/VDanteDeviceSupport.h"

#include "model/devices/dante/VDanteConnectionDetailDevice.h"
#include "support/VScriptedDialogLauncher.h"
#include "ui/dante/VDanteDeviceSetupChannelScreen.h"
#include "ui/dante/VDanteDeviceSetupDialog.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <deque>

class DanteDeviceSetup : public VDanteDeviceTest
{
protected:
    void TearDown() override
    {
        VdeleteAllDialogs();
        objects.clear();
        units.clear();
        VDanteDeviceTest::TearDown();
    }

    /** A Dante unit of `receive` and `transmit` channels named "Rx<n>" and "Tx<n>". */
    VTestPhysicalDevice& unit (const juce::String& name, int32_t receive, int32_t transmit)
    {
        units.emplace_back (0x2000 + units.size());
        auto& u = units.back();
        u.dantePhysical = true;
        u.danteName = name;
        u.danteInputs = receive;
        u.danteOutputs = transmit;
        for (int n = 0; n < receive; ++n)
            u.receiveNames.set (n, "Rx" + juce::String (n + 1));
        for (int n = 0; n < transmit; ++n)
        {
            u.transmitNames.set (n, "Tx" + juce::String (n + 1));
            u.transmitLabels.set (n, "L" + juce::String (n + 1));
            u.transmitMutes.add (false);
        }
        return u;
    }

    /** A detail device bound to the unit, kept by the test. */
    VDanteConnectionDetailDevice* detail (VTestPhysicalDevice& u)
    {
        auto device = VmakeDanteDevice<VDanteConnectionDetailDevice> (VDanteConnectionDetailDevice::objectTypeID, nullptr, &u);
        auto* raw = device.get();
        objects.push_back (std::move (device));
        return raw;
    }

    static bool noScreenAttached (const VDanteDeviceSetupDialog& dialog)
    {
        for (int i = 0; i < VDanteDeviceSetupDialog::numTabs; ++i)
            if (dialog.VgetScreen (i)->VgetDevice() != nullptr)
                return false;
        return true;
    }

    std::deque<VTestPhysicalDevice> units;
    std::vector<std::unique_ptr<VDanteConnectionDetailDevice>> objects;
};

//==============================================================================
// The channel screen

TEST_F (DanteDeviceSetup, ChannelScreenShowsTheChannelsInUseAndSizesItself)
{
    auto& u = unit ("Stage", 2, 8);
    u.transmitMutes.set (5, true);
    auto* device = detail (u);
    VDanteDeviceSetupChannelScreen screen;
    screen.setSize (600, 10);
    screen.VsetDevice (device, true);

    EXPECT_EQ (screen.getHeight(), 299);
    for (int n = 0; n < 10; ++n)
    {
        SCOPED_TRACE (n);
        EXPECT_EQ (screen.VgetReceiveNameBox (n).VisVisible(), n < 2);
        EXPECT_EQ (screen.VgetTransmitLabelBox (n).VisVisible(), n < 8);
        EXPECT_EQ (screen.VgetTransmitNameLabel (n).isVisible(), n < 8);
        EXPECT_EQ (screen.VgetMuteButton (n).isVisible(), n < 8);
    }
    EXPECT_EQ (screen.VgetReceiveNameBox (1).VgetEditor().getText(), "Rx2");
    EXPECT_EQ (screen.VgetTransmitNameLabel (7).getText(), "Tx8");
    EXPECT_EQ (screen.VgetTransmitLabelBox (3).VgetEditor().getText(), "L4");
    EXPECT_EQ (screen.VgetMuteButton (5).getButtonText(), "UnMute");
    EXPECT_EQ (screen.VgetMuteButton (4).getButtonText(), "Mute");
    EXPECT_TRUE (screen.VgetMuteAllButton().isVisible());
    EXPECT_EQ (device->VgetDanteConnectionListenerCount(), 1);

    // Row 1 of a 600-wide screen: x 90, a = 240, b = 360.
    EXPECT_EQ (screen.VgetReceiveNameBox (1).VgetBounds(), juce::Rectangle<int> (90, 118, 120, 20));
    EXPECT_EQ (screen.VgetTransmitNameLabel (1).getBounds(), juce::Rectangle<int> (330, 118, 100, 20));
    EXPECT_EQ (screen.VgetTransmitLabelBox (1).VgetBounds(), juce::Rectangle<int> (440, 118, 100, 20));
    EXPECT_EQ (screen.VgetMuteButton (1).getBounds(), juce::Rectangle<int> (540, 118, 40, 20));

    // A device without transmit channels: only "UnMute All Channels" stays.
    auto* quiet = detail (unit ("Quiet", 1, 0));
    screen.VsetDevice (quiet, true);
    EXPECT_EQ (device->VgetDanteConnectionListenerCount(), 0);
    EXPECT_FALSE (screen.VgetMuteAllButton().isVisible());
    EXPECT_TRUE (screen.VgetUnmuteAllButton().isVisible());
    EXPECT_FALSE (screen.VgetMuteButton (0).isVisible());
    EXPECT_EQ (screen.getHeight(), 23 + 115);

    screen.VreleaseDevice();
    EXPECT_EQ (quiet->VgetDanteConnectionListenerCount(), 0);
    EXPECT_EQ (screen.VgetDevice(), nullptr);
}

TEST_F (DanteDeviceSetup, ChannelScreenSendsEditsAndFollowsTheDevicesReports)
{
    auto& u = unit ("Stage", 2, 8);
    auto* device = detail (u);
    VDanteDeviceSetupChannelScreen screen;
    screen.setSize (600, 10);
    screen.VsetDevice (device, true);

    // The mute button sends the opposite of the device's state once; its caption
    // waits for the device's report.
    screen.VgetMuteButton (2).triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (u.commands, juce::StringArray ("mute 2 on"));
    EXPECT_EQ (screen.VgetMuteButton (2).getButtonText(), "Mute");
    u.transmitMutes.set (2, true);
    device->VdanteTransmitChannelMuteChanged (0, 2, true);
    EXPECT_EQ (screen.VgetMuteButton (2).getButtonText(), "UnMute");

    // Mute all on channels that are all muted sends nothing; unmute all sends each.
    for (int n = 0; n < 8; ++n)
        u.transmitMutes.set (n, true);
    u.commands.clear();
    screen.VgetMuteAllButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_TRUE (u.commands.isEmpty());
    screen.VgetUnmuteAllButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (u.commands.size(), 8);
    EXPECT_EQ (u.commands[7], "mute 7 off");

    // Committed boxes: names, labels, and an unknown ID that sends nothing.
    u.commands.clear();
    log->Vclear();
    screen.VpropertyInputBoxValueChanged (1002, "Vocal");
    screen.VpropertyInputBoxValueChanged (2008, "Main L");
    screen.VpropertyInputBoxValueChanged (3000, "x");
    screen.VpropertyInputBoxValueChanged (1000 + 129, "y");
    EXPECT_EQ (u.commands, juce::StringArray ({ "rxname 1 Vocal", "label 7 Main L" }));
    EXPECT_EQ (log->count ("VDanteDeviceSetupChannelScreen::VpropertyDataChangedHandler: Invalid Property ID:3000"), 1);
    EXPECT_EQ (log->count ("VDanteDeviceSetupChannelScreen::VpropertyDataChangedHandler: Invalid Property ID:1129"), 1);

    // Reports: names, labels and receive names follow; channel numbers out of range are logged.
    u.transmitNames.set (1, "Renamed");
    u.transmitLabels.set (1, "New label");
    u.receiveNames.set (0, "Mic");
    device->VdanteTransmitChannelNameChanged (0, 1, "Renamed");
    device->VdanteTransmitChannelLabelChanged (0, 1, "New label");
    device->VdanteReceiveChannelConnectionChanged (0, 0, {});
    EXPECT_EQ (screen.VgetTransmitNameLabel (1).getText(), "Renamed");
    EXPECT_EQ (screen.VgetTransmitLabelBox (1).VgetEditor().getText(), "New label");
    EXPECT_EQ (screen.VgetReceiveNameBox (0).VgetEditor().getText(), "Mic");

    screen.VdanteConnectionOutputModifiedHandler (9, device, 128);
    screen.VdanteConnectionInputModifiedHandler (0, device, -1);
    EXPECT_EQ (log->count ("VDanteDeviceSetupChannelScreen::VdanteConnectionOutputModifiedHandler: channel number too large:128"), 1);
    EXPECT_EQ (log->count ("VDanteDeviceSetupChannelScreen::VdanteConnectionInputModifiedHandler: channel number too large:-1"), 1);

    // Released: buttons do nothing.
    screen.VreleaseDevice();
    u.commands.clear();
    screen.VgetUnmuteAllButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_TRUE (u.commands.isEmpty());
}

//==============================================================================
// The dialog

TEST_F (DanteDeviceSetup, DialogAttachesOnlyTheVisibleTabAndReplacesItsObject)
{
    VScriptedDialogLauncher::Guard launcher;
    auto* dialog = VDanteDeviceSetupDialog::VgetInstance();
    EXPECT_EQ (dialog->getTabNames(), juce::StringArray ({ "Dante", "Dante Network Setup", "Dante Config", "Dante Channel Setup" }));
    EXPECT_EQ (dialog->getWidth(), 600);
    EXPECT_EQ (dialog->getHeight(), 460);
    EXPECT_EQ (dialog->VgetDoneButton().getBounds(), juce::Rectangle<int> (265, 416, 70, 30));

    // Tab changes before any device do nothing.
    dialog->setCurrentTabIndex (2);
    dialog->setCurrentTabIndex (3);
    EXPECT_EQ (dialog->VgetAttachedIndex(), -1);
    EXPECT_TRUE (noScreenAttached (*dialog));

    // Opened on a unit: a detail device of that unit, shown on the current tab only.
    int made = 0;
    dialog->VsetDetailDeviceCreator ([&made] (VPhysicalDevice*)
    {
        ++made;
        return std::unique_ptr<VBaseObject> (VBaseObject::VcreateObject (VDanteConnectionDetailDevice::objectTypeID, nullptr, nullptr));
    });
    dialog->VsetDevice (nullptr);
    auto* first = dynamic_cast<VDanteConnectionDetailDevice*> (dialog->VgetCreatedDeviceObject());
    ASSERT_NE (first, nullptr);
    auto* channelScreen = dialog->VgetScreen (3);
    EXPECT_EQ (channelScreen->VgetDevice(), first);
    EXPECT_TRUE (channelScreen->VisStandAlone());
    EXPECT_EQ (first->VgetDanteConnectionListenerCount(), 1);

    // A second opening deletes the first object (its screen leaves it) and shows the
    // same tab on the new one.
    dialog->VsetDevice (nullptr);
    auto* second = dynamic_cast<VDanteConnectionDetailDevice*> (dialog->VgetCreatedDeviceObject());
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (made, 2);
    EXPECT_EQ (channelScreen->VgetDevice(), second);
    EXPECT_EQ (second->VgetDanteConnectionListenerCount(), 1);

    // A tab change moves the binding.
    dialog->setCurrentTabIndex (0);
    EXPECT_EQ (dialog->VgetScreen (0)->VgetDevice(), second);
    EXPECT_EQ (channelScreen->VgetDevice(), nullptr);
    EXPECT_EQ (second->VgetDanteConnectionListenerCount(), 0);

    // "Done": nothing attached, nothing created left, the dialog ends with 0.
    VlaunchModalDialog (dialog, "Dante Device Setup", true, true, 0);
    dialog->VgetDoneButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_TRUE (noScreenAttached (*dialog));
    EXPECT_EQ (dialog->VgetCreatedDeviceObject(), nullptr);
    EXPECT_EQ (dialog->VgetAttachedIndex(), -1);
    ASSERT_EQ (launcher.launcher.launches.size(), 1u);
    EXPECT_FALSE (launcher.launcher.launches[0].open);
    EXPECT_EQ (launcher.launcher.launches[0].result, 0);

    // No object can be made: nothing attached.
    dialog->VsetDetailDeviceCreator ([] (VPhysicalDevice*) { return std::unique_ptr<VBaseObject>(); });
    dialog->VsetDevice (nullptr);
    EXPECT_TRUE (noScreenAttached (*dialog));
    dialog->setCurrentTabIndex (3);
    EXPECT_TRUE (noScreenAttached (*dialog));
}

TEST_F (DanteDeviceSetup, DialogOnAnOverviewObjectNeverDeletesIt)
{
    VScriptedDialogLauncher::Guard launcher;
    auto& u = unit ("Stage", 2, 2);
    auto* shown = detail (u);
    auto* dialog = VDanteDeviceSetupDialog::VgetInstance();
    dialog->setCurrentTabIndex (3);

    VopenDanteDeviceSetupDialogOnObject (*shown);
    ASSERT_EQ (launcher.launcher.launches.size(), 1u);
    EXPECT_EQ (launcher.launcher.launches[0].title, "Dante Device Setup");
    EXPECT_EQ (launcher.launcher.launches[0].content, dialog);
    EXPECT_EQ (launcher.launcher.launches[0].dialogID, 0);
    EXPECT_EQ (dialog->VgetScreen (3)->VgetDevice(), shown);
    EXPECT_EQ (dialog->VgetCreatedDeviceObject(), nullptr);

    dialog->VgetDoneButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_TRUE (noScreenAttached (*dialog));
    EXPECT_EQ (shown->VgetDanteConnectionListenerCount(), 0);
    EXPECT_EQ (shown->VgetBoundPhysicalDevice(), &u); // still alive and whole

    // The overview's object destroyed while shown: the screen and the dialog let go,
    // and a later tab change reaches nothing.
    VopenDanteDeviceSetupDialogOnObject (*shown);
    EXPECT_EQ (dialog->VgetScreen (3)->VgetDevice(), shown);
    objects.clear();
    EXPECT_TRUE (noScreenAttached (*dialog));
    EXPECT_EQ (dialog->VgetDirectDeviceObject(), nullptr);
    dialog->setCurrentTabIndex (1);
    EXPECT_TRUE (noScreenAttached (*dialog));

    // Shut-down's release with the dialog open on a device.
    dialog->VsetDetailDeviceCreator ([] (VPhysicalDevice*)
    {
        return std::unique_ptr<VBaseObject> (VBaseObject::VcreateObject (VDanteConnectionDetailDevice::objectTypeID, nullptr, nullptr));
    });
    dialog->VsetDevice (nullptr);
    EXPECT_FALSE (noScreenAttached (*dialog));
    VreleaseDanteDeviceSetupDialog();
    EXPECT_TRUE (noScreenAttached (*dialog));
    EXPECT_EQ (dialog->VgetCreatedDeviceObject(), nullptr);
}
