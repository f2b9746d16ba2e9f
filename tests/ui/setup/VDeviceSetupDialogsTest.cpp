// The device setup tab base, the three tabbed setup dialogs and the tiles' choice
// of dialog, with physical devices and proxies made from identities.
#include "support/VSkipUnlessCI.h"
#include "devices/VProxyTestSupport.h"

#include "dante/ui/VDanteDeviceSetupScreen.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/dante/VDanteDeviceProxy.h"
#include "devices/physical/VDantePhysicalDevice.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/thirdparty/V3rdPartyDevice.h"
#include "model/devices/dante/VDanteConnectionDetailDevice.h"
#include "model/identity/VBorelineDeviceID.h"
#include "support/VScriptedDialogLauncher.h"
#include "ui/dante/VDanteDeviceSetupChannelScreen.h"
#include "ui/dante/VDanteDeviceSetupConfigScreen.h"
#include "ui/dante/VDanteDeviceSetupDialog.h"
#include "ui/dante/VDanteDeviceSetupGeneralScreen.h"
#include "ui/dante/VDanteDeviceSetupNetworkScreen.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/setup/VDeviceSetupChoice.h"
#include "ui/setup/VDeviceSetupDialogs.h"
#include "ui/widgets/VScrollWindow.h"

namespace
{
/** A wall-panel I/O device that records, in order, which listeners join and leave
    its status list ("+name" / "-name"), named by `nameOf`. */
struct SetupRecordingDevice : VMarwenQDPIOPhysicalDevice
{
    using VMarwenQDPIOPhysicalDevice::VMarwenQDPIOPhysicalDevice;

    // The request is logged before it is passed on, so `events` keeps the order in which calls
    // arrive and shows repeated joins as separate entries, whatever the base class does with them.
    void VaddDeviceStatusListener (VPhysicalDeviceStatusListener* l) override
    {
        events.add ("+" + nameOf (l));
        VMarwenQDPIOPhysicalDevice::VaddDeviceStatusListener (l);
    }
    void VremoveDeviceStatusListener (VPhysicalDeviceStatusListener* l) override
    {
        // The name is worked out when the call arrives, so an entry keeps the name the listener
        // had then, even if `nameOf` is replaced or the dialog's tabs change later.
        events.add ("-" + nameOf (l));
        VMarwenQDPIOPhysicalDevice::VremoveDeviceStatusListener (l);
    }

    // Until a test installs its own naming, a listener is logged as "?", which is enough where
    // just the sequence of joins and leaves matters.
    std::function<juce::String (VPhysicalDeviceStatusListener*)> nameOf = [] (auto*) { return juce::String ("?"); };
    juce::StringArray events;
};

// Counts change messages in place of the screen's own reaction to them, so a test can tell how
// often the screen is in a device's change list: two registrations would count two for one
// message.
struct CountingSetupScreen : VDeviceSetupScreen
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

// Keeps the pairs in order of arrival, so comparing the whole vector checks the number of
// callbacks as well as their ids and results.
struct SetupResultCatcher : VDialogButtonListener
{
    void VdialogButtonCallback (int id, int result) override { results.push_back ({ id, result }); }
    std::vector<std::pair<int, int>> results;
};

// Pastes the attributes unchanged into one DEFINITION element, so they must be well-formed
// name="value" pairs with their quotes escaped. DANTE="TRUE" gives <DEFINITION ID="701008"
// NAME="X" DANTE="TRUE"/>. The parsed element lives until the function returns, so it outlasts the
// load.
std::shared_ptr<const VMarwenDeviceDefinition> setupTestDefinition (const char* attributes)
{
    auto element = juce::parseXML (juce::String ("<DEFINITION ID=\"701008\" NAME=\"X\" ") + attributes + "/>");
    auto definition = std::make_shared<VMarwenDeviceDefinition>();
    definition->VloadXML (element.get());
    return definition;
}
} // namespace

// Owns what the tests build: devices through unique_ptr, proxies as raw pointers handed back at
// the end. Tests delete a device in mid-test by removing it from `devices`, which leaves its proxy
// in place until TearDown.
class DeviceSetupDialogs : public VProxyTest
{
protected:
    void TearDown() override
    {
        // The dialogs go first because a test may end with a screen still bound to a device; the
        // screens can then leave the status lists of devices that still exist.
        VdeleteAllDialogs();
        // The devices were built on raw proxy pointers, so they must be gone before those proxies
        // are released below.
        devices.clear();
        for (auto* proxy : proxies)
            VBaseProxy::VreleaseProxy (proxy);
        VProxyTest::TearDown();
    }

