#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>
#include <functional>

/**
    The compiled presets of one DSP device: per preset ID one data block of the
    line's fixed size (0xFF beyond what was written) with a small header and the
    preset's values, and the MD5 hash text the device reports back for it. The
    blocks are cached as "<device ID>_Preset.dat" in the data folder.

    The product lines (`VDSPMarwenPreset`, `VDSPBorelinePreset`) supply the block
    layout, the hash and the cache format. Reference counted; no lock (the compile
    fills it on the message thread, then hands it to the proxy).
*/
class VDSPPeloraPreset : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VDSPPeloraPreset>;
    static constexpr int maxPresets = 200;

    ~VDSPPeloraPreset() override;

    /** Sets the line's count and block size and the device ID; every existing block
        is filled with 0xFF (and kept), every hash and data size emptied. */
    virtual void VinitializePresets (uint64_t deviceID) = 0;
    /** Makes sure the preset has a block and writes its header; false for an invalid ID. */
    virtual bool VenablePreset (int presetID, const juce::String& name, bool enabled) = 0;
    /** Whether the preset holds data. */
    virtual bool VhasPreset (int presetID) const;
    /** Computes, writes into the header and keeps the preset's hash. */
    virtual juce::String VgenerateHash (int presetID) = 0;
    virtual juce::String VgetPresetName (int presetID) const = 0;
    /** Loads the presets from the cache file; false for device ID 0 or a missing or
        unreadable file. */
    bool VloadFromCacheFile();
    /** Reads presets in the cache file's form; presets absent from it keep what they
        held (first line) or go (second line). */
    virtual bool VloadFromStream (juce::InputStream& in) = 0;
    virtual bool VwriteToCacheFile() = 0;
    virtual bool VwriteNextPresetValue (int presetID, const juce::String& target, int32_t value);
    virtual bool VwriteNextPresetValue (int presetID, int32_t value);
    virtual bool VwriteNextDisabledPresetValue (int presetID);
    virtual uint32_t VgetFilledPresetSize (int presetID) const = 0;

    void VsetDeviceID (uint32_t high, uint32_t low) noexcept { deviceID = ((uint64_t) high << 32) | low; }
    uint64_t VgetDeviceID() const noexcept { return deviceID; }
    int VgetPresetCount() const noexcept { return presetCount; }
    uint32_t VgetMaxDataSize() const noexcept { return maxDataSize; }
    /** Bytes the preset blocks hold together. */
    size_t VgetHeldBytes() const noexcept;

    void VgenerateAllHashes();
    juce::String VgetHash (int presetID) const;
    /** The whole block (created when missing) and the block size; null for an invalid ID. */
    uint8_t* VgetEntirePresetBuffer (int presetID, uint32_t& size);
    /** The block and its filled size; null for an invalid ID or a missing block. */
    const uint8_t* VgetFilledPresetBuffer (int presetID, uint32_t& size) const;
    void VupdatePresetDataSize (int presetID, uint32_t size);
    uint32_t VgetPresetDataSize (int presetID) const;
    void VclearPreset (int presetID);
    void VclearAllPresets();

    /** "<device ID>_Preset.dat" in the application data folder. */
    juce::File VgetCacheFile() const;

protected:
    VDSPPeloraPreset (const char* className, int count, uint32_t maxSize);

    struct Slot
    {
        juce::String hash;
        juce::HeapBlock<uint8_t> block;
        uint32_t size = 0;
        /** Bytes the block holds: at most the line's block size. Bytes beyond it read
            as 0xFF; a block grows as values are written to it, and whole when a
            caller asks for the entire block. */
        uint32_t capacity = 0;
    };

    bool visValid (int presetID) const noexcept { return presetID >= 0 && presetID < presetCount; }
    /** Logs "<class>-><operation>: Invalid preset ID:<id>" and answers false for an ID out of range. */
    bool vcheckID (int presetID, const char* className, const char* operation) const;
    /** Creates the slot's block (0xFF) when missing, or widens a shorter one to the
        whole block size (the new bytes 0xFF); answers it. */
    uint8_t* vensureBlock (int presetID);
    /** Creates the slot's block or widens it to hold at least `bytes` (at most the
        block size), the new bytes 0xFF and what it held kept; answers it. */
    uint8_t* vreserveBlock (int presetID, uint32_t bytes);
    /** Gives the slot the block read from a file, holding `capacity` bytes. */
    void vadoptBlock (int presetID, juce::HeapBlock<uint8_t>& block, uint32_t capacity);
    /** Writes the text's first `length` bytes at `at`, zero-padded. */
    static void vputText (uint8_t* at, const juce::String& text, size_t length);
    /** Checks the device ID and the cache file before a load; false (logged) when unusable. */
    bool vcheckCacheForLoad (const juce::File& file) const;
    /** Writes the cache file through a temporary file; false (logged) on failure. */
    bool vwriteCache (const std::function<bool (juce::OutputStream&)>& writer) const;
    /** Count, block size and device ID set; every block filled with 0xFF, hashes and sizes emptied. */
    void vresetSlots (int count, uint32_t maxSize, uint64_t id);

    const char* className;
    uint64_t deviceID = 0;
    int presetCount = maxPresets;
    uint32_t maxDataSize;
    Slot slots[maxPresets];

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPPeloraPreset)
};
