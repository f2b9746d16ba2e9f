/*
 * Keeps a compiled netlist as one big-endian byte buffer that grows on demand: allocatedSize
 * bounds the offsets, heldSize is what memory holds and filledSize is how far the bytes are
 * defined. vinitialize comes first; values, header fields and IDs are then written at positions
 * counted per core or per section. VfinalizeNetlistHeader stores the final write positions, and
 * VbuildParameterIndex reads the counts and IDs back from the buffer. A load copies finished bytes
 * in and runs the same index step, so built and loaded netlists answer look-ups alike.
 */
#include "compiler/data/VDSPPeloraNetlist.h"

#include "core/VChecksum.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"

#include <cstring>

namespace
{
    // Header field offsets inside a core block.
    constexpr uint32_t hdrModules = 0, hdrAudioIO = 2, hdrIOPin = 4, hdrIIR = 6, hdrEQ = 8, hdrBand = 10,
                       hdrInterCore = 14, hdrFIR = 16, hdrLogicIO = 20, hdrSamplingRate = 23;
}

VDSPPeloraNetlist::VDSPPeloraNetlist (const char* name, uint32_t block, uint32_t maxModules)
    : className (name), blockSize (block), maxModulesPerCore (maxModules)
{
}

VDSPPeloraNetlist::~VDSPPeloraNetlist() = default;

//==============================================================================
void VDSPPeloraNetlist::vput16 (uint32_t offset, uint16_t value)
{
    // A write beyond the layout is dropped without a log entry.
    if (buffer == nullptr || offset + 2 > allocatedSize)
        return;
    // The fill has to come before the bytes are stored: done later, it would cover the value with
    // 0xFF. It also gives any gap before the offset its 0xFF.
    vfillTo (offset + 2);
    buffer[offset] = (uint8_t) (value >> 8);
    buffer[offset + 1] = (uint8_t) value;
}

void VDSPPeloraNetlist::vput32 (uint32_t offset, uint32_t value)
{
    if (buffer == nullptr || offset + 4 > allocatedSize)
        return;
    vfillTo (offset + 4);
    for (int i = 0; i < 4; ++i)
        buffer[offset + (uint32_t) i] = (uint8_t) (value >> (24 - 8 * i));
}

uint16_t VDSPPeloraNetlist::vget16 (uint32_t offset) const
{
    // An offset outside the layout reads like a value that was never written, so callers cannot
    // tell the two apart.
    if (buffer == nullptr || offset + 2 > allocatedSize)
        return 0xFFFF;
    vfillTo (offset + 2);
    return (uint16_t) ((buffer[offset] << 8) | buffer[offset + 1]);
}

uint32_t VDSPPeloraNetlist::vget32 (uint32_t offset) const
{
    // The halves 0x0001 and 0x86A0 give 0x000186A0, which is 100000.
    return ((uint32_t) vget16 (offset) << 16) | vget16 (offset + 2);
}

//==============================================================================
bool VDSPPeloraNetlist::vreallocate (uint32_t cores, uint32_t size, uint32_t eagerBytes)
{
    const uint32_t coreArea = cores * blockSize;
    // Same layout: buffer, content and positions stay, and false tells the caller that nothing is
    // new.
    if (buffer != nullptr && coreArea == coreAreaSize && size == allocatedSize)
        return false;

    // Only what is filled is held: the layout's size is a bound, not an allocation.
    buffer.free();
    heldSize = 0;
    // Must be set before vfillTo, which limits its end to this size.
    allocatedSize = size;
    filledSize = 0;
    // The default for eagerBytes is cut down to the full size. The core area is filled in any
    // case, because vinitialize and VsetHeaderSamplingRate write into it directly, without
    // vfillTo.
    vfillTo (juce::jmax (eagerBytes, coreArea));
    coreAreaSize = coreArea;

    for (uint32_t core = 0; core < (uint32_t) maxCores; ++core)
    {
        headerPos[core] = core * blockSize;
        // The end word is the last four bytes of a block: with blocks of 1000 bytes, core 1 would
        // have its header at 1000 and its end word at 1996.
        endWordPos[core] = core * blockSize + blockSize - 4;
    }
    return true;
}

void VDSPPeloraNetlist::vhold (uint32_t end) const noexcept
{
    end = juce::jmin (end, allocatedSize);
    if (end <= heldSize)
        return;
    // Doubling keeps a text written a segment at a time from copying itself over and
    // over; a load holds just its length.
    const auto held = juce::jmin (allocatedSize, juce::jmax (end, heldSize * 2));
    // Growing can move the memory, so pointers handed out earlier, such as one from VgetCoreBlock,
    // must not be kept across a write.
    buffer.realloc (held);
    heldSize = buffer != nullptr ? held : 0;
}

