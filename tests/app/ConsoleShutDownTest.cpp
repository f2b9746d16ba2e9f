// A whole run ended: a started Console with every console dialog made and shown
// once, a USB recovery dialog bound to one remembered device and a device setup
// dialog attached to another, then destroyed. The suite runs under ASan and UBSan,
// so a use after free or a leak in the teardown fails it; the test also checks that
// no dialog or screen is still a device's status listener when the device managers
// delete the devices.
#include "VConsoleTestRig.h"

#include "devices/physical/VPhysicalDevice.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "project/VProjectContainer.h"
#include "support/VLogCapture.h"
#include "support/VTestFiles.h"
#include "ui/dante/VDanteDeviceSetupDialog.h"
#include "ui/dialogs/VAboutDialog.h"
#include "ui/dialogs/VAsyncCANPanelConfigDialog.h"
#include "ui/dialogs/VAsyncControlPageSizeDialog.h"
#include "ui/dialogs/VAsyncUserInputDialog.h"
#include "ui/dialogs/VAsyncUserSelectionDialog.h"
#include "ui/dialogs/VConsoleBOMDialog.h"
#include "ui/dialogs/VConsoleDesignTemplateSelectionDialog.h"
#include "ui/dialogs/VConsoleDeviceFirmwareManagerDialog.h"
#include "ui/dialogs/VConsoleDeviceUSBUpgradeDialog.h"
#include "ui/dialogs/VConsoleDocumentDataDialog.h"
#include "ui/dialogs/VConsoleGoOnlineDialog.h"
#include "ui/dialogs/VConsoleLanguageSetupDialog.h"
#include "ui/dialogs/VConsoleNewPresetDialog.h"
#include "ui/dialogs/VConsoleNewSWDetectedDialog.h"
#include "ui/dialogs/VConsolePreferenceDialog.h"
#include "ui/dialogs/VConsolePresetDetailDialog.h"
#include "ui/dialogs/VConsolePresetManagerDialog.h"
#include "ui/dialogs/VConsoleProjectPasswordDialog.h"
#include "ui/dialogs/VConsoleProjectPrintDialog.h"
#include "ui/dialogs/VConsoleRegionSetupDialog.h"
#include "ui/dialogs/VConsoleStartUpDialog.h"
#include "ui/dialogs/VConsoleWanDeviceDialog.h"
#include "ui/dialogs/VDeviceCardConfigDialog.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/dialogs/VUserInfoDisplayDialog.h"
#include "ui/protocols/VConsole3rdPartyControlConfigDialog.h"
#include "ui/protocols/VConsole3rdPartyControlManagerDialog.h"
#include "ui/protocols/VConsole3rdPartyDialog.h"
#include "ui/protocols/VConsole3rdPartyTestDialog.h"
#include "ui/protocols/VConsoleGenericControlDialog.h"
#include "ui/protocols/VConsoleNativeControlStringDialog.h"
#include "ui/setup/VConsoleDeviceIPMappingDialog.h"
#include "ui/setup/VDeviceCardConfigWarningDialog.h"
#include "ui/setup/VDeviceSetupDialogs.h"
#include "ui/setup/VIP232DeviceSetupDialog.h"
#include "ui/setup/VNetworkInterfaceSelectionDialog.h"

#include <functional>
#include <tuple>
#include <vector>

using namespace VConsoleTesting;

