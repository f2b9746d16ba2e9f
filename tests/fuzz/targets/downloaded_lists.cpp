// The lists downloaded into the data folder: the first byte picks the firmware list
// "FirmwareVersion.xml" (even) or the design-template list "DSPTemplateList.xml"
// (odd), the rest is the file. Every file the loaded list points at must lie in its
// cache folder.
#include "fuzz/VFuzzTarget.h"
#include "core/VXmlEnvelope.h"

#include "core/VAppDataFolder.h"
#include "core/VDSPDesignInfo.h"
#include "core/VDeviceFirmwareInfo.h"
#include "core/VSystemSettings.h"

// Stores the input as a list file in a fresh data folder, loads it into one of two process-wide
// lists and checks the cache paths of the resulting entries. The settings supply the cache folders
// for those checks, so they are prepared before loading. Lists, settings and folder are cleared at
// the end so that one input does not carry over to the next.
VFUZZ_TARGET (downloaded_lists) (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    const bool designList = (data[0] & 1) != 0;

    // The reset comes before the reference is taken, and the old folder is deleted before the
    // folders are prepared, as deleting it later would take away whatever that call put there.
    VSystemSettings::VresetForTests();
    auto& settings = VSystemSettings::get();
    const auto dataFolder = VAppDataFolder::VgetDataFolder();
    dataFolder.deleteRecursively();
    settings.VprepareApplicationFolders (VAppDataFolder::productFolderName, "Fuzz");

    const auto file = dataFolder.getChildFile (designList ? "DSPTemplateList.xml" : "FirmwareVersion.xml");
    VUtility::VwriteDataToFile (file, data + 1, size - 1, VUtility::VFileAccess::ownerOnly);

    if (designList)
    {
        VDSPDesignInfo::VloadDesignListFromFile (file);
        VDSPDesignInfo::VgetVersion();
        VDSPDesignInfo::VhasDesignForModel ("DSP-48");

        // The array holds plain pointers, so the lock stays held until the last one is read; it is
        // released at the end of this branch, before Vclear.
        const juce::ScopedLock lock (VDSPDesignInfo::VgetLock());
        juce::Array<VDSPDesignTemplate*> templates;
        VDSPDesignInfo::VgetDesignsForModel ({}, templates);
        for (auto* design : templates)
        {
            // A design may have no cache file, which shows as an empty juce::File. The firmware
            // check below makes no such exception.
            VFUZZ_CHECK (design->designCacheFile == juce::File() || design->designCacheFile.isAChildOf (settings.VgetDesignTemplateFolder()));
            VFUZZ_CHECK (design->imageCacheFile == juce::File() || design->imageCacheFile.isAChildOf (settings.VgetDesignTemplateFolder()));
        }
    }
    else
    {
        VDeviceFirmwareInfo::VloadFirmwareListFromFile (file);
        VDeviceFirmwareInfo::VgetVersion();

        const juce::ScopedLock lock (VDeviceFirmwareInfo::VgetLock());
        for (const auto bootID : VDeviceFirmwareInfo::VgetBootIDs())
        {
            auto* entries = VDeviceFirmwareInfo::VgetFirmwareByBootID (bootID);
            VFUZZ_CHECK (entries != nullptr);
            for (auto* entry : *entries)
            {
                VFUZZ_CHECK (entry->localFile.isAChildOf (settings.VgetFirmwareCacheFolder()));
                VDeviceFirmwareInfo::VgetVersionDescription (entry->descName);
            }
        }
    }

    VDSPDesignInfo::Vclear();
    VDeviceFirmwareInfo::Vclear();
    VSystemSettings::VresetForTests();
    dataFolder.deleteRecursively();
    return 0;
}
