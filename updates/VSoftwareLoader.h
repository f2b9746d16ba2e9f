#pragma once

#include "net/VNetworkClock.h"
#include "updates/VCrossThreadListenerList.h"
#include "updates/VDownloadResource.h"

#include <juce_core/juce_core.h>
#include <memory>

/** Told when the software loader's job ended, on the loader's thread. */
class VSoftwareLoaderListener
{
public:
    virtual ~VSoftwareLoaderListener() = default;

    /** `success` false for every failure (no answer, an error status, no zip archive,
        an entry that could not be unpacked). */
    virtual void VsoftwareLoadedHandler (bool success) = 0;
};

/**
    The download thread ("Software Loader Thread") of the software install archive:
    one job at a time, the archive fetched whole and unpacked into the folder the user
    chose. It only unpacks; nothing it fetched is ever run.

    Only a 2xx answer with a complete body counts (`VUtility::VdownloadResource`), and
    unpacking refuses every entry that would land outside the folder. The job stops
    being pending, the listeners are told on the loader's thread and the thread
    pauses 500 ms (on the injected clock) before it looks for the next one.

    The destructor waits for a running job, which ends at the latest after the
    download time-out. Owners remove their listener before they destroy the loader.
    Requests and the listener list are safe from any thread; listeners post work for
    the message thread rather than wait for it.
*/
class VSoftwareLoader : public juce::Thread
{
public:
    static constexpr int pauseAfterJobMs = 500;

    /** A URL starting with "/" is a path on `baseUrl` (empty: the edition's server). */
    explicit VSoftwareLoader (juce::String baseUrl = {},
                              std::shared_ptr<VNetworkClock> clock = {},
                              int timeoutMs = VUtility::defaultDownloadTimeoutMs);
    ~VSoftwareLoader() override;

    /** Sets the one job: the archive at `url`, unpacked into `destinationFolder`.
        False, with nothing changed, while a job is pending. The thread is not started. */
    bool VrequestDownload (const juce::String& url, const juce::String& destinationFolder);

    /** Starts the thread when it is not running; a thread that is just ending is
        waited for first, so a job set at that moment is not left behind. */
    void Vstart();

    bool VisPending() const;

    void VaddListener (VSoftwareLoaderListener* listener)    { listeners.Vadd (listener); }
    /** After this returns the listener is not called again (see VCrossThreadListenerList). */
    void VremoveListener (VSoftwareLoaderListener* listener) { listeners.Vremove (listener); }

    void run() override;

private:
    bool runJob (const juce::String& url, const juce::String& folder) const;

    const juce::String baseUrl;
    const std::shared_ptr<VNetworkClock> clock;
    const int timeoutMs;

    juce::CriticalSection lock;
    bool pending = false;
    bool ending = false;          // the thread found no job and is returning
    juce::String destinationFolder;
    juce::String url;

    VCrossThreadListenerList<VSoftwareLoaderListener> listeners;

    JUCE_DECLARE_NON_COPYABLE (VSoftwareLoader)
};
