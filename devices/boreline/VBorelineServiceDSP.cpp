// The second-line service's DSP parameter requests: single reads and writes, the
// multi-read of a list of parameters, and the request frames as hex text.
#include "devices/boreline/VBorelineService.h"

#include "core/VLog.h"
#include "devices/boreline/VBorelineDSPMessage.h"
#include "model/identity/VDeviceID.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "net/VListenerCalls.h"

namespace
{
const char* const dspWriteFailure = "VBorelineService->VsendDSPWriteCommand: Error sending DSP write command. Send Aborted!";
const char* const dspReadFailure = "VBorelineService->VsendDSPReadCommand: Error sending DSP read command. Send Aborted!";

/** Entries a received multi-write frame carries by its length field. */
int borelineDSPCarriedEntries (const VBorelineMessage& reply)
{
    // Only whole entries count, because the integer division drops a partial one at the end. What
    // remains after the header and the count field may be two entries and three stray bytes, which
    // gives 2. A frame too short for either gives 0 instead of a negative count.
    const int length = (int) reply.VreadMessageLength() - VBorelineMessage::headerLength - VBorelineDSPMultiPayload::countLength;
    return length > 0 ? length / VBorelineDSPAddress::entrySize : 0;
}
} // namespace

bool VBorelineService::VsendDSPWriteCommand (const VDeviceID* device, const VDSPPeloraParameterID* parameterID, int32_t value)
{
    VBorelineDSPWriteMessage request;
    VBorelineDSPMessage answer;
    // Both buffers are prepared before anything is sent. A failure here returns false without the
    // log line that a failed send produces.
    if (! request.VinitializeMessage() || ! answer.VinitializeMessage())
        return false;
    request.VloadWrite (parameterID, value);

    // The checks run from left to right, so the device and the TCP client are known to exist
    // before the send is tried. The content of the answer is not examined here: true means that
    // vtcpSendCommandAndGetReply succeeded.
    if (device == nullptr || vgetTCPClient() == nullptr || ! vtcpSendCommandAndGetReply (device, request, answer))
    {
        VUtility::VlogMessage (1, dspWriteFailure);
        return false;
    }
    return true;
}

// parameterID works in both directions: its address goes into the request, and the address in the
// answer is then read back into it. The caller's value is written only on success and only when
// parameterID is not null.
bool VBorelineService::VsendDSPReadCommand (const VDeviceID* device, VDSPPeloraParameterID* parameterID, int32_t& value)
{
    VBorelineDSPReadMessage request;
    VBorelineDSPWriteMessage answer;
    if (! request.VinitializeMessage() || ! answer.VinitializeMessage())
        return false;
    request.VloadAddress (parameterID);

    if (device == nullptr || vgetTCPClient() == nullptr || ! vtcpSendCommandAndGetReply (device, request, answer))
    {
        VUtility::VlogMessage (1, dspReadFailure);
        return false;
    }
    // An answer too short to carry address and value holds no value: the buffer's
    // zeros would be reported as one.
    if (answer.VreadMessageLength() < (uint16_t) (VBorelineMessage::headerLength + VBorelineDSPAddress::entrySize))
    {
        VUtility::VlogMessage (1, dspReadFailure);
        return false;
    }

    int32_t answered = 0;
    VDSPPeloraParameterID received;
    // Without a parameterID the answer goes into the local object, which needs the device ID set
    // first. Listeners are then still told, while the caller's value stays untouched.
    VDSPPeloraParameterID* reported = parameterID != nullptr ? parameterID : &received;
    if (parameterID == nullptr)
        received.VsetDeviceID (device->VgetID());
    answer.VreadWrite (*reported, answered);
    // The key is computed after the answer has been read into the object, so that it matches the
    // address just received.
    reported->VcomputeParameterKey();
    if (parameterID != nullptr)
        value = answered;

    const auto deviceID = (juce::int64) device->VgetID();
    // reported may point at the local object above, so a listener must not keep the pointer after
    // the call.
    vcallDSPListeners ([&] (VBorelineDSPServiceListener& l) { l.VDSPBorelineDataUpdated (deviceID, reported, answered); });
    return true;
}

