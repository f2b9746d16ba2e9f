// The official Lua drivers missing from the driver cache: queued on the Console's own
// loader at start-up, installed when their download ends, and shown by the palette
// once it is rebuilt (the next switch to the network view).
#include "app/Console.h"

#include "core/VAppDataFolder.h"
#include "core/VLog.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VLuaDeviceDriverDefinitionLibrary.h"
#include "model/definitions/VLuaDriverStaging.h"


juce::File Console::VgetLuaDriverStagingFolder (int driverID)
{
    return VAppDataFolder::VgetDataFolder().getChildFile ("LuaDriverDownload").getChildFile ("start_" + juce::String (driverID));
}

void Console::vqueueMissingLuaDriverDownloads()
{
    auto& manager = VDefinitionLibraryManager::VgetInstance();
    auto& library = manager.VgetLuaDriverLibrary();
    bool queued = false;
    for (int driverID : manager.VgetNotInstalledOfficialDriverIDList())
    {
        auto* driver = library.VgetDriver (driverID);
        // A driver the palette or the driver list is fetching already is left to them.
        if (driver == nullptr || driver->VisDownloadPending() || driver->VisDownloadQueued())
            continue;
        const auto url = driver->VgetDownloadURL();
        if (VDefinitionLibraryManager::VgetLuaDriverCacheFileName (driverID).isEmpty() || url.isEmpty())
            continue;

        if (luaDriverLoader == nullptr)
        {
            luaDriverLoader = std::make_unique<VURLFileLoader> (options.luaDriverServerUrl, options.luaDriverLoaderClock);
            luaDriverLoader->VaddListener (this);
        }

        // The archive is unpacked apart from the cache; only the driver's own file, once
        // checked, takes its place there.
        const auto path = VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (driverID);
        const auto staging = VgetLuaDriverStagingFolder (driverID);
        staging.deleteRecursively();
        if (! staging.createDirectory() || ! luaDriverLoader->VaddDownloadRequest (path, staging.getFullPathName(), url, true))
        {
            VUtility::VlogMessageString (1, "Console->vqueueMissingLuaDriverDownloads: Cannot queue the download of driver "
                                                + juce::String (driverID));
            staging.deleteRecursively();
            continue;
        }
        driver->VsetDownloadPending (true);
        pendingLuaDriverDownloads.addIfNotAlreadyThere (path);
        queued = true;
    }

    if (queued)
        luaDriverLoader->Vstart();
}

// On the loader's thread: the drivers and the palette flag belong to the message thread.
void Console::VurlFileLoadedHandler (juce::String localFilePath, bool)
{
    juce::MessageManager::callAsync ([self = selfReference, localFilePath] {
        if (self != nullptr)
            self->vluaDriverDownloadEnded (localFilePath);
    });
}

void Console::vluaDriverDownloadEnded (const juce::String& localFilePath)
{
    // Matched by the whole cache path this Console queued, as the palette does.
    if (! pendingLuaDriverDownloads.contains (localFilePath))
        return;
    pendingLuaDriverDownloads.removeString (localFilePath);

    const int driverID = VDefinitionLibraryManager::VgetDriverIDFromCacheFileName (juce::File (localFilePath).getFileName());
    if (driverID == 0 || VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (driverID) != localFilePath)
        return;

    auto& manager = VDefinitionLibraryManager::VgetInstance();
    auto* driver = manager.VgetLuaDriverLibrary().VgetDriver (driverID);
    if (driver == nullptr || ! driver->VisDownloadPending())
    {
        VgetLuaDriverStagingFolder (driverID).deleteRecursively();
        return;
    }
    driver->VsetDownloadPending (false);

    // Whether the cache now holds the driver's checked file decides, not the job's result.
    const bool installed = vinstallStagedLuaDriver (driverID);
    driver->VupdateInstalledState();
    if (! installed || ! driver->VisInstalled())
        return;

    juce::String errorText;
    if (! manager.VloadLuaDriverFromCache (driverID, errorText))
    {
        VUtility::VlogMessageString (1, "Console->VurlFileLoadedHandler: " + errorText.trimEnd());
        return;
    }
    paletteRefreshPending = true;
}

bool Console::vinstallStagedLuaDriver (int driverID)
{
    return VLuaDriverStaging::VinstallStagedDriver (VgetLuaDriverStagingFolder (driverID), driverID,
                                                    "Console->VurlFileLoadedHandler");
}

void Console::vleaveLuaDriverLoader()
{
    if (luaDriverLoader == nullptr)
        return;
    // Waits for a report in flight; after this no download reaches this Console.
    luaDriverLoader->VremoveListener (this);
    // Only the download running now is let finish (within the download time-out); the
    // ones still queued are dropped and queued again at the next start.
    luaDriverLoader->VdropQueuedJobs();
    luaDriverLoader.reset();
    // What the unheard downloads unpacked is not installed: their staging folders go.
    for (const auto& path : pendingLuaDriverDownloads)
    {
        const int driverID = VDefinitionLibraryManager::VgetDriverIDFromCacheFileName (juce::File (path).getFileName());
        if (driverID != 0)
            VgetLuaDriverStagingFolder (driverID).deleteRecursively();
    }
    pendingLuaDriverDownloads.clear();
}
