#include "updates/VSoftwareLoader.h"

#include "core/VLog.h"
#include "texts/VEditionTable.h"
#include "updates/VLoaderThreadStart.h"

VSoftwareLoader::VSoftwareLoader (juce::String base, std::shared_ptr<VNetworkClock> c, int timeout)
    : juce::Thread ("Software Loader Thread"),
      baseUrl (base.isNotEmpty() ? base : VUtility::VgetDownloadServer()),
      clock (c != nullptr ? std::move (c) : VNetworkClock::VgetSharedSystemClock()),
      timeoutMs (timeout)
{
}

VSoftwareLoader::~VSoftwareLoader()
{
    // A running job ends within the download time-out.
    waitForThreadToExit (-1);
}

bool VSoftwareLoader::VrequestDownload (const juce::String& newUrl, const juce::String& folder)
{
    const juce::ScopedLock sl (lock);
    if (pending)
        return false;
    pending = true;
    destinationFolder = folder;
    // A text that is neither a path on the base nor an http(s) URL is kept as it
    // is: the download refuses it and the job ends as a failure the user is shown.
    const auto resolved = VUtility::VresolveDownloadUrl (baseUrl, newUrl);
    url = resolved.isNotEmpty() ? resolved : newUrl;
    return true;
}

void VSoftwareLoader::Vstart()
{
    VUtility::VstartLoaderThread (*this, lock, ending);
}

bool VSoftwareLoader::VisPending() const
{
    const juce::ScopedLock sl (lock);
    return pending;
}

bool VSoftwareLoader::runJob (const juce::String& jobUrl, const juce::String& folder) const
{
    if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder))
    {
        VUtility::VlogMessageString (1, "VSoftwareLoader::run: No destination folder for " + jobUrl);
        return false;
    }
    return VUtility::VdownloadAndUnzip (jobUrl, juce::File (folder), timeoutMs);
}

void VSoftwareLoader::run()
{
    for (;;)
    {
        juce::String jobUrl, folder;
        {
            const juce::ScopedLock sl (lock);
            if (! pending)
            {
                ending = true;
                return;
            }
            jobUrl = url;
            folder = destinationFolder;
        }

        bool success = false;
        try
        {
            success = runJob (jobUrl, folder);
        }
        catch (...)
        {
            VUtility::VlogMessageString (1, "VSoftwareLoader::run: Error while loading " + jobUrl);
        }

        // The job stops being pending before the listeners hear of it, so a listener
        // may set the next job at once.
        {
            const juce::ScopedLock sl (lock);
            pending = false;
        }

        try
        {
            listeners.VcallNewestFirst ([&] (VSoftwareLoaderListener& l) { l.VsoftwareLoadedHandler (success); });
        }
        catch (...)
        {
            VUtility::VlogMessageString (1, "VSoftwareLoader::run: A listener failed");
        }
        clock->Vsleep (pauseAfterJobMs);
    }
}
