// The second-line service in the device role: what it answers to stations that
// address this PC over TCP (pings, renaming, identification, data loads into the
// receive-buffer files, PC configuration files and DSP values).
#include "devices/boreline/VBorelineService.h"

#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "devices/boreline/VBorelineCPUDataLoadMessage.h"
#include "devices/boreline/VBorelineCPUPCDataLoadMessage.h"
#include "devices/boreline/VBorelineDSPAddress.h"
#include "model/identity/VDeviceID.h"
#include "model/identity/VSystemDevice.h"
#include "net/VListenerCalls.h"

namespace
{
/** The receive buffers: file, begin / data / end commands, and the segment capacity
    of the transfer that loads it. */
struct BorelineReceiveBufferEntry
{
    const char* fileName;
    uint16_t begin, data, end;
};

// The row position is also the index into receiveBuffers and the case number in
// borelineReceiveSegmentMessage, so rows cannot be moved or inserted without changing those too.
// The commands of a row need not ascend: the last one has its data command, 0x0033, below its
// begin command, 0x0039. They are therefore compared one by one and not as a range.
const BorelineReceiveBufferEntry borelineReceiveBufferTable[] = {
    { "TempNetlistReceiveBuffer", 0x0014, 0x0016, 0x0018 },
    { "TempSchematicReceiveBuffer", 0x001C, 0x001E, 0x0020 },
    { "TempDigitalUpgradeReceiveBuffer", 0x0022, 0x0024, 0x0026 },
    { "TempPresetReceiveBuffer", 0x002C, 0x002E, 0x0030 },
    { "TempFileReceiveBuffer", 0x003D, 0x003F, 0x0041 },
    { "TempPanelMiniReceiveBuffer", 0x0039, 0x0033, 0x003B },
};

std::unique_ptr<VBorelineCPUDataLoadMessage> borelineReceiveSegmentMessage (int index)
{
    // The cases are row positions in the table above. Row 4, the general file buffer, has no case
    // of its own and takes the default.
    switch (index)
    {
        case 0: return std::make_unique<VBorelineCPUNetlistLoadMessage>();
        case 1: return std::make_unique<VBorelineCPUSchematicLoadMessage>();
        case 2: return std::make_unique<VBorelineCPUZipFirmwareLoadMessage>();
        case 3: return std::make_unique<VBorelineCPUPresetLoadMessage>();
        case 5: return std::make_unique<VBorelineCPUPanelMiniLoadMessage>();
        default: return std::make_unique<VBorelineCPUFileLoadMessage>();
    }
}

/** The 14-byte DSP address that a DSP answer carries. */
class BorelineAnswerAddressPayload : public VBorelinePayload
{
public:
    // This only moves the position past the address and writes no bytes. vbuildAnswer copies the
    // address into the frame itself.
    void VlayoutPayload (uint8_t*, uint32_t, uint16_t& position) override   { position = (uint16_t) (position + VBorelineDSPAddress::addressSize); }
    uint16_t VgetPayloadLength() const override                             { return VBorelineDSPAddress::addressSize; }
    uint16_t VgetPayloadBufferSize() const override                         { return VBorelineDSPAddress::addressSize; }
};

/** A name a station sent, reduced to a plain file name inside the data folder: no
    folders, no parent references. Empty when nothing usable is left. */
juce::String borelinePlainFileName (const juce::String& name)
{
    // Backslashes are turned into slashes first, so that one search finds the last separator of
    // either kind. "..\panels\logo.png" becomes "logo.png", a name without separators stays whole,
    // and "panels/" leaves nothing.
    auto plain = name.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false).trim();
    if (plain == "." || plain == "..")
        return {};
    return plain;
}
} // namespace

