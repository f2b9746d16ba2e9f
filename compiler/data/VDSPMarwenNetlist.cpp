/*
 * Builds a netlist buffer whose fixed sections follow the core area and whose last section is a
 * growing run of text segments. VinitializeNetlistHeader must come first, because it sets the
 * section offsets that the writers test for zero. Each appended segment moves parameterLength and
 * then usedSize, which marks the end of the data for the debug dump. Network tables, card
 * configuration and attachment live in separate members outside that buffer.
 */
#include "compiler/data/VDSPMarwenNetlist.h"

#include "compiler/data/VDSPNetlistDebugDump.h"
#include "core/VLog.h"
#include "core/VNetlistSegments.h"

#include <cstdio>
#include <cstring>
#include <string>

VDSPMarwenNetlist::VDSPMarwenNetlist()
    : VDSPPeloraNetlist ("VDSPMarwenNetlist", coreBlockSize, 1024)
{
}

void VDSPMarwenNetlist::VallocateNetlistBuffer (uint32_t cores)
{
    // One core gives 0x2000 + 0x106000 = 0x108000 bytes, with the parameter text starting at
    // 0x8000. The used size is reset only when vreallocate reports true.
    if (vreallocate (cores, cores * coreBlockSize + sectionsSize, cores * coreBlockSize + parameterSectionOffset))
        usedSize = 0;
}

bool VDSPMarwenNetlist::VinitializeNetlistHeader (uint64_t id, uint32_t cores)
{
    if (cores > (uint32_t) maxCores)
    {
        VUtility::VlogMessage (1, "VDSPMarwenNetlist::VinitializeNetlistHeader: exceed max number of core");
        return false;
    }
    maxModulesPerCore = 1024;
    vinitialize (id, cores);

    parameterLength = 0;
    // Offsets count from the end of the core area. With a core area of 0x2000 they are 0x2000,
    // 0x3000, 0x4000 and 0x8000; the 64 trigger entries of 256 bytes fill the gap before the text
    // exactly.
    permIDPos = coreAreaSize;
    dynamicIDPos = coreAreaSize + 0x1000;
    actionTriggerPos = coreAreaSize + 0x2000;
    parameterPos = coreAreaSize + parameterSectionOffset;
    // An empty text still counts all fixed sections as used.
    usedSize = parameterPos;
    VclearCardConfig();
    return true;
}

const uint8_t* VDSPMarwenNetlist::VgetParameterText (uint32_t& length) const noexcept
{
    // The length is set even when the returned pointer is null, so callers should test the
    // pointer. The text is not zero-terminated by this class; use the length.
    length = (uint32_t) parameterLength;
    return parameterPos != 0 && buffer != nullptr ? buffer.get() + parameterPos : nullptr;
}

bool VDSPMarwenNetlist::VwriteParameterSegment (const juce::String& target, int32_t value)
{
    if (buffer == nullptr || parameterPos == 0)
        return false;
    const auto targetText = target.toRawUTF8();
    const auto valueText = juce::String (value);
    // Lengths are in bytes: strlen covers targets with multi-byte characters, while the decimal
    // value is plain ASCII, so its character count is its byte count.
    vfillParameterTextFor (std::strlen (targetText) + (size_t) valueText.length());
    if (! VUtility::VaddNextDataSegmentToBuffer (buffer.get() + parameterPos, allocatedSize - parameterPos, parameterLength,
                                                 (const uint8_t*) targetText, (int) std::strlen (targetText),
                                                 (const uint8_t*) valueText.toRawUTF8(), valueText.length()))
        return false;
    // Reached only after a successful append, so a refused segment leaves the used size as it was.
    usedSize = parameterPos + (uint32_t) parameterLength;
    return true;
}

