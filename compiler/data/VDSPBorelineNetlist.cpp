/*
 * Writes, reads back and dumps a single-core netlist whose parameter tables lie at fixed positions
 * in one buffer. The header is initialised first, which resets the counters, and then the write
 * methods append entry by entry. The tables are parallel: entry i of each describes parameter i,
 * so a writer has to append to all of them for every parameter. VbuildParameterIndex collects the
 * module names, which VgetModuleName and VobtainParamIDFromIndex look up afterwards.
 */
#include "compiler/data/VDSPBorelineNetlist.h"

#include "compiler/data/VDSPNetlistDebugDump.h"
#include "core/VLog.h"
#include "core/VTextUtil.h"
#include "model/params/VDSPParameterID.h"

#include <cstdio>
#include <cstring>
#include <string>

VDSPBorelineNetlist::VDSPBorelineNetlist()
    : VDSPPeloraNetlist ("VDSPBorelineNetlist", coreBlockSize, 512)
{
}

void VDSPBorelineNetlist::VallocateNetlistBuffer (uint32_t cores)
{
    // One core block per core plus 0xF000 (61440) bytes. The used size changes only if the
    // allocation succeeded.
    if (vreallocate (cores, cores * coreBlockSize + 0xF000))
        usedSize = allocatedSize;
}

bool VDSPBorelineNetlist::VinitializeNetlistHeader (uint64_t id, uint32_t cores)
{
    if (cores != 1)
    {
        VUtility::VlogMessage (1, "VDSPBorelineNetlist::VinitializeNetlistHeader: number of core must be 1");
        return false;
    }
    maxModulesPerCore = 512;
    vinitialize (id, cores);

    // Every append counter goes back to 0, so the next writes start at the head of their sections
    // again.
    moduleNumberCount = channelNumberCount = auxNumberCount = parameterNumberCount = 0;
    modTypeCount = defaultValueCount = moduleNameBytes = 0;
    // Both positions return to the start of their sections; VbuildParameterIndex reads the IDs
    // from permIDPos onwards.
    permIDPos = permIDSectionPos;
    dynamicIDPos = dynamicIDSectionPos;
    usedSize = bufferSize;
    return true;
}

// The counter counts entries, not bytes: with a counter of 5 the value goes to section + 10. A
// full table or a missing buffer gives false and leaves the counter alone, so the tables keep
// their alignment only if the caller heeds the result.
bool VDSPBorelineNetlist::vappend16 (uint32_t section, uint16_t& counter, uint16_t value)
{
    if (buffer == nullptr || counter >= maxParameterEntries)
        return false;
    vput16 (section + 2u * counter, value);
    ++counter;
    return true;
}

bool VDSPBorelineNetlist::VwriteModuleNumber (uint16_t v)    { return vappend16 (moduleNumberPos, moduleNumberCount, v); }
bool VDSPBorelineNetlist::VwriteChannelNumber (uint16_t v)   { return vappend16 (channelNumberPos, channelNumberCount, v); }
bool VDSPBorelineNetlist::VwriteAuxNumber (uint16_t v)       { return vappend16 (auxNumberPos, auxNumberCount, v); }
bool VDSPBorelineNetlist::VwriteParameterNumber (uint16_t v) { return vappend16 (parameterNumberPos, parameterNumberCount, v); }

bool VDSPBorelineNetlist::VwriteModType (uint8_t value)
{
    if (buffer == nullptr || modTypeCount >= maxParameterEntries)
        return false;
    buffer[modTypePos + modTypeCount++] = value;
    return true;
}

bool VDSPBorelineNetlist::VwriteDefaultValue (int32_t value)
{
    if (buffer == nullptr || defaultValueCount >= maxParameterEntries)
        return false;
    vput32 (defaultValuePos + 4u * defaultValueCount, (uint32_t) value);
    ++defaultValueCount;
    return true;
}

bool VDSPBorelineNetlist::VwriteModuleName (const juce::String& name)
{
    // 4096 bytes in slots of 8 hold 512 names, as many as maxModulesPerCore allows.
    if (buffer == nullptr || moduleNameBytes >= 4096)
        return false;
    const char* text = name.toRawUTF8();
    const size_t length = juce::jmin ((size_t) 8, std::strlen (text));
    uint8_t* slot = buffer.get() + moduleNamePos + moduleNameBytes;
    // The slot is cleared first, so a shorter name is padded: "Gain" is followed by four zero
    // bytes. A name of 8 bytes or more fills the slot without a terminator, so readers must stop
    // at 8.
    std::memset (slot, 0, 8);
    std::memcpy (slot, text, length);
    moduleNameBytes = (uint16_t) (moduleNameBytes + 8);
    return true;
}

void VDSPBorelineNetlist::VbuildParameterIndex (uint32_t used)
{
    // The base class builds its own index first; the names are then collected anew, so none from
    // an earlier netlist remain.
    VDSPPeloraNetlist::VbuildParameterIndex (used);

    moduleNames.clear();
    if (buffer == nullptr)
        return;
    const uint32_t n = VgetModuleCount();
    // Runs three entries past the module count: 10 modules read entries 0 to 12. ID k and name
    // slot k belong together.
    for (uint32_t k = 0; k < n + 3; ++k)
    {
        const uint16_t permID = vget16 (permIDPos + 2 * k);
        // The first name found for an ID is kept; a later entry with the same ID is skipped.
        if (moduleNames.count (permID) != 0)
            continue;
        // A netlist read from a device names its modules in bytes of its own: up to
        // the first 0 or 0xFF, and bytes that are no UTF-8 are replaced, not trusted.
        moduleNames.emplace (permID, VUtility::VgetStringFromBuffer (8, buffer.get() + moduleNamePos + 8 * k));
    }
}