//==============================================================================
void VBorelineService::VtcpMessageHandler (int, juce::MemoryBlock& message, int messageLength,
                                           juce::MemoryBlock& reply, int& replyLength, bool& flag)
{
    auto* frame = static_cast<uint8_t*> (message.getData());
    const int size = (int) message.getSize();
    // Two bytes follow the counted length, so the length is capped to keep them inside the block.
    // In a block of 100 bytes, a stated length of 120 becomes 98.
    const int length = juce::jmin (messageLength, size - 2);
    replyLength = 0;
    uint8_t result = resultHandled;
    try
    {
        const auto payload = VBorelineMessage::VgetPayloadType (frame, length, (size_t) juce::jmax (0, size));
        // The DSP and PC configuration handlers take the block size and subtract the two trailing
        // bytes themselves. The CPU handler takes the capped length and adds them back.
        if (payload == VBorelineMessage::payloadDSP || payload == VBorelineMessage::payloadDSPMultiple)
            result = vhandleTCPDSPMessage (frame, size, reply, replyLength, payload == VBorelineMessage::payloadDSPMultiple);
        else if (payload == VBorelineMessage::payloadCPU)
            result = vhandleTCPCPUMessage (frame, length, reply, replyLength);
        else if (payload == VBorelineMessage::payloadPCData)
            result = vhandleTCPPCConfigMessage (frame, size, reply, replyLength);
        else
        {
            VUtility::VlogMessageString (1, "VBorelineService->VtcpMessageHandler: Unexpected Payload :" + juce::String ((int) payload));
            result = resultUnknownPayload;
        }
    }
    catch (...)
    {
        VUtility::VlogMessage (1, "VBorelineService->VtcpMessageHandler: Exception detected! Skipping message...");
        // An exception may come after an answer was built, so its length is cleared and the reply
        // counts as empty.
        replyLength = 0;
    }
    // The flag is independent of the reply. An unknown CPU command sets it although an answer was
    // built, while an unknown payload sets it with a reply length of 0.
    flag = result != resultHandled;
}

// Builds a complete answer frame inside the reply block, addressed with the source ID of the
// request. The command, preset and sequence are used only for CPU answers, and dspAddress only for
// the others. replyLength is cleared at the start and set at the very end, so any failure on the
// way leaves it at 0.
void VBorelineService::vbuildAnswer (const uint8_t* request, int length, int payloadType, uint16_t command,
                                     uint16_t preset, uint16_t sequence, uint8_t result, juce::MemoryBlock& reply,
                                     int& replyLength, const uint8_t* dspAddress)
{
    replyLength = 0;
    uint8_t sourceID[6] = {};
    // A request too short to hold a source ID leaves the six bytes at zero, and the answer is
    // still built.
    if (length > VBorelineMessage::destinationIDOffset)
        std::memcpy (sourceID, request + VBorelineMessage::sourceIDOffset, 6);

    const int answerSize = payloadType == VBorelineMessage::payloadCPU
                               ? VBorelineMessage::frameOverhead + VBorelineCPUPayload::cpuHeaderLength
                               : VBorelineMessage::frameOverhead + VBorelineDSPAddress::addressSize;
    // The block only grows and is never shrunk, so it can be larger than the answer. Callers must
    // go by replyLength and not by the size of the block. Zeroing it removes the remains of an
    // earlier reply.
    reply.setSize ((size_t) juce::jmax ((int) reply.getSize(), answerSize));
    reply.fillWith (0);
    auto* block = static_cast<uint8_t*> (reply.getData());

    std::unique_ptr<VBorelineMessage> answer;
    VBorelineCPUCommandMessage* cpu = nullptr;
    if (payloadType == VBorelineMessage::payloadCPU)
    {
        auto cpuAnswer = std::make_unique<VBorelineCPUCommandMessage>();
        // The plain pointer is taken before the move because VloadCommand is called through the
        // derived type. It stays valid as long as answer owns the object.
        cpu = cpuAnswer.get();
        answer = std::move (cpuAnswer);
    }
    else
        answer = std::make_unique<VBorelineMessage> (std::make_unique<BorelineAnswerAddressPayload>());
    // The message works directly on the reply's memory, so the writes through block below land in
    // the same frame and nothing is copied at the end. The block must not be resized from here on.
    if (! answer->VinitializeMessage (block, (uint32_t) answerSize))
        return;

    if (cpu != nullptr)
        cpu->VloadCommand (command, preset, sequence);
    else
    {
        // The general message is used for DSP answers, so the payload type and the address are put
        // into the frame by hand.
        block[VBorelineMessage::payloadTypeOffset] = (uint8_t) payloadType;
        if (dspAddress != nullptr)
            std::memcpy (block + VBorelineMessage::payloadOffset, dspAddress, VBorelineDSPAddress::addressSize);
    }
    // Result code, IDs and link type must be in place before the length and CRC are updated, since
    // a later change would not be reflected in them.
    answer->VsetResultCode (result);
    answer->VloadMessageDeviceIDs (sourceID);
    answer->VsetLinkType (VBorelineMessage::linkTCP);
    const int answerLength = answer->VupdateMessageLengthAndCRC();
    // The two bytes after the counted length belong to the reply: a length of 40 gives a
    // replyLength of 42.
    if (answerLength > 0)
        replyLength = answerLength + 2;
}

