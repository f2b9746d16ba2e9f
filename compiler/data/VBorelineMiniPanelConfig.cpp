/*
 * Collects a mini panel's records in a fixed area and moves them to and from a cache file. Records
 * are appended, or a whole file is loaded, and both ways set the counts from which the rounded
 * size is derived. Hash, cache file and VgetData all go by that rounded size, so they cover the
 * same bytes. The hash is not refreshed by a change of data: it has to be generated after the last
 * one.
 */
#include "compiler/data/VBorelineMiniPanelConfig.h"

#include "core/VChecksum.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"

#include <cstring>

VBorelineMiniPanelConfig::VBorelineMiniPanelConfig()
{
    area.fill (0xFF);
}

int32_t VBorelineMiniPanelConfig::VgetRoundedSize() const noexcept
{
    if (dataSize <= 0)
        return 0;
    // Integer division after adding 1023 rounds up: 1025 bytes give 2048 / 1024 = 2 units, so
    // 2048. The 64-bit sum cannot overflow for sizes near the int32_t limit. The cap of 15360 is
    // itself 15 units, so the result stays a whole multiple.
    const auto rounded = ((int64_t) dataSize + sizeUnit - 1) / sizeUnit * sizeUnit;
    return (int32_t) juce::jmin ((int64_t) dataAreaSize, rounded);
}

const uint8_t* VBorelineMiniPanelConfig::VgetData (int32_t& size) const noexcept
{
    size = VgetRoundedSize();
    return area.data();
}

bool VBorelineMiniPanelConfig::VappendData (const void* bytes, int32_t size)
{
    // The 64-bit sum keeps a huge size from wrapping past the test. A negative fill count, which
    // VsetDataSize would accept, is refused because it would point before the area.
    if (bytes == nullptr || size < 0 || fillCount < 0 || (int64_t) fillCount + size > dataAreaSize)
        return false;
    std::memcpy (area.data() + fillCount, bytes, (size_t) size);
    fillCount += size;
    dataSize += size;
    return true;
}

void VBorelineMiniPanelConfig::VresetData()
{
    area.fill (0xFF);
    fillCount = dataSize = 0;
}

juce::String VBorelineMiniPanelConfig::VgenerateHash()
{
    hash = VUtility::VgetMD5HexString (area.data(), (size_t) VgetRoundedSize());
    return hash;
}

juce::File VBorelineMiniPanelConfig::VgetCacheFile() const
{
    return VSystemSettings::get().VgetApplicationDataFolder().getChildFile (juce::String (deviceID) + "_MiniPanel.dat");
}

bool VBorelineMiniPanelConfig::VwriteToCacheFile() const
{
    if (deviceID == 0)
    {
        VUtility::VlogMessage (1, "VBorelineMiniPanelConfig->VwriteToCacheFile: Cannot read, device ID 0");
        return false;
    }
    const auto file = VgetCacheFile();
    // Written beside the old file and renamed over it: a failed write keeps the old
    // cache and is reported, never answered as success.
    if (file.isDirectory() || ! file.getParentDirectory().createDirectory()
        || ! VUtility::VwriteDataToFile (file, area.data(), (size_t) VgetRoundedSize()))
    {
        VUtility::VlogMessageString (1, "VBorelineMiniPanelConfig->VwriteToCacheFile: error removing old netlist File:"
                                            + file.getFileName());
        return false;
    }
    return true;
}

bool VBorelineMiniPanelConfig::VloadFromCacheFile()
{
    if (deviceID == 0)
    {
        VUtility::VlogMessage (1, "VBorelineMiniPanelConfig->VloadFromCacheFile: Cannot load, device ID 0");
        return false;
    }
    const auto file = VgetCacheFile();
    if (! file.existsAsFile())
    {
        VUtility::VlogMessageString (1, "VBorelineMiniPanelConfig->VloadFromCacheFile: File Not Found" + file.getFileName());
        return false;
    }
    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        // An unreadable cache is a failed load, not an empty design.
        VUtility::VlogMessageString (1, "VBorelineMiniPanelConfig->VloadFromCacheFile: error opening " + file.getFileName());
        return false;
    }
    // One byte past the area is enough to tell that the file is too long.
    juce::MemoryBlock bytes;
    // Reading at most 15361 bytes bounds the memory used, however long the file is; VloadFromBytes
    // then refuses that length.
    in.readIntoMemoryBlock (bytes, (ssize_t) dataAreaSize + 1);
    if (in.getStatus().failed())
    {
        VUtility::VlogMessageString (1, "VBorelineMiniPanelConfig->VloadFromCacheFile: error reading " + file.getFileName());
        return false;
    }
    return VloadFromBytes (bytes.getData(), bytes.getSize());
}

bool VBorelineMiniPanelConfig::VloadFromBytes (const void* bytes, size_t size)
{
    if (size > (size_t) dataAreaSize)
    {
        VUtility::VlogMessage (1, "VBorelineMiniPanelConfig->VloadFromCacheFile: cache file size too large");
        VsetDataSize (0);
        return false;
    }
    if (size > 0)
    {
        if (bytes == nullptr)
            return false;
        std::memcpy (area.data(), bytes, size);
    }
    // A file written from 1025 used bytes is 2048 long and loads with a data size of 2048, so the
    // rounded size, and with it the hash range, stays the same.
    VsetDataSize ((int32_t) size);
    return true;
}
