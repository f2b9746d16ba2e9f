/*
 * Queues downloads and runs them one after another on a background thread. VaddDownloadRequest
 * checks the paths and resolves the URL before a job enters the map, so runJob relies on values
 * already checked. Queueing starts nothing: the owner calls Vstart afterwards. The job map,
 * `ending` and `runningPath` are shared between threads and used under `lock`, which is not held
 * during a download or a listener call.
 */
#include "updates/VURLFileLoader.h"

#include "core/VAppDataFolder.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "core/VZipUtil.h"
#include "texts/VEditionTable.h"
#include "updates/VLoaderThreadStart.h"

VURLFileLoader::VURLFileLoader (juce::String base, std::shared_ptr<VNetworkClock> c, int timeout)
    : juce::Thread ("URL Loader Thread"),
      baseUrl (base.isNotEmpty() ? base : VUtility::VgetDownloadServer()),
      clock (c != nullptr ? std::move (c) : VNetworkClock::VgetSharedSystemClock()),
      timeoutMs (timeout)
{
}

VURLFileLoader::~VURLFileLoader()
{
    // The thread finishes every queued job; each download ends within the time-out.
    waitForThreadToExit (-1);
}

bool VURLFileLoader::VaddDownloadRequest (const juce::String& localFilePath, const juce::String& unzipFolder,
                                          const juce::String& url, bool unzip)
{
    const auto dataFolder = VAppDataFolder::VgetDataFolder();
    if (! VUtility::VisPathInsideFolder (localFilePath, dataFolder, false))
    {
        VUtility::VlogMessageString (1, "VURLFileLoader::VaddDownloadRequest: Refused local path outside the data folder: " + localFilePath);
        return false;
    }
    // With `unzip` set, an empty folder is refused too, since it does not normalise to a path. The
    // data folder itself is allowed here, but not as the local file.
    if ((unzip || unzipFolder.isNotEmpty()) && ! VUtility::VisPathInsideFolder (unzipFolder, dataFolder, true))
    {
        VUtility::VlogMessageString (1, "VURLFileLoader::VaddDownloadRequest: Refused unzip folder outside the data folder: " + unzipFolder);
        return false;
    }
    const auto resolved = VUtility::VresolveDownloadUrl (baseUrl, url);
    if (resolved.isEmpty())
    {
        VUtility::VlogMessageString (1, "VURLFileLoader::VaddDownloadRequest: Refused URL that is not http(s): " + url);
        return false;
    }

    const juce::ScopedLock sl (lock);
    // A job leaves the map when it is taken, so a path whose download is running can be queued
    // again.
    const auto key = localFilePath.hashCode64();
    if (jobs.find (key) != jobs.end())
        return false;
    jobs[key] = Job { localFilePath, unzipFolder, resolved, unzip };
    return true;
}

void VURLFileLoader::Vstart()
{
    VUtility::VstartLoaderThread (*this, lock, ending);
}

int VURLFileLoader::VgetQueuedCount() const
{
    const juce::ScopedLock sl (lock);
    return (int) jobs.size();
}

juce::StringArray VURLFileLoader::VdropQueuedJobs()
{
    const juce::ScopedLock sl (lock);
    juce::StringArray dropped;
    for (const auto& entry : jobs)
        dropped.add (entry.second.localFilePath);
    jobs.clear();
    return dropped;
}

bool VURLFileLoader::VhasJob (const juce::String& localFilePath) const
{
    const juce::ScopedLock sl (lock);
    return jobs.find (localFilePath.hashCode64()) != jobs.end()
        || (runningPath.isNotEmpty() && runningPath == localFilePath);
}

bool VURLFileLoader::takeJob (Job& job)
{
    const juce::ScopedLock sl (lock);
    if (jobs.empty())
    {
        // Set under the same lock as the empty test: a job added earlier is seen here, and a
        // Vstart that follows a later one finds `ending` true and restarts the thread.
        ending = true;
        return false;
    }
    // The map is sorted by hash, so jobs do not run in the order they were queued.
    auto first = jobs.begin();
    job = first->second;
    jobs.erase (first);
    // Set in the same locked step as the removal, so VhasJob sees no gap between queued and
    // running.
    runningPath = job.localFilePath;
    return true;
}

bool VURLFileLoader::runJob (const Job& job)
{
    if (job.unzip)
        return VUtility::VdownloadAndUnzip (job.url, juce::File (job.unzipFolder), timeoutMs);

    juce::MemoryBlock data;
    if (! VUtility::VdownloadResource (job.url, data, timeoutMs))
        return false;

    // A file named ".zip" must be a valid archive even when it is not unpacked; otherwise the old
    // file stays.
    if (job.localFilePath.endsWithIgnoreCase (".zip") && ! VUtility::VisValidZipData (data.getData(), data.getSize()))
        return false;

    const juce::File target (job.localFilePath);
    if (target.isDirectory() || ! target.getParentDirectory().createDirectory())
        return false;
    return VUtility::VwriteDataToFile (target, data.getData(), data.getSize());
}

void VURLFileLoader::run()
{
    Job job;
    while (takeJob (job))
    {
        bool success = false;
        try
        {
            success = runJob (job);
        }
        catch (...)
        {
            VUtility::VlogMessageString (1, "VURLFileLoader::run: Error while loading " + job.url);
        }

        {
            const juce::ScopedLock sl (lock);
            runningPath.clear();
        }

        try
        {
            listeners.VcallNewestFirst ([&] (VURLFileLoaderListener& l) { l.VurlFileLoadedHandler (job.localFilePath, success); });
        }
        catch (...)
        {
            VUtility::VlogMessageString (1, "VURLFileLoader::run: A listener failed for " + job.localFilePath);
        }

        // The pause follows the last job as well, so the thread finds the map empty and ends after
        // it.
        clock->Vsleep (pauseAfterJobMs);
    }
}