    /** A first-line wall-panel I/O device of the model (a proxy made from an identity). */
    SetupRecordingDevice* makeDevice (const juce::String& model, uint64_t id = 0x0011223344ull)
    {
        // The identity is released from its smart pointer, so from here on the helper no longer
        // owns it. The id also goes into the name in decimal: id 1 gives "Dev 1".
        auto* proxy = new VMarwenDSPDeviceProxy (firstLineIdentity (id, "Dev " + juce::String (id), model).release());
        proxy->VobjectInitialize();
        // Registered here so that TearDown releases the proxy even when the test deletes the
        // device itself.
        proxies.push_back (proxy);
        devices.push_back (std::make_unique<SetupRecordingDevice> (proxy));
        // The list holds base class pointers, but its last element was created as a
        // SetupRecordingDevice on the line above, so the unchecked cast is right. The result does
        // not own the device and dangles once the element is removed.
        return static_cast<SetupRecordingDevice*> (devices.back().get());
    }

    // Hands a device of another class to the fixture and returns it with its own type, for tests
    // that need something other than a recording device.
    template <class Device>
    Device* keep (std::unique_ptr<Device> device)
    {
        // The pointer has to be read before the move, which leaves `device` empty.
        auto* raw = device.get();
        devices.push_back (std::move (device));
        return raw;
    }

    /** Index of every dialog screen that is a status listener of the device. */
    static juce::Array<int> listeningTabs (const VDeviceSetupTabbedDialog& dialog, const VPhysicalDevice& device)
    {
        // A tab counts when both ends of the binding agree: the device lists the screen and the
        // screen points back to the device. Indexes 0 to 7 cover the eight tabs of the largest
        // dialog tested here; an index for which the dialog gives no setup screen is skipped.
        juce::Array<int> tabs;
        for (int i = 0; i < 8; ++i)
            if (auto* screen = dialog.VgetSetupScreen (i))
                if (device.VisDeviceStatusListener (screen) && screen->VgetPhysicalDevice() == &device)
                    tabs.add (i);
        return tabs;
    }

    /** True when no screen of the dialog (shown in a tab or not) holds any device. */
    static bool noScreenAttached (const VDeviceSetupTabbedDialog& dialog)
    {
        // The two screen families keep their device separately, one a physical device and the
        // other a device object, so both casts are tried. A component that is neither kind is
        // passed over.
        for (auto* component : dialog.VgetAllScreens())
        {
            if (auto* screen = dynamic_cast<VDeviceSetupScreen*> (component); screen != nullptr && screen->VgetPhysicalDevice() != nullptr)
                return false;
            if (auto* dante = dynamic_cast<VDanteDeviceSetupScreen*> (component); dante != nullptr && dante->VgetDevice() != nullptr)
                return false;
        }
        return true;
    }

    // Makes the device log tab numbers, such as "+1" for the screen of tab 1. The lookup runs at
    // each event and not here, so this may be called before the dialog has been shown for a
    // device.
    void nameScreens (SetupRecordingDevice& device, const VDeviceSetupTabbedDialog& dialog)
    {
        device.nameOf = [&dialog] (VPhysicalDeviceStatusListener* l)
        {
            for (int i = 0; i < 8; ++i)
                if (dialog.VgetSetupScreen (i) == l)
                    return juce::String (i);
            // A listener that is not the setup screen of one of the tabs stays "?", so it cannot
            // be mistaken for a tab.
            return juce::String ("?");
        };
    }

    // Takes the place of the window launcher for the life of the fixture and records each launch;
    // tests read the records through launcher.launcher.launches.
    VScriptedDialogLauncher::Guard launcher;
    std::vector<VDeviceProxy*> proxies;
    std::vector<std::unique_ptr<VPhysicalDevice>> devices;
};

//==============================================================================
TEST_F (DeviceSetupDialogs, ScreenFollowsOneDeviceAtATimeAndDropsADeletedOne)
{
    auto* a = makeDevice ("QDP-IO-USB", 1);
    auto* b = makeDevice ("QDP-IO-USB", 2);
    {
        // The inner scope makes the screen's destructor run in mid-test, while `a` still exists
        // and its log can be read.
        CountingSetupScreen screen;

        screen.VsetPhysicalDevice (a);
        screen.VsetPhysicalDevice (a); // once in each list
        a->sendSynchronousChangeMessage();
        EXPECT_EQ (screen.changes, 1);
        // Setting the same device again leaves and rejoins the status list, hence "+?", "-?",
        // "+?". The net effect is one registration, which agrees with the single change counted
        // above.
        EXPECT_EQ (a->events, juce::StringArray ({ "+?", "-?", "+?" }));

        screen.VsetPhysicalDevice (b);
        EXPECT_FALSE (a->VisDeviceStatusListener (&screen));
        EXPECT_TRUE (b->VisDeviceStatusListener (&screen));
        a->sendSynchronousChangeMessage();
        b->sendSynchronousChangeMessage();
        // One change was counted before, and of the two messages just sent the one from `b` adds
        // another. A total of 3 would mean the screen still listened to `a`.
        EXPECT_EQ (screen.changes, 2);

        // Another device's deletion is not this screen's business.
        screen.VphysicalDeviceDeleted (a);
        EXPECT_EQ (screen.VgetPhysicalDevice(), b);

        // makeDevice appends in call order, so index 1 is `b`. Erasing the element deletes the
        // device, and the pointer `b` must not be followed afterwards.
        devices.erase (devices.begin() + 1); // b goes
        EXPECT_EQ (screen.VgetPhysicalDevice(), nullptr);

        // Binds the screen once more so that its destructor has a list to leave when the scope
        // ends.
        screen.VsetPhysicalDevice (a);
    }
    // The destructor left a's lists.
    EXPECT_EQ (a->events.strings.getLast(), "-?");
    // The screen no longer exists, so an entry left in the change list would now be called on a
    // dead object.
    a->sendSynchronousChangeMessage();
}