//==============================================================================
uint8_t VBorelineService::vhandleTCPCPUMessage (uint8_t* frame, int length, juce::MemoryBlock& reply, int& replyLength)
{
    // The two bytes taken off by the caller are added again, because the message classes expect
    // the whole frame: a length of 60 gives 62.
    const int frameSize = length + 2;
    const auto available = (size_t) juce::jmax (0, frameSize);
    const uint16_t command = VBorelineCPUMessage::VgetCPUCommand (frame, length, available);
    const uint16_t preset = VBorelineCPUMessage::VgetCPUPresetNumber (frame, length, available);
    const uint16_t sequence = VBorelineCPUMessage::VgetCPUPayloadSequence (frame, length, available);
    uint8_t result = resultHandled;
    // By default a command is answered with its own number plus the answer bit. Cases below that
    // need another number overwrite it.
    uint16_t answerCommand = (uint16_t) (command | VBorelineCPUMessage::answerBit);

    switch (command)
    {
        // Nothing to do except send the common answer after the switch.
        case 0x0001:
            break;

        case 0x0036:
            // This command is answered with 0x8001 and not with a number formed from its own.
            answerCommand = 0x8001;
            break;

        case 0x000B:
        {
            VBorelineCPUDeviceNameMessage request;
            // The name is taken over and the system device saved only if the frame can be read and
            // an own device is set. Otherwise neither is touched.
            if (request.VinitializeMessage (frame, (uint32_t) frameSize) && ownDevice != nullptr)
            {
                ownDevice->VsetDeviceName (request.VreadDeviceName());
                VSystemDevice::VsaveSystemDevice();
            }
            break;
        }

        case 0x000D:
        {
            VBorelineCPUActionMessage request;
            // Only an argument of 1 means on. Any other argument, or a frame that cannot be read,
            // is reported to the listeners as off.
            const bool on = request.VinitializeMessage (frame, (uint32_t) frameSize) && request.VreadArgument() == 1;
            vcallDeviceListeners ([on] (VBorelineDeviceServiceListener& l) { l.VidentifyRequestReceived (on); });
            break;
        }

        default:
        {
            int index = -1, action = -1;
            // The search ends at the first row that contains the command, and the row and the step
            // come out together. For 0x001E, row 0 gives -1, then row 1 matches its data command,
            // so index is 1 and action is 1.
            for (int i = 0; i < numReceiveBuffers && index < 0; ++i)
            {
                const auto& entry = borelineReceiveBufferTable[i];
                action = command == entry.begin ? 0 : command == entry.data ? 1 : command == entry.end ? 2 : -1;
                if (action >= 0)
                    index = i;
            }
            if (index < 0)
            {
                VUtility::VlogMessageString (1, "VBorelineService->vhandleTCPCPUMessage: Unexpected CPU command received :"
                                                    + juce::String::formatted ("0x%4x", (unsigned) command));
                // An answer with the result code: the station learns at once that the
                // command is unknown instead of waiting out its reply time.
                vbuildAnswer (frame, length, VBorelineMessage::payloadCPU, answerCommand, preset, sequence,
                              resultUnknownCommand, reply, replyLength);
                return resultUnknownCommand;
            }
            // Only the data step reads a payload, so begin and end are passed on without a
            // message.
            if (action == 1)
            {
                auto segment = borelineReceiveSegmentMessage (index);
                // A frame that does not initialise never reaches the buffer, so the expected
                // segment number stays as it was and the transfer remains open.
                if (! segment->VinitializeMessage (frame, (uint32_t) frameSize))
                    result = resultBadSegment;
                else
                    result = vhandleBulkDataLoadMessage (index, action, segment.get());
            }
            else
            {
                result = vhandleBulkDataLoadMessage (index, action, nullptr);
            }
            // The data command 0x0016, for example, is answered with 0x8016.
            answerCommand = (uint16_t) (command + 0x8000);
            break;
        }
    }

    // Failures are answered too, with the reason in the result code. Preset and sequence are
    // returned as received.
    vbuildAnswer (frame, length, VBorelineMessage::payloadCPU, answerCommand, preset, sequence, result, reply, replyLength);
    return result;
}

