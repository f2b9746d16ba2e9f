// The first-line proxy's USB serial procedures: firmware recovery of the main
// board, I/O boards, front panel, CPU board and wall panels, and the boot console.

#include "devices/marwen/VMarwenDeviceProxy.h"

#include "core/VLog.h"
#include "devices/boreline/VMarwenSerialExchange.h"
#include "firmware/VMarwenRecoveryFirmware.h"
#include "model/identity/VMarwenDeviceID.h"

namespace
{
// Four minutes in milliseconds, the limit the main, I/O and wall panel procedures hand to
// VenterStep for most of their waits on the device.
constexpr int serialRecoveryLimitMs = 240000;
// The piece count is worked out with a divisor of 4096, but each piece takes 4098 bytes from the
// image, so the two numbers must not be merged into one constant.
constexpr int serialMainPieceSize = 4098;

/** The flash of a board written block by block: a whole image fills every block. */
struct SerialFlash
{
    int blockSize;
    int blockCount;

    // The factors are widened first so that the product is a size_t, the type of the image sizes
    // it is compared with. 16384 * 2048 and 8192 * 4096 both give 33554432 bytes.
    constexpr size_t VimageSize() const { return (size_t) blockSize * (size_t) blockCount; }
};

// The CPU procedure takes an image of exactly this size, while the panel procedure also accepts a
// longer one and leaves the excess unsent.
constexpr SerialFlash cpuFlash { 16384, 2048 };     // 32 MiB
constexpr SerialFlash panelFlash { 8192, 4096 };    // 32 MiB

const char* const serialAnyKeyPrompt = "Hit any key to stop autoboot: ";
const char* const serialEnterPrompt = "Hit 'ENTER' to stop autoboot: ";

/** Both boot prompts, in the order they are looked for. */
bool serialFindBootPrompt (VMarwenSerialExchange& x)
{
    // The second prompt is looked for only when the first is not found, so one call consumes at
    // most one prompt.
    return x.VfindAndConsumeText (serialAnyKeyPrompt) || x.VfindAndConsumeText (serialEnterPrompt);
}

/** Five single CRs, a 3000 ms pause, then the command that boots recovery mode. */
void serialInterruptBoot (VMarwenSerialExchange& x)
{
    for (int i = 0; i < 5; ++i)
        x.Vsend ({ 0x0D });
    x.Vpause (3000);
    // The length 12 counts the 11 characters of the command and its CR; the terminating zero is
    // not sent. It must be changed together with the text.
    x.Vsend ("run rcvboot\r", 12);
}

juce::String serialMessage (int number)
{
    return VMarwenSerialExchange::Vmessage (number);
}

/** The first step of every procedure: its first status, and a line emptied of what
    the device sent before. */
void serialBegin (VMarwenSerialExchange& x, int statusMessage)
{
    x.Vstatus (serialMessage (statusMessage), 0.0);
    // Old bytes must go before the first command: a 0C 06 09 left from an earlier attempt could
    // otherwise pass for the answer to the command sent next.
    x.Vdrain();
}

/** Reads what arrived; whether anything is waiting to be looked at. */
bool serialReceived (VMarwenSerialExchange& x)
{
    x.Vreceive();
    return x.VhasReceived();
}

/** Opens the port at 57600 baud, forgets an earlier cancel and runs the procedure's
    steps from its first step (0); false when the port does not open. */
bool serialRunSteps (VMarwenDeviceProxy& proxy, const juce::String& portText,
                     const std::function<void (VMarwenSerialExchange&)>& step)
{
    // The exchange lives only for this call, so the procedure must be finished when Vrun returns.
    // That also lets the step functions capture their caller's locals by reference.
    VMarwenSerialExchange x (proxy, portText, proxy.VgetSerialClock());
    if (! x.VreopenSerialPort (57600))
        return false;
    proxy.VclearUSBAbortRequest();
    // A limit of 0 means no time limit; it is used for steps that act at once and for the boot
    // console's open-ended wait.
    x.VenterStep (0, 0);
    // The step function is called again and again. Each call looks at VgetStep, does a small part
    // of the work and either enters another step, stays in the same one by simply returning, or
    // settles the run with Vsucceed or Vfail.
    return x.Vrun ([&] { step (x); });
}

/** One flash block out, then the wait for its answer. */
void serialSendBlock (VMarwenSerialExchange& x, const uint8_t* image, int index, int blockSize, int answerStep,
                      int answerLimitMs)
{
    // Emptying the line first ties the next acknowledgement to this block and not to an earlier
    // one.
    x.Vdrain();
    // The image must hold at least (index + 1) * blockSize bytes, which the callers' size checks
    // ensure. Block 3 of 16384 bytes starts at offset 49152.
    x.VsendBlock (image + (size_t) index * (size_t) blockSize, blockSize);
    // The index is left alone here; the answer step raises it once the block is acknowledged.
    x.VenterStep (answerStep, answerLimitMs);
}

/** The device's answer to a flash block: true when acknowledged; a refusal fails the
    run (09 04 07 with the procedure's message, 08 02 09 with message 310). */
bool serialBlockAcknowledged (VMarwenSerialExchange& x, int refusalMessage)
{
    // Nothing has arrived yet, so the caller stays in its step and asks again on the next call.
    if (! serialReceived (x))
        return false;
    if (x.VfindBlockAcknowledgement())
        return true;
    if (x.VfindAndConsume ({ 0x09, 0x04, 0x07 }))
        x.Vfail (serialMessage (refusalMessage));
    else if (x.VfindAndConsume ({ 0x08, 0x02, 0x09 }))
        x.Vfail (serialMessage (310));
    // False stands for both "no answer yet" and "refused". After a refusal Vfail has already
    // settled the run, so callers just leave their step in either case.
    return false;
}

// Gives null both when the argument holds no firmware and when the firmware has no first-line
// recovery form, so callers need to test only one pointer.
VMarwenRecoveryFirmware* firstLineRecovery (const juce::var& firmware)
{
    auto* held = VPeloraFirmware::VfromArgument (firmware);
    return held != nullptr ? held->VasFirstLineRecovery() : nullptr;
}
} // namespace