TEST_F (DeviceSetupDialogs, PlainDialogTabsByModelWithOnlyTheFirstListening)
{
    auto* dialog = VDeviceSetupDialog::VgetInstance();
    EXPECT_EQ (dialog->getWidth(), 600);
    EXPECT_EQ (dialog->getHeight(), 460);
    EXPECT_EQ (dialog->getTabBarDepth(), 25);

    // `tab3` is the caption expected at index 3, the one tab that depends on the model, and
    // `screenKind` is the index of its screen in VgetAllScreens.
    struct Case { const char* model; const char* tab3; int screenKind; };
    for (const auto& c : { Case { "QDP-IO-USB", "USB Config", VDeviceSetupTabbedDialog::usbTab },
                           Case { "QDP-IO-BT", "Bluetooth Configuration", VDeviceSetupTabbedDialog::bluetoothTab },
                           Case { "TOVIL-AMP", "Amp Config", VDeviceSetupTabbedDialog::amplifierTab },
                           Case { "MDSP-816", "Resource Usage", VDeviceSetupTabbedDialog::resourceTab } })
    {
        SCOPED_TRACE (c.model);
        // The devices stay in the list through the loop, so its size gives each round a new id:
        // 10, 11, 12, 13.
        auto* device = makeDevice (c.model, (uint64_t) devices.size() + 10);
        // The same dialog serves all four models in turn, so each round also checks that the
        // fourth tab of the round before is replaced.
        dialog->VshowForDevice (device);
        EXPECT_EQ (dialog->VgetTabCaptions(),
                   juce::StringArray ({ "General", "Network", "Device Option Configuration", c.tab3 }));
        EXPECT_EQ (dialog->getCurrentTabIndex(), 0);
        EXPECT_EQ (dialog->VgetAttachedIndex(), 0);
        // Four tabs have been built, but just the selected one may be bound. The others must wait
        // until they are chosen.
        EXPECT_EQ (listeningTabs (*dialog, *device), juce::Array<int> ({ 0 }));
        EXPECT_EQ (dialog->VgetFourthTabScreen(), dialog->VgetAllScreens()[(size_t) c.screenKind]);
    }

    // A device without a proxy has no model name.
    auto* bare = keep (std::make_unique<VMarwenDSPPhysicalDevice> (nullptr));
    dialog->VshowForDevice (bare);
    EXPECT_EQ (dialog->getTabNames()[3], "Resource Usage");
    EXPECT_EQ (listeningTabs (*dialog, *bare), juce::Array<int> ({ 0 }));

    // A null device is only stored: the tabs stay.
    dialog->VshowForDevice (nullptr);
    EXPECT_EQ (dialog->VgetShownDevice(), nullptr);
    EXPECT_EQ (dialog->getNumTabs(), 4);
}

TEST_F (DeviceSetupDialogs, TabChangeMovesTheBindingAndDoneRemovesIt)
{
    auto* device = makeDevice ("QDP-IO-USB");
    auto* dialog = VDeviceSetupDialog::VgetInstance();
    // Installed before the dialog opens, so that joins during opening are already logged by tab
    // number.
    nameScreens (*device, *dialog);

    VopenDeviceSetupDialog (*device);
    ASSERT_EQ (launcher.launcher.launches.size(), 1u);
    const auto& launch = launcher.launcher.launches.back();
    EXPECT_EQ (launch.content, dialog);
    EXPECT_EQ (launch.title, "Device Setup");
    EXPECT_TRUE (launch.resizable);
    EXPECT_TRUE (launch.escapeKeyCloses);
    EXPECT_EQ (launch.dialogID, 0);

    dialog->setCurrentTabIndex (3);
    // Drops the entries from opening and from the move to tab 3, leaving the move from 3 to 1 as
    // the whole log.
    device->events.clear();
    dialog->setCurrentTabIndex (1);
    // The order matters as well as the content: the old screen leaves before the new one joins, so
    // two tabs are not bound at the same time.
    EXPECT_EQ (device->events, juce::StringArray ({ "-3", "+1" }));
    EXPECT_EQ (listeningTabs (*dialog, *device), juce::Array<int> ({ 1 }));

    dialog->VgetDoneButton().triggerClick();
    // triggerClick posts its click as a message, so nothing has happened until the message loop
    // runs.
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_TRUE (listeningTabs (*dialog, *device).isEmpty());
    EXPECT_TRUE (noScreenAttached (*dialog));
    EXPECT_EQ (dialog->VgetShownDevice(), nullptr);
    // An index of -1 stands for no attached tab, which is distinct from tab 0.
    EXPECT_EQ (dialog->VgetAttachedIndex(), -1);
    EXPECT_FALSE (launcher.launcher.launches.back().open);
    EXPECT_EQ (launcher.launcher.launches.back().result, 0);

    // With the device forgotten a tab change attaches nothing.
    dialog->setCurrentTabIndex (2);
    EXPECT_TRUE (noScreenAttached (*dialog));
}

