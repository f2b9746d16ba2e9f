// The second-line service's composite TCP requests: extended, simple and action
// messages, and the segmented transfers with their progress reports.
#include "devices/boreline/VBorelineService.h"

#include "core/VLog.h"
#include "devices/boreline/VBorelineCPUDataLoadMessage.h"
#include "model/identity/VDeviceID.h"
#include "net/VListenerCalls.h"
#include "texts/VTextTables.h"

#include <vector>

namespace
{
/** The preset number a data message carries. */
uint16_t presetOf (VBorelineCPUDataLoadMessage& message)
{
    // VreadCommand hands back three values at once; the command and the sequence are read only to
    // get at the preset.
    uint16_t command = 0, preset = 0, sequence = 0;
    message.VreadCommand (command, preset, sequence);
    return preset;
}
} // namespace

// Adds no work of its own: vexchange runs under this entry's name with fixed flags, and its result
// is returned unchanged.
bool VBorelineService::vtcpSendExtendedMessageCommandAndGetReply (const VDeviceID* device, VBorelineMessage& request,
                                                                  VBorelineMessage& reply)
{
    return vexchange ("vtcpSendExtendedMessageCommandAndGetReply", device, request, reply, false, true, true);
}

// Common tail of the two simple senders below. The reply lands in a local message that is dropped
// on return, so callers learn only whether the exchange succeeded. The command argument serves the
// log line alone; it must be the one already loaded into the request, or the log names the wrong
// command.
bool VBorelineService::vsendCPURequest (const VDeviceID* device, VBorelineMessage& request, uint16_t command,
                                        const char* failureText)
{
    VBorelineCPUCommandMessage reply;
    reply.VinitializeMessage();
    if (vtcpSendCommandAndGetReply (device, request, reply))
        return true;
    VUtility::VlogMessageString (1, juce::String (failureText) + " Command:"
                                        + juce::String::formatted ("0x%4x", (unsigned) command));
    return false;
}

// Takes no command from the caller: the number is fixed here, and the preset and sequence go out
// as 0.
bool VBorelineService::vtcpSendSimpleCPUCommandMessage (const VDeviceID* device)
{
    constexpr uint16_t command = 0x0049;
    VBorelineCPUCommandMessage request;
    request.VinitializeMessage();
    request.VloadCommand (command, 0, 0);
    return vsendCPURequest (device, request, command,
                            "VBorelineService->vtcpSendSimpleCPUCommandMessage: Error sending simple command request to device!");
}

// Differs from the simple command in its message type, which has room for a one-byte argument, and
// in leaving the command to the caller. The preset and sequence stay 0.
bool VBorelineService::vtcpSendSimpleCPUActionCommandMessage (const VDeviceID* device, uint16_t command, uint8_t argument)
{
    VBorelineCPUActionMessage request;
    request.VinitializeMessage();
    request.VloadCommand (command, 0, 0);
    request.VloadArgument (argument);
    return vsendCPURequest (device, request, command,
                            "VBorelineService->vtcpSendSimpleCPUActionCommandMessage: Error sending TCP action message to device!");
}

//==============================================================================
void VBorelineService::vreportProgress (const VDeviceID& device, uint32_t segment, uint32_t count, int captionNumber)
{
    const auto deviceID = (juce::int64) device.VgetID();
    // A transfer of a single segment is first and last at once, so listeners must accept both
    // flags in one call.
    const bool first = segment == 0;
    const bool last = segment + 1 == count;
    // Runs from 0.0 at the first segment to exactly 1.0 at the last: with 5 segments, segment 2
    // gives 2 / 4 = 0.5. A single segment would divide by zero and counts as complete instead.
    const double fraction = count > 1 ? (double) segment / (double) (count - 1) : 1.0;
    const juce::String caption = VUtility::VgetCaptionText (captionNumber);
    vcallDeviceListeners ([&] (VBorelineDeviceServiceListener& l)
    {
        l.VDeviceLocalProgressUpdate (deviceID, first, last, caption, fraction);
    });
}

// Turns a size into a number of segments from 1 to 65535. On any refusal it logs under the calling
// entry's name, leaves the count at 0 and returns false, so the loops that use the count never
// start.
bool VBorelineService::vcountSegments (const char* name, uint32_t totalSize, uint32_t segmentSize, uint32_t& count)
{
    const juce::String prefix = juce::String ("VBorelineService->") + name + ": ";
    count = 0;
    if (segmentSize == 0)
    {
        VUtility::VlogMessageString (1, prefix + "Invalid segment size:0");
        return false;
    }
    // Rounds up so that a partial last segment counts: 1000 bytes in segments of 256 give 1255 /
    // 256 = 4. The sum is taken in 64 bits because a total near the 32-bit limit would wrap when
    // the segment size is added.
    const uint64_t segments = ((uint64_t) totalSize + segmentSize - 1) / segmentSize;
    // Only a total size of 0 ends here, since one byte already rounds up to one segment. An empty
    // transfer is therefore refused, not reported as done.
    if (segments == 0)
    {
        VUtility::VlogMessageString (1, prefix + "Number of segment is less than or equal zero");
        return false;
    }
    // The segment number travels in 16 bits: a longer transfer would wrap and end
    // early while reporting success.
    if (segments > 0xFFFF)
    {
        VUtility::VlogMessageString (1, prefix + "Number of segment " + juce::String ((juce::int64) segments)
                                            + " is more than 65535");
        return false;
    }
    count = (uint32_t) segments;
    return true;
}

