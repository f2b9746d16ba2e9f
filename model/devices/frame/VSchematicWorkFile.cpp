#include "model/devices/frame/VSchematicWorkFile.h"

#include "compiler/VSchematicContainer.h"
#include "compiler/data/VDSPPeloraSchematic.h"
#include "core/VFileUtil.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "texts/VTextTables.h"

bool VUtility::VcaptureSchematicThroughWorkFile (VSchematicContainer& schematic, uint64_t deviceID, const juce::String& deviceName,
                                                 const juce::String& logPrefix, VDSPPeloraSchematic& compiled, int32_t& attention,
                                                 juce::String& message)
{
    const auto folder = VSystemSettings::get().VgetApplicationDataFolder();
    const auto workFile = folder.getChildFile (juce::String ((juce::int64) deviceID) + "temp_Schematic.xml");

    // The document is made in memory and taken from there; the work file gets the
    // same bytes and goes again. Written straight, never synced, as it outlives
    // nothing: syncing it, and reading it back, cost each device of a compile-all
    // a wait on the disk.
    juce::MemoryBlock bytes;
    bool written = false;
    {
        juce::MemoryOutputStream stream (bytes, false);
        written = schematic.VwriteSchematicXML (stream);
    }
    workFile.deleteFile();
    if (! written || ! folder.createDirectory() || ! VUtility::VwriteWorkFile (workFile, bytes.getData(), bytes.getSize()))
    {
        workFile.deleteFile();
        VUtility::VlogMessageString (1, logPrefix + "::VgenericPushProjectToPhysicalDevice: Cannot write the schematic work file");
        message << VUtility::VgetMessageText (70) << deviceName << "\n";
        attention = 2;
        return false;
    }
    schematic.VsetModifiedWithChildren (false);
    compiled.VsetData (std::move (bytes));
    compiled.VgenerateHash();
    workFile.deleteFile();
    return true;
}