TEST_F (DeviceSetupDialogs, DoneOutsideAWindowTellsTheButtonListeners)
{
    auto* dialog = VDeviceForceDanteSetupDialog::VgetInstance();
    SetupResultCatcher catcher;
    dialog->VsetDialogID (9);
    dialog->VaddButtonListener (&catcher);
    // The device is set directly, without VopenDeviceSetupDialog, so there is no launched window
    // that "Done" could close and the result has to reach the button listeners.
    dialog->VsetPhysicalDevice (makeDevice ("MDSP-816"));

    dialog->VgetDoneButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    // The callback carries the dialog ID set above, 9, and the result 0, and it must come exactly
    // once.
    EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { 9, 0 } }));
    EXPECT_TRUE (noScreenAttached (*dialog));
    // The catcher is a local object while the dialog lives on until TearDown, so it has to be
    // removed before it goes out of scope.
    dialog->VremoveButtonListener (&catcher);
}

TEST_F (DeviceSetupDialogs, ClosingByTitleBarKeepsTheBindingUntilTheNextDevice)
{
    auto* a = makeDevice ("QDP-IO-USB", 1);
    auto* b = makeDevice ("MDSP-816", 2);
    auto* dialog = VDeviceSetupDialog::VgetInstance();

    VopenDeviceSetupDialog (*a);
    dialog->setCurrentTabIndex (3);
    // Closes the launch from outside, without the "Done" button, so the dialog's own detaching
    // does not run and tab 3 stays bound.
    launcher.launcher.VcloseDialog (0);
    EXPECT_EQ (listeningTabs (*dialog, *a), juce::Array<int> ({ 3 }));

    VopenDeviceSetupDialog (*b);
    // The leftover binding is on tab 3 while the new device starts on tab 0, so showing `b` has to
    // detach the screen of another tab than the one it attaches.
    EXPECT_TRUE (listeningTabs (*dialog, *a).isEmpty());
    EXPECT_EQ (listeningTabs (*dialog, *b), juce::Array<int> ({ 0 }));
    EXPECT_EQ (dialog->getCurrentTabIndex(), 0);
}

TEST_F (DeviceSetupDialogs, DeletedDeviceLeavesScreenAndDialogDetached)
{
    auto* device = makeDevice ("QDP-IO-USB");
    auto* dialog = VDeviceSetupDialog::VgetInstance();
    dialog->VshowForDevice (device);
    dialog->setCurrentTabIndex (2);
    auto* screen = dialog->VgetSetupScreen (2);
    ASSERT_EQ (screen->VgetPhysicalDevice(), device);

    // Deletes the device while tab 2 is bound to it. Screen and dialog each hold their own
    // pointer, so both are checked.
    devices.clear();
    EXPECT_EQ (screen->VgetPhysicalDevice(), nullptr);
    EXPECT_EQ (dialog->VgetShownDevice(), nullptr);

    // A later tab change must not reach the deleted device.
    dialog->setCurrentTabIndex (1);
    dialog->setCurrentTabIndex (3);
    EXPECT_TRUE (noScreenAttached (*dialog));
}

TEST_F (DeviceSetupDialogs, LayoutGivesScreensTheirWidthByDialogWidth)
{
    auto* dialog = VDeviceSetupDialog::VgetInstance();
    dialog->VshowForDevice (makeDevice ("MDSP-816"));
    auto* screen = dialog->VgetSetupScreen (0);
    // The starting width of 100 differs from all the expected widths, so the layout must set it.
    // The height of 333 must come through unchanged.
    screen->setSize (100, 333);

    struct Case { int width, screenWidth; };
    // The expected width is the dialog's less 24, but not below 480. 503 would give 479 and is
    // raised to 480, 504 gives exactly 480, and 700 gives 676.
    for (const auto& c : { Case { 503, 480 }, Case { 504, 480 }, Case { 700, 676 } })
    {
        dialog->setSize (c.width, 500);
        EXPECT_EQ (screen->getWidth(), c.screenWidth) << c.width;
        EXPECT_EQ (screen->getHeight(), 333);
        EXPECT_EQ (dialog->VgetScrollWindowOf (screen)->getWidth(), c.width - 4);
        EXPECT_EQ (dialog->VgetScrollWindowOf (screen)->getHeight(), 500 - 79);
        // The button is centred by integer division: a width of 503 gives x = 429 / 2 = 214, and
        // 700 gives 313.
        EXPECT_EQ (dialog->VgetDoneButton().getBounds(), juce::Rectangle<int> ((c.width - 74) / 2, 456, 70, 30));
    }

    // Screens of tabs not shown get the same width.
    EXPECT_EQ (dialog->VgetAllScreens().back()->getWidth(), 676);

    // The image has the size of the last case, 700 by 500, and starts out cleared, so the grey
    // found at its edges must have been painted by the dialog.
    juce::Image image (juce::Image::ARGB, 700, 500, true);
    juce::Graphics g (image);
    dialog->paintEntireComponent (g, false);
    EXPECT_EQ (image.getPixelAt (0, 250), juce::Colour (0xff808080));
    EXPECT_EQ (image.getPixelAt (699, 499), juce::Colour (0xff808080));
}