juce::String VDSPBorelineNetlist::VgetModuleName (uint16_t permID) const
{
    const auto found = moduleNames.find (permID);
    return found != moduleNames.end() ? found->second : juce::String();
}

// Puts parameter `index` together from the same entry of each table. On false, parameterID is left
// as the caller passed it.
bool VDSPBorelineNetlist::VobtainParamIDFromIndex (int index, VDSPParameterID& parameterID) const
{
    if (index < 0 || index >= maxParameterEntries)
    {
        VUtility::VlogMessageString (1, "VDSPBorelineNetlist->VobtainParamIDFromIndex: Index out of range. Max number of module:"
                                            + juce::String (VgetModuleCount()) + " index:" + juce::String (index));
        return false;
    }
    if (buffer == nullptr)
        return false;
    const uint16_t moduleID = vget16 (moduleNumberPos + 2u * (uint32_t) index);
    // 0xFFFF as the module number marks an entry without a parameter.
    if (moduleID == 0xFFFF)
        return false;

    parameterID.VsetDeviceID (deviceID);
    parameterID.VsetModuleID (moduleID);
    parameterID.VsetModuleType (buffer[modTypePos + (uint32_t) index]);
    // Channel, aux and parameter numbers take 16 bits in the tables but 8 in the ID, so only the
    // low byte is used.
    parameterID.VsetChannelID ((uint8_t) vget16 (channelNumberPos + 2u * (uint32_t) index));
    parameterID.VsetAuxID ((uint8_t) vget16 (auxNumberPos + 2u * (uint32_t) index));
    parameterID.VsetParamID ((uint8_t) vget16 (parameterNumberPos + 2u * (uint32_t) index));
    // Names are known only after VbuildParameterIndex; without one the definition name is not set,
    // and the lookup still succeeds.
    const auto found = moduleNames.find (moduleID);
    if (found != moduleNames.end())
        parameterID.VsetModuleDefinitionName (found->second);
    // Comes last, once all parts of the ID are set.
    parameterID.VcomputeParameterKey();
    return true;
}

namespace
{
// Needs 16 readable bytes. The bytes are widened to unsigned before the shift, so a high top byte
// does not overflow a signed int: FF FF FF FE comes out as -2.
std::string vborelineDumpDefaultValues (const uint8_t* b)
{
    int32_t v[4];
    for (int i = 0; i < 4; ++i) // big-endian, as the netlist stores its words
        v[i] = (int32_t) (((uint32_t) b[i * 4] << 24) | ((uint32_t) b[i * 4 + 1] << 16)
                          | ((uint32_t) b[i * 4 + 2] << 8) | (uint32_t) b[i * 4 + 3]);
    // The longest line has 57 characters: 6 in front, four numbers of up to 11, three separators
    // of 2 and the bracket. With the terminator it fits into 64.
    char text[64];
    std::snprintf (text, sizeof (text), "     (%10d, %10d, %10d, %10d)", (int) v[0], (int) v[1], (int) v[2], (int) v[3]);
    return text;
}

// Sixteen bytes are two name slots, hence two columns. The explicit length of 8 keeps a zero byte
// from ending the text early.
std::string vborelineDumpNameColumns (const uint8_t* b)
{
    // Every byte as it is, zero and 0xFF bytes included.
    std::string text = "     (";
    text.append ((const char*) b, 8);
    text += ' ';
    text.append ((const char*) b + 8, 8);
    text += ')';
    return text;
}
} // namespace

void VDSPBorelineNetlist::VwriteDebugFile() const
{
    namespace Dump = VDSPNetlistDebugDump;
    const auto file = Dump::VstartDumpFile ("DSP_paramDebug.txt");
    const uint8_t* data = buffer.get();
    // The sections are read at fixed positions, so a buffer smaller than bufferSize is not dumped
    // at all.
    if (data == nullptr || allocatedSize < bufferSize)
        return;

    // The suffix function, where there is one, adds the readable form to the hex bytes; null
    // leaves plain hex.
    struct Section { const char* header; uint32_t pos, size; std::string (*suffix) (const uint8_t*); };
    static const Section sections[] = {
        { "******** Module Number Section *********** \n", moduleNumberPos, 8192, nullptr },
        { "\n\n******** Channel Number Section *********** \n", channelNumberPos, 8192, nullptr },
        { "\n\n******** Aux Number Section *********** \n", auxNumberPos, 8192, nullptr },
        { "\n\n******** Parameter Number Section *********** \n", parameterNumberPos, 8192, nullptr },
        { "\n\n******** Mod Type Section *********** \n", modTypePos, 4096, nullptr },
        { "\n\n******** Default Value Section *********** \n", defaultValuePos, 16384, vborelineDumpDefaultValues },
        { "\n\n******** Module Name Section *********** \n", moduleNamePos, 4096, vborelineDumpNameColumns },
        { "\n\n******** Network Config Section *********** \n", networkConfigPos, 1024, nullptr },
        { "\n\n******** Perm ID Section *********** \n", permIDSectionPos, 1024, nullptr },
        { "\n\n******** Dynamic ID Section *********** \n", dynamicIDSectionPos, 1024, nullptr },
    };
    for (const auto& section : sections)
    {
        Dump::VappendText (file, section.header);
        Dump::VappendHexSection (file, data + section.pos, section.size, section.suffix);
    }
}