void VDSPPeloraNetlist::vfillTo (uint32_t end) const noexcept
{
    end = juce::jmin (end, allocatedSize);
    if (end <= filledSize)
        return;
    vhold (end);
    if (buffer == nullptr || end > heldSize)
        return;
    // Only bytes behind the old mark are touched; what was written before it stays.
    std::memset (buffer.get() + filledSize, 0xFF, end - filledSize);
    filledSize = end;
}

void VDSPPeloraNetlist::vinitialize (uint64_t id, uint32_t cores)
{
    // Has to come first, as it sets the header positions used below. The caller must have limited
    // the core count to maxCores, the length of those arrays.
    VallocateNetlistBuffer (cores);
    deviceID = id;
    coreCount = cores;
    for (uint32_t core = 0; core < cores; ++core)
        std::memset (buffer.get() + headerPos[core], 0, headerSize);
    // From here the two ID sections are written from their start again.
    permIDCount = 0;
    dynamicIDCount = 0;
}

bool VDSPPeloraNetlist::vcheckCore (uint32_t core, const char* operation) const
{
    // coreCount starts at 1, so before any allocation it is the buffer test that turns core 0
    // away.
    if (core < coreCount && core < (uint32_t) maxCores && buffer != nullptr)
        return true;
    VUtility::VlogMessageString (1, juce::String ("VDSPPeloraNetlist::") + operation
                                        + ": Invalid core number :" + juce::String (core));
    return false;
}

//==============================================================================
bool VDSPPeloraNetlist::VwriteBinaryDataArray (uint32_t core, uint16_t value)
{
    // Without cores there is nothing to write to; the value is dropped and reported as success,
    // without a log entry.
    if (coreCount == 0)
        return true;
    if (! vcheckCore (core, "VwriteBinaryDataArray"))
        return false;

    if ((uint32_t) writePos[core] + 2 >= blockSize)
    {
        writePos[core] = (uint16_t) blockSize;
        return false;
    }
    // Positions count from the start of the block, header included, so the first value of a new
    // netlist goes to byte 24.
    vput16 (headerPos[core] + writePos[core], value);
    writePos[core] = (uint16_t) (writePos[core] + 2);
    return true;
}

uint16_t VDSPPeloraNetlist::VgetNetlistPos (uint32_t core) const
{
    if (core >= coreCount || core >= (uint32_t) maxCores)
    {
        VUtility::VlogMessageString (1, "VDSPPeloraNetlist::VgetNetlistPos: Invalid core number :" + juce::String (core));
        return 0;
    }
    return writePos[core];
}

void VDSPPeloraNetlist::vsetHeader16 (uint32_t core, uint32_t offset, uint16_t value, const char* setter)
{
    if (coreCount == 0 || ! vcheckCore (core, setter))
        return;
    vput16 (headerPos[core] + offset, value);
}

// The setter's name is passed along only for the log entry about a bad core. No setter covers
// bytes 12, 13 and 22 of the header, which keep the 0 from vinitialize.
void VDSPPeloraNetlist::VsetHeaderNumOfModule (uint32_t c, uint16_t v)       { vsetHeader16 (c, hdrModules, v, "VsetHeaderNumOfModule"); }
void VDSPPeloraNetlist::VsetHeaderNumOfAudioIOBuffer (uint32_t c, uint16_t v) { vsetHeader16 (c, hdrAudioIO, v, "VsetHeaderNumOfAudioIOBuffer"); }
void VDSPPeloraNetlist::VsetHeaderNumOfIOPin (uint32_t c, uint16_t v)        { vsetHeader16 (c, hdrIOPin, v, "VsetHeaderNumOfIOPin"); }
void VDSPPeloraNetlist::VsetHeaderNumOfIIR (uint32_t c, uint16_t v)          { vsetHeader16 (c, hdrIIR, v, "VsetHeaderNumOfIIR"); }
void VDSPPeloraNetlist::VsetHeaderNumOfEQ (uint32_t c, uint16_t v)           { vsetHeader16 (c, hdrEQ, v, "VsetHeaderNumOfEQ"); }
void VDSPPeloraNetlist::VsetHeaderNumOfBand (uint32_t c, uint16_t v)         { vsetHeader16 (c, hdrBand, v, "VsetHeaderNumOfBand"); }
void VDSPPeloraNetlist::VsetHeaderNumOfInterCoreAudioBuffer (uint32_t c, uint16_t v) { vsetHeader16 (c, hdrInterCore, v, "VsetHeaderNumOfInterCoreAudioBuffer"); }
void VDSPPeloraNetlist::VsetHeaderNumOfLogicIOBuffer (uint32_t c, uint16_t v) { vsetHeader16 (c, hdrLogicIO, v, "VsetHeaderNumOfLogicIOBuffer"); }