//==============================================================================
// Entry operations

bool VMarwenDeviceProxy::vloadDeviceUSBFirmware (const juce::var& firmware)
{
    auto* recovery = firstLineRecovery (firmware);
    if (recovery == nullptr || recovery->VgetSerialPortName().isEmpty())
    {
        VUtility::VlogMessage (1, "VMarwenDeviceProxy::vloadDeviceUSBFirmware: Null firmware data or null serial port passed in!");
        return false;
    }
    return vrunUSBLoad ("VMarwenDeviceProxy::vloadDeviceUSBFirmware", [this, recovery]
    {
        const auto& port = recovery->VgetSerialPortName();
        switch (recovery->VgetRecoveryKind())
        {
            case 3:
                // Kind 3 needs two images: image 0 is the recovery program loaded first, image 1
                // the flash content that follows it.
                return vprocessMarwenUSBDSPFirmwareUpgrade (port, recovery->VgetImageData (0), recovery->VgetImageSize (0),
                                                            recovery->VgetImageData (1), recovery->VgetImageSize (1));
            case 2:
            case 4:
            case 5:
                // These three kinds share one procedure. The kind goes along because it decides
                // the opening command, the messages and whether the boot ID is sent or checked.
                return vprocessMarwenUSBMainIOFirmwareUpgrade (recovery->VgetRecoveryKind(), port, recovery->VgetImageData (0),
                                                               recovery->VgetImageSize (0), recovery->VgetBootIDHighByte(),
                                                               recovery->VgetBootIDLowByte());
            // Wall panel kinds end up here as failures too; they are loaded through
            // vloadWallPanelUSBFirmware, which puts the boot ID in place first.
            default:
                return false;
        }
    });
}