bool VDSPMarwenNetlist::VwriteStringSegment (const juce::String& target, const juce::String& text)
{
    if (buffer == nullptr || parameterPos == 0)
        return false;
    // String segments may contain multi-byte text on both sides, hence the UTF-8 byte counts
    // instead of character counts.
    vfillParameterTextFor (target.getNumBytesAsUTF8() + text.getNumBytesAsUTF8());
    if (! VUtility::VaddNextStringSegmentToBuffer (buffer.get() + parameterPos, allocatedSize - parameterPos,
                                                   parameterLength, target, text))
        return false;
    usedSize = parameterPos + (uint32_t) parameterLength;
    return true;
}

void VDSPMarwenNetlist::vfillParameterTextFor (size_t segmentBytes)
{
    // A segment adds its texts and at most three separators to the text so far.
    const auto end = (uint64_t) parameterPos + parameterLength + segmentBytes + 3;
    // The sum is made in 64 bits so that it cannot wrap, then capped at the allocation. A 10-byte
    // target with value 250 asks for 10 + 3 + 3 = 16 bytes past the current text. Refusing a
    // segment that is too long is left to the append call.
    vfillTo ((uint32_t) juce::jmin (end, (uint64_t) allocatedSize));
}

bool VDSPMarwenNetlist::VsetActionTriggerChannel (int channel, uint8_t byteValue, uint16_t value)
{
    if (channel < 0 || channel >= 64 || actionTriggerPos == 0 || buffer == nullptr)
        return false;
    // Each channel owns 256 bytes: the byte value, the 16-bit value high byte first, then 0xFF
    // padding. Channel 2 with byte 1 and value 0x1234 puts 01 12 34 at offset 512 of the section.
    // Setting a channel again replaces its whole entry.
    uint8_t* entry = buffer.get() + actionTriggerPos + (uint32_t) channel * 256;
    std::memset (entry + 3, 0xFF, 253);
    entry[0] = byteValue;
    entry[1] = (uint8_t) (value >> 8);
    entry[2] = (uint8_t) value;
    return true;
}

void VDSPMarwenNetlist::vsetNetworkEntry (uint8_t* table, int index, uint64_t id, uint32_t number)
{
    // An entry is 12 bytes, an 8-byte ID followed by a 4-byte number, both high byte first, so
    // index 2 starts at byte 24. The index is not checked here; both callers do that.
    uint8_t* entry = table + index * 12;
    for (int i = 0; i < 8; ++i)
        entry[i] = (uint8_t) (id >> (56 - 8 * i));
    for (int i = 0; i < 4; ++i)
        entry[8 + i] = (uint8_t) (number >> (24 - 8 * i));
}

void VDSPMarwenNetlist::VsetNetworkLogicConfig (int index, uint64_t id, uint32_t number)
{
    if (index < 0 || index >= networkEntries)
    {
        VUtility::VlogMessageString (1, "VDSPMarwenNetlist->VsetNetworkLogicConfig: Invalid Index : " + juce::String (index));
        return;
    }
    vsetNetworkEntry (networkLogic, index, id, number);
}

void VDSPMarwenNetlist::VsetNetworkVoltageConfig (int index, uint64_t id, uint32_t number)
{
    if (index < 0 || index >= networkEntries)
    {
        VUtility::VlogMessageString (1, "VDSPMarwenNetlist->VsetNetworkVoltageConfig: Invalid Index : " + juce::String (index));
        return;
    }
    vsetNetworkEntry (networkVoltage, index, id, number);
}

int VDSPMarwenNetlist::VsetCardConfig (const uint32_t* values, int available, int n)
{
    // The copy is all or nothing: a bad count leaves the old list in place. A return of 0 also
    // comes from n = 0, which empties the list.
    if (values == nullptr || n < 0 || n > maxCardConfig || available < n)
        return 0;
    std::memcpy (cardConfig, values, (size_t) n * sizeof (uint32_t));
    cardConfigCount = n;
    return n;
}