// Gate for both transfers, passed before anything is built or sent. The later code relies on it:
// the progress report dereferences the device without another check.
bool VBorelineService::vcanStartSequence (const VDeviceID* device, const juce::String& prefix)
{
    // Either a TCP client or an exchange set in the options is enough; only the lack of both stops
    // the transfer.
    if (vgetTCPClient() == nullptr && options.exchange == nullptr)
    {
        VUtility::VlogMessageString (1, prefix + "cannot obtain TCP client! Message sending abort");
        return false;
    }
    if (device == nullptr)
    {
        VUtility::VlogMessageString (1, prefix + "Null device to send to! Operation aborted!");
        return false;
    }
    return true;
}

// Sends the begin and end frames of both transfers. The word passed as "which" and the command
// number appear only in the log line; the frame must already be loaded.
bool VBorelineService::vsendSequenceFrame (const VDeviceID* device, VBorelineMessage& frame, const juce::String& prefix,
                                           const char* which, int command)
{
    if (vtcpSendCommand (device, frame))
        return true;
    VUtility::VlogMessageString (1, prefix + "Error sending " + which + " message:" + juce::String (command));
    return false;
}

// Reached only once every segment has gone through: the loops return at their first failure, so no
// end frame follows a broken transfer.
bool VBorelineService::vsendSequenceEnd (const VDeviceID* device, uint16_t command, uint16_t preset,
                                         const juce::String& prefix)
{
    VBorelineCPUCommandMessage end;
    end.VinitializeMessage();
    end.VloadCommand (command, preset, 0);
    return vsendSequenceFrame (device, end, prefix, "end", command);
}

bool VBorelineService::vsendLoadSegment (const VDeviceID* device, VBorelineCPUDataLoadMessage& dataMessage,
                                         uint32_t index, const uint8_t* segment, uint16_t length,
                                         const juce::String& prefix)
{
    // This overload of VreadDataSegment takes the number, bytes and length as inputs for the
    // message, and a segment it refuses is not sent. The cast to 16 bits loses nothing, because
    // vcountSegments caps the count at 65535 and the highest index is 65534.
    if (dataMessage.VreadDataSegment ((uint16_t) index, segment, length) && vtcpSendCommand (device, dataMessage))
        return true;
    VUtility::VlogMessageString (1, prefix + "Failed to send load command at segment:" + juce::String ((int) index));
    return false;
}

