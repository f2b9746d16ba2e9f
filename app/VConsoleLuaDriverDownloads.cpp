#include "app/VConsoleLuaDriverDownloads.h"

#include "core/VAppDataFolder.h"
#include "core/VLog.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VLuaDeviceDriverDefinitionLibrary.h"
#include "model/definitions/VLuaDriverStaging.h"
#include "updates/VURLFileLoader.h"

VConsoleLuaDriverDownloads::VConsoleLuaDriverDownloads (VURLFileLoaderListener& loaderListener, juce::String url,
                                                        std::shared_ptr<VNetworkClock> loaderClock)
    : listener (loaderListener), serverUrl (std::move (url)), clock (std::move (loaderClock))
{
}

VConsoleLuaDriverDownloads::~VConsoleLuaDriverDownloads()
{
    Vleave();
}

juce::File VConsoleLuaDriverDownloads::VgetStagingFolder (int driverID)
{
    return VAppDataFolder::VgetDataFolder().getChildFile ("LuaDriverDownload").getChildFile ("start_" + juce::String (driverID));
}

void VConsoleLuaDriverDownloads::VqueueMissingDrivers()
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

        if (loader == nullptr)
        {
            loader = std::make_unique<VURLFileLoader> (serverUrl, clock);
            loader->VaddListener (&listener);
        }

        const auto path = VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (driverID);
        const auto staging = VgetStagingFolder (driverID);
        staging.deleteRecursively();
        if (! staging.createDirectory() || ! loader->VaddDownloadRequest (path, staging.getFullPathName(), url, true))
        {
            VUtility::VlogMessageString (1, "Console->vqueueMissingLuaDriverDownloads: Cannot queue the download of driver "
                                                + juce::String (driverID));
            staging.deleteRecursively();
            continue;
        }
        driver->VsetDownloadPending (true);
        pending.addIfNotAlreadyThere (path);
        queued = true;
    }

    if (queued)
        loader->Vstart();
}

bool VConsoleLuaDriverDownloads::VdownloadEnded (const juce::String& localFilePath)
{
    // Matched by the whole cache path queued here, as the palette does.
    if (! pending.contains (localFilePath))
        return false;
    pending.removeString (localFilePath);

    const int driverID = VDefinitionLibraryManager::VgetDriverIDFromCacheFileName (juce::File (localFilePath).getFileName());
    if (driverID == 0 || VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (driverID) != localFilePath)
        return false;

    auto& manager = VDefinitionLibraryManager::VgetInstance();
    auto* driver = manager.VgetLuaDriverLibrary().VgetDriver (driverID);
    if (driver == nullptr || ! driver->VisDownloadPending())
    {
        VgetStagingFolder (driverID).deleteRecursively();
        return false;
    }
    driver->VsetDownloadPending (false);

    // Whether the cache now holds the driver's checked file decides, not the job's result.
    const bool installed = VLuaDriverStaging::VinstallStagedDriver (VgetStagingFolder (driverID), driverID,
                                                                    "Console->VurlFileLoadedHandler");
    driver->VupdateInstalledState();
    if (! installed || ! driver->VisInstalled())
        return false;

    juce::String errorText;
    if (! manager.VloadLuaDriverFromCache (driverID, errorText))
    {
        VUtility::VlogMessageString (1, "Console->VurlFileLoadedHandler: " + errorText.trimEnd());
        return false;
    }
    return true;
}

void VConsoleLuaDriverDownloads::Vleave()
{
    if (loader == nullptr)
        return;
    // Waits for a report in flight; after this no download reaches the listener.
    loader->VremoveListener (&listener);
    // Only the download running now is let finish (within the download time-out); the
    // ones still queued are dropped and queued again at the next start.
    loader->VdropQueuedJobs();
    loader.reset();
    // What the unheard downloads unpacked is not installed: their staging folders go.
    for (const auto& path : pending)
    {
        const int driverID = VDefinitionLibraryManager::VgetDriverIDFromCacheFileName (juce::File (path).getFileName());
        if (driverID != 0)
            VgetStagingFolder (driverID).deleteRecursively();
    }
    pending.clear();
}