// Runs one step of a transfer: 0 begins, 1 adds a segment, 2 ends. Each buffer has its own state,
// so transfers into different buffers may overlap, while one buffer takes a single transfer at a
// time. The message is used only by step 1.
uint8_t VBorelineService::vhandleBulkDataLoadMessage (int index, int action, VBorelineCPUDataLoadMessage* dataMessage)
{
    if (index < 0 || index >= numReceiveBuffers)
        return resultUnknownCommand;

    // The lock is held through the file work as well, because the receiving mark, the segment
    // number and the stream have to change together.
    const juce::ScopedLock sl (receiveLock);
    auto& buffer = receiveBuffers[index];
    // This clears the transfer state but leaves the stream alone, so a step that has one open must
    // close it itself.
    auto reset = [&buffer]
    {
        buffer.receiving = false;
        buffer.expectedSegment = 0;
    };

    switch (action)
    {
        case 0:
        {
            // A second begin does not restart a running transfer: it is refused, and the file and
            // segment number stay as they are.
            if (buffer.receiving)
                return resultAlreadyReceiving;
            // The buffer is marked before the file work starts, so every failure below has to call
            // reset. Without it, each later begin would be refused as already receiving.
            buffer.receiving = true;
            buffer.expectedSegment = 0;
            const auto file = VSystemSettings::get().VgetApplicationDataFolder().getChildFile (borelineReceiveBufferTable[index].fileName);
            // A leftover stream is closed before its file is deleted, since an open file can block
            // deletion on some systems. The deletion itself is needed because a
            // juce::FileOutputStream opened on an existing file writes at its end, which would
            // append the new data to the old.
            buffer.stream.reset();
            if (file.exists() && ! file.deleteFile())
            {
                VUtility::VlogMessageString (1, "VBorelineService->vhandleBulkDataLoadMessage: Error deleting old temp file :"
                                                    + file.getFullPathName());
                reset();
                return resultFileError;
            }
            file.getParentDirectory().createDirectory();
            auto stream = std::make_unique<juce::FileOutputStream> (file);
            if (! stream->openedOk() || stream->failedToOpen())
            {
                VUtility::VlogMessageString (1, "VBorelineService->vhandleBulkDataLoadMessage: Error opening temp file :"
                                                    + file.getFullPathName());
                reset();
                return resultFileError;
            }
            // The stream is handed to the buffer only once it has opened, so a failed begin leaves
            // none behind.
            buffer.stream = std::move (stream);
            return resultHandled;
        }

        case 1:
        {
            if (! buffer.receiving)
                return resultNotReceiving;
            if (buffer.stream == nullptr)
            {
                VUtility::VlogMessage (1, "VBorelineService->vhandleBulkDataLoadMessage: No open temp file. Transfer aborted!");
                reset();
                return resultFileError;
            }
            // These starting values also appear in the log line below when no segment could be
            // read.
            uint16_t segment = 0, size = 0;
            const uint8_t* data = nullptr;
            const bool read = dataMessage != nullptr && dataMessage->VgetDataSegmentSizeAndBufferFromMessage (segment, data, size);
            // Segments must arrive without gaps or repeats, starting at 0, and must not be empty.
            // After segments 0 and 1 the next number is 2. A repeated 1 is then refused without
            // changing the file or the count, and the transfer can still go on with 2.
            if (read && segment == buffer.expectedSegment && size != 0)
            {
                buffer.stream->write (data, size);
                ++buffer.expectedSegment;
                return resultHandled;
            }
            VUtility::VlogMessageString (1, "VBorelineService->vhandleBulkDataLoadMessage: Invalid sequence with size:"
                                                + juce::String ((int) size) + " Expecting sequence:"
                                                + juce::String ((int) buffer.expectedSegment) + " Got sequence:"
                                                + juce::String ((int) segment));
            return resultBadSegment;
        }

        case 2:
            if (! buffer.receiving)
                return resultNotReceiving;
            // After this the buffer accepts a new begin. The file stays in the data folder under
            // the name in its table row until that begin deletes it.
            reset();
            if (buffer.stream != nullptr)
                buffer.stream->flush();
            buffer.stream.reset();
            return resultHandled;

        default:
            VUtility::VlogMessageString (1, "VBorelineService->vhandleBulkDataLoadMessage: Unexpected Action :" + juce::String (action));
            return resultUnknownCommand;
    }
}