void VDSPPeloraNetlist::VsetHeaderNumOfFIR (uint32_t core, uint32_t value)
{
    if (coreCount == 0 || ! vcheckCore (core, "VsetHeaderNumOfFIR"))
        return;
    // The one 32-bit header field: it takes bytes 16 to 19, and the logic IO count follows at 20.
    vput32 (headerPos[core] + hdrFIR, value);
}

void VDSPPeloraNetlist::VsetHeaderSamplingRate (uint32_t core, uint8_t value)
{
    if (coreCount == 0 || ! vcheckCore (core, "VsetHeaderSamplingRate"))
        return;
    buffer[headerPos[core] + hdrSamplingRate] = value;
}

void VDSPPeloraNetlist::VfinalizeNetlistHeader()
{
    if (buffer == nullptr)
        return;
    for (uint32_t core = 0; core < coreCount && core < (uint32_t) maxCores; ++core)
    {
        // Call this after the last value is written, since it copies the position as it stands.
        // Ten values behind the header give 24 + 20 = 44, stored as 00 2C 00 00.
        vput16 (endWordPos[core], writePos[core]);
        vput16 (endWordPos[core] + 2, 0);
    }
}

//==============================================================================
bool VDSPPeloraNetlist::VappendPermID (uint16_t value)
{
    if (coreCount == 0)
        return true;
    if (buffer == nullptr || permIDCount >= vmaxEntries())
        return false;
    // Entry k here belongs to entry k of the dynamic ID section, and the index pairs them by place
    // alone, so both must be appended in the same order.
    vput16 (permIDPos + 2u * permIDCount, value);
    ++permIDCount;
    return true;
}

bool VDSPPeloraNetlist::VappendDynamicID (uint16_t value)
{
    if (coreCount == 0)
        return true;
    if (buffer == nullptr || dynamicIDCount >= vmaxEntries())
        return false;
    vput16 (dynamicIDPos + 2u * dynamicIDCount, value);
    ++dynamicIDCount;
    return true;
}

//==============================================================================
void VDSPPeloraNetlist::VbuildParameterIndex (uint32_t used)
{
    // VgetUsedNetlistBuffer and VwriteToCacheFile hand out this many bytes without filling any, so
    // the size must not go beyond the filled part.
    usedSize = used;

    uint16_t sum = 0;
    for (uint32_t core = 0; core < coreCount && core < (uint32_t) maxCores; ++core)
    {
        // Read from the block header instead of being remembered by the setter, so that it works
        // for loaded bytes as well.
        moduleCount[core] = buffer != nullptr ? vget16 (headerPos[core] + hdrModules) : 0;
        sum = (uint16_t) (sum + moduleCount[core]);
    }
    // The counts may come from a loaded file, or read 0xFFFF where nothing was written; the cap
    // keeps them from stretching the loop below.
    const uint16_t n = (uint16_t) juce::jmin ((uint32_t) sum, (uint32_t) (uint16_t) vmaxEntries());

    // Emptied before the buffer test, so that no old index outlives its buffer.
    dynamicIDs.clear();
    if (buffer == nullptr)
        return;
    // Reads three pairs more than there are modules: two modules give five pairs. Entries nobody
    // wrote come in under perm ID 0xFFFF.
    for (uint32_t k = 0; k < (uint32_t) n + 3; ++k)
    {
        if (dynamicIDPos + 2 * k + 2 > allocatedSize)
            break;
        // emplace keeps the first pair of a perm ID; a later duplicate is ignored.
        dynamicIDs.emplace (vget16 (permIDPos + 2 * k), vget16 (dynamicIDPos + 2 * k));
    }
}

// Answers from the last VbuildParameterIndex; IDs appended since then are not found.
bool VDSPPeloraNetlist::VgetDynamicID (uint16_t permID, uint16_t& dynamicID) const
{
    const auto found = dynamicIDs.find (permID);
    if (found == dynamicIDs.end())
        return false;
    dynamicID = found->second;
    return true;
}

