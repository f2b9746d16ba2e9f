// The first line's network firmware upgrade: the archive upload of every first-line
// proxy and the component package of the DSP processors. Both run on the processor
// thread of remote command 23.
#include "devices/marwen/VMarwenDeviceProxy.h"

#include "core/VLog.h"
#include "core/VTimeUtil.h"
#include "devices/marwen/VMarwenService.h"
#include "firmware/VMarwenFirmware.h"
#include "model/identity/VMarwenDeviceID.h"

namespace
{
// Each component has its own path on the device, so the CPU and main board images of one upgrade
// can both be uploaded before either is installed. A single card image and a front panel image
// share the io-fp path, because one upgrade carries at most one of them.
const char* const marwenMainBoardFirmwarePath = "/root/tmp/board/mainboard.vfw";
const char* const marwenCardFirmwarePath = "/root/tmp/board/io-fp.vfw";
const char* const marwenAllCardsFirmwarePath = "/root/tmp/board/io.zip";
const char* const marwenCPUFirmwarePath = "/root/tmp/Firmware.zip";
} // namespace

// Works in two passes: it uploads and reads back every part, then compares every byte. It returns
// true only when all parts match, and both callers send their install request only after that. The
// parts hold plain pointers to the images, so the firmware object must outlive the call.
bool VMarwenDeviceProxy::vuploadFirmwareParts (const juce::String& origin, const std::vector<FirmwarePart>& parts)
{
    auto* device = vfirstLineIdentity();
    if (device == nullptr)
        return false;
    // The local keeps hold of the service for the whole transfer, because the reference below is
    // used through every upload and read-back.
    const auto svcHold = vservice();
    auto& svc = *svcHold;

    // Each read-back buffer is made only after its upload went through, at the size
    // the device accepted.
    std::vector<juce::HeapBlock<uint8_t>> readBacks (parts.size());
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const auto& image = *parts[i].image;
        const auto size = (uint32_t) image.getSize();
        if (! svc.VloadDeviceFile (device, parts[i].devicePath, image.getData(), size))
        {
            VUtility::VlogMessageString (1, origin + "error loading device firmware!");
            return false;
        }
        // The buffer is zeroed, so a byte the read did not fill compares as 0 and not as leftover
        // memory.
        readBacks[i].allocate (size, true);
        if (! svc.VreadDeviceFile (device, parts[i].devicePath, readBacks[i].get(), size))
        {
            VUtility::VlogMessageString (1, origin + "error loading device firmware!");
            return false;
        }
    }

    // The comparison stops at the first difference. The position is counted from 0 within the
    // part, and the casts to int make the bytes print as decimal numbers: 0x41 sent and 0x40 read
    // back gives "value:65 device value:64".
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const auto* sent = static_cast<const uint8_t*> (parts[i].image->getData());
        const auto size = parts[i].image->getSize();
        for (size_t position = 0; position < size; ++position)
        {
            if (readBacks[i][position] == sent[position])
                continue;
            VUtility::VlogMessageString (1, origin + parts[i].validationText + juce::String ((juce::int64) position)
                                                + " value:" + juce::String ((int) sent[position]) + " device value:"
                                                + juce::String ((int) readBacks[i][position]));
            return false;
        }
    }
    return true;
}

//==============================================================================
bool VMarwenDeviceProxy::vloadDeviceFirmware (const juce::var& argument)
{
    const juce::String origin ("VMarwenDeviceProxy::vloadDeviceFirmware: ");
    // The cast gives null both for an argument without an object and for an object of another
    // class, so one check covers both.
    auto* firmware = dynamic_cast<VPeloraFirmware*> (argument.getObject());
    if (firmware == nullptr)
    {
        VUtility::VlogMessageString (1, origin + "Null firmware data passed in!");
        return false;
    }
    const int kind = firmware->VgetFirmwareType();
    if (kind != VPeloraFirmware::firmwareTypeAndroidZip && kind != VPeloraFirmware::firmwareTypeMarwenVfw)
    {
        VUtility::VlogMessageString (1, origin + "Invalid firmware type.");
        return false;
    }
    auto* device = vfirstLineIdentity();
    if (device == nullptr)
    {
        VUtility::VlogMessageString (1, origin + "Invalid Device ID object");
        return false;
    }
    if (firmware->VgetImage().isEmpty())
    {
        VUtility::VlogMessageString (1, origin + "Invalid buffer size!");
        return false;
    }

    // One archive makes two steps, the upload and the read-back, the same count per part that the
    // component upgrade uses.
    VsetProgressSteps (2, 0);
    // The flag is raised only after the checks above, so their early returns leave it alone; every
    // return below must clear it.
    VsetLoading (true);
    if (! vuploadFirmwareParts (origin, { { &firmware->VgetImage(), VgetFirmwareArchivePath(), "Validation error at positoin :" } }))
    {
        VsetLoading (false);
        return false;
    }
    if (! vservice()->VsendDeviceFirmwareRunRequest (device))
    {
        VUtility::VlogMessageString (1, origin + "error sending upgrade run command!");
        VsetLoading (false);
        return false;
    }
    // The flag is cleared before the message goes out, so a receiver that looks at the proxy no
    // longer finds it loading.
    VsetLoading (false);
    VsendProxyActionMessage (VProxyAction::firmwareChanged);
    return true;
}