//==============================================================================
TEST_F (DeviceSetupDialogs, TilesChooseTheDialogByDeviceKind)
{
    using Kind = VDeviceSetupDialogKind;
    const char* danteDefinition = "DANTE=\"TRUE\" DANTE_OPTION_AVAILABLE=\"TRUE\"";

    struct Case { const char* name; const char* definition; int32_t danteCard; Kind expected; };
    // The first case meets all the conditions. Each case after it takes one away: the card, the
    // option attribute, the DANTE attribute, or the whole definition. Each of these must be enough
    // to fall back to the plain dialog.
    for (const auto& c : { Case { "forced", danteDefinition, 5, Kind::forcedDante },
                           Case { "no Dante card", danteDefinition, 0, Kind::plain },
                           Case { "option unavailable", "DANTE=\"TRUE\"", 5, Kind::plain },
                           Case { "no Dante flag", "DANTE_OPTION_AVAILABLE=\"TRUE\"", 5, Kind::plain },
                           Case { "no definition", nullptr, 5, Kind::plain } })
    {
        SCOPED_TRACE (c.name);
        auto* device = makeDevice ("MDSP-816", (uint64_t) devices.size() + 1);
        auto* proxy = static_cast<VBorelineDeviceProxy*> (device->VgetDeviceProxy());
        // The casts here are unchecked and rely on the proxy class and first-line identity that
        // makeDevice uses.
        static_cast<VMarwenDeviceID*> (proxy->VgetIdentity())->VsetDanteCardID (c.danteCard);
        proxy->VsetDeviceDefinitionCache (c.definition != nullptr ? setupTestDefinition (c.definition) : nullptr);
        EXPECT_EQ (VchooseDeviceSetupDialog (*device), c.expected);
    }

    // A second-line device needs only the Dante flag.
    auto* secondLine = new VBorelineDeviceProxy (new VBorelineDeviceID());
    secondLine->VobjectInitialize();
    proxies.push_back (secondLine);
    // The option attribute is left out on purpose: with the same definition the first-line device
    // above gets the plain dialog.
    secondLine->VsetDeviceDefinitionCache (setupTestDefinition ("DANTE=\"TRUE\""));
    EXPECT_EQ (VchooseDeviceSetupDialog (*keep (std::make_unique<VBorelinePhysicalDevice> (secondLine))), Kind::forcedDante);

    // A Dante proxy beside the device proxy wins over the definition.
    auto* withDante = makeDevice ("MDSP-816", 99);
    auto* danteProxy = new VDanteDeviceProxy (danteIdentity (0xDD01, "dnt", 0xDD01, "").release());
    proxies.push_back (danteProxy);
    withDante->VsetDanteDeviceProxy (danteProxy);
    EXPECT_EQ (VchooseDeviceSetupDialog (*withDante), Kind::withDante);

    auto* danteAlone = new VDanteDeviceProxy (danteIdentity (0xDD02, "alone", 0xDD02, "").release());
    proxies.push_back (danteAlone);
    EXPECT_EQ (VchooseDeviceSetupDialog (*keep (std::make_unique<VDantePhysicalDevice> (danteAlone))), Kind::danteDevice);
    // A device without a proxy offers nothing to decide by and must still get an answer, the plain
    // dialog.
    EXPECT_EQ (VchooseDeviceSetupDialog (*keep (std::make_unique<VMarwenDSPPhysicalDevice> (nullptr))), Kind::plain);
    // Undoes the link so that the device no longer refers to the Dante proxy when TearDown
    // releases the proxies.
    withDante->VsetDanteDeviceProxy (nullptr);
}

TEST_F (DeviceSetupDialogs, DanteDeviceOfItsOwnOpensTheDanteSetupDialog)
{
    auto* proxy = new VDanteDeviceProxy (danteIdentity (0xDD03, "alone", 0xDD03, "").release());
    proxies.push_back (proxy);
    auto* device = keep (std::make_unique<VDantePhysicalDevice> (proxy));

    auto* dialog = VDanteDeviceSetupDialog::VgetInstance();
    // Chosen before opening, so the test also shows that the device reaches the screen of the tab
    // already selected.
    dialog->setCurrentTabIndex (3);
    VopenDeviceSetupDialog (*device, false);
    ASSERT_EQ (launcher.launcher.launches.size(), 1u);
    EXPECT_EQ (launcher.launcher.launches[0].title, "Dante Device Setup");
    EXPECT_EQ (launcher.launcher.launches[0].content, dialog);
    auto* shown = dynamic_cast<VDanteConnectionDetailDevice*> (dialog->VgetCreatedDeviceObject());
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->VgetBoundPhysicalDevice(), static_cast<VPhysicalDeviceFace*> (device));
    EXPECT_EQ (dialog->VgetScreen (3)->VgetDevice(), shown);
    // Here the Dante screen stands alone; inside the dialog that also has device tabs the same
    // query answers false.
    EXPECT_TRUE (dialog->VgetScreen (3)->VisStandAlone());

    // The device goes while the dialog shows it: the object lets go of it, and the
    // shut-down release leaves nothing attached.
    devices.pop_back();
    VreleaseDanteDeviceSetupDialog();
    EXPECT_EQ (dialog->VgetScreen (3)->VgetDevice(), nullptr);
    EXPECT_EQ (dialog->VgetCreatedDeviceObject(), nullptr);
}

