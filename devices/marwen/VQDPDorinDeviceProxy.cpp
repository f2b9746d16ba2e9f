/*
 * Loads firmware into a wall panel over the network or USB and leaves other commands to the wall
 * controller's proxy. A network load checks the identity and the images first, then uploads the
 * parts and, once all are through, asks for the upgrade. The loading flag is set just before the
 * upload, cleared on a failure and left set on success.
 */
#include "devices/marwen/VQDPDorinDeviceProxy.h"

#include "core/VLog.h"
#include "devices/marwen/VMarwenService.h"
#include "firmware/VMarwenFirmware.h"
#include "model/identity/VMarwenDeviceID.h"

VQDPDorinDeviceProxy::VQDPDorinDeviceProxy (VDeviceID* newIdentity)
    : VPendrelDeviceProxy (newIdentity)
{
    vsetClassKind (300015, VDeviceFamily::none, 0);
    vsetFirmwareArchivePath ("/root/tmp/Firmware.zip");
}

bool VQDPDorinDeviceProxy::VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments)
{
    // Command 24 is handled here only with exactly one argument; with another count it goes to the
    // base class.
    if (arguments.size() == 1 && command == 24)
    {
        auto* firmware = dynamic_cast<VPeloraFirmware*> (arguments.getReference (0).getObject());
        if (firmware == nullptr || firmware->VgetFirmwareType() != VPeloraFirmware::firmwareTypeMarwenVfw)
            return true;
        return vloadDeviceUSBFirmware (arguments.getReference (0));
    }
    return VPendrelDeviceProxy::VperformRemoteCommand (command, arguments);
}

bool VQDPDorinDeviceProxy::vloadDeviceFirmware (const juce::var& argument)
{
    auto* held = VPeloraFirmware::VfromArgument (argument);
    auto* package = held != nullptr ? held->VasFirstLinePackage() : nullptr;
    // Calls `VMarwenDeviceProxy` by name, so a version of the direct base, if it has one, is
    // bypassed.
    if (package == nullptr || package->VgetFirmwareType() != VPeloraFirmware::firmwareTypeMarwenVfw)
        return VMarwenDeviceProxy::vloadDeviceFirmware (argument);

    const juce::String origin ("VQDPDorinDeviceProxy::vloadDeviceFirmware: ");
    juce::String mainBoardVersion;
    bool firstLine = false;
    {
        // The version is copied under the lock, which is released before the upload so that the
        // identity is not held locked through it.
        const juce::ScopedLock sl (identityLock);
        if (auto* first = firstLineIdentity)
        {
            firstLine = true;
            mainBoardVersion = first->VgetMainBoardVersionNumber();
        }
    }
    if (! firstLine || VgetBootID() == 0)
    {
        VUtility::VlogMessageString (1, origin + "Invalid Device ID object");
        return false;
    }
    // Both images are checked before anything is sent, so a package with an empty part is refused
    // while the device is still untouched.
    if (package->VgetImage().isEmpty())
    {
        VUtility::VlogMessageString (1, origin + "Invalid CPU firmware buffer size!");
        return false;
    }
    std::vector<FirmwarePart> parts { { &package->VgetImage(), "/root/tmp/Firmware.zip", "CPU FW Validation error at positoin :" } };

    // A device that reports no main-board version gets the package's main board.
    const bool mainBoard = mainBoardVersion != package->VgetMainBoardVersion();
    if (mainBoard)
    {
        if (package->VgetMainBoardImage().isEmpty())
        {
            VUtility::VlogMessageString (1, origin + "Invalid main board firmware buffer size!");
            return false;
        }
        parts.push_back ({ &package->VgetMainBoardImage(), "/root/tmp/board/mainboard.vfw", "Main board Validation error at positoin :" });
    }

    // Two steps for each part: 2 for the CPU image alone, 4 when the main board goes too.
    VsetProgressSteps (2 * (int32_t) parts.size(), 0);
    VsetLoading (true);
    if (! vuploadFirmwareParts (origin, parts))
    {
        VsetLoading (false);
        return false;
    }
    // Kind 2 goes with both images and kind 1 with the CPU image alone, so the number must match
    // the parts just uploaded.
    if (! vservice()->VsendDeviceFirmwareUpgradeSetRequest (identity.get(), mainBoard ? 2 : 1))
    {
        VUtility::VlogMessageString (1, origin + "error sending upgrade SETSTR command!");
        VsetLoading (false);
        return false;
    }
    // The device installs on its own; the loading flag stays set until it is back.
    return true;
}

bool VQDPDorinDeviceProxy::vloadDeviceUSBFirmware (const juce::var& firmware)
{
    return vloadWallPanelUSBFirmware (firmware, wallPanelBootID, "VQDPDorinDeviceProxy");
}
