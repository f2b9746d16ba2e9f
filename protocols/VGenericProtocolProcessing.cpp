/*
 * Keeps a device registration's messages in lists that share one index and decides tick by tick
 * which message is due. Adding a message seeds its time counter; the due check advances that
 * counter and resets it on a hit, so it is a counting step rather than a plain query. Walking the
 * codecs leaves the record unchanged.
 */
#include "protocols/VGenericProtocolProcessing.h"

VGenericProtocolProcessing::VGenericProtocolProcessing (const VGenericProtocolDescription* protocol,
                                                        const juce::String& deviceAddress,
                                                        int protocolPort, int udpPort)
    : description (protocol), address (deviceAddress), port (protocolPort), dynamicUDPPort (udpPort)
{
}

VGenericProtocolProcessing::~VGenericProtocolProcessing() = default;

bool VGenericProtocolProcessing::VaddMessage (std::unique_ptr<VGenericMessage> codec, int period, int startOffset, int sendGap)
{
    if (codec == nullptr)
        return false;

    for (const auto* existing : codecs)
        if (existing->VgetDefinition() == codec->VgetDefinition())
            return false;

    int length = 0;
    // The list stores this pointer, not a copy of the bytes.
    const uint8_t* bytes = codec->VgetMessageBuffer (length);

    messageBytes.add (bytes);
    messageLengths.add (length);
    periods.add (period);
    startOffsets.add (startOffset);
    // Seeds the counter so that only the offset is left to count: period 1000 with offset 400
    // starts at 600 and is due at the second tick.
    elapsed.add (period <= 0 ? 0 : startOffset <= 0 ? period : period - startOffset);
    sendGaps.add (sendGap);
    codecs.add (codec.release());
    return true;
}

bool VGenericProtocolProcessing::VisMessageDue (int index)
{
    if (! juce::isPositiveAndBelow (index, periods.size()) || ! juce::isPositiveAndBelow (index, elapsed.size())
        || ! juce::isPositiveAndBelow (index, startOffsets.size()))
        return false;

    auto& counted = elapsed.getReference (index);
    auto& offset = startOffsets.getReference (index);
    const int period = periods.getUnchecked (index);

    if (period <= 0)
    {
        if (offset <= 0)
            return false;
        counted += tickMilliseconds;
        // The comparison is strict: an offset of 400 is due at the third tick, when 600 is
        // counted.
        if (counted <= offset)
            return false;
        counted = 0;
        // Without an offset the one-shot branch returns early, so the message cannot fire again.
        offset = -1;
        return true;
    }

    counted += tickMilliseconds;
    if (counted < period)
        return false;
    // The excess is dropped, not carried over: period 500 is due every third tick, at 600.
    counted = 0;
    return true;
}

int VGenericProtocolProcessing::VgetSendGap (int index) const
{
    return juce::isPositiveAndBelow (index, sendGaps.size()) ? sendGaps.getUnchecked (index) : -1;
}

VGenericMessage* VGenericProtocolProcessing::VgetNextMessage (int& index) const
{
    if (! juce::isPositiveAndBelow (index, codecs.size()))
    {
        index = -1;
        return nullptr;
    }
    auto* codec = codecs.getUnchecked (index);
    index = index + 1 < codecs.size() ? index + 1 : -1;
    return codec;
}

void VGenericProtocolProcessing::VsetParameter (std::unique_ptr<VDSPGenericParameterID> newParameter)
{
    parameter = std::move (newParameter);
}

bool VGenericProtocolProcessing::VsetBusy() noexcept
{
    bool expected = false;
    // Test and set are one atomic step, so two threads cannot both get true.
    return busy.compare_exchange_strong (expected, true);
}
