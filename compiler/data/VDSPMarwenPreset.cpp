/*
 * Keeps each preset as a header followed by "target:value" text, in a block that grows as values
 * are appended. VenablePreset writes the header with zero length; VwriteNextPresetValue then
 * extends the text and keeps slot.size and the header's length field equal.
 * VobtainParamIDAndDateFromBuffer walks the text back into parameter identifiers and values. The
 * cache file holds only presets with values, one record after another, and loading rebuilds the
 * slots from those headers.
 */
#include "compiler/data/VDSPMarwenPreset.h"

#include "core/VChecksum.h"
#include "core/VLog.h"
#include "core/VNetlistSegments.h"
#include "core/VTextUtil.h"
#include "model/params/VDSPPeloraParameterID.h"

#include <cstring>

namespace
{
    uint32_t readLength (const uint8_t* block)
    {
        // The length is stored high byte first in bytes 2 to 5 and covers the text without the
        // header: 00 00 01 2C means 300 bytes.
        return ((uint32_t) block[2] << 24) | ((uint32_t) block[3] << 16) | ((uint32_t) block[4] << 8) | block[5];
    }

    void writeLength (uint8_t* block, uint32_t length)
    {
        for (int i = 0; i < 4; ++i)
            block[2 + i] = (uint8_t) (length >> (24 - 8 * i));
    }

    // Two bytes, high byte first: 01 05 is preset 261.
    uint16_t readPresetID (const uint8_t* block) { return (uint16_t) ((block[0] << 8) | block[1]); }
}

VDSPMarwenPreset::VDSPMarwenPreset()
    : VDSPPeloraPreset ("VDSPMarwenPreset", maxPresets, headerSize + maxValueSize)
{
}

void VDSPMarwenPreset::VinitializePresets (uint64_t id)
{
    vresetSlots (maxPresets, headerSize + maxValueSize, id);
}

bool VDSPMarwenPreset::VenablePreset (int presetID, const juce::String& name, bool enabled)
{
    if (! vcheckID (presetID, "VDSPPeloraPreset", "VenablePreset"))
        return false;
    // Only the header is reserved here; room for text is added by each write. The block pointer
    // must not be kept across such a write, since growing may move the block.
    uint8_t* block = vreserveBlock (presetID, headerSize);
    slots[presetID].hash = {};
    // Restarting at zero discards earlier text, and VhasPreset stays false until a first value is
    // written.
    slots[presetID].size = 0;
    block[0] = (uint8_t) (presetID >> 8);
    block[1] = (uint8_t) presetID;
    writeLength (block, 0);
    block[6] = enabled ? 0xFF : 0x00;
    vputText (block + 7, name, 32);
    return true;
}

bool VDSPMarwenPreset::VhasPreset (int presetID) const
{
    // Unlike a mere block, a preset counts as present only once it holds text.
    return VDSPPeloraPreset::VhasPreset (presetID) && slots[presetID].size > 0;
}

juce::String VDSPMarwenPreset::VgenerateHash (int presetID)
{
    if (! vcheckID (presetID, "VDSPMarwenPreset", "VgenerateHash"))
        return {};
    auto& slot = slots[presetID];
    if (slot.block == nullptr || slot.size == 0)
    {
        slot.hash = {};
        return {};
    }
    // The hash field is part of the hashed bytes, so it gets a constant fill first; the same
    // content then always gives the same hash. Only the header and the filled text are digested,
    // not spare capacity, and any later write makes the hash out of date.
    std::memset (slot.block.get() + 39, 0xFF, 32);
    slot.hash = VUtility::VgetMD5HexString (slot.block.get(), slot.size + headerSize);
    vputText (slot.block.get() + 39, slot.hash, 32);
    return slot.hash;
}

juce::String VDSPMarwenPreset::VgetPresetName (int presetID) const
{
    if (! vcheckID (presetID, "VDSPMarwenPreset", "VgetPresetName"))
        return {};
    if (slots[presetID].block == nullptr)
        return {};
    return VUtility::VgetStringFromBuffer (32, slots[presetID].block.get() + 7);
}

uint32_t VDSPMarwenPreset::VgetFilledPresetSize (int presetID) const
{
    // A valid ID gives at least the header size, even without values, so a non-zero result does
    // not prove that the preset has data.
    return visValid (presetID) ? slots[presetID].size + headerSize : 0;
}

bool VDSPMarwenPreset::VwriteNextPresetValue (int presetID, const juce::String& target, int32_t value)
{
    if (! vcheckID (presetID, "VDSPMarwenPreset", "VwriteNextPresetValue"))
        return false;
    auto& slot = slots[presetID];
    if (slot.block == nullptr)
        return false;
    const char* targetText = target.toRawUTF8();
    const auto targetLength = std::strlen (targetText);
    const auto valueText = juce::String (value);
    // Room for this segment (capped at the whole block, where a segment that does
    // not fit is refused below as before).
    const auto needed = (uint64_t) headerSize + slot.size + targetLength + (uint64_t) valueText.length() + 2;
    vreserveBlock (presetID, (uint32_t) juce::jmin (needed, (uint64_t) maxDataSize));
    // The append works on a copy of the length, so a refused segment leaves slot.size and the
    // header unchanged.
    size_t length = slot.size;
    if (! VUtility::VaddNextDataSegmentToBuffer (slot.block.get() + headerSize, slot.capacity - headerSize, length,
                                                 (const uint8_t*) targetText, (int) targetLength,
                                                 (const uint8_t*) valueText.toRawUTF8(), valueText.length()))
        return false;
    slot.size = (uint32_t) length;
    // Both lengths must move together: the hash and the reader use slot.size, while the cache
    // writer takes its byte count from the header.
    writeLength (slot.block.get(), slot.size);
    return true;
}