uint8_t VBorelineService::vhandleTCPPCConfigMessage (uint8_t* frame, int frameSize, juce::MemoryBlock& reply, int& replyLength)
{
    const int length = frameSize - 2;
    const uint16_t command = VBorelineCPUMessage::VgetCPUCommand (frame, length, (size_t) juce::jmax (0, frameSize));
    const char* removeText = nullptr;
    juce::String fileName;
    uint16_t answerCommand = 0;
    bool firmware = false;

    // The command selects the target name, the log text and the answer number. Panel configuration
    // and firmware have fixed names, while an image leaves fileName empty so that the name carried
    // in the frame is used.
    switch (command)
    {
        case VBorelineCPUPCDataLoadMessage::commandPanelConfig:
            fileName = "ControlPanelConfig.xml";
            removeText = "VBorelineService::vhandleTCPPCConfigMessage: error removing old config File:";
            answerCommand = 0x8201;
            break;
        case VBorelineCPUPCDataLoadMessage::commandPanelImage:
            removeText = "VBorelineService::vhandleTCPPCConfigMessage: error removing old iamge File:";
            answerCommand = 0x8203;
            break;
        case VBorelineCPUPCDataLoadMessage::commandAndroidFirmware:
            fileName = "MarwenControlFW.zip";
            removeText = "VBorelineService::vhandleTCPPCConfigMessage: error removing old firmware File:";
            answerCommand = 0x8205;
            firmware = true;
            break;
        default:
            VUtility::VlogMessageString (1, "VBorelineService->vhandleTCPPCConfigMessage: Unexpected CPU command received :"
                                                + juce::String::formatted ("0x%4x", (unsigned) command));
            vbuildAnswer (frame, length, VBorelineMessage::payloadCPU, (uint16_t) (command | 0x8000), 0, 0,
                          resultUnknownCommand, reply, replyLength);
            return resultUnknownCommand;
    }

    VBorelineCPUPCDataLoadMessage request;
    juce::String carriedName;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint8_t result = resultHandled;
    // The order matters: name and data are looked up only after the message has accepted the
    // frame.
    if (! request.VinitializeMessage (frame, (uint32_t) frameSize)
        || ! request.VgetDataSizeAndBufferFromMessage (carriedName, data, size))
    {
        result = resultBadSegment;
    }
    else
    {
        // Only the image command gets here without a name. A carried "img/logo.png" is stored as
        // "logo.png", directly in the data folder.
        if (fileName.isEmpty())
            fileName = borelinePlainFileName (carriedName);
        auto& settings = VSystemSettings::get();
        settings.VinitializeDefaults();
        const auto file = settings.VgetApplicationDataFolder().getChildFile (fileName);
        // A carried name with no usable part ends here, before any write. The log shows the name
        // as it was sent, because there is no target file to show.
        if (fileName.isEmpty())
        {
            VUtility::VlogMessageString (1, juce::String (removeText) + carriedName);
            result = resultOldFileKept;
        }
        else if (file.isDirectory() || ! file.getParentDirectory().createDirectory()
                 || ! VUtility::VwriteDataToFile (file, data, size, VUtility::VFileAccess::ownerOnly))
        {
            // The old file is replaced only by a complete new one (owner-only: panel
            // data may carry passwords); a failed write keeps it and says so.
            VUtility::VlogMessageString (1, juce::String (removeText) + file.getFullPathName());
            result = resultOldFileKept;
        }
        else
        {
            // Listeners are called only after the write has succeeded, so they can read the new
            // file at once. Panel configuration and images share one notification, and firmware
            // has its own.
            vcallDeviceListeners ([firmware] (VBorelineDeviceServiceListener& l)
            {
                if (firmware)
                    l.VPCFirmwareReceived();
                else
                    l.VPCPanelDataReceived();
            });
        }
    }
    // Preset and sequence are sent as 0, since this handler does not read them from the request.
    vbuildAnswer (frame, length, VBorelineMessage::payloadCPU, answerCommand, 0, 0, result, reply, replyLength);
    return result;
}

