/*
 * Turns a schematic into bytes with a hash by saving it to a work file and reading that back. Each
 * failure appends to the message, sets attention to 2 and returns false; success leaves both
 * alone.
 */
#include "model/devices/VSchematicWorkFile.h"

#include "compiler/VSchematicContainer.h"
#include "compiler/data/VDSPPeloraSchematic.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "texts/VTextTables.h"

bool VUtility::VcaptureSchematicThroughWorkFile (VSchematicContainer& schematic, uint64_t deviceID, const juce::String& deviceName,
                                                 const juce::String& logPrefix, VDSPPeloraSchematic& compiled, int32_t& attention,
                                                 juce::String& message)
{
    const auto folder = VSystemSettings::get().VgetApplicationDataFolder();
    // The ID in the name keeps devices apart, but two captures for the same device must not
    // overlap.
    const auto workFile = folder.getChildFile (juce::String ((juce::int64) deviceID) + "temp_Schematic.xml");

    // Removes any leftover, so the later existence check speaks for this save only.
    workFile.deleteFile();
    if (! folder.createDirectory() || ! schematic.VsaveSchematicXML (workFile))
    {
        workFile.deleteFile();
        message << VUtility::VgetMessageText (70) << deviceName << "\n";
        attention = 2;
        return false;
    }
    if (! workFile.existsAsFile())
    {
        VUtility::VlogMessageString (1, logPrefix + "::VgenericPushProjectToPhysicalDevice: Schematic temp file not found. Abort!");
        message << VUtility::VgetMessageText (71) << "DSP0001" << "\n";
        attention = 2;
        return false;
    }
    juce::MemoryBlock bytes;
    if (! workFile.loadFileAsData (bytes))
    {
        workFile.deleteFile();
        message << VUtility::VgetMessageText (68) << deviceName << "\n";
        attention = 2;
        return false;
    }
    compiled.VsetData (bytes.getData(), (uint32_t) bytes.getSize());
    // Needs the data set first.
    compiled.VgenerateHash();
    workFile.deleteFile();
    return true;
}