uint16_t VDSPPeloraNetlist::VgetModuleCount() const
{
    uint32_t sum = 0;
    // Uses the counts of the last VbuildParameterIndex, so it gives 0 before the first one. Counts
    // of 300 and 200 give 500, unless the cap is lower.
    for (uint32_t core = 0; core < coreCount && core < (uint32_t) maxCores; ++core)
        sum = (uint16_t) (sum + moduleCount[core]);
    return (uint16_t) juce::jmin (sum, (uint32_t) (uint16_t) vmaxEntries());
}

juce::String VDSPPeloraNetlist::VgenerateHash()
{
    // The end words lie inside the hashed area, so the header has to be finalized before this.
    // Without a buffer, zero bytes are hashed.
    hashText = VUtility::VgetMD5HexString (buffer.get(), buffer != nullptr ? coreAreaSize : 0);
    return hashText;
}

//==============================================================================
void VDSPPeloraNetlist::vloadBytes (const void* data, uint32_t length)
{
    if (length > heldSize)
    {
        // Exactly the length: what a load brings is all a cache usually holds.
        buffer.realloc (length);
        heldSize = length;
    }
    std::memcpy (buffer.get(), data, length);
    // Raised before the index is built: its reads go through vfillTo, which would otherwise cover
    // loaded bytes with 0xFF.
    filledSize = juce::jmax (filledSize, length);
    VbuildParameterIndex (length);
}

bool VDSPPeloraNetlist::VloadFromMemoryBuffer (const void* data, uint32_t length)
{
    if (deviceID == 0)
    {
        VUtility::VlogMessage (1, "VDSPPeloraNetlist->VloadFromMemoryBuffer: Cannot load, device ID 0");
        return false;
    }
    // Sets the two sizes that the length is checked against, so it has to precede the check. If
    // the layout changes here, the old content is gone even when the data is then refused.
    VallocateNetlistBuffer (coreCount);
    if (length < coreAreaSize || length > allocatedSize || (length > 0 && data == nullptr))
    {
        VUtility::VlogMessage (1, "VDSPPeloraNetlist->VloadFromMemoryBuffer: data less than netlist size or larger than buffer.");
        return false;
    }
    vloadBytes (data, length);
    return true;
}

juce::File VDSPPeloraNetlist::VgetCacheFile() const
{
    return VSystemSettings::get().VgetApplicationDataFolder().getChildFile (juce::String (deviceID) + "_Netlist.dat");
}

bool VDSPPeloraNetlist::VwriteToCacheFile()
{
    if (deviceID == 0)
    {
        VUtility::VlogMessage (1, "VDSPPeloraNetlist->VwriteToCacheFile: Cannot read, device ID 0");
        return false;
    }
    const auto file = VgetCacheFile();
    // Written beside the old file and renamed over it, so a failed write keeps the
    // old cache and is reported rather than answered with success.
    if (file.isDirectory() || ! file.getParentDirectory().createDirectory()
        || ! VUtility::VwriteDataToFile (file, buffer.get(), buffer != nullptr ? usedSize : 0))
    {
        VUtility::VlogMessageString (1, "VDSPPeloraNetlist->VwriteToCacheFile: error writing netlist File:" + file.getFileName());
        return false;
    }
    return true;
}

bool VDSPPeloraNetlist::VloadFromCacheFile()
{
    return VloadFromCacheFile (VgetCacheFile());
}

bool VDSPPeloraNetlist::VloadFromCacheFile (const juce::File& file)
{
    if (deviceID == 0)
    {
        VUtility::VlogMessage (1, "VDSPPeloraNetlist->VloadFromCacheFile: Cannot load, device ID 0");
        return false;
    }
    if (! file.existsAsFile())
    {
        VUtility::VlogMessageString (1, "VDSPPeloraNetlist->VloadFromCacheFile: File Not Found" + file.getFileName());
        return false;
    }

    VallocateNetlistBuffer (coreCount);
    const auto length = file.getSize();
    // Checked in 64 bits and before reading, so an oversized file is neither cut to a fitting
    // length nor brought into memory.
    if (length < (int64_t) coreAreaSize || length > (int64_t) allocatedSize)
    {
        VUtility::VlogMessageString (1, "VDSPPeloraNetlist->VloadFromCacheFile: File data less than netlist size or larger than buffer. Invalid netlist file"
                                            + file.getFileName());
        return false;
    }

    // Read into a block of its own, so that a failed or short read copies nothing into the
    // netlist.
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || data.getSize() != (size_t) length)
    {
        // An unreadable cache is a failed load, not an empty design.
        VUtility::VlogMessageString (1, "VDSPPeloraNetlist->VloadFromCacheFile: error reading netlist File:" + file.getFileName());
        return false;
    }
    vloadBytes (data.getData(), (uint32_t) data.getSize());
    return true;
}