// Adds this product line's precondition to the base class's load handling: without a first-line
// identity the check logs the caller's name and returns false.
bool VMarwenDeviceProxy::vrunUSBLoad (const juce::String& caller, const std::function<bool()>& load)
{
    return VBorelineDeviceProxy::vrunUSBLoad (caller, [this, &caller]
    {
        if (vfirstLineIdentity() != nullptr)
            return true;
        VUtility::VlogMessageString (1, caller + ": Invalid Device ID object");
        return false;
    }, load);
}

void VMarwenDeviceProxy::vsetUSBUpgradingMark (bool on)
{
    // The lock covers both the test and the call, so code taking the same lock cannot exchange the
    // identity between them. Without an identity the mark is silently dropped.
    const juce::ScopedLock sl (identityLock);
    if (auto* id = firstLineIdentity)
        id->VsetUpgrading (on);
}

// Kinds 9 to 13 map to consecutive IDs, for example 11 to 0x6122. Any other kind gives 0, which
// serves as "no boot ID".
uint16_t VMarwenDeviceProxy::VgetWallPanelBootID (int recoveryType)
{
    switch (recoveryType)
    {
        case 9:  return 0x6120;
        case 10: return 0x6121;
        case 11: return 0x6122;
        case 12: return 0x6123;
        case 13: return 0x6124;
        default: return 0;
    }
}

bool VMarwenDeviceProxy::vloadWallPanelIOUSBFirmware (const juce::var& firmware, const char* className)
{
    auto* recovery = firstLineRecovery (firmware);
    const int type = recovery != nullptr ? recovery->VgetRecoveryKind() : 0;
    // The kind is judged only when firmware and port are both present. Null firmware or an empty
    // port passes on with its boot ID to the shared loader, which refuses it with the message that
    // fits. Kind 9 has a boot ID but is refused here.
    if (recovery != nullptr && recovery->VgetSerialPortName().isNotEmpty() && (type < 10 || type > 13))
    {
        VUtility::VlogMessageString (1, juce::String (className) + "::vloadDeviceUSBFirmware: Invalid recovery type! Operation aborted");
        return false;
    }
    return vloadWallPanelUSBFirmware (firmware, VgetWallPanelBootID (type), className);
}

bool VMarwenDeviceProxy::vloadWallPanelUSBFirmware (const juce::var& firmware, uint16_t bootID, const char* className)
{
    const juce::String name (className);
    auto* recovery = firstLineRecovery (firmware);
    if (recovery == nullptr || recovery->VgetSerialPortName().isEmpty())
    {
        VUtility::VlogMessageString (1, name + "::vloadDeviceUSBFirmware: Null firmware data or null serial port passed in!");
        return false;
    }
    // The boot ID goes into the firmware before the load begins, so a failure here leaves the
    // serial port untouched.
    if (! recovery->VreplaceDorinFirmwareInfo (bootID))
    {
        VUtility::VlogMessageString (1, name + "::vloadDeviceUSBFirmware: Error replacing data to FW file!");
        return false;
    }
    return vrunUSBLoad (name + "::vloadDeviceUSBFirmware", [this, recovery]
    {
        return vprocessMarwenUSBPanelFirmwareUpgrade (recovery->VgetSerialPortName(), recovery->VgetImageData (0),
                                                      recovery->VgetImageSize (0));
    });
}

//==============================================================================
// Main board, I/O boards and front panel: 4098-byte pieces at 57600 baud

