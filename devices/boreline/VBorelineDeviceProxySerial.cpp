// The second-line proxy's firmware load over the USB serial port.

#include "devices/boreline/VBorelineDeviceProxy.h"

#include "core/VFirmwareImage.h"
#include "core/VLog.h"
#include "devices/boreline/VMarwenSerialExchange.h"
#include "firmware/VPeloraFirmware.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/identity/VBorelineDeviceID.h"

namespace
{
// Bytes at the end of the image that describe its layout and are not part of the blocks sent; the
// layout check and the name replacement are given the size without them.
constexpr int borelineUSBTrailerSize = 14;
constexpr int borelineUSBFirstAnswerMs = 1000;
} // namespace

// Lets one load run at a time. The first look at the flag spares a refused caller the check, which
// may alter the image; the exchange further down decides, since two callers can both get past that
// first look. The flag is taken only after the check passes, so a failed check leaves nothing to
// release.
bool VBorelineDeviceProxy::vrunUSBLoad (const juce::String& caller, const std::function<bool()>& check,
                                        const std::function<bool()>& load)
{
    if (usbLoading.load())
    {
        VUtility::VlogMessageString (1, caller + ": Loading already in progress! Abort!");
        return false;
    }
    if (check != nullptr && ! check())
        return false;
    bool expected = false;
    if (! usbLoading.compare_exchange_strong (expected, true))
    {
        VUtility::VlogMessageString (1, caller + ": Loading already in progress! Abort!");
        return false;
    }

    // Released however the load ends: a flag left set would refuse every later load.
    struct UpgradingRelease
    {
        VBorelineDeviceProxy& proxy;
        ~UpgradingRelease()
        {
            // The mark goes before the flag: in the other order a new load could take the flag and
            // set its mark, only to have this destructor clear it.
            proxy.vsetUSBUpgradingMark (false);
            proxy.usbLoading = false;
        }
    } release { *this };
    // Set only once the release object exists, so every way out from here on clears the mark
    // again.
    vsetUSBUpgradingMark (true);
    VsendProxyActionMessage (VProxyAction::firmwareChanged);
    return load();
}

void VBorelineDeviceProxy::vsetUSBUpgradingMark (bool on)
{
    // The identity is looked up under its lock on each call, so one that appears or goes away
    // during a load is handled; with none there is nothing to mark.
    const juce::ScopedLock sl (identityLock);
    if (auto* id = secondLineIdentity)
        id->VsetUpgrading (on);
}

bool VBorelineDeviceProxy::vloadDeviceUSBFirmware (const juce::var& argument)
{
    auto* firmware = dynamic_cast<VPeloraFirmware*> (argument.getObject());
    if (firmware == nullptr || firmware->VgetSerialPortName().isEmpty())
    {
        VUtility::VlogMessage (1, "VBorelineDeviceProxy::vloadDeviceUSBFirmware: Null firmware data or null serial port passed in!");
        return false;
    }

    // Filled by the check and read by the load. Both lambdas hold these by reference, which is
    // sound because vrunUSBLoad calls them before it returns.
    uint16_t blockCount = 0, blockSize = 0;
    uint8_t firstCommand = 0, secondCommand = 0;
    const auto check = [&]
    {
        if (firmware->VgetFirmwareType() != VPeloraFirmware::firmwareTypeBorelineImage)
            return false;
        {
            // Held just for the null test and let go before the work on the image.
            const juce::ScopedLock sl (identityLock);
            if (secondLineIdentity == nullptr)
            {
                VUtility::VlogMessage (1, "VBorelineDeviceProxy::vloadDeviceUSBFirmware: Invalid Device ID object");
                return false;
            }
        }

        // The lines the trailer describes must lie within the image before the trailer:
        // neither the name replacement nor the transfer may go past it.
        auto& image = firmware->VgetImageForChange();
        if (! VUtility::VgetFirmwareFileVersion (image.getData(), image.getSize(), blockCount, blockSize, firstCommand,
                                                 secondCommand)
            || blockCount == 0 || blockSize == 0
            || ! VUtility::VisFirmwareLayoutValid (image.getSize() - borelineUSBTrailerSize, blockCount, blockSize))
        {
            VUtility::VlogMessage (1, "VBorelineDeviceProxy::vloadDeviceUSBFirmware: Invalid buffer size or invalid buffer data!");
            return false;
        }

        // Stays empty when no device definition is cached, and is passed on that way.
        juce::String model;
        if (auto def = VgetDeviceDefinitionCache())
            model = def->VgetPhysicalModel();
        if (! VUtility::VreplaceFirmwareModelName (image.getData(), image.getSize() - borelineUSBTrailerSize, blockCount,
                                                   blockSize, model, model))
        {
            VUtility::VlogMessage (1, "VBorelineDeviceProxy::vloadDeviceUSBFirmware: Invalid buffer size or invalid buffer data!");
            return false;
        }
        return true;
    };
    return vrunUSBLoad ("VBorelineDeviceProxy::vloadDeviceUSBFirmware", check, [&]
    {
        return vprocessBorelineUSBFirmwareUpgrade (firmware->VgetSerialPortName(), firmware->VgetImageForChange().getData(),
                                                   blockCount, blockSize, firstCommand, secondCommand);
    });
}