TEST_F (DeviceSetupDialogs, WithDanteDialogShowsTheChannelScreenAsAnInterface)
{
    auto* device = makeDevice ("MDSP-816", 7);
    auto* dialog = VDeviceWithDanteSetupDialog::VgetInstance();
    dialog->VshowForDevice (device);
    dialog->setCurrentTabIndex (7);
    auto* channels = dynamic_cast<VDanteDeviceSetupChannelScreen*> (dialog->VgetDanteScreen (7));
    ASSERT_NE (channels, nullptr);
    EXPECT_EQ (channels->VgetDevice(), dynamic_cast<VBaseDevice*> (dialog->VgetDetailDevice()));
    EXPECT_FALSE (channels->VisStandAlone());
    dialog->VgetDoneButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    // Closing drops the device but not the screens, so the pointer taken before the click is still
    // good to ask.
    EXPECT_EQ (channels->VgetDevice(), nullptr);
}

TEST_F (DeviceSetupDialogs, ForcedDanteDialogReopensOnTheTabItWasLeftOn)
{
    auto* a = makeDevice ("MDSP-816", 1);
    auto* b = makeDevice ("MDSP-816", 2);
    auto* dialog = VDeviceForceDanteSetupDialog::VgetInstance();
    EXPECT_EQ (dialog->VgetTabCaptions(), juce::StringArray ({ "General", "Network", "Device Option Configuration",
                                                                "Resource Usage", "Dante Network Setup" }));
    dialog->VsetPhysicalDevice (a);
    EXPECT_EQ (listeningTabs (*dialog, *a), juce::Array<int> ({ 0 }));
    dialog->setCurrentTabIndex (3);
    dialog->VgetDoneButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);

    dialog->VsetPhysicalDevice (b);
    // Unlike the plain dialog, which goes back to tab 0 for a new device, this one stays on tab 3
    // and binds the new device there.
    EXPECT_EQ (dialog->getCurrentTabIndex(), 3);
    EXPECT_EQ (listeningTabs (*dialog, *b), juce::Array<int> ({ 3 }));
    EXPECT_TRUE (listeningTabs (*dialog, *a).isEmpty());

    // After a title-bar close the next device takes the binding over.
    dialog->setCurrentTabIndex (4);
    // No "Done" comes in between, so `b` is still bound to tab 4 when `a` is set and has to be
    // detached by this call.
    dialog->VsetPhysicalDevice (a);
    EXPECT_EQ (listeningTabs (*dialog, *a), juce::Array<int> ({ 4 }));
    EXPECT_TRUE (listeningTabs (*dialog, *b).isEmpty());
}

