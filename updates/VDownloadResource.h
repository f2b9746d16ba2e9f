#pragma once

#include <juce_core/juce_core.h>

/**
    The one HTTP GET of the update services (the download thread, the version checker
    and the software loader).

    A resource counts as downloaded only when the server answers 2xx, sends a body and
    delivers as many bytes as it announced: an error page, an empty answer and a cut
    transfer all fail, so no caller ever stores them as data. Only http and https URLs
    are fetched; TLS peers are verified (the URL facility's default, never turned
    off). A server that connects and then stays silent is given up after the time-out,
    so no thread that waits for a download hangs. Safe from any thread.
*/
namespace VUtility
{
    /** The time-out of the update downloads, for connecting and for a stalled transfer. */
    inline constexpr int defaultDownloadTimeoutMs = 30000;

    /** The largest resource the update services accept (512 MiB). */
    inline constexpr size_t maxDownloadBytes = (size_t) 512 * 1024 * 1024;

    /** True for a URL text that starts with "http://" or "https://" (any case) and
        names a host. */
    bool VisHttpUrl (const juce::String& url);

    /** The URL a job names: a text starting with "/" is a path on `baseUrl`, an http(s)
        URL stands as it is; anything else gives an empty text. Blanks around either
        text are dropped; a URL with a blank inside is none. */
    juce::String VresolveDownloadUrl (const juce::String& baseUrl, const juce::String& urlOrPath);

    /** GETs the resource whole into `result` (replacing what it held). True only for a
        2xx answer with a non-empty, complete body; `status` receives the HTTP status
        (0 when there was no answer). */
    bool VdownloadResource (const juce::String& url, juce::MemoryBlock& result,
                            int timeoutMs = defaultDownloadTimeoutMs, int* status = nullptr);

    /** Downloads a zip archive and unpacks it into `folder` (confined to it); false
        for a failed download, bytes that are no zip archive or a failed unpacking. */
    bool VdownloadAndUnzip (const juce::String& url, const juce::File& folder, int timeoutMs);
}

namespace VUtility
{
    /** The absolute path with "." and ".." resolved by text (no link is followed);
        empty for a path that is not absolute or climbs above the root. */
    juce::String VnormalisePathText (const juce::String& path);

    /** True when `path` names `folder` itself (when `allowFolderItself`) or something
        below it, after "." and ".." are resolved in both. */
    bool VisPathInsideFolder (const juce::String& path, const juce::File& folder, bool allowFolderItself);
}