bool VMarwenDeviceProxy::vprocessMarwenUSBMainIOFirmwareUpgrade (int recoveryType, const juce::String& portText,
                                                                 const void* image, size_t imageSize,
                                                                 uint8_t bootIDHigh, uint8_t bootIDLow)
{
    // Any kind other than 2, 4 or 5 is refused here, so the steps below can treat "not 2 and not
    // 4" as 5.
    if (portText.isEmpty() || image == nullptr || (recoveryType != 2 && recoveryType != 4 && recoveryType != 5))
    {
        VUtility::VlogMessage (1, "VMarwenDeviceProxy::vprocessMarwenUSBMainIOFirmwareUpgrade: Invalid firmware data or serial port");
        return false;
    }
    // The piece count comes from the size; an image shorter than its pieces would
    // send memory beyond it (and under 256 bytes the count wraps round).
    const size_t pieces = imageSize >= 256 ? (imageSize - 256) / 4096 : 0;
    // The second test can only fail above 128 pieces, where the two extra bytes per piece outgrow
    // the 256 bytes taken off. An image of 528640 bytes gives 129 pieces, which need 528642 bytes,
    // and is refused.
    if (imageSize < 256 || pieces * serialMainPieceSize > imageSize)
    {
        VUtility::VlogMessageString (1, "VMarwenDeviceProxy::vprocessMarwenUSBMainIOFirmwareUpgrade: Image of "
                                            + juce::String ((juce::int64) imageSize)
                                            + " bytes is shorter than its pieces; nothing sent");
        return false;
    }

    // Kind 2 passes through bootID, where the device reports its ID. Kinds 4 and 5 send the ID
    // with their opening command and go from recoveryBoot straight to acknowledgement. From there
    // acknowledgement and sendPiece alternate until the last piece is confirmed.
    enum { start, recoveryBoot, bootID, acknowledgement, sendPiece };
    const auto* bytes = static_cast<const uint8_t*> (image);
    const int count = (int) pieces;
    // The next piece to send, which is also the number of pieces already sent. It lives outside
    // the step function because it must last from call to call.
    int index = 0;
    const juce::String boardText = recoveryType == 2 ? "Main board " : "I/O board ";
    // Both ways into the transfer meet here, so the index starts at 0 whether or not a boot ID was
    // checked.
    const auto awaitFirstRequest = [&] (VMarwenSerialExchange& x)
    {
        x.Vstatus (boardText + serialMessage (316), 0.0);
        index = 0;
        x.VenterStep (acknowledgement, serialRecoveryLimitMs);
    };

    return serialRunSteps (*this, portText, [&] (VMarwenSerialExchange& x)
    {
        switch (x.VgetStep())
        {
            case start:
                serialBegin (x, recoveryType == 2 ? 311 : 312);
                if (recoveryType == 2)
                    x.Vsend ({ 0x05, 0x03, 0x08 });
                else
                {
                    if (recoveryType == 4)
                        x.Vsend ({ 0x06, 0x09, 0x02 });
                    else
                        x.Vsend ({ 0x08, 0x02, 0x07 });
                    // The high byte goes first here, whereas the check for kind 2 expects the low
                    // byte first. An ID of 0x1234 would be sent as 12 34 but looked for as 34 12.
                    x.Vsend ({ bootIDHigh, bootIDLow });
                }
                x.VenterStep (recoveryBoot, serialRecoveryLimitMs);
                break;

            case recoveryBoot:
                // The step is left only when the full answer 0C 06 09 is found; until then each
                // call reads again.
                if (! serialReceived (x) || ! x.VfindAndConsume ({ 0x0C, 0x06, 0x09 }))
                    break;
                if (recoveryType == 2)
                {
                    x.VstatusText (boardText + serialMessage (315));
                    x.VenterStep (bootID, serialRecoveryLimitMs);
                }
                else
                {
                    awaitFirstRequest (x);
                }
                break;

            case bootID:
                if (! serialReceived (x))
                    break;
                // Once something has arrived it must contain the ID, low byte first; otherwise the
                // run ends with message 301 and no piece is sent.
                if (! x.VfindAndConsume ({ bootIDLow, bootIDHigh }))
                {
                    x.Vfail (serialMessage (301));
                    break;
                }
                awaitFirstRequest (x);
                break;

            case acknowledgement:
            {
                if (! serialReceived (x))
                    break;
                // The order of these searches matters. The three refusals begin with 01 02 03,
                // which is also one of the short acknowledgements below, so trying the short forms
                // first would read the refusal 01 02 03 05 as consent.
                bool acknowledged = x.VfindAndConsume ({ 0x01, 0x02, 0x03, 0x04 });
                if (! acknowledged)
                {
                    if (x.VfindAndConsume ({ 0x01, 0x02, 0x03, 0x05 }))
                        return x.Vfail (serialMessage (313));
                    if (x.VfindAndConsume ({ 0x01, 0x02, 0x03, 0x06 }))
                        return x.Vfail (serialMessage (310));
                    if (x.VfindAndConsume ({ 0x01, 0x02, 0x03, 0x07 }))
                        return x.Vfail (serialMessage (314));
                    // Each short form is 01 02 03 04 with one byte missing, so an acknowledgement
                    // that lost a single byte still moves the transfer on.
                    acknowledged = x.VfindAndConsume ({ 0x02, 0x03, 0x04 }) || x.VfindAndConsume ({ 0x01, 0x03, 0x04 })
                                   || x.VfindAndConsume ({ 0x01, 0x02, 0x04 }) || x.VfindAndConsume ({ 0x01, 0x02, 0x03 });
                }
                if (! acknowledged)
                    break;
                // The first acknowledgement asks for piece 0; each later one confirms
                // the piece before, so the one after the last piece ends the run.
                if (index >= count)
                {
                    x.Vsucceed();
                    break;
                }
                // Here index is below count, so the divisor is at least 1. With 10 pieces, the
                // request for piece 5 shows 0.5.
                x.Vstatus (serialMessage (252), (double) index / (double) count);
                x.VenterStep (sendPiece, 0);
                break;
            }

            case sendPiece:
                // Piece 2 starts at offset 8196. The size check at the top guarantees that the
                // last piece still ends inside the image.
                x.Vsend (bytes + (size_t) index * serialMainPieceSize, serialMainPieceSize);
                if (recoveryType == 4 && index == 1)
                    x.Vpause (1000);
                // Raised only after the pause test, so index 1 there means the second piece.
                ++index;
                // Whatever arrived before or during the sending is dropped, so that it cannot be
                // counted as the confirmation of this piece.
                x.VclearReceived();
                x.VenterStep (acknowledgement, serialRecoveryLimitMs);
                break;

            default:
                // A step number without a case ends the run as failed; it would otherwise stay in
                // that step with nothing to move it on.
                x.Vfail();
                break;
        }
    });
}

