/*
 * Packs and unpacks the CPU messages that carry ten records in one frame, to ask for preset
 * information and to answer with it. The base message owns the first record and `further` the
 * other nine, so lengths, buffer sizes and layout each add nine records to the main payload's
 * share. A request is filled by VloadMultiCommand; a response has its records placed in the buffer
 * by vlayoutPayloads, and VreadPresetInfo then copies them out by preset number.
 */
#include "devices/boreline/VBorelineCPUPresetInfoMessage.h"

#include "core/VLog.h"

using VBorelineField::VreadText;
using VBorelineField::VwriteText;

//==============================================================================
VBorelineCPUPresetInfoPayload::VBorelineCPUPresetInfoPayload() : VBorelineCPUPayload (71) {}

// The offsets count from the start of a message whose record begins at 19: state at 25, text 1 at
// 26 to 57, hash at 58 to 89, which ends the 71 bytes (19 + 71 = 90).
void VBorelineCPUPresetInfoPayload::VloadPresetInfo (uint8_t state, const juce::String& text1, const juce::String& hash)
{
    if (auto* field = vfield (25))
        *field = state;
    VwriteText (vfield (26), 32, text1);
    VwriteText (vfield (58), 32, hash);
}

void VBorelineCPUPresetInfoPayload::VreadPresetInfo (uint8_t& state, juce::String& text1, juce::String& hash) const
{
    const uint8_t* field = vfield (25);
    // A null field gives state 0, which differs from noPreset (0xFF), so the caller cannot tell it
    // from a state that was really read.
    state = field != nullptr ? *field : 0;
    text1 = VreadText (vfield (26), 32);
    hash = VreadText (vfield (58), 32);
}

//==============================================================================
VBorelineCPUMultiPayloadMessage::VBorelineCPUMultiPayloadMessage (std::unique_ptr<VBorelineCPUPayload> main,
                                                                  const std::function<std::unique_ptr<VBorelineCPUPayload>()>& make)
    : VBorelineCPUMessage (std::move (main))
{
    // Starts at 1 because the main payload is record 0. The length methods below use further[0]
    // unchecked and rely on this loop having filled it.
    for (int i = 1; i < numRecords; ++i)
        further.push_back (make());
}

VBorelineCPUMultiPayloadMessage::~VBorelineCPUMultiPayloadMessage() = default;

VBorelineCPUPayload* VBorelineCPUMultiPayloadMessage::vgetRecord (int index) const
{
    if (index == 0)
        return vpayloadAs<VBorelineCPUPayload>();
    return index > 0 && index < numRecords ? further[(size_t) index - 1].get() : nullptr;
}

uint16_t VBorelineCPUMultiPayloadMessage::VgetMessageLength() const
{
    const int main = payload != nullptr ? payload->VgetPayloadLength() : 0;
    // One factory makes the nine further records, so the first one's length stands for each. In
    // the response, ten records of 71 bytes make up 710 of the length 728.
    return (uint16_t) (headerLength + main + (numRecords - 1) * further[0]->VgetPayloadLength());
}

uint16_t VBorelineCPUMultiPayloadMessage::VgetMessageBufferSize() const
{
    const int main = payload != nullptr ? payload->VgetPayloadBufferSize() : 0;
    return (uint16_t) (frameOverhead + main + (numRecords - 1) * further[0]->VgetPayloadBufferSize());
}

uint32_t VBorelineCPUMultiPayloadMessage::VgetExtendedMessageLength() const
{
    const uint32_t main = payload != nullptr ? payload->VgetExtendedPayloadLength() : 0;
    return headerLength + main + (numRecords - 1) * further[0]->VgetExtendedPayloadLength();
}

uint32_t VBorelineCPUMultiPayloadMessage::vgetMinimumBufferSize() const
{
    return VBorelineCPUMessage::vgetMinimumBufferSize() + (numRecords - 1) * further[0]->VgetMinimumLayoutLength();
}

void VBorelineCPUMultiPayloadMessage::vlayoutPayloads (uint16_t& position)
{
    // The base goes first because position is passed on by reference: each record starts where the
    // one before it left off.
    VBorelineCPUMessage::vlayoutPayloads (position);
    for (auto& record : further)
        record->VlayoutPayload (buffer, bufferSize, position);
}

//==============================================================================
VBorelineCPUPresetInfoMultiRequestMessage::VBorelineCPUPresetInfoMultiRequestMessage()
    : VBorelineCPUMultiPayloadMessage (std::make_unique<VBorelineCPUPayload>(),
                                       [] { return std::make_unique<VBorelineCPUPayload>(); })
{
}

void VBorelineCPUPresetInfoMultiRequestMessage::VloadMultiCommand (int first)
{
    if (first < 0 || first >= maxPresets)
    {
        VUtility::VlogMessage (1, "VBorelineCPUPresetInfoMultiRequestMessage->VloadMultiCommand: Invalid preset ID. Command aborted!");
        return;
    }

    // With first = 65 the main payload takes 65 and further[0] to further[3] take 66 to 69; the
    // loop stops there, before 70.
    VloadCommand (command, (uint16_t) first, 0);
    for (int i = 1; i < numRecords && first + i < maxPresets; ++i)
        further[(size_t) i - 1]->VloadCommand (command, (uint16_t) (first + i), 0);
}

//==============================================================================
VBorelineCPUPresetInfoMultiResponseMessage::VBorelineCPUPresetInfoMultiResponseMessage()
    : VBorelineCPUMultiPayloadMessage (std::make_unique<VBorelineCPUPresetInfoPayload>(),
                                       [] { return std::make_unique<VBorelineCPUPresetInfoPayload>(); })
{
}

bool VBorelineCPUPresetInfoMultiResponseMessage::VreadPresetInfo (int first, uint8_t* states, juce::String* texts1,
                                                                  juce::String* hashes) const
{
    if (first < 0 || first >= maxPresets || states == nullptr || texts1 == nullptr || hashes == nullptr)
    {
        VUtility::VlogMessageString (1, "VBorelineCPUPresetInfoMultiResponseMessage->VreadPresetInfo: Invalid preset ID "
                                            + juce::String (first));
        return false;
    }

    // The arrays are indexed by preset number, not by record: with first = 65, records 0 to 4 fill
    // entries 65 to 69. A record that is null or of another type leaves the caller's entry as it
    // was, and the result is still true.
    for (int i = 0; i < numRecords && first + i < maxPresets; ++i)
        if (auto* record = dynamic_cast<VBorelineCPUPresetInfoPayload*> (vgetRecord (i)))
            record->VreadPresetInfo (states[first + i], texts1[first + i], hashes[first + i]);
    return true;
}
