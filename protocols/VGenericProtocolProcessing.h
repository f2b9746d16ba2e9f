#pragma once

#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VGenericMessage.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <cstdint>
#include <memory>

class VGenericProtocolDescription;

/**
    One registration of a device with the generic-protocol service: the ready codecs
    of one purpose (the protocol's periodic messages, its TCP start-up messages or its
    incoming messages), their timing, the device's parameter identifier and the flags
    through which the service thread, the receive path and the clean-up share it.

    Per message it keeps, in parallel lists of one length: the codec, the bytes and
    length of its encoding when it was added (sent again as they are), the period,
    the start offset, the time counted towards the next send and the send gap, all in
    milliseconds. The service ticks each message every 200 ms with `VisMessageDue`.

    The record takes no lock: whoever sets busy (refused while busy) has it to itself
    until clearing it, and a record marked for removal is deleted only while not busy.
    The description is not owned; the codecs and the parameter are. A record may hold
    a share of the description's owner (`VholdDescription`), so that the description
    lives as long as a thread may still use the record.
*/
class VGenericProtocolProcessing
{
public:
    /** The time one `VisMessageDue` call stands for. */
    static constexpr int tickMilliseconds = 200;

    VGenericProtocolProcessing (const VGenericProtocolDescription* description, const juce::String& address,
                                int port, int dynamicUDPPort);
    ~VGenericProtocolProcessing();

    //==============================================================================
    /** Takes a codec that has been encoded (or is only used to decode) with its
        timing. Refuses (false, the codec is deleted) null, or a codec whose message
        definition another codec of this record already has. A periodic message first
        goes out after about its start offset, or at the first tick without one. */
    bool VaddMessage (std::unique_ptr<VGenericMessage> codec, int period, int startOffset, int sendGap);

    /** Counts one tick for the message and says whether it is to be sent now: a
        periodic message once per period, a one-shot message (period 0 or less) once,
        at the first tick after its start offset has passed; never without either. */
    bool VisMessageDue (int index);

    /** The message's pause before the next one, or -1 for no such message. */
    int VgetSendGap (int index) const;

    /** The codec at `index`, advancing it to the next one (to -1 after the last); null
        and -1 for an index outside the list. */
    VGenericMessage* VgetNextMessage (int& index) const;

    int VgetNumMessages() const noexcept { return codecs.size(); }

    //==============================================================================
    /** Replaces the owned parameter identifier (the previous one is deleted). */
    void VsetParameter (std::unique_ptr<VDSPGenericParameterID> newParameter);
    VDSPGenericParameterID* VgetParameter() const noexcept { return parameter.get(); }

    const juce::Array<const uint8_t*>& VgetMessageBytes() const noexcept { return messageBytes; }
    const juce::Array<int32_t>& VgetMessageLengths() const noexcept { return messageLengths; }
    const juce::Array<int32_t>& VgetSendGaps() const noexcept { return sendGaps; }
    const VGenericProtocolDescription* VgetDescription() const noexcept { return description; }
    /** Keeps the description's owner alive while the record lives. */
    void VholdDescription (std::shared_ptr<const void> owner) { descriptionOwner = std::move (owner); }
    const juce::String& VgetAddress() const noexcept { return address; }
    int VgetPort() const noexcept { return port; }
    int VgetDynamicUDPPort() const noexcept { return dynamicUDPPort; }

    //==============================================================================
    void VmarkForRemoval() noexcept { removalPending = true; }
    bool VisRemovalPending() const noexcept { return removalPending; }
    /** Removal pending and not busy. */
    bool VcanBeDeleted() const noexcept { return removalPending && ! busy; }
    /** Takes the record for use; false when someone else has it. */
    bool VsetBusy() noexcept;
    void VclearBusy() noexcept { busy = false; }
    bool VisBusy() const noexcept { return busy; }

private:
    juce::OwnedArray<VGenericMessage> codecs;
    juce::Array<const uint8_t*> messageBytes;
    juce::Array<int32_t> messageLengths;
    std::unique_ptr<VDSPGenericParameterID> parameter;
    const VGenericProtocolDescription* description = nullptr;
    std::shared_ptr<const void> descriptionOwner;
    juce::String address;
    int32_t port = 0;
    int32_t dynamicUDPPort = 0;
    std::atomic<bool> removalPending { false };
    std::atomic<bool> busy { false };
    juce::Array<int32_t> periods;
    juce::Array<int32_t> startOffsets;
    juce::Array<int32_t> elapsed;
    juce::Array<int32_t> sendGaps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGenericProtocolProcessing)
};