// Sends a begin frame, moves the segments one by one and closes with an end frame. The data block
// is the source for a load and the destination for a read, and must hold totalSize bytes. A read
// that fails midway leaves the segments already accepted in the block.
bool VBorelineService::vtcpSendCommandSequenceAndGetReply (const VDeviceID* device, int sequenceType, uint16_t beginCommand,
                                                           uint16_t endCommand, int, uint16_t segmentSize,
                                                           VBorelineCPUDataLoadMessage& dataMessage, uint8_t* data,
                                                           uint32_t totalSize, bool readSizeFlag, int captionNumber)
{
    const juce::String prefix = "VBorelineService->vtcpSendCommandSequenceAndGetReply: ";
    if (! vcanStartSequence (device, prefix))
        return false;

    uint16_t dataCommand = 0, preset = 0, sequence = 0;
    // The caller must have loaded the command and preset into the data message beforehand: the
    // preset is repeated in the begin and end frames, and a read also takes its request command
    // from here.
    dataMessage.VreadCommand (dataCommand, preset, sequence);

    VBorelineCPULoadBeginMessage begin;
    begin.VinitializeMessage();
    begin.VloadCommand (beginCommand, preset, 0);
    begin.VloadLoadType();

    // Declared outside the branch because the request reference below may be bound to it for the
    // whole loop.
    VBorelineCPUCommandMessage readRequest;
    if (sequenceType == sequenceRead)
    {
        readRequest.VinitializeMessage();
        readRequest.VloadCommand (dataCommand, preset, 0);
    }
    else if (sequenceType != sequenceLoad)
    {
        VUtility::VlogMessageString (1, prefix + "Invalid Sequence Type:" + juce::String (sequenceType));
        return false;
    }
    // Selects the message that goes out and so carries the segment number. A load sends the data
    // message itself; a read sends the short command and receives into the data message.
    VBorelineCPUMessage& request = sequenceType == sequenceRead ? static_cast<VBorelineCPUMessage&> (readRequest)
                                                                : static_cast<VBorelineCPUMessage&> (dataMessage);

    dataMessage.VsetupFullMessageSize (totalSize);

    uint32_t count = 0;
    if (! vcountSegments ("vtcpSendCommandSequenceAndGetReply", totalSize, segmentSize, count))
        return false;
    auto* payload = dataMessage.VgetDataPayload();
    // The size checks stand before the begin frame, so a transfer refused here has sent the device
    // nothing.
    if (payload == nullptr || segmentSize > payload->VgetCapacity() || (data == nullptr && totalSize > 0))
    {
        VUtility::VlogMessageString (1, prefix + "Segment size " + juce::String ((int) segmentSize)
                                            + " does not fit the data message. Aborted!");
        return false;
    }

    if (! vsendSequenceFrame (device, begin, prefix, "begin", beginCommand))
        return false;

    // Incoming segments are taken out into a scratch block of the capacity first and
    // copied only once their number and length are the expected ones.
    std::vector<uint8_t> scratch (sequenceType == sequenceRead ? payload->VgetCapacity() : 0);

    for (uint32_t i = 0; i < count; ++i)
    {
        // With 1000 bytes in segments of 256, segment 3 starts at 768 and is min (256, 232) = 232
        // bytes long. The product stays below the total size, so it cannot wrap in 32 bits.
        const uint32_t offset = i * segmentSize;
        const auto length = (uint16_t) juce::jmin ((uint32_t) segmentSize, totalSize - offset);
        request.VloadPayloadNubmer ((uint16_t) i);

        if (sequenceType == sequenceLoad)
        {
            if (! vsendLoadSegment (device, dataMessage, i, data + offset, length, prefix))
                return false;
        }
        else
        {
            if (readSizeFlag)
            {
                // Sizes the reply message for exactly this segment before receiving; it matters
                // for the last one, which may be shorter than the rest.
                dataMessage.VsetupCurrentDataSize (length);
                dataMessage.VfitBufferToMessage();
            }
            if (! vtcpSendCommandAndGetReply (device, request, dataMessage))
            {
                VUtility::VlogMessageString (1, prefix + "Failed to send read command at segment:" + juce::String ((int) i));
                return false;
            }
            uint16_t segment = 0, received = 0;
            // A reply with another segment's number or an unexpected length ends the transfer. As
            // the length must match, the copy below cannot run past the end of the caller's block.
            if (! dataMessage.VreadDataSegment (&segment, scratch.data(), &received) || segment != i || received != length)
            {
                VUtility::VlogMessageString (1, prefix + "return buffer wrong at segment:" + juce::String ((int) i));
                return false;
            }
            std::memcpy (data + offset, scratch.data(), length);
        }

        vreportProgress (*device, i, count, captionNumber);
    }

    return vsendSequenceEnd (device, endCommand, preset, prefix);
}

// The load half of the sequence above with fixed begin and end commands, a fixed segment size and
// a begin frame that also announces the file. The data message keeps the command the caller gave
// it.
bool VBorelineService::vtcpSendFileLoadCommandSequenceAndGetReply (const VDeviceID* device, int, int, int,
                                                                   const juce::String& fileName, const juce::String& digest,
                                                                   int, VBorelineCPUDataLoadMessage& dataMessage,
                                                                   const uint8_t* data, uint32_t totalSize, int)
{
    const juce::String prefix = "VBorelineService->vtcpSendFileLoadCommandSequenceAndGetReply: ";
    if (! vcanStartSequence (device, prefix))
        return false;

    // Files go in segments of the file-load payload's capacity.
    constexpr auto fileSegmentSize = VBorelineCPUFileLoadPayload::segmentCapacity;
    dataMessage.VsetupFullMessageSize (totalSize);
    uint32_t count = 0;
    if (! vcountSegments ("vtcpSendFileLoadCommandSequenceAndGetReply", totalSize, fileSegmentSize, count))
        return false;
    if (data == nullptr)
    {
        VUtility::VlogMessageString (1, prefix + "No data to load. Aborted!");
        return false;
    }

    const auto preset = presetOf (dataMessage);
    VBorelineCPUFileLoadBeginMessage begin;
    begin.VinitializeMessage();
    begin.VloadCommand (fileLoadBeginCommand, preset, 0);
    // The file name, digest and total size travel only in this frame; the segments that follow
    // carry just their number and bytes.
    begin.VloadFileLoadBegin (fileName, digest, totalSize);
    if (! vsendSequenceFrame (device, begin, prefix, "begin", fileLoadBeginCommand))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t offset = i * (uint32_t) fileSegmentSize;
        const auto length = (uint16_t) juce::jmin ((uint32_t) fileSegmentSize, totalSize - offset);
        dataMessage.VloadPayloadNubmer ((uint16_t) i);
        if (! vsendLoadSegment (device, dataMessage, i, data + offset, length, prefix))
            return false;
        // Reported after the segment was sent, so a failed segment never shows as progress. The
        // caption is fixed for files.
        vreportProgress (*device, i, count, 281);
    }
    return vsendSequenceEnd (device, fileLoadEndCommand, preset, prefix);
}