bool VBorelineService::VsendDSPReadCommand (const VDeviceID* device, const std::vector<VDSPParameterID*>& parameterIDs)
{
    if (device == nullptr || vgetTCPClient() == nullptr)
    {
        VUtility::VlogMessage (1, dspReadFailure);
        return false;
    }

    // The cast drops null pointers and parameters of other classes, and the type check keeps only
    // DSP type 0. If nothing is left, the loop below sends nothing and the method returns true.
    std::vector<const VDSPPeloraParameterID*> wanted;
    for (auto* parameter : parameterIDs)
        if (auto* firstParty = dynamic_cast<const VDSPPeloraParameterID*> (parameter))
            if (firstParty->VgetDSPType() == 0)
                wanted.push_back (firstParty);

    const auto deviceID = (juce::int64) device->VgetID();
    // The list goes out in batches. With one parameter more than maximumEntries, the first request
    // is full and the second has a count of 1.
    for (size_t start = 0; start < wanted.size(); start += (size_t) VBorelineDSPAddress::maximumEntries)
    {
        const int count = (int) juce::jmin (wanted.size() - start, (size_t) VBorelineDSPAddress::maximumEntries);
        VBorelineDSPMultiReadMessage request;
        VBorelineDSPMultiWriteMessage answer;
        if (! request.VinitializeMessage() || ! answer.VinitializeMessage())
            return false;
        request.VsetCount (count);
        for (int i = 0; i < count; ++i)
            request.VloadEntry (i, *wanted[start + (size_t) i]);
        // The expected count is set before VfitBufferToMessage, so that the answer buffer is sized
        // for as many entries as were asked for.
        answer.VsetCount (count);
        if (! answer.VfitBufferToMessage() || ! vtcpSendCommandAndGetReply (device, request, answer))
        {
            VUtility::VlogMessage (1, dspReadFailure);
            // Batches answered before this point have already been reported to the listeners, so
            // false can follow a partial update.
            return false;
        }

        // The smaller number wins: an answer that declares 5 entries but has room for 3 in its
        // length yields 3.
        const int answered = juce::jmin (answer.VgetCount(), borelineDSPCarriedEntries (answer));
        for (int i = 0; i < answered; ++i)
        {
            VDSPPeloraParameterID parameterID;
            int32_t value = 0;
            if (! answer.VreadEntry (i, parameterID, value))
                break;
            parameterID.VsetDeviceID ((uint64_t) deviceID);
            parameterID.VcomputeParameterKey();
            vcallDSPListeners ([&] (VBorelineDSPServiceListener& l) { l.VDSPBorelineDataUpdated (deviceID, &parameterID, value); });
        }
    }
    return true;
}

//==============================================================================
juce::String VBorelineService::vframeText (const VDeviceID& device, VBorelineMessage& message)
{
    // IDs and link type are set before the length and CRC update, so that the text shows the frame
    // in its final state.
    message.VloadMessageDeviceIDs (device.VgetMAC());
    message.VsetLinkType (VBorelineMessage::linkTCP);
    if (message.VupdateMessageLengthAndCRC() == 0)
        return {};
    uint32_t size = 0;
    const auto* frame = message.VgetFrameBuffer (size);
    juce::String text;
    // Each byte takes two hex digits and a space, so the bytes 0x0a 0xff become "0a ff " with a
    // trailing space.
    text.preallocateBytes ((size_t) size * 3);
    for (uint32_t i = 0; frame != nullptr && i < size; ++i)
        text << juce::String::formatted ("%02x ", (unsigned) frame[i]);
    return text;
}

void VBorelineService::VobtainDSPReadCommandString (const VDeviceID* device, const VDSPPeloraParameterID* parameterID,
                                                    juce::String& text)
{
    // The text is cleared first, so an early return leaves it empty instead of showing an older
    // frame.
    text.clear();
    VBorelineDSPReadMessage request;
    if (device == nullptr || ! request.VinitializeMessage())
        return;
    request.VloadAddress (parameterID);
    text = vframeText (*device, request);
}

void VBorelineService::VobtainDSPWriteCommandString (const VDeviceID* device, const VDSPPeloraParameterID* parameterID,
                                                     int32_t value, juce::String& text)
{
    text.clear();
    VBorelineDSPWriteMessage request;
    if (device == nullptr || ! request.VinitializeMessage())
        return;
    request.VloadWrite (parameterID, value);
    text = vframeText (*device, request);
}
