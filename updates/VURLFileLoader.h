#pragma once

#include "net/VNetworkClock.h"
#include "updates/VCrossThreadListenerList.h"
#include "updates/VDownloadResource.h"

#include <juce_core/juce_core.h>
#include <map>
#include <memory>

/** Told after each download job, on the loader's thread. */
class VURLFileLoaderListener
{
public:
    virtual ~VURLFileLoaderListener() = default;

    /** The job for this local file path ended; `success` false for every failure. */
    virtual void VurlFileLoadedHandler (juce::String localFilePath, bool success) = 0;
};

/**
    The background download thread ("URL Loader Thread") of one owner.

    The owner queues jobs (a local file path, a folder to unzip into, a URL, the unzip
    flag) and starts the thread with `Vstart`; the thread takes one job at a time,
    downloads it whole, writes the file or unpacks the archive, tells the listeners
    and pauses 500 ms (on the injected clock) before the next; it ends when the queue
    is empty. There is at most one queued job per local file path.

    Only a 2xx answer with a body counts (`VUtility::VdownloadResource`). A file is
    written through a temporary file and a rename, so a failed job leaves the old file
    whole. Every local path and unzip folder must lie inside the data folder, and a
    job URL is either a path on the loader's base URL ("/a.zip") or an http(s) URL;
    anything else is refused when queued, with a log line.

    The destructor waits for the thread, which finishes every queued job first (each
    download ends at the latest after the time-out). Owners remove their listener
    before they destroy the loader. Queueing and the listener list are safe from any
    thread; listeners are called on the loader's thread and must post work for the
    message thread rather than wait for it.
*/
class VURLFileLoader : public juce::Thread
{
public:
    static constexpr int pauseAfterJobMs = 500;

    explicit VURLFileLoader (juce::String baseUrl = {},
                             std::shared_ptr<VNetworkClock> clock = {},
                             int timeoutMs = VUtility::defaultDownloadTimeoutMs);
    ~VURLFileLoader() override;

    /** Queues a job; false (with a log line) for a path already queued, a local path
        or unzip folder outside the data folder, or a URL that is neither a path on
        the base URL nor an http(s) URL. The thread is not started. */
    bool VaddDownloadRequest (const juce::String& localFilePath, const juce::String& unzipFolder,
                              const juce::String& url, bool unzip);

    /** Starts the thread when it is not running. A thread that is just ending after
        finding the queue empty is waited for and started again, so a job queued at
        that moment is not left behind. */
    void Vstart();

    void VaddListener (VURLFileLoaderListener* listener)    { listeners.Vadd (listener); }
    /** After this returns the listener is not called again (see VCrossThreadListenerList). */
    void VremoveListener (VURLFileLoaderListener* listener) { listeners.Vremove (listener); }

    /** Jobs still queued. */
    int VgetQueuedCount() const;

    /** Forgets the jobs not taken yet (no listener hears of them) and returns their
        local file paths; a job already running ends as usual. An owner going away
        calls this so that its destruction waits for one download at most, not for
        every one still queued. */
    juce::StringArray VdropQueuedJobs();

    /** True while the job for this local file path is queued or running. A job stops
        counting before its listeners are told, so a listener added after a false
        answer has missed nothing, and one added before a true answer is told. */
    bool VhasJob (const juce::String& localFilePath) const;

    void run() override;

private:
    struct Job
    {
        juce::String localFilePath;
        juce::String unzipFolder;
        juce::String url;
        bool unzip = false;
    };

    bool takeJob (Job& job);
    bool runJob (const Job& job);

    const juce::String baseUrl;
    const std::shared_ptr<VNetworkClock> clock;
    const int timeoutMs;

    juce::CriticalSection lock;
    std::map<juce::int64, Job> jobs;   // keyed by the hash of the local file path
    bool ending = false;               // the thread found the queue empty and is returning
    juce::String runningPath;          // local file path of the job being run, empty between jobs

    VCrossThreadListenerList<VURLFileLoaderListener> listeners;

    JUCE_DECLARE_NON_COPYABLE (VURLFileLoader)
};
