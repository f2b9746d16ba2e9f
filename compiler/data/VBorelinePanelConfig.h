#pragma once

#include <cstdint>
#include <juce_core/juce_core.h>

/**
    The compiled panel configuration of a second-line panel or console device: the
    generated panel description (main buffer), an optional second buffer used by the
    wall controller and the first line's touch-screen control device, and the MD5
    hash text of the main buffer by which a loaded design is recognised. It carries
    the 64-bit device ID that names its cache file "<device ID>_Panel.xml" in the
    application data folder, which holds the main buffer (there is no loader: the
    proxy compares hashes).

    The compile step allocates the buffers, fills them and calls `VgenerateHash`;
    a proxy's processor thread reads it afterwards. Reference counted; no lock.
*/
class VBorelinePanelConfig : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VBorelinePanelConfig>;

    VBorelinePanelConfig() = default;

    /** The device ID as two 32-bit halves. */
    void VsetDeviceID (uint32_t high, uint32_t low) noexcept { deviceID = ((uint64_t) high << 32) | low; }
    void VsetDeviceID (uint64_t id) noexcept { deviceID = id; }
    uint64_t VgetDeviceID() const noexcept { return deviceID; }

    /** "<device ID>_Panel.xml" in the application data folder. */
    juce::File VgetCacheFile() const;
    /** Writes the main buffer through a temporary file, readable by the owner only
        (it may hold passwords); false (logged) for device ID 0 or when the file
        cannot be written (the old cache is then kept). */
    bool VwriteToCacheFile() const;

    /** The stored hash text; empty until `VgenerateHash` ran. */
    const juce::String& VgetHash() const noexcept { return hashText; }

    /** MD5 of the first data-size bytes of the main buffer as 32 lower-case hex
        digits; stored as the hash text and returned. */
    juce::String VgenerateHash();

    /** Replaces the main buffer with a new one of n bytes (contents undefined) and
        returns it; null, with size 0, for n <= 0 or when memory runs out. */
    uint8_t* VallocateData (int32_t n);
    /** The same for the second buffer. */
    uint8_t* VallocateSecondaryData (int32_t n);
    /** Frees the second buffer; its size becomes 0. */
    void VclearSecondaryData();

    int32_t VgetDataSize() const noexcept { return dataSize; }
    uint8_t* VgetData() const noexcept { return data.get(); }
    int32_t VgetSecondaryDataSize() const noexcept { return secondaryDataSize; }
    uint8_t* VgetSecondaryData() const noexcept { return secondaryData.get(); }

    const juce::String& VgetSecondText() const noexcept { return secondText; }
    void VsetSecondText (const juce::String& text) { secondText = text; }

private:
    static uint8_t* allocate (juce::HeapBlock<uint8_t>& block, int32_t& size, int32_t n);

    uint64_t deviceID = 0;
    juce::String hashText;
    juce::String secondText;
    int32_t dataSize = 0;
    juce::HeapBlock<uint8_t> data;
    int32_t secondaryDataSize = 0;
    juce::HeapBlock<uint8_t> secondaryData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelinePanelConfig)
};