//==============================================================================
// CPU board: recovery program at 115200 baud, 32 MiB image at 460800 baud, then
// the recovery boot through the boot console

bool VMarwenDeviceProxy::vprocessMarwenUSBDSPFirmwareUpgrade (const juce::String& portText, const void* program,
                                                              size_t programSize, const void* image, size_t imageSize)
{
    // The flash image must match the flash size exactly, since the block loop sends a fixed 2048
    // blocks without looking at imageSize again.
    if (portText.isEmpty() || program == nullptr || programSize == 0 || image == nullptr
        || imageSize != cpuFlash.VimageSize())
    {
        VUtility::VlogMessage (1, "VMarwenDeviceProxy::vprocessMarwenUSBDSPFirmwareUpgrade: Invalid firmware data or serial port");
        return false;
    }

    // The steps run in this order, with sendBlock and blockAck alternating for the flash blocks.
    // The port speed changes three times on the way: to 115200 for the program, to 460800 for the
    // image and back to 57600 for the boot prompt.
    enum { start, recoveryBoot, bootID, programPort, programRequest, loader, erase, sendBlock, blockAck, bootPrompt };
    const auto* programBytes = static_cast<const uint8_t*> (program);
    const auto* imageBytes = static_cast<const uint8_t*> (image);
    int index = 0;
    // Milliseconds spent in the erase step, counted up by its own calls and used only for the time
    // shown to the user.
    int eraseClock = 0;

    return serialRunSteps (*this, portText, [&] (VMarwenSerialExchange& x)
    {
        switch (x.VgetStep())
        {
            case start:
                serialBegin (x, 249);
                x.Vsend ({ 0x07, 0x01, 0x06 });
                x.VenterStep (recoveryBoot, 60000);
                break;

            case recoveryBoot:
                if (serialReceived (x) && x.VfindAndConsume ({ 0x0C, 0x06, 0x09 }))
                {
                    x.VstatusText (serialMessage (299));
                    x.VenterStep (bootID, 0);
                }
                break;

            case bootID:
                if (! serialReceived (x))
                    break;
                // Either of two ID pairs is accepted; the second is searched for only when the
                // first is absent.
                if (! x.VfindAndConsume ({ 0x20, 0x50 }) && ! x.VfindAndConsume ({ 0x21, 0x50 }))
                    return x.Vfail (serialMessage (301));
                x.Vstatus (serialMessage (300), 0.0);
                index = 0;
                x.VenterStep (programPort, 60000);
                break;

            case programPort:
                // The speed changes only after the boot ID was read at 57600, because the program
                // exchange runs at 115200.
                if (! x.VreopenSerialPort (115200))
                    return x.Vfail (serialMessage (303));
                x.Vpause (3000);
                x.Vsend ({ 0x40 });
                x.Vstatus (serialMessage (302), 0.0);
                x.VenterStep (programRequest, 60000);
                break;

            case programRequest:
                if (! serialReceived (x) || ! x.VfindAndConsume ({ 0xBF, 0x0D, 0x00, 0x00 }))
                    break;
                x.Vstatus (serialMessage (304), 0.0);
                // Whole 4-byte words, one a millisecond: the loader takes no more.
                for (size_t word = 0; word < programSize / 4; ++word)
                {
                    // A size that is not a multiple of 4 is rounded down: 10 bytes give two words
                    // at offsets 0 and 4, and the last 2 bytes are not sent.
                    x.Vsend (programBytes + word * 4, 4);
                    // The pauses set the least duration of this step: a program of 65536 bytes has
                    // 16384 words and so takes over 16 seconds, all within one call.
                    x.Vpause (1);
                }
                // The speed may change only after the last word has gone out at 115200; the
                // loader's answers and the flash image follow at 460800.
                if (! x.VreopenSerialPort (460800))
                    return x.Vfail (serialMessage (303));
                x.Vstatus (serialMessage (305), 0.0);
                x.VenterStep (loader, 60000);
                break;

            case loader:
                if (serialReceived (x) && x.VfindAndConsume ({ 0x03, 0x03 }))
                {
                    x.Vsend ({ 0x02, 0x50, 0x20, 0x03 });
                    x.Vstatus (serialMessage (306), 0.0);
                    eraseClock = 0;
                    x.VenterStep (erase, 600000);
                }
                else
                {
                    // Sent again on each call until the loader answers 03 03, so a byte lost while
                    // it starts up does no harm.
                    x.Vsend ({ 0x7E });
                }
                break;

            case erase:
                // Read without testing whether anything arrived, because the clock below must
                // advance on silent calls as well.
                x.Vreceive();
                if (x.VfindAndConsume ({ 0x06, 0x02, 0x03 }))
                {
                    x.VenterStep (sendBlock, 0);
                    break;
                }
                if (x.VfindAndConsume ({ 0x05, 0x08, 0x01 }))
                    return x.Vfail (serialMessage (301));
                // Time is counted per call, one cycle each, and not read from a clock.
                eraseClock += VMarwenSerialExchange::cycleMs;
                if (eraseClock % 1000 == 0)
                {
                    // Shown as minutes and seconds: 75000 ms gives 75 seconds and so "1:15".
                    const int seconds = eraseClock / 1000;
                    x.VstatusText (serialMessage (307) + juce::String (seconds / 60) + ":" + juce::String (seconds % 60));
                }
                break;

            case sendBlock:
                serialSendBlock (x, imageBytes, index, cpuFlash.blockSize, blockAck, 10000);
                break;

            case blockAck:
                if (serialBlockAcknowledged (x, 309))
                {
                    ++index;
                    // The index was raised just before, so 2048 here means that block 2047, the
                    // last one, was acknowledged.
                    if (index >= cpuFlash.blockCount)
                    {
                        x.Vstatus (serialMessage (308), 0.0);
                        // The boot prompts are read at 57600, so the speed must be back before the
                        // wait for them starts.
                        if (! x.VreopenSerialPort (57600))
                            return x.Vfail (serialMessage (303));
                        x.VenterStep (bootPrompt, 999000);
                        break;
                    }
                    x.Vstatus (serialMessage (252), (double) index / cpuFlash.blockCount);
                    // The device's USB side takes a fresh connection now and then.
                    if (index % 100 == 0 && ! x.VreopenSerialPort (460800))
                        return x.Vfail();
                    // Entered after any reopening above, so the drain in serialSendBlock already
                    // works on the fresh connection.
                    x.VenterStep (sendBlock, 0);
                }
                break;

            case bootPrompt:
                if (serialReceived (x) && serialFindBootPrompt (x))
                {
                    serialInterruptBoot (x);
                    // Success means that the boot command was sent; no answer to it is awaited.
                    x.Vsucceed();
                }
                break;

            default:
                x.Vfail();
                break;
        }
    });
}