uint8_t VBorelineService::vhandleTCPDSPMessage (uint8_t* frame, int frameSize, juce::MemoryBlock& reply, int& replyLength,
                                                bool multi)
{
    const int length = frameSize - 2;
    // The answer carries the address read last.
    uint8_t lastAddress[VBorelineDSPAddress::addressSize] = {};
    if (multi)
    {
        // The values themselves are dealt with in this call. The lines after it only find the
        // address to put into the answer.
        vhandleDSPMultiWriteFrame (frame, frameSize, "vhandleTCPDSPMultiWriteMessage");
        // The declared count is read only if the length covers the count field, otherwise it is
        // taken as 0.
        const int declared = length >= VBorelineMessage::headerLength + 2
                                 ? (int) VBorelineField::VreadNumber (frame + VBorelineMessage::payloadOffset, 2) : 0;
        const int carried = (length - VBorelineMessage::headerLength - 2) / VBorelineDSPAddress::entrySize;
        // The count is limited by what is declared, what the frame carries and the maximum, so the
        // copy below stays inside the frame. With 10 declared and 3 carried it is 3, and the
        // address is taken from the third entry, two entries after the count field. In a very
        // short frame carried can be negative, and then nothing is copied.
        const int count = juce::jmin (declared, carried, VBorelineDSPAddress::maximumEntries);
        if (count > 0)
            std::memcpy (lastAddress, frame + VBorelineMessage::payloadOffset + 2 + (count - 1) * VBorelineDSPAddress::entrySize,
                         VBorelineDSPAddress::addressSize);
    }
    else if (vhandleDSPWriteFrame (frame, frameSize, "vhandleTCPDSPMessage"))
    {
        // A single write has no count field, so its address starts right at the payload. If the
        // frame was not accepted, the address in the answer stays all zeros.
        std::memcpy (lastAddress, frame + VBorelineMessage::payloadOffset, VBorelineDSPAddress::addressSize);
    }
    // Single and multiple writes get the same kind of answer, a single DSP payload with one
    // address.
    vbuildAnswer (frame, length, VBorelineMessage::payloadDSP, 0, 0, 0, resultHandled, reply, replyLength, lastAddress);
    return resultHandled;
}
