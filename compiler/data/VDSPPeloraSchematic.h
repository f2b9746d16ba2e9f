#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

/**
    The compiled schematic of one DSP device: the schematic document as the device
    keeps it (the schematic XML bytes), its MD5 hash, the device ID that names its
    cache file "<device ID>_Schematic.xml" in the data folder, and the project
    information the first-line compile gives it (project ID text, power-on preset
    number) with the list of the project's DSP device IDs, which the device receives
    as its group IDs.

    The device compile creates and fills it on the message thread and hands it to
    the device proxy, whose processor thread reads it; a proxy also keeps one as its
    copy of what the device holds. Reference counted; no lock.
*/
class VDSPPeloraSchematic : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VDSPPeloraSchematic>;
    static constexpr uint16_t defaultSchematicNumber = 1000;

    VDSPPeloraSchematic() = default;
    ~VDSPPeloraSchematic() override = default;

    /** The device ID, the text (the project ID of a compile, empty for a proxy's
        copy) and the number (the project's power-on preset of a compile, 1000 for a
        proxy's copy). */
    void VsetSchematicInfo (uint64_t deviceID, const juce::String& text, uint16_t number);
    void VsetDeviceID (uint32_t high, uint32_t low) noexcept   { deviceID = ((uint64_t) high << 32) | low; }
    uint64_t VgetDeviceID() const noexcept                     { return deviceID; }
    const juce::String& VgetSchematicText() const noexcept      { return schematicText; }
    void VsetSchematicText (const juce::String& text)          { schematicText = text; }
    uint16_t VgetSchematicNumber() const noexcept              { return schematicNumber; }
    const juce::String& VgetSecondText() const noexcept         { return secondText; }
    void VsetSecondText (const juce::String& text)             { secondText = text; }

    /** The device IDs the compile assigns as a whole (the group IDs of the load). */
    void VsetEntryList (const juce::Array<uint64_t>& entries)  { entryList = entries; }
    const juce::Array<uint64_t>& VgetEntryList() const noexcept { return entryList; }

    /** Replaces the data by a new zero-filled block of that size; answers it (null for
        size 0, the data then empty). */
    uint8_t* VallocateDataBuffer (uint32_t size);
    /** Replaces the data by a copy of the bytes. */
    void VsetData (const void* data, uint32_t size);
    /** Takes the bytes over. */
    void VsetData (juce::MemoryBlock&& bytes)                  { data = std::move (bytes); }
    const uint8_t* VgetData() const noexcept                   { return static_cast<const uint8_t*> (data.getData()); }
    uint8_t* VgetData() noexcept                               { return static_cast<uint8_t*> (data.getData()); }
    uint32_t VgetDataSize() const noexcept                     { return (uint32_t) data.getSize(); }

    /** MD5 of the data as 32 lower-case hex digits; kept and returned. */
    juce::String VgenerateHash();
    const juce::String& VgetHash() const noexcept               { return hash; }

    /** "<device ID>_Schematic.xml" in the application data folder. */
    juce::File VgetCacheFile() const;
    /** Writes the data through a temporary file, readable by the owner only (it may
        hold passwords); false (logged) for device ID 0 or when it cannot be written
        (the old file is then kept). */
    bool VwriteToCacheFile() const;
    /** Replaces the data by the cache file's bytes; false (logged) for device ID 0,
        a missing file or one that cannot be read (the data then stays as it was). */
    bool VloadFromCacheFile();

private:
    uint64_t deviceID = 0;
    juce::String schematicText;
    uint16_t schematicNumber = defaultSchematicNumber;
    juce::Array<uint64_t> entryList;
    juce::String hash;
    juce::String secondText;
    juce::MemoryBlock data;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPPeloraSchematic)
};
