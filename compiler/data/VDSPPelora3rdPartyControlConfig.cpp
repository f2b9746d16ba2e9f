/*
 * Builds a control table in a fixed-size byte buffer that starts out as 0xFF. A subclass keeps its
 * record count in the first bytes and appends records behind it: the count read back from the
 * buffer gives the next slot, vwriteCommon fills the shared first 48 bytes, the line's own fields
 * follow, and the count is raised last. Hash and cache file take the whole buffer, however few
 * records it holds. VinitializeConfig resets the device ID, so the ID has to be set after it and
 * before the cache file is written.
 */
#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"

#include "core/VChecksum.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"

#include <cstring>

namespace
{
    // Clears the whole field before copying, so no 0xFF is left behind a short text. The cut is
    // made in bytes, not characters: a 40-byte name keeps its first 33 bytes.
    void putText (uint8_t* at, const juce::String& text, size_t length)
    {
        const char* raw = text.toRawUTF8();
        std::memset (at, 0, length);
        std::memcpy (at, raw, juce::jmin (length, std::strlen (raw)));
    }
}

VDSPPelora3rdPartyControlConfig::VDSPPelora3rdPartyControlConfig (int maximum, uint32_t size)
    : maxConfigs (maximum), bufferSize (size)
{
    buffer.malloc (bufferSize);
    std::memset (buffer.get(), 0xFF, bufferSize);
}

VDSPPelora3rdPartyControlConfig::~VDSPPelora3rdPartyControlConfig() = default;

void VDSPPelora3rdPartyControlConfig::VinitializeConfig()
{
    // The old block is released here, so a pointer obtained earlier from VgetConfigBuffer is no
    // longer valid.
    buffer.malloc (bufferSize);
    std::memset (buffer.get(), 0xFF, bufferSize);
    deviceID = 0;
}

void VDSPPelora3rdPartyControlConfig::vput32 (uint8_t* at, uint32_t value)
{
    // Most significant byte first: 0x12345678 is stored as 12 34 56 78, and -1 as four 0xFF bytes.
    for (int i = 0; i < 4; ++i)
        at[i] = (uint8_t) (value >> (24 - 8 * i));
}

void VDSPPelora3rdPartyControlConfig::vwriteCommon (uint8_t* record, const juce::String& name, uint8_t flags,
                                                    uint8_t stringType, uint8_t decimals, int32_t scale,
                                                    int32_t minimum, int32_t maximum)
{
    // 33 name bytes and three single bytes end at 36, where the three 32-bit numbers start; they
    // end at 48, where the subclass goes on.
    putText (record, name, 33);
    record[33] = flags;
    record[34] = stringType;
    record[35] = decimals;
    vput32 (record + 36, (uint32_t) scale);
    vput32 (record + 40, (uint32_t) minimum);
    vput32 (record + 44, (uint32_t) maximum);
}

juce::String VDSPPelora3rdPartyControlConfig::VgenerateHash() const
{
    // Unused bytes count too; as they are 0xFF, tables with the same records hash alike.
    return VUtility::VgetMD5HexString (buffer.get(), bufferSize);
}

juce::File VDSPPelora3rdPartyControlConfig::VgetCacheFile() const
{
    return VSystemSettings::get().VgetApplicationDataFolder().getChildFile (juce::String (deviceID) + "_3rdParty.dat");
}

bool VDSPPelora3rdPartyControlConfig::VwriteToCacheFile() const
{
    if (deviceID == 0)
    {
        VUtility::VlogMessage (1, "VDSPPelora3rdPartyControlConfig->VwriteToCacheFile: Cannot read, device ID 0");
        return false;
    }
    const auto file = VgetCacheFile();
    // Written beside the old file and renamed over it: a failed write keeps the old
    // cache and is reported.
    if (file.isDirectory() || ! file.getParentDirectory().createDirectory()
        || ! VUtility::VwriteDataToFile (file, buffer.get(), bufferSize))
    {
        VUtility::VlogMessageString (1, "VDSPPelora3rdPartyControlConfig->VwriteToCacheFile: error writing 3rd Party Config File:" + file.getFileName());
        return false;
    }
    return true;
}