namespace
{
/** Two first-line units the device manager remembers from an earlier run. */
constexpr uint64_t firstUnit = 0x1122334455;
// Each id is the unit's MAC address read as one number: 0x1122334466 is 00-11-22-33-44-66 in the
// file written below. The two have to differ, because the test finds each device by its id and
// ties a different dialog to each.
constexpr uint64_t secondUnit = 0x1122334466;

// Has to run before the Console is started, since the test then waits for the device manager to
// hold both units. The assertion at the end returns from this helper only, so after a failed write
// it is the caller's wait for two devices that ends the test.
void writeRememberedDevices()
{
    juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PELORA>\n<DEVICES>";
    // The ID attribute is decimal: firstUnit is written as 73588229205, while the MAC attribute
    // keeps the hex pairs. Both ids are far below the signed 64-bit limit, so the cast changes no
    // value.
    for (auto [id, name, mac] : { std::tuple<uint64_t, const char*, const char*> { firstUnit, "Hall", "00-11-22-33-44-55" },
                                  std::tuple<uint64_t, const char*, const char*> { secondUnit, "Foyer", "00-11-22-33-44-66" } })
        xml << "\n<DEVICE_MARWEN ID=\"" << juce::String ((juce::int64) id) << "\" NAME=\"" << name
            << "\" MODEL_NAME=\"MDSP-816\" VERSION=\"4.1.0\" MAC=\"" << mac << "\"></DEVICE_MARWEN>";
    xml << "\n</DEVICES>\n</PELORA>\n";
    ASSERT_TRUE (VTestFiles::VwriteText (VAppDataFolder::VgetDataFolder().getChildFile ("Devices.xml"), xml));
}

// Takes a dialog that its caller has already made or prepared. The pointer comes back for further
// use, not for deletion: the dialogs are shared instances that go with the Console.
template <class Dialog>
Dialog* showOnce (Dialog* dialog)
{
    VlaunchModalDialog (dialog, "Dialog", true, false, 0);
    return dialog;
}

// Picked by the empty argument list. The class cannot be deduced here, so each call names it, and
// VgetInstance supplies the shared instance.
template <class Dialog>
Dialog* showOnce()
{
    return showOnce (Dialog::VgetInstance());
}

/** Told first when a device goes (it joins last): counts what is still bound to it. */
struct DeletionProbe : VPhysicalDeviceStatusListener
{
    // Must be set before the probe joins a device, as calling an empty std::function throws. It
    // runs in the middle of a deletion, so it may question the device but not keep it.
    std::function<int (VPhysicalDevice&)> countLeftBehind;
    // One entry for each deletion: the pointer, which tells the devices apart but must not be
    // followed later, and the number of ties found. A device that is no VPhysicalDevice gives -1,
    // which fails the test's check for 0 as well.
    std::vector<std::pair<VPhysicalDeviceFace*, int>> seen;

    // As this call comes before those to the dialogs, one that lets go only when told of the
    // deletion would still be counted. A count of 0 means that it had left earlier.
    void VphysicalDeviceDeleted (VPhysicalDeviceFace* device) override
    {
        auto* physical = dynamic_cast<VPhysicalDevice*> (device);
        seen.emplace_back (device, physical != nullptr ? countLeftBehind (*physical) : -1);
        device->VremoveDeviceStatusListener (this);
    }
};
} // namespace