// Runs the transfer as a state machine: each pass of the lambda handles the current step and
// either stays in it or enters the next. The device announces itself with 03 03, gets the start
// command, answers 06 02 03, and then takes the blocks one by one, each acknowledged before the
// next is sent.
bool VBorelineDeviceProxy::vprocessBorelineUSBFirmwareUpgrade (const juce::String& portText, const void* image,
                                                               int blockCount, int blockSize, uint8_t firstCommand,
                                                               uint8_t secondCommand)
{
    if (portText.isEmpty() || image == nullptr || blockCount <= 0 || blockSize <= 0)
    {
        VUtility::VlogMessage (1, "VBorelineDeviceProxy::vprocessBorelineUSBFirmwareUpgrade: Invalid firmware data or serial port");
        return false;
    }

    VMarwenSerialExchange x (*this, portText, VgetSerialClock());
    VclearUSBAbortRequest();
    if (! x.VreopenSerialPort (115200))
        return false;
    VsetUSBProgress (0.0);

    enum { start, firstAnswer, powerCycle, started, sendBlock, blockAck };
    const auto* bytes = static_cast<const uint8_t*> (image);
    // The two command bytes from the trailer, framed by 02 and 03: commands 41 and 42 (hex) would
    // go out as 02 41 42 03.
    const uint8_t startCommand[4] = { 0x02, firstCommand, secondCommand, 0x03 };
    // These two live outside the lambda because they must keep their values from one pass to the
    // next.
    int index = 0;
    int waitedMs = 0;

    x.VenterStep (start, 0);
    return x.Vrun ([&]
    {
        switch (x.VgetStep())
        {
            case start:
                x.Vstatus (VMarwenSerialExchange::Vmessage (249), 0.0);
                x.Vdrain();
                index = 0;
                waitedMs = 0;
                x.VenterStep (firstAnswer, 0);
                break;

            case firstAnswer:
                // A device that is up already answers within the first second.
                x.Vreceive();
                if (x.VfindAndConsume ({ 0x03, 0x03 }))
                {
                    x.Vsend (startCommand, 4);
                    x.VclearReceived();
                    x.VenterStep (started, 4000);
                }
                else if ((waitedMs += VMarwenSerialExchange::cycleMs) >= borelineUSBFirstAnswerMs)
                {
                    // Silence is no failure here: the wait moves on to the longer step, where the
                    // device may still announce itself.
                    x.VstatusText (VMarwenSerialExchange::Vmessage (250));
                    x.VclearReceived();
                    x.VenterStep (powerCycle, 120000);
                }
                break;

            // Waits for the same 03 03 as the step before and sends the same start command, so
            // both paths meet in the started step.
            case powerCycle:
                x.Vreceive();
                if (x.VfindAndConsume ({ 0x03, 0x03 }))
                {
                    x.VstatusText (VMarwenSerialExchange::Vmessage (251));
                    x.Vdrain();
                    x.Vsend (startCommand, 4);
                    x.VenterStep (started, 4000);
                }
                break;

            case started:
                x.Vreceive();
                if (x.VfindAndConsume ({ 0x06, 0x02, 0x03 }))
                {
                    x.VclearReceived();
                    x.VenterStep (sendBlock, 0);
                }
                break;

            case sendBlock:
                x.Vdrain();
                // The casts come before the product, which could overflow an int: 65535 blocks of
                // 65535 bytes. With blocks of 256 bytes, index 3 sends bytes 768 to 1023.
                x.Vsend (bytes + (size_t) index * (size_t) blockSize, blockSize);
                x.VenterStep (blockAck, 10000);
                break;

            case blockAck:
                x.Vreceive();
                if (! x.VfindBlockAcknowledgement())
                    break;
                // Counts acknowledged blocks, so it moves only here; without an acknowledgement
                // the step is kept and nothing is sent again. With 4 blocks the fourth
                // acknowledgement makes it 4 and ends the load.
                ++index;
                if (index >= blockCount)
                {
                    x.Vsucceed();
                    break;
                }
                // The cast applies to the index before the division: 1 of 4 blocks gives 0.25,
                // where whole numbers would give 0.
                x.Vstatus (VMarwenSerialExchange::Vmessage (252), (double) index / blockCount);
                x.VclearReceived();
                x.VenterStep (sendBlock, 0);
                break;

            default:
                // A step outside the list ends the load instead of cycling without effect.
                x.Vfail();
                break;
        }
    });
}