TEST_F (DeviceSetupDialogs, WithDanteDialogNeedsItsDetailDevice)
{
    auto* a = makeDevice ("QDP-IO-BT", 1);
    auto* b = makeDevice ("MDSP-816", 2);
    auto* dialog = VDeviceWithDanteSetupDialog::VgetInstance();

    // No detail device can be made: nothing is built or attached.
    const auto makesNone = [] (VPhysicalDevice*) { return std::unique_ptr<VBaseObject>(); };
    dialog->VsetDetailDeviceCreator (makesNone);
    dialog->VshowForDevice (a);
    // This must be the first showing of the dialog in the test: once tabs are built they survive a
    // failed creation, as the count of 8 further down shows.
    EXPECT_EQ (dialog->getNumTabs(), 0);
    EXPECT_EQ (dialog->VgetDetailDevice(), nullptr);
    EXPECT_TRUE (noScreenAttached (*dialog));

    int created = 0;
    dialog->VsetDetailDeviceCreator ([&created] (VPhysicalDevice* device)
    {
        ++created;
        return std::unique_ptr<VBaseObject> (new V3rdPartyDevice (device));
    });
    dialog->VshowForDevice (a);
    // One showing makes exactly one detail device.
    EXPECT_EQ (created, 1);
    EXPECT_EQ (dialog->VgetTabCaptions(),
               juce::StringArray ({ "General", "Network", "Device Option Configuration", "Bluetooth Configuration",
                                    "Dante", "Dante Network Setup", "Dante Config", "Dante Channel Setup" }));
    EXPECT_EQ (listeningTabs (*dialog, *a), juce::Array<int> ({ 0 }));

    dialog->setCurrentTabIndex (5);
    // Tab 5 holds a Dante screen, which works on the detail device, so no setup screen may be left
    // in the physical device's status list.
    EXPECT_TRUE (listeningTabs (*dialog, *a).isEmpty());
    auto* danteScreen = dialog->VgetDanteScreen (5);
    EXPECT_EQ (danteScreen->VgetDevice(), dynamic_cast<VBaseDevice*> (dialog->VgetDetailDevice()));
    EXPECT_FALSE (danteScreen->VisStandAlone());

    // None made again: the old detail device goes (its screen let go of it), the
    // tabs stay and tab changes do nothing.
    dialog->VsetDetailDeviceCreator (makesNone);
    dialog->VshowForDevice (b);
    EXPECT_EQ (dialog->VgetDetailDevice(), nullptr);
    EXPECT_EQ (dialog->getNumTabs(), 8);
    EXPECT_TRUE (noScreenAttached (*dialog));
    // Tries one device tab and one Dante tab, since the two kinds are attached in different ways.
    dialog->setCurrentTabIndex (1);
    dialog->setCurrentTabIndex (6);
    EXPECT_TRUE (noScreenAttached (*dialog));

    // The device deleted while a Dante tab is shown: the dialog forgets it, so a
    // change to a device tab attaches nothing to the deleted device.
    dialog->VsetDetailDeviceCreator ([] (VPhysicalDevice* device) { return std::unique_ptr<VBaseObject> (new V3rdPartyDevice (device)); });
    auto* c = makeDevice ("MDSP-816", 3);
    dialog->VshowForDevice (c);
    dialog->setCurrentTabIndex (4);
    // `c` was made last, so this deletes it and leaves `a` and `b` in place for the steps below.
    devices.pop_back();
    EXPECT_EQ (dialog->VgetShownDevice(), nullptr);
    dialog->setCurrentTabIndex (0);
    EXPECT_EQ (dialog->VgetSetupScreen (0)->VgetPhysicalDevice(), nullptr);

    // "Done" after a good showing deletes the detail device too.
    dialog->VsetDetailDeviceCreator ([] (VPhysicalDevice* device) { return std::unique_ptr<VBaseObject> (new V3rdPartyDevice (device)); });
    dialog->VshowForDevice (b);
    EXPECT_EQ (dialog->getCurrentTabIndex(), 0);
    dialog->setCurrentTabIndex (7);
    dialog->VgetDoneButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (dialog->VgetDetailDevice(), nullptr);
    EXPECT_TRUE (noScreenAttached (*dialog));

    // The object factory's own: a Dante connection detail device of the physical device.
    dialog->VsetDetailDeviceCreator (nullptr);
    // With the creator set to null the dialog falls back to its default way of making the detail
    // device.
    dialog->VshowForDevice (b);
    auto* detail = dynamic_cast<VDanteConnectionDetailDevice*> (dialog->VgetDetailDevice());
    ASSERT_NE (detail, nullptr);
    EXPECT_EQ (detail->VgetBoundPhysicalDevice(), static_cast<VPhysicalDeviceFace*> (b));
    dialog->VgetDoneButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (dialog->VgetDetailDevice(), nullptr);
}

TEST_F (DeviceSetupDialogs, SetupActionOpensTheChosenDialog)
{
    auto* danteProxy = new VDanteDeviceProxy (danteIdentity (0xDD02, "alone", 0xDD02, "").release());
    proxies.push_back (danteProxy);
    auto* danteAlone = keep (std::make_unique<VDantePhysicalDevice> (danteProxy));

    // Without a Dante device setup dialog nothing opens; with one it gets the device.
    VsetDanteDeviceSetupOpener (nullptr);
    VopenDeviceSetupDialog (*danteAlone);
    EXPECT_TRUE (launcher.launcher.launches.empty());
    VPhysicalDevice* handed = nullptr;
    VsetDanteDeviceSetupOpener ([&handed] (VPhysicalDevice& d) { handed = &d; });
    VopenDeviceSetupDialog (*danteAlone);
    // The test's opener refers to the local `handed`, so the usual opener is put back before that
    // variable goes out of scope and before an ASSERT can end the test early.
    VsetDanteDeviceSetupOpener (VopenDanteDeviceSetupDialog);
    EXPECT_EQ (handed, danteAlone);
    EXPECT_TRUE (launcher.launcher.launches.empty());

    auto* forced = makeDevice ("MDSP-816", 5);
    auto* proxy = static_cast<VBorelineDeviceProxy*> (forced->VgetDeviceProxy());
    static_cast<VMarwenDeviceID*> (proxy->VgetIdentity())->VsetDanteCardID (3);
    proxy->VsetDeviceDefinitionCache (setupTestDefinition ("DANTE=\"TRUE\" DANTE_OPTION_AVAILABLE=\"TRUE\""));
    VopenDeviceSetupDialog (*forced);
    ASSERT_EQ (launcher.launcher.launches.size(), 1u);
    EXPECT_EQ (launcher.launcher.launches.back().content, VDeviceForceDanteSetupDialog::VgetExistingInstance());
    EXPECT_EQ (VDeviceForceDanteSetupDialog::VgetExistingInstance()->VgetShownDevice(), forced);

    // The control-device tile always takes the plain dialog.
    VopenDeviceSetupDialog (*forced, true);
    // The device is the one that was just given the forced Dante dialog, so the different result
    // comes from the second argument alone.
    EXPECT_EQ (launcher.launcher.launches.back().content, VDeviceSetupDialog::VgetExistingInstance());
    EXPECT_EQ (VDeviceSetupDialog::VgetExistingInstance()->VgetShownDevice(), forced);
}

