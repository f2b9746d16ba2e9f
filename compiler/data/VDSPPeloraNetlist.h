#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>
#include <map>

/**
    The compiled program of one DSP device: per core a block with a 24-byte header,
    the module records and an end word, followed by fixed sections with the module
    IDs and parameter addresses the device maps controls onto. Numbers in the buffer
    are big-endian; bytes nothing wrote keep 0xFF.

    The two product lines supply the layout (`VDSPMarwenNetlist`,
    `VDSPBorelineNetlist`). The hash covers the core blocks only, so two designs that
    differ only in their sections hash alike. The buffer's used part is cached as
    "<device ID>_Netlist.dat" in the data folder.

    Reference counted; built on the message thread, read by a proxy thread after
    the compile has handed it over. No lock.
*/
class VDSPPeloraNetlist : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VDSPPeloraNetlist>;

    ~VDSPPeloraNetlist() override;

    /** Checks the core count for the product line, allocates the buffer, sets device
        ID and core count, clears every core header and places the sections; false
        (nothing changed) for a core count the line does not have. */
    virtual bool VinitializeNetlistHeader (uint64_t deviceID, uint32_t coreCount) = 0;
    /** (Re)allocates the buffer for the core count, filled with 0xFF; a buffer of
        the same size and core area is kept as it is. */
    virtual void VallocateNetlistBuffer (uint32_t coreCount) = 0;
    /** Writes each core's end word: its write position, then 0. */
    virtual void VfinalizeNetlistHeader();
    /** Records the used size, reads the module counts back and rebuilds the maps. */
    virtual void VbuildParameterIndex (uint32_t usedSize);

    /** Appends a 16-bit value to the core's block; false for a bad core or a full block
        (the position then stays at the block size). */
    bool VwriteBinaryDataArray (uint32_t core, uint16_t value);
    /** The core's write position; 0 for an invalid core. */
    uint16_t VgetNetlistPos (uint32_t core) const;

    void VsetHeaderNumOfModule (uint32_t core, uint16_t value);
    void VsetHeaderNumOfAudioIOBuffer (uint32_t core, uint16_t value);
    void VsetHeaderNumOfIOPin (uint32_t core, uint16_t value);
    void VsetHeaderNumOfIIR (uint32_t core, uint16_t value);
    void VsetHeaderNumOfEQ (uint32_t core, uint16_t value);
    void VsetHeaderNumOfBand (uint32_t core, uint16_t value);
    void VsetHeaderNumOfInterCoreAudioBuffer (uint32_t core, uint16_t value);
    void VsetHeaderNumOfFIR (uint32_t core, uint32_t value);
    void VsetHeaderNumOfLogicIOBuffer (uint32_t core, uint16_t value);
    void VsetHeaderSamplingRate (uint32_t core, uint8_t value);

    /** Appends one entry to the Perm ID or the Dynamic ID section; false when full. */
    bool VappendPermID (uint16_t value);
    bool VappendDynamicID (uint16_t value);

    /** MD5 of the core blocks as 32 lower-case hex digits; kept and returned. */
    juce::String VgenerateHash();
    const juce::String& VgetHash() const noexcept { return hashText; }

    /** Sum of the per-core module counts read back, capped at cores × maximum. */
    uint16_t VgetModuleCount() const;
    uint32_t VgetCoreCount() const noexcept { return coreCount; }
    uint64_t VgetDeviceID() const noexcept { return deviceID; }
    uint32_t VgetCoreBlockSize() const noexcept { return blockSize; }
    /** Start of the core's block in the buffer; nullptr for a core the netlist does not have. */
    const uint8_t* VgetCoreBlock (uint32_t core) const noexcept
    {
        return core < coreCount && core < (uint32_t) maxCores && buffer != nullptr
                   && headerPos[core] + blockSize <= allocatedSize ? buffer.get() + headerPos[core] : nullptr;
    }

    /** Writes "DSP_paramDebug.txt", the line's sections as readable text, to the
        application data folder (see VDSPNetlistDebugDump). */
    virtual void VwriteDebugFile() const = 0;

    /** The whole buffer (a tail nothing wrote yet is filled with 0xFF first). */
    const uint8_t* VgetNetlistBuffer (uint32_t& size) const noexcept
    {
        vfillTo (allocatedSize);
        size = allocatedSize;
        return buffer.get();
    }
    const uint8_t* VgetUsedNetlistBuffer (uint32_t& size) const noexcept { size = usedSize; return buffer.get(); }
    uint32_t VgetUsedSize() const noexcept { return usedSize; }
    /** The most bytes the layout holds, the bound of a load; nothing is filled or held. */
    uint32_t VgetCapacity() const noexcept { return allocatedSize; }
    /** The bytes held in memory now (tests): the filled part, not the layout's size. */
    uint32_t VgetHeldSize() const noexcept { return heldSize; }

    /** Replaces the buffer content with the bytes; false for device ID 0 or a length
        below the core area or above the buffer. */
    bool VloadFromMemoryBuffer (const void* data, uint32_t length);

    /** The cache file: "<device ID>_Netlist.dat" in the application data folder. */
    juce::File VgetCacheFile() const;
    /** Writes the used part of the buffer to the cache file; false when the device ID
        is 0 or the file cannot be written (the old file is then kept). */
    bool VwriteToCacheFile();
    /** Loads the cache file into the buffer; false when the device ID is 0, the file
        is missing or unreadable, or its length does not fit the layout. */
    bool VloadFromCacheFile();
    /** The same from another file of that form. */
    bool VloadFromCacheFile (const juce::File& file);

    /** Dynamic ID of a module perm ID from the rebuilt index; false when unknown. */
    bool VgetDynamicID (uint16_t permID, uint16_t& dynamicID) const;

    uint8_t VgetWebOption() const noexcept { return webOption; }
    uint8_t VgetScheduleOption() const noexcept { return scheduleOption; }
    uint8_t VgetControllerOption() const noexcept { return controllerOption; }
    void VsetOptions (uint8_t web, uint8_t schedule, uint8_t controller) noexcept
    {
        webOption = web; scheduleOption = schedule; controllerOption = controller;
    }

