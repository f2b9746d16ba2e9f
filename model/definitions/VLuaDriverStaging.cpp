/*
 * Checks a downloaded driver file and moves it from its staging folder into the driver cache.
 * Installation runs the check first, renames the file only if it passes, and then deletes the
 * staging folder.
 */
#include "model/definitions/VLuaDriverStaging.h"

#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"
#include "model/definitions/VDefinitionLibraryManager.h"

#include <cstdio>

bool VLuaDriverStaging::VisDriverFileOf (const juce::File& file, int driverID)
{
    if (VUtility::VreadXMLFileHeader (file) != 15)
        return false;
    auto root = VUtility::VparseXmlFile (file);
    if (root == nullptr || ! root->hasTagName ("PELORA"))
        return false;

    int found = 0;
    for (auto* library : root->getChildWithTagNameIterator ("LIBRARY"))
        for (auto* driver : library->getChildWithTagNameIterator ("DRIVER_DEF"))
            for (auto* element : driver->getChildWithTagNameIterator ("DEFINITION"))
            {
                // One definition with another ID rejects the whole file: for driver 5000001, the
                // IDs 5000001 and 5000002 fail at the second. A missing ID reads as 0.
                if (element->getStringAttribute ("ID").getIntValue() != driverID)
                    return false;
                ++found;
            }
    // A file without any definition never meets the mismatch test, so the count is what rejects
    // it.
    return found > 0;
}

bool VLuaDriverStaging::VinstallStagedDriver (const juce::File& staging, int driverID, const juce::String& logOrigin)
{
    const auto fileName = VDefinitionLibraryManager::VgetLuaDriverCacheFileName (driverID);
    const auto downloaded = staging.getChildFile (fileName);

    bool installed = false;
    if (fileName.isEmpty() || ! downloaded.existsAsFile())
    {
        VUtility::VlogMessageString (1, logOrigin + ": The download holds no " + fileName);
    }
    else if (! VisDriverFileOf (downloaded, driverID))
    {
        VUtility::VlogMessageString (1, logOrigin + ": Refused " + fileName + ": not a driver file of driver " + juce::String (driverID));
    }
    else
    {
        // A rename within the data folder: the cache never holds half a file.
        const juce::File target (VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (driverID));
        // The folder must exist before the rename, which reports success as 0.
        installed = target.getParentDirectory().createDirectory()
                    && std::rename (downloaded.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
        if (! installed)
            VUtility::VlogMessageString (1, logOrigin + ": Cannot put " + fileName + " into the driver cache");
    }
    // This runs after success and refusal alike, so callers must pass a folder they can lose.
    staging.deleteRecursively();
    return installed;
}