bool VDSPMarwenPreset::VobtainParamIDAndDateFromBuffer (int presetID, uint32_t& position,
                                                        VDSPPeloraParameterID& parameterID, int32_t& value)
{
    if (! vcheckID (presetID, "VDSPMarwenPreset", "VobtainParamIDAndDateFromBuffer"))
        return false;
    // Position is the caller's cursor, counted from the start of the text and not from the block.
    // Start at 0 and pass it back unchanged for each further value.
    if (position > 0xFFFFF || position >= maxDataSize)
    {
        VUtility::VlogMessageString (1, "VDSPMarwenPreset->VobtainParamIDAndDateFromBuffer: BufferIndex out of range. Max size of buffer:1048576 pointer:"
                                            + juce::String (position));
        return false;
    }
    const auto& slot = slots[presetID];
    if (slot.block == nullptr || slot.size < 1)
        return false;

    // A target that cannot be decoded would leave the identifier half filled:
    // it is logged and passed over, and the walk goes on with the next segment.
    for (;;)
    {
        size_t at = position;
        juce::String target, valueText;
        // The end of the text and an empty target both end the walk, and the cursor then stays
        // where it was.
        if (! VUtility::VgetNextSegmentFromBuffer (slot.block.get() + headerSize, juce::jmin (slot.size, maxValueSize), at, target, valueText)
            || target.isEmpty())
            return false;
        // The cursor moves before decoding, so a target that fails is not read again and the loop
        // always makes progress.
        position = (uint32_t) at;

        // Decoding is tried on a scratch identifier first, so the caller's one is not touched by a
        // target that fails here.
        VDSPPeloraParameterID decoded;
        decoded.VsetDSPType (1);
        decoded.VsetDeviceID (deviceID);
        if (! decoded.VsetFromParameterPath (target))
        {
            VUtility::VlogMessageString (1, "VDSPMarwenPreset->VobtainParamIDAndDateFromBuffer: Cannot decode target : " + target);
            continue;
        }
        parameterID.VsetDeviceID (deviceID);
        if (! parameterID.VsetFromParameterPath (target))
            return false;
        // The key is computed last, once the device and path fields it may depend on are set.
        parameterID.VcomputeParameterKey();
        value = valueText.getIntValue();
        return true;
    }
}

bool VDSPMarwenPreset::VwriteToCacheFile()
{
    return vwriteCache ([this] (juce::OutputStream& out)
    {
        for (int i = 0; i < presetCount; ++i)
        {
            const auto& slot = slots[i];
            // A block is written only under its own ID, because the loader picks the slot from the
            // header and not from the record's position.
            if (slot.block == nullptr || readPresetID (slot.block.get()) != i)
                continue;
            const uint32_t length = readLength (slot.block.get());
            // Enabled presets without values are left out, so they are absent after a reload.
            if (length == 0 || length > maxValueSize)
                continue;
            if (! out.write (slot.block.get(), length + headerSize))
                return false;
        }
        out.flush();
        return true;
    });
}

bool VDSPMarwenPreset::VloadFromStream (juce::InputStream& in)
{
    uint8_t header[headerSize];
    while (in.read (header, (int) headerSize) == (int) headerSize)
    {
        const int presetID = readPresetID (header);
        const uint32_t length = readLength (header);
        if (presetID >= presetCount || length > maxValueSize)
            continue; // passed over by its header alone

        // The values are taken as they arrive, so a header that claims more than the
        // file holds costs no more than the file; the block holds the header and the
        // values only, and is widened when a writer needs it whole.
        juce::MemoryBlock values;
        bool complete = true;
        while (values.getSize() < length)
        {
            // Reads go in pieces of at most 64 KiB: a length of 150000 arrives as 65536, 65536 and
            // 18928 bytes.
            const size_t part = juce::jmin ((size_t) length - values.getSize(), (size_t) 64 * 1024);
            const size_t at = values.getSize();
            values.setSize (at + part);
            if (in.read (static_cast<uint8_t*> (values.getData()) + at, (int) part) != (int) part)
            {
                complete = false;
                break;
            }
        }
        if (! complete)
        {
            VUtility::VlogMessageString (1, "VDSPMarwenPreset->VloadFromCacheFile: Cannot read in full data segment of size :" + juce::String (length));
            // A cut-off record ends the load, but the presets already taken over stay and the
            // result is still true.
            break;
        }

        juce::HeapBlock<uint8_t> block (headerSize + length);
        std::memcpy (block.get(), header, headerSize);
        if (length > 0)
            std::memcpy (block.get() + headerSize, values.getData(), length);
        vadoptBlock (presetID, block, headerSize + length);
        // The size must be set before hashing, since VgenerateHash takes its byte count from it
        // and clears the hash when it is 0. The hash is computed afresh and replaces the one
        // stored in the file's header.
        slots[presetID].size = length;
        VgenerateHash (presetID);
    }
    return true;
}