void VDSPMarwenNetlist::VaddCardConfigValue (uint32_t value)
{
    // Values beyond the 24th are dropped silently.
    if (cardConfigCount < maxCardConfig)
        cardConfig[cardConfigCount++] = value;
}

void VDSPMarwenNetlist::VclearCardConfig()
{
    std::memset (cardConfig, 0, sizeof (cardConfig));
    cardConfigCount = 0;
}

uint8_t* VDSPMarwenNetlist::VallocateAttachment (size_t size)
{
    // The old block is released first, so pointers from earlier calls become invalid. The netlist
    // owns the new zero-filled block, and a size of 0 just clears the attachment.
    attachment.free();
    attachmentSize = 0;
    if (size == 0)
        return nullptr;
    attachment.calloc (size);
    attachmentSize = size;
    return attachment.get();
}

void VDSPMarwenNetlist::VclearAttachment()
{
    attachment.free();
    attachmentSize = 0;
}

void VDSPMarwenNetlist::VwriteDebugFile() const
{
    namespace Dump = VDSPNetlistDebugDump;
    const auto file = Dump::VstartDumpFile ("DSP_paramDebug.txt");
    // The sections and text are read straight from the buffer below, so the fill has to reach at
    // least the end of the fixed sections, even when usedSize is 0 after a reallocation.
    vfillTo (juce::jmax (usedSize, coreAreaSize + parameterSectionOffset));
    const uint8_t* data = buffer.get();
    const uint32_t sections = coreAreaSize;
    if (data == nullptr || allocatedSize < sections + parameterSectionOffset)
        return;

    Dump::VappendText (file, "\n\n******** Perm ID Section *********** \n");
    Dump::VappendHexSection (file, data + sections, 0x1000);
    Dump::VappendText (file, "\n\n******** Dynamic ID Section *********** \n");
    Dump::VappendHexSection (file, data + sections + 0x1000, 0x1000);

    Dump::VappendText (file, "******** Action Trigger section *********** \n");
    const uint8_t* trigger = data + sections + 0x2000;
    for (int channel = 0; channel < 64; ++channel)
    {
        Dump::VappendText (file, "     * Channel : " + std::to_string (channel) + "\n");
        for (int row = 0; row < 16; ++row)
        {
            const uint8_t* b = trigger + channel * 256 + row * 16;
            // A row takes 61 characters and a terminator, which fits the 80 bytes; widen the array
            // if the format grows.
            char line[80];
            std::snprintf (line, sizeof (line),
                           "        %02x %02x %02x %02x  %02x %02x %02x %02x    %02x %02x %02x %02x  %02x %02x %02x %02x\n",
                           b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                           b[14], b[15]);
            Dump::VappendText (file, line);
        }
    }

    Dump::VappendText (file, "******** Parameter section *********** \n");
    const uint32_t textStart = sections + parameterSectionOffset;
    // Clamping keeps the end between the start of the text and the allocation, so a used size of 0
    // gives an empty text instead of an end before its start.
    const uint32_t textEnd = juce::jlimit (textStart, allocatedSize, usedSize);
    const uint8_t* text = data + textStart;
    const uint8_t* end = data + textEnd;
    const uint8_t* position = text;
    const uint8_t *target = nullptr, *value = nullptr;
    int targetLength = 0, valueLength = 0;
    // The 0x100000 limit is the room for text, sectionsSize less parameterSectionOffset. Position
    // is advanced by the segment reader, which also ends the loop when it finds no further
    // segment.
    while ((uint32_t) (position - text) < 0x100000
           && VUtility::VgetNextSegmentFromBuffer (text, end, position, target, targetLength, value, valueLength))
    {
        std::string line = targetLength > 0 ? std::string ((const char*) target, (size_t) targetLength) : "Null Target";
        line += " : ";
        line += valueLength > 0 ? std::string ((const char*) value, (size_t) valueLength) : "Null Data";
        Dump::VappendText (file, line + "\n");
    }
}
