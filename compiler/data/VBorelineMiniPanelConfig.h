#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

/**
    The compiled configuration of a second-line mini panel: a fixed 15,360-byte data
    area, 0xFF where nothing was written, into which the page's mini controls append
    their 64-byte records; a fill count (where the next record goes) and a data size
    (the bytes in use), which grow together; the MD5 hash by which a loaded design is
    recognised; and the 64-bit device ID that names its cache file
    "<device ID>_MiniPanel.dat" in the application data folder.

    The data is used in whole kilobytes: its hash, its cache file and what a device
    receives cover the data size rounded up to a multiple of 1024 (the 0xFF filling
    up to that boundary included).

    The mini panel's compile fills it on the message thread, a proxy's processor
    thread reads it afterwards; a proxy also loads one from the cache file. Reference
    counted; no lock. A cache file is outside input: one longer than the data area
    is refused.
*/
class VBorelineMiniPanelConfig : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VBorelineMiniPanelConfig>;

    static constexpr int32_t dataAreaSize = 15360;
    static constexpr int32_t sizeUnit = 1024;

    VBorelineMiniPanelConfig();

    //==============================================================================
    void VsetDeviceID (uint32_t high, uint32_t low) noexcept { deviceID = ((uint64_t) high << 32) | low; }
    void VsetDeviceID (uint64_t id) noexcept                 { deviceID = id; }
    uint64_t VgetDeviceID() const noexcept                   { return deviceID; }
    const juce::String& VgetSecondText() const noexcept      { return secondText; }
    void VsetSecondText (const juce::String& text)           { secondText = text; }

    //==============================================================================
    // The data area

    /** The whole 15,360-byte area, for the records written into it. */
    uint8_t* VgetDataArea() noexcept                         { return area.data(); }
    const uint8_t* VgetDataArea() const noexcept             { return area.data(); }
    /** The area and, in `size`, the data size rounded up to whole kilobytes. */
    const uint8_t* VgetData (int32_t& size) const noexcept;
    /** The data size rounded up to a multiple of 1024, at most the area size. */
    int32_t VgetRoundedSize() const noexcept;

    int32_t VgetFillCount() const noexcept                   { return fillCount; }
    int32_t VgetDataSize() const noexcept                    { return dataSize; }
    /** Sets both the fill count and the data size. */
    void VsetDataSize (int32_t size) noexcept                { fillCount = dataSize = size; }
    /** Appends bytes at the fill count, which grows with the data size; false, with
        nothing written, when they do not fit in the area. */
    bool VappendData (const void* bytes, int32_t size);
    /** True once the fill count passed the last byte of the area. */
    bool VisFull() const noexcept                            { return fillCount > dataAreaSize - 1; }
    /** The area back to 0xFF, both counts 0. */
    void VresetData();

    //==============================================================================
    /** MD5 of the rounded data as 32 lower-case hex digits; kept and returned. */
    juce::String VgenerateHash();
    const juce::String& VgetHash() const noexcept            { return hash; }

    //==============================================================================
    /** "<device ID>_MiniPanel.dat" in the application data folder. */
    juce::File VgetCacheFile() const;
    /** Writes the rounded data through a temporary file; false (logged) for device
        ID 0 or when the file cannot be written (the old cache is then kept). */
    bool VwriteToCacheFile() const;
    /** Reads the cache file into the start of the area (the bytes after it keep
        theirs) and takes its length as the data size; false (logged) for device ID
        0, a missing or unreadable file, or one longer than the area (the data size
        is then 0). */
    bool VloadFromCacheFile();
    /** The same for bytes already read from a cache file. */
    bool VloadFromBytes (const void* bytes, size_t size);

private:
    uint64_t deviceID = 0;
    juce::String hash;
    juce::String secondText;
    std::array<uint8_t, (size_t) dataAreaSize> area;
    int32_t fillCount = 0;
    int32_t dataSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelineMiniPanelConfig)
};
