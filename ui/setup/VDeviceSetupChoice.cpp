/*
 * Sorts a physical device into one of five kinds of setup dialog and opens the matching one. For
 * four kinds the dialog's single instance receives the device and is then launched as a modal
 * window. The fifth, a Dante device of its own, is passed to a replaceable function instead.
 */
#include "ui/setup/VDeviceSetupChoice.h"

#include "ui/dialogs/VModalDialogLauncher.h"
#include "core/VLog.h"
#include "devices/frame/VDeviceProxy.h"
#include "devices/physical/VDantePhysicalDevice.h"
#include "devices/physical/VPhysicalDevice.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "texts/VTextTables.h"
#include "ui/setup/VDeviceSetupDialogs.h"
#include "ui/setup/VIP232DeviceSetupDialog.h"

namespace
{
VDanteDeviceSetupOpener& danteDeviceSetupOpener()
{
    // A local static is built on first use, so an opener can be installed even during static
    // initialisation elsewhere. The returned reference lets the setter replace it in place.
    static VDanteDeviceSetupOpener opener;
    return opener;
}

bool deviceSetupIsForcedDante (const VPhysicalDevice& device)
{
    auto* proxy = device.VgetDeviceProxy();
    if (proxy == nullptr || ! proxy->VhasCapability (VDeviceCapability::lineProtocol))
        return false;

    auto definition = proxy->VgetDeviceDefinitionCache();
    if (definition == nullptr || ! definition->VisDante())
        return false;

    // The call's result separates two cases. With a first-line card ID, the definition must offer
    // the Dante option and the ID must not be 0; without one, the definition's Dante flag checked
    // above is enough.
    int32_t danteCard = 0;
    if (proxy->VgetFirstLineDanteCardID (danteCard))
        return definition->VisDanteOptionAvailable() && danteCard != 0;
    return true;
}
} // namespace

VDeviceSetupDialogKind VchooseDeviceSetupDialog (const VPhysicalDevice& device)
{
    if (device.VgetFamily() == VDeviceFamily::serialBridge)
        return VDeviceSetupDialogKind::serialOverIP;
    if (device.VisDantePhysicalDevice())
        return VDeviceSetupDialogKind::danteDevice;
    // The order matters from here on: a device with a Dante proxy gets this dialog even if its
    // definition would also pass the forced-Dante test.
    if (device.VhasDanteProxy())
        return VDeviceSetupDialogKind::withDante;
    if (deviceSetupIsForcedDante (device))
        return VDeviceSetupDialogKind::forcedDante;
    return VDeviceSetupDialogKind::plain;
}

void VsetDanteDeviceSetupOpener (VDanteDeviceSetupOpener opener)
{
    danteDeviceSetupOpener() = std::move (opener);
}

void VopenDeviceSetupDialog (VPhysicalDevice& device, bool alwaysPlain)
{
    const auto kind = alwaysPlain ? VDeviceSetupDialogKind::plain : VchooseDeviceSetupDialog (device);
    // Stays null only on the danteDevice path, which returns before the launch below.
    juce::Component* content = nullptr;

    switch (kind)
    {
        case VDeviceSetupDialogKind::danteDevice:
            // An empty std::function tests false; calling it would throw.
            if (auto& opener = danteDeviceSetupOpener())
                opener (device);
            else
                VUtility::VlogMessageString (1, "VopenDeviceSetupDialog: no Dante device setup dialog for \""
                                                    + device.VgetDeviceName() + "\"");
            return;

        case VDeviceSetupDialogKind::serialOverIP:
        {
            auto* dialog = VIP232DeviceSetupDialog::VgetInstance();
            // The device is handed over before the launch, so the dialog is already filled when
            // its window opens.
            dialog->VsetPhysicalDevice (&device);
            content = dialog;
            break;
        }

        case VDeviceSetupDialogKind::withDante:
        {
            auto* dialog = VDeviceWithDanteSetupDialog::VgetInstance();
            dialog->VshowForDevice (&device);
            content = dialog;
            break;
        }

        case VDeviceSetupDialogKind::forcedDante:
        {
            auto* dialog = VDeviceForceDanteSetupDialog::VgetInstance();
            dialog->VsetPhysicalDevice (&device);
            content = dialog;
            break;
        }

        case VDeviceSetupDialogKind::plain:
        default:
        {
            auto* dialog = VDeviceSetupDialog::VgetInstance();
            dialog->VshowForDevice (&device);
            content = dialog;
            break;
        }
    }

    VlaunchModalDialog (content, VUtility::VgetCaptionText (216), true, true, 0);
}
