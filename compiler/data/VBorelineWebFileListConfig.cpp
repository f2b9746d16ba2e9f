/*
 * Keeps two pairs of parallel lists; each add appends to both lists of its pair, so an index names
 * one file in both.
 */
#include "compiler/data/VBorelineWebFileListConfig.h"

void VBorelineWebFileListConfig::VaddConfigFile (const juce::String& localPath, const juce::String& devicePath)
{
    configFiles.add (localPath);
    configDevicePaths.add (devicePath);
}

void VBorelineWebFileListConfig::VaddWebFile (const juce::String& resourceName, const juce::String& devicePath)
{
    webResources.add (resourceName);
    webDevicePaths.add (devicePath);
}

void VBorelineWebFileListConfig::VclearFileList()
{
    configFiles.clear();
    configDevicePaths.clear();
    webResources.clear();
    webDevicePaths.clear();
}