//==============================================================================
bool VMarwenDSPDeviceProxy::vloadDeviceFirmware (const juce::var& argument)
{
    // Only a component package of the vfw type is handled here. Everything else, a null argument
    // included, goes to the whole-archive upload, which makes its own checks and logs the refusal.
    auto* held = VPeloraFirmware::VfromArgument (argument);
    auto* package = held != nullptr ? held->VasFirstLinePackage() : nullptr;
    if (package == nullptr || package->VgetFirmwareType() != VPeloraFirmware::firmwareTypeMarwenVfw)
        return VMarwenDeviceProxy::vloadDeviceFirmware (argument);

    const juce::String origin ("VMarwenDSPDeviceProxy::vloadDeviceFirmware: ");
    auto* device = vfirstLineIdentity();
    const auto bootID = VgetBootID();
    if (device == nullptr || bootID == 0)
    {
        VUtility::VlogMessageString (1, origin + "Invalid Device ID object");
        return false;
    }

    // Both versions are copied under the lock, so the comparisons below need no lock. Without a
    // first-line identity they stay empty.
    juce::String deviceVersion, mainBoardVersion;
    {
        const juce::ScopedLock sl (identityLock);
        if (auto* first = firstLineIdentity)
        {
            deviceVersion = first->VgetVersion();
            mainBoardVersion = first->VgetMainBoardVersionNumber();
        }
    }
    const bool takesUpgradeSet = VUtility::VisComponentUpgradeSupported (deviceVersion);
    // The main board goes along only if the boot ID comparison allows it and the package carries
    // another version than the device reports; an equal version leaves the board out even when the
    // upgrade type asks for it.
    const bool mainBoardWanted = VUtility::VcompareMainBoardVersion (bootID, mainBoardVersion)
                                 && mainBoardVersion != package->VgetMainBoardVersion();

    // The parts the upgrade type asks for, in the order they go.
    const auto& cardImage = package->VgetIOCardImage().isEmpty() ? package->VgetFrontPanelImage() : package->VgetIOCardImage();
    bool cpu = false, mainBoard = false, card = false, allCards = false;
    const int upgradeType = package->VgetComponentSelection();
    switch (upgradeType)
    {
        case 1: cpu = true; break;
        case 2: cpu = true; mainBoard = mainBoardWanted; break;
        case 0: mainBoard = mainBoardWanted; break;
        case 3: card = true; break;
        case 7: allCards = true; break;
        default: break;
    }

    // Only wanted parts are checked, and all of them before the first upload, so a missing main
    // board image stops a type 2 upgrade before its CPU image reaches the device.
    struct Refusal { bool wanted; const juce::MemoryBlock& image; const char* text; };
    const Refusal checks[] = {
        { cpu, package->VgetImage(), "Invalid CPU firmware buffer size!" },
        { mainBoard, package->VgetMainBoardImage(), "Invalid main board firmware buffer size!" },
        { card, cardImage, "Invalid Front Panel or IO card firmware buffer size!" },
        { allCards, package->VgetImage(), "Invalid All IO card firmware buffer size!" },
    };
    for (const auto& check : checks)
    {
        if (check.wanted && check.image.isEmpty())
        {
            VUtility::VlogMessageString (1, origin + check.text);
            return false;
        }
    }

    std::vector<FirmwarePart> parts;
    if (cpu)
        parts.push_back ({ &package->VgetImage(), marwenCPUFirmwarePath, "CPU FW Validation error at positoin :" });
    if (mainBoard)
        parts.push_back ({ &package->VgetMainBoardImage(), marwenMainBoardFirmwarePath, "Main board Validation error at positoin :" });
    if (card)
        parts.push_back ({ &cardImage, marwenCardFirmwarePath, "CPU FW Validation error at positoin :" });
    if (allCards)
        parts.push_back ({ &package->VgetImage(), marwenAllCardsFirmwarePath, "CPU FW Validation error at positoin :" });

    // Two steps for each part: a type 2 upgrade that includes the main board counts 4, one without
    // it 2.
    VsetProgressSteps (2 * (int32_t) parts.size(), 0);
    VsetLoading (true);
    if (! vuploadFirmwareParts (origin, parts))
    {
        VsetLoading (false);
        return false;
    }

    // The type sent names what was really uploaded, not what was asked for: type 2 whose main
    // board was left out goes as 1. A main board upgrade alone keeps its 0.
    int typeSent = upgradeType;
    if (cpu)
        typeSent = mainBoard ? 2 : 1;
    else if (card)
        typeSent = 3;
    else if (allCards)
        typeSent = 7;

    // A device whose version supports component upgrades is told the type; for others, only a CPU
    // upload is followed by the plain run request. Both failures clear the loading flag, while
    // success leaves it set.
    if (takesUpgradeSet)
    {
        if (! vservice()->VsendDeviceFirmwareUpgradeSetRequest (device, typeSent))
        {
            VUtility::VlogMessageString (1, origin + "error sending upgrade SETSTR command!");
            VsetLoading (false);
            return false;
        }
    }
    else if (cpu && ! vservice()->VsendDeviceFirmwareRunRequest (device))
    {
        VUtility::VlogMessageString (1, origin + "error sending upgrade Upgrade Run command!");
        VsetLoading (false);
        return false;
    }
    // The device installs and restarts; the value read after it is back clears the flag.
    return true;
}