bool VDSPPelora3rdPartyControlConfig::VloadFromMemoryBuffer (const void* data, uint32_t size)
{
    if (size > bufferSize || (data == nullptr && size != 0))
        return false;
    // Filled again before the copy, so that records of a longer earlier table do not remain behind
    // shorter data. The record count arrives with the data, as it sits at the buffer's start.
    std::memset (buffer.get(), 0xFF, bufferSize);
    if (size != 0)
        std::memcpy (buffer.get(), data, size);
    return true;
}

//==============================================================================
VDSPMarwen3rdPartyControlConfig::VDSPMarwen3rdPartyControlConfig()
    : VDSPPelora3rdPartyControlConfig (1000, 0x20000)
{
    // Left at 0xFF the count would read 65535, and each append would be refused as over the
    // maximum.
    buffer[0] = buffer[1] = 0;
}

void VDSPMarwen3rdPartyControlConfig::VinitializeConfig()
{
    VDSPPelora3rdPartyControlConfig::VinitializeConfig();
    // Has to follow the base call, which fills the count bytes with 0xFF again.
    buffer[0] = buffer[1] = 0;
}

int VDSPMarwen3rdPartyControlConfig::VgetConfigCount() const
{
    return (buffer[0] << 8) | buffer[1];
}

bool VDSPMarwen3rdPartyControlConfig::VwriteMarwenNextConfigValue (const juce::String& name, uint8_t flags, uint8_t stringType,
                                                                   uint8_t decimals, int32_t scale, int32_t minimum,
                                                                   int32_t maximum, const juce::String& parameterPath)
{
    const int count = VgetConfigCount();
    if (count >= maxConfigs)
    {
        VUtility::VlogMessageString (1, "VDSPMarwen3rdPartyControlConfig->VwriteMarwenNextConfigValue: reached max number of 3rd Party control config :"
                                            + juce::String (maxConfigs));
        return false;
    }
    // With 3 records held the next starts at 2 + 3 * 128 = 386. The last of 1000 ends at 128002,
    // inside the 0x20000 bytes.
    uint8_t* record = buffer.get() + 2 + recordSize * (uint32_t) count;
    vwriteCommon (record, name, flags, stringType, decimals, scale, minimum, maximum);
    // The path ends at byte 112 of the record; the 16 bytes after it are not written.
    putText (record + 48, parameterPath, 64);
    // The high byte comes first: going from 255 to 256 records changes 00 FF into 01 00.
    buffer[0] = (uint8_t) ((count + 1) >> 8);
    buffer[1] = (uint8_t) (count + 1);
    return true;
}

//==============================================================================
VDSPBoreline3rdPartyControlConfig::VDSPBoreline3rdPartyControlConfig()
    : VDSPPelora3rdPartyControlConfig (100, 8192)
{
    // As 0xFF the count would read 255, above the maximum of 100, and block each append.
    buffer[0] = 0;
}

void VDSPBoreline3rdPartyControlConfig::VinitializeConfig()
{
    VDSPPelora3rdPartyControlConfig::VinitializeConfig();
    buffer[0] = 0;
}

int VDSPBoreline3rdPartyControlConfig::VgetConfigCount() const
{
    return buffer[0];
}

bool VDSPBoreline3rdPartyControlConfig::VwriteBorelineNextConfigValue (const juce::String& name, uint8_t flags, uint8_t stringType,
                                                                       uint8_t decimals, int32_t scale, int32_t minimum, int32_t maximum,
                                                                       int32_t moduleID, int32_t channel, int32_t aux, int32_t parameterID)
{
    const int count = VgetConfigCount();
    if (count >= maxConfigs)
    {
        VUtility::VlogMessageString (1, "VDSPBoreline3rdPartyControlConfig->VwriteBorelineNextConfigValue: reached max number of 3rd Party control config :"
                                            + juce::String (maxConfigs));
        return false;
    }
    // With 2 records held the next starts at 1 + 2 * 64 = 129; the last of 100 ends at 6401 of
    // 8192 bytes.
    uint8_t* record = buffer.get() + 1 + recordSize * (uint32_t) count;
    vwriteCommon (record, name, flags, stringType, decimals, scale, minimum, maximum);
    // These four numbers fill bytes 48 to 63, so the record has no spare bytes.
    vput32 (record + 48, (uint32_t) moduleID);
    vput32 (record + 52, (uint32_t) channel);
    vput32 (record + 56, (uint32_t) aux);
    vput32 (record + 60, (uint32_t) parameterID);
    buffer[0] = (uint8_t) (count + 1);
    return true;
}