//==============================================================================
// Wall panels: a 32 MiB flash image in 8 KiB blocks at 460800 baud

bool VMarwenDeviceProxy::vprocessMarwenUSBPanelFirmwareUpgrade (const juce::String& portText, const void* image,
                                                                size_t imageSize)
{
    if (portText.isEmpty() || image == nullptr)
    {
        VUtility::VlogMessage (1, "VMarwenDeviceProxy::vprocessMarwenUSBPanelFirmwareUpgrade: Invalid firmware data or serial port");
        return false;
    }
    // A longer image passes, but only its first 4096 blocks are sent; a shorter one would make the
    // block loop read past its end.
    if (imageSize < panelFlash.VimageSize())
    {
        VUtility::VlogMessageString (1, "VMarwenDeviceProxy::vprocessMarwenUSBPanelFirmwareUpgrade: Image of "
                                            + juce::String ((juce::int64) imageSize)
                                            + " bytes is shorter than 4096 blocks of 8192 bytes; nothing sent");
        return false;
    }

    enum { start, bootInterrupt, ready, erase, sendBlock, blockAck };
    const auto* bytes = static_cast<const uint8_t*> (image);
    int index = 0;

    return serialRunSteps (*this, portText, [&] (VMarwenSerialExchange& x)
    {
        switch (x.VgetStep())
        {
            case start:
                serialBegin (x, 249);
                x.VenterStep (bootInterrupt, serialRecoveryLimitMs);
                break;

            case bootInterrupt:
                x.Vstatus (serialMessage (485), 0.0);
                // This procedure opens with no command of its own: the byte is repeated on each
                // call until the panel answers 0C 06 09.
                x.Vsend ({ 0x7E });
                x.Vreceive();
                if (x.VfindAndConsume ({ 0x0C, 0x06, 0x09 }))
                {
                    x.VstatusText (serialMessage (315));
                    x.VenterStep (ready, serialRecoveryLimitMs);
                }
                break;

            case ready:
                if (! serialReceived (x) || ! x.VfindAndConsume ({ 0x03 }))
                    break;
                x.VstatusText (serialMessage (480));
                // Sent before the speed changes, so this command still travels at 57600, while its
                // answer is read at 460800.
                x.Vsend ({ 0x08, 0x61, 0x20, 0x05 });
                if (! x.VreopenSerialPort (460800))
                    return x.Vfail (serialMessage (303));
                x.Vstatus (serialMessage (482) + "0s", 0.0);
                x.VenterStep (erase, 500000);
                break;

            case erase:
                if (! serialReceived (x))
                    break;
                // The panel reports the finished erase with the same acknowledgement as a flash
                // block, unlike the CPU board with its 06 02 03.
                if (x.VfindBlockAcknowledgement())
                {
                    x.Vstatus (serialMessage (252), 0.0);
                    x.VenterStep (sendBlock, 0);
                }
                else if (x.VfindAndConsume ({ 0x05, 0x08, 0x01 }))
                {
                    x.Vfail (serialMessage (484));
                }
                break;

            case sendBlock:
                serialSendBlock (x, bytes, index, panelFlash.blockSize, blockAck, serialRecoveryLimitMs);
                break;

            case blockAck:
                if (serialBlockAcknowledged (x, 313))
                {
                    ++index;
                    if (index >= panelFlash.blockCount)
                    {
                        // The last acknowledgement ends the run; no boot console step follows as
                        // it does for the CPU board.
                        x.Vsucceed();
                        break;
                    }
                    x.Vstatus (serialMessage (252), (double) index / panelFlash.blockCount);
                    x.VenterStep (sendBlock, 0);
                }
                break;

            default:
                x.Vfail();
                break;
        }
    });
}