// The order carries the test: the device file before the start, the dialogs bound before the probe
// joins, and the Console destroyed before anything is judged. The probe notes the state during the
// teardown, because afterwards there is no device left to ask.
TEST_F (ConsoleRig, AWholeRunEndsWithEveryDialogFreedOnceAndNoDeviceListenerLeft)
{
    makeNotFirstRun();
    writeRememberedDevices();
    startedConsole();
    auto* manager = VPhysicalDeviceManager::VfindInstance();
    ASSERT_NE (manager, nullptr);
    // The devices need not be there as soon as the Console is, so the message loop runs until both
    // are, for three seconds at most. The printed count tells a file not read at all from one read
    // in part.
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return manager->VgetDeviceCount() == 2; }, 3000))
        << manager->VgetDeviceCount();
    auto* usbDevice = manager->VgetPhysicalDevice (firstUnit);
    auto* setupDevice = manager->VgetPhysicalDevice (secondUnit);
    ASSERT_NE (usbDevice, nullptr);
    ASSERT_NE (setupDevice, nullptr);
    // Needed before the dialogs: the bill of materials, preset manager and print dialogs are
    // opened for this project.
    ASSERT_TRUE (console->VnewEmptyProject());
    auto* project = console->VgetProject();

    // Every console dialog, each prepared the way its opener does where that is cheap.
    VAboutDialog::Vopen();
    showOnce<VAsyncCANPanelConfigDialog>();
    showOnce<VAsyncControlPageSizeDialog>();
    showOnce<VAsyncUserInputDialog>();
    showOnce<VAsyncUserSelectionDialog>();
    VConsoleBOMDialog::VopenForProject (project);
    showOnce<VConsoleDesignTemplateSelectionDialog>();
    VConsoleDeviceFirmwareManagerDialog::Vopen();
    // Goes through the Console's command, as the password dialog does further down, so that the
    // command's own code opens the dialog.
    console->perform (juce::ApplicationCommandTarget::InvocationInfo (Console::cmdProjectInformation));
    showOnce<VConsoleGoOnlineDialog>();
    showOnce<VConsoleLanguageSetupDialog>();
    showOnce<VConsoleNewPresetDialog>();
    // Made with the address of the test's own server before it is shown; the plain showOnce would
    // pass no address.
    auto* newSoftware = VConsoleNewSWDetectedDialog::VgetInstanceMadeWith (juce::String (updateServer.VbaseUrl()));
    newSoftware->VsetUpdateInfo (false, false, true, "7");
    showOnce (newSoftware);
    VConsolePreferenceDialog::Vopen();
    showOnce<VConsolePresetDetailDialog>();
    VConsolePresetManagerDialog::VopenForProject (project);
    console->perform (juce::ApplicationCommandTarget::InvocationInfo (Console::cmdProjectPassword));
    VConsoleProjectPrintDialog::VopenForProject (project);
    showOnce<VConsoleRegionSetupDialog>();
    showOnce<VConsoleStartUpDialog>();
    showOnce<VConsoleWanDeviceDialog>();
    showOnce<VDeviceCardConfigDialog>();
    VUserInfoDisplayDialog::Vopen ("Notes", "Text");
    // The device setup, Dante setup and third-party control dialogs share the registry.
    showOnce<VDeviceForceDanteSetupDialog>();
    showOnce<VDeviceWithDanteSetupDialog>();
    showOnce<VDanteDeviceSetupDialog>();
    showOnce<VIP232DeviceSetupDialog>();
    showOnce<VDeviceCardConfigWarningDialog>();
    showOnce<VNetworkInterfaceSelectionDialog>();
    showOnce<VConsoleDeviceIPMappingDialog>();
    showOnce<VConsole3rdPartyControlConfigDialog>();
    showOnce<VConsole3rdPartyControlManagerDialog>();
    showOnce<VConsole3rdPartyDialog>();
    showOnce<VConsole3rdPartyTestDialog>();
    showOnce<VConsoleGenericControlDialog>();
    showOnce<VConsoleNativeControlStringDialog>();

    auto* usb = showOnce<VConsoleDeviceUSBUpgradeDialog>();
    usb->VsetUpgradeTarget (usbDevice, 0);
    auto* setup = VDeviceSetupDialog::VgetInstance();
    setup->VshowForDevice (setupDevice);
    showOnce (setup);
    // Shows that the ties exist before the teardown. Without these checks, dialogs that never
    // joined a device would also give the count of 0 expected at the end.
    ASSERT_TRUE (usbDevice->VisDeviceStatusListener (usb));
    auto* general = dynamic_cast<VPhysicalDeviceStatusListener*> (setup->VgetSetupScreen (0));
    ASSERT_NE (general, nullptr);
    ASSERT_TRUE (setupDevice->VisDeviceStatusListener (general));

    DeletionProbe probe;
    // Counts listener registrations and remembered devices separately, since one can be cleared
    // without the other: a USB dialog that kept both would give 2. The captured pointers are used
    // while the Console is being destroyed, so both dialogs must still exist when the devices are
    // deleted.
    probe.countLeftBehind = [usb, setup] (VPhysicalDevice& device) {
        int left = device.VisDeviceStatusListener (usb) ? 1 : 0;
        for (auto* screen : setup->VgetAllScreens())
            if (auto* listener = dynamic_cast<VPhysicalDeviceStatusListener*> (screen))
                left += device.VisDeviceStatusListener (listener) ? 1 : 0;
        // The dialog's own watch leaves with the device it shows.
        left += setup->VgetShownDevice() == &device ? 1 : 0;
        left += usb->VgetTarget() == &device ? 1 : 0;
        return left;
    };
    usbDevice->VaddDeviceStatusListener (&probe);
    setupDevice->VaddDeviceStatusListener (&probe);

    // Started just before the teardown, so that the lines checked below belong to it.
    VLogCapture log (3);
    console.reset();

    // Guards the loop below, which would pass without checking anything if no deletion had been
    // seen.
    ASSERT_EQ (probe.seen.size(), 2u) << "the device managers delete both devices";
    for (const auto& [device, left] : probe.seen)
        EXPECT_EQ (left, 0) << "a dialog or screen was still bound to a deleted device";
    EXPECT_EQ (VPhysicalDeviceManager::VfindInstance(), nullptr);
    // VgetExistingInstance only looks, whereas VgetInstance would make a new dialog and hide the
    // answer. The casts let pointers of five classes share one list, where they are only compared
    // with null.
    for (void* instance : { (void*) VConsoleDeviceUSBUpgradeDialog::VgetExistingInstance(),
                            (void*) VDeviceSetupDialog::VgetExistingInstance(),
                            (void*) VConsoleBOMDialog::VgetExistingInstance(),
                            (void*) VConsoleProjectPrintDialog::VgetExistingInstance(),
                            (void*) VConsoleNewSWDetectedDialog::VgetExistingInstance() })
        EXPECT_EQ (instance, nullptr);

    const auto lines = log.lines();
    ASSERT_FALSE (lines.isEmpty());
    // The exit message has to be the very last line, so nothing destroyed after it may log.
    EXPECT_EQ (lines[lines.size() - 1], "Console->~Console: Exiting Console Application");

    // A second pass over the registry finds nothing left to delete.
    VdeleteAllDialogs();
}