TEST_F (DeviceSetupDialogs, DoneClosesTheRealWindowAndLeavesTheDevice)
{
    if (! VTestEnvironment::VopenTestDisplay())
        VSKIP_UNLESS_CI ("opens real windows: run under xvfb-run");

    // Swaps in the launcher that opens real windows and keeps the one it replaces. The destructor
    // puts that one back, also when a failed ASSERT leaves the test early, and does so before the
    // fixture's own guard ends.
    struct RealWindows
    {
        ~RealWindows() { VModalDialogLauncher::Vinstall (std::move (previous)); }
        std::unique_ptr<VModalDialogLauncher> previous;
    } realWindows { VModalDialogLauncher::Vinstall (std::make_unique<VJuceModalDialogLauncher>()) };
    auto* device = makeDevice ("TOVIL-AMP");
    auto* dialog = VDeviceSetupDialog::VgetInstance();
    VopenDeviceSetupDialog (*device);
    VTestEnvironment::VrunMessageLoop (100);

    auto* window = dialog->findParentComponentOfClass<juce::DialogWindow>();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Device Setup");
    EXPECT_EQ (dialog->getTabNames()[3], "Amp Config");
    dialog->setCurrentTabIndex (3);
    EXPECT_EQ (listeningTabs (*dialog, *device), juce::Array<int> ({ 3 }));

    dialog->VgetDoneButton().triggerClick();
    // The window closes through the message loop, so the test waits for the dialog to lose its
    // parent, for at most 2000 ms. The dialog object outlives the window and can be asked
    // afterwards.
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return dialog->getParentComponent() == nullptr; }, 2000));
    EXPECT_TRUE (noScreenAttached (*dialog));
}

TEST_F (DeviceSetupDialogs, WithDanteDialogStopsThePollingOfTheDeviceItLeaves)
{
    auto* a = makeDevice ("MDSP-816", 11);
    auto* b = makeDevice ("MDSP-816", 12);
    VDanteDeviceProxy* danteProxies[2] {};
    for (int i = 0; i < 2; ++i)
    {
        // Gives the two proxies different identities, 0xDD20 named "d0" and 0xDD21 named "d1", so
        // that their flags can be followed separately.
        danteProxies[i] = new VDanteDeviceProxy (danteIdentity (0xDD20 + (uint64_t) i, "d" + juce::String (i), 0xDD20 + (uint64_t) i, "").release());
        proxies.push_back (danteProxies[i]);
    }
    a->VsetDanteDeviceProxy (danteProxies[0]);
    b->VsetDanteDeviceProxy (danteProxies[1]);

    auto* dialog = VDeviceWithDanteSetupDialog::VgetInstance();
    dialog->VshowForDevice (a);
    EXPECT_NE (dynamic_cast<VDanteDeviceSetupGeneralScreen*> (dialog->VgetDanteScreen (4)), nullptr);
    EXPECT_NE (dynamic_cast<VDanteDeviceSetupConfigScreen*> (dialog->VgetDanteScreen (6)), nullptr);
    dialog->setCurrentTabIndex (5);
    auto* network = dynamic_cast<VDanteDeviceSetupNetworkScreen*> (dialog->VgetDanteScreen (5));
    ASSERT_NE (network, nullptr);
    EXPECT_FALSE (network->VisStandAlone());
    // Showing the network tab has set the flag of the first device's Dante proxy; it serves below
    // as the sign of which device is being polled.
    EXPECT_EQ (danteProxies[0]->VgetProxyFlag(), 1);

    // The next device replaces the detail device: the screen lets go of the old one
    // first, so its proxy stops polling.
    dialog->VshowForDevice (b);
    EXPECT_EQ (danteProxies[0]->VgetProxyFlag(), 0);
    // A new device starts on tab 0, so the network tab has to be chosen again before the second
    // proxy's flag can be set.
    dialog->setCurrentTabIndex (5);
    EXPECT_EQ (danteProxies[1]->VgetProxyFlag(), 1);
    dialog->VgetDoneButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (danteProxies[1]->VgetProxyFlag(), 0);
    // Both links are undone before TearDown, so that no device still refers to a Dante proxy when
    // it is released.
    a->VsetDanteDeviceProxy (nullptr);
    b->VsetDanteDeviceProxy (nullptr);
}