//==============================================================================
// The boot console at 57600 baud

bool VMarwenDeviceProxy::vbootDeviceIntoRecoveryMode (const juce::String& portText, int bootType)
{
    if (portText.isEmpty())
    {
        VUtility::VlogMessage (1, "VMarwenDeviceProxy::vbootDeviceIntoRecoveryMode: Invalid serial port");
        return false;
    }
    // Type 6 boots recovery mode from the boot prompt; 7 and 8 start the quick and the full
    // diagnostic test.
    if (bootType < 6 || bootType > 8)
    {
        VUtility::VlogMessage (1, "VMarwenDeviceProxy::vbootDeviceIntoRecoveryMode: Invalid boot type");
        return false;
    }
    // Held so that the physical device's cancel (which asks only a running USB
    // load) reaches an operation that waits for the prompt without limit.
    bool expected = false;
    // Test and set are one atomic step, so of two callers arriving together only one goes on. The
    // port is not touched before this succeeds.
    if (! usbLoading.compare_exchange_strong (expected, true))
    {
        VUtility::VlogMessage (1, "VMarwenDeviceProxy::vbootDeviceIntoRecoveryMode: Loading already in progress! Abort!");
        return false;
    }
    // Clears the flag on every way out from here, including a port that does not open. Declared
    // before the exchange, it is destroyed after it, so the exchange is gone before another load
    // can start.
    struct LoadingFlagRelease
    {
        std::atomic<bool>& flag;
        ~LoadingFlagRelease() { flag = false; }
    } release { usbLoading };

    // Cleared only once the flag is held; doing it earlier could wipe out a cancel meant for a
    // load that is still running.
    VclearUSBAbortRequest();
    VMarwenSerialExchange x (*this, portText, VgetSerialClock());
    if (! x.VreopenSerialPort (57600))
        return false;
    x.Vstatus (serialMessage (329), 0.0);

    enum { prompt, final };
    x.VenterStep (prompt, 0);
    return x.Vrun ([&]
    {
        // The command has already gone out when this step is reached. It waits 60 seconds for type
        // 6 and 5 seconds for the tests, then reports success without reading an answer.
        if (x.VgetStep() == final)
        {
            // A cancel during this pause is not looked at: the command went out.
            x.Vpause (bootType == 6 ? 60000 : 5000);
            x.Vsucceed (331);
            return;
        }
        if (! serialReceived (x))
            return;
        if (bootType == 6)
        {
            if (! serialFindBootPrompt (x))
                return;
            serialInterruptBoot (x);
            x.Vstatus (serialMessage (330), 1.0);
        }
        else
        {
            // The text is compared with the console output as spelled here, so correcting the
            // spelling would change what is recognised.
            if (! x.VfindAndConsumeText ("Seting MAC Address"))
                return;
            // Two characters without a CR, unlike the recovery command: "g1" for type 7, "g0" for
            // type 8.
            x.Vsend (bootType == 7 ? "g1" : "g0", 2);
            x.Vstatus (bootType == 7 ? "Running diagnostic Quick Test mode" : "Running diagnostic Full Test mode", 1.0);
        }
        x.VenterStep (final, 0);
    });
}
