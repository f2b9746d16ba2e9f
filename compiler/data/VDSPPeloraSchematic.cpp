#include "compiler/data/VDSPPeloraSchematic.h"

#include "core/VChecksum.h"
#include "core/VFileUtil.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"

void VDSPPeloraSchematic::VsetSchematicInfo (uint64_t newDeviceID, const juce::String& text, uint16_t number)
{
    deviceID = newDeviceID;
    schematicText = text;
    schematicNumber = number;
}

uint8_t* VDSPPeloraSchematic::VallocateDataBuffer (uint32_t size)
{
    // A device may report a schematic of no bytes: the block then holds no memory to clear.
    if (size == 0)
    {
        data.reset();
        return nullptr;
    }
    data.setSize (size, true);
    data.fillWith (0);
    return VgetData();
}

void VDSPPeloraSchematic::VsetData (const void* bytes, uint32_t size)
{
    if (bytes == nullptr || size == 0)
        data.reset();
    else
        data.replaceAll (bytes, size);
}

juce::String VDSPPeloraSchematic::VgenerateHash()
{
    hash = VUtility::VgetMD5HexString (data.getData(), data.getSize());
    return hash;
}

juce::File VDSPPeloraSchematic::VgetCacheFile() const
{
    return VSystemSettings::get().VgetApplicationDataFolder().getChildFile (juce::String (deviceID) + "_Schematic.xml");
}

bool VDSPPeloraSchematic::VwriteToCacheFile() const
{
    if (deviceID == 0)
    {
        VUtility::VlogMessage (1, "VDSPPeloraSchematic->VwriteToCacheFile: Cannot read, device ID 0");
        return false;
    }
    const auto file = VgetCacheFile();
    // Written beside the old file and renamed over it: a failed write keeps the old
    // cache and is reported, never answered as success. The schematic may hold the
    // passwords of the panels in it: the file is the owner's alone.
    if (file.isDirectory() || ! file.getParentDirectory().createDirectory()
        || ! VUtility::VwriteDataToFile (file, data.getData(), data.getSize(), VUtility::VFileAccess::ownerOnly))
    {
        VUtility::VlogMessageString (1, "VDSPPeloraSchematic->VwriteToCacheFile: error removing old netlist File:"
                                            + file.getFileName());
        return false;
    }
    return true;
}

bool VDSPPeloraSchematic::VloadFromCacheFile()
{
    if (deviceID == 0)
    {
        VUtility::VlogMessage (1, "VDSPPeloraSchematic->VloadFromCacheFile: Cannot load, device ID 0");
        return false;
    }
    const auto file = VgetCacheFile();
    if (! file.existsAsFile())
    {
        VUtility::VlogMessageString (1, "VDSPPeloraSchematic->VloadFromCacheFile: File Not Found" + file.getFileName());
        return false;
    }
    // The cache holds schematic XML, which is never read beyond the XML reader's limit.
    if (file.getSize() > (juce::int64) VUtility::maxXmlBytes)
    {
        VUtility::VlogMessageString (1, "VDSPPeloraSchematic->VloadFromCacheFile: file too large " + file.getFileName());
        return false;
    }
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
    {
        VUtility::VlogMessageString (1, "VDSPPeloraSchematic->VloadFromCacheFile: error reading " + file.getFileName());
        return false;
    }
    data = std::move (bytes);
    return true;
}