protected:
    static constexpr int maxCores = 2;
    static constexpr uint32_t headerSize = 24;

    VDSPPeloraNetlist (const char* className, uint32_t blockSize, uint32_t maxModulesPerCore);

    /** Unless a buffer of this size and core area exists, replaces it by a new one
        filled with 0xFF and places each core's header and end word; true when new.
        Only the first `eagerBytes` are filled, and held, at once: a section written
        from its start onwards (the first line's parameter text, a megabyte) is held
        and filled as it grows (`vfillTo`), so a compile touches only what it writes
        and a device's empty cache holds tens of kilobytes, not the layout's size. */
    bool vreallocate (uint32_t coreCount, uint32_t size, uint32_t eagerBytes = 0xFFFFFFFFu);
    /** Fills the buffer with 0xFF from where the filling stopped up to `end`, holding
        it first. Every access beyond the eager bytes comes after it. */
    void vfillTo (uint32_t end) const noexcept;
    /** Holds at least `end` bytes of the layout (the content kept). */
    void vhold (uint32_t end) const noexcept;
    /** Shared part of the initialisation once the line checked the core count. */
    void vinitialize (uint64_t id, uint32_t cores);
    bool vcheckCore (uint32_t core, const char* operation) const;
    void vput16 (uint32_t offset, uint16_t value);
    void vput32 (uint32_t offset, uint32_t value);
    uint16_t vget16 (uint32_t offset) const;
    uint32_t vget32 (uint32_t offset) const;
    uint32_t vmaxEntries() const noexcept { return coreCount * maxModulesPerCore; }

    const char* className;
    const uint32_t blockSize;
    uint32_t maxModulesPerCore;

    uint64_t deviceID = 0;
    juce::String hashText;
    /** Holds `heldSize` bytes; grown as it is filled (hence mutable: a const read of
        the whole buffer fills it). */
    mutable juce::HeapBlock<uint8_t> buffer;
    mutable uint32_t heldSize = 0;
    /** The layout's size: the bound of every offset and load. */
    uint32_t allocatedSize = 0;
    /** Bytes from the start that hold what was written or 0xFF; the rest reads as 0xFF. */
    mutable uint32_t filledSize = 0;
    uint32_t usedSize = 0;
    uint32_t coreAreaSize = 0;
    uint32_t coreCount = 1;
    uint8_t webOption = 0, scheduleOption = 0, controllerOption = 0;

    uint32_t headerPos[maxCores] {};
    uint32_t endWordPos[maxCores] {};
    uint16_t writePos[maxCores] { headerSize, headerSize };
    uint16_t moduleCount[maxCores] {};

    uint32_t permIDPos = 0;
    uint32_t dynamicIDPos = 0;
    uint16_t permIDCount = 0;
    uint16_t dynamicIDCount = 0;

    std::map<uint16_t, uint16_t> dynamicIDs;

private:
    void vsetHeader16 (uint32_t core, uint32_t offset, uint16_t value, const char* setter);
    void vloadBytes (const void* data, uint32_t length);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPPeloraNetlist)
};
