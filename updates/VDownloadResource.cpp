/*
 * Turns a URL text into an http(s) request, collects the answer in memory and, for archives,
 * passes the bytes on to be unpacked; a second group of functions compares paths purely as text. A
 * text that VresolveDownloadUrl refuses comes back empty, and VdownloadResource fails on it
 * without a request because it applies VisHttpUrl again. The functions keep no state between
 * calls.
 */
#include "updates/VDownloadResource.h"

#include "core/VZipUtil.h"

namespace VUtility
{
bool VisHttpUrl (const juce::String& url)
{
    const auto lower = url.trim().toLowerCase();
    juce::String rest;
    if (lower.startsWith ("http://"))
        rest = lower.substring (7);
    else if (lower.startsWith ("https://"))
        rest = lower.substring (8);
    else
        return false;
    return rest.upToFirstOccurrenceOf ("/", false, false).isNotEmpty()
        && ! rest.containsAnyOf (" \t\r\n");
}

juce::String VresolveDownloadUrl (const juce::String& baseUrl, const juce::String& urlOrPath)
{
    // The check reads the texts without the blanks around them, and so does the
    // request: a line break left at the end would go into the request line.
    const auto text = urlOrPath.trim();
    if (text.startsWithChar ('/') && ! text.startsWith ("//"))
    {
        const auto joined = baseUrl.trim().trimCharactersAtEnd ("/") + text;
        return VisHttpUrl (joined) ? joined : juce::String();
    }
    return VisHttpUrl (text) ? text : juce::String();
}

bool VdownloadResource (const juce::String& url, juce::MemoryBlock& result, int timeoutMs, int* status)
{
    result.reset();
    if (status != nullptr)
        *status = 0;

    if (! VisHttpUrl (url))
        return false;

    try
    {
        int code = 0;
        // JUCE takes a time-out of 0 as the system default and a negative one as endless, hence
        // the minimum of 1 ms.
        const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                 .withConnectionTimeoutMs (juce::jmax (1, timeoutMs))
                                 .withNumRedirectsToFollow (5)
                                 .withStatusCode (&code);

        auto stream = juce::URL (url.trim()).createInputStream (options);
        if (status != nullptr)
            *status = code;
        if (stream == nullptr || code < 200 || code > 299)
            return false;

        // The length is -1 when the server announces none; such a body passes here and is limited
        // by the check in the loop.
        const auto announced = stream->getTotalLength();
        if (announced > (juce::int64) maxDownloadBytes)
            return false;

        juce::MemoryOutputStream out;
        char buffer[16384];
        for (;;)
        {
            // The end of the body and a read error both end the loop, so the checks after it have
            // to tell them apart.
            const int n = stream->read (buffer, (int) sizeof (buffer));
            if (n <= 0)
                break;
            if (out.getDataSize() + (size_t) n > maxDownloadBytes)
                return false;
            out.write (buffer, (size_t) n);
        }

        auto* web = dynamic_cast<juce::WebInputStream*> (stream.get());
        const bool failed = web != nullptr && web->isError();
        const bool cut = announced >= 0 && (juce::int64) out.getDataSize() != announced;
        if (failed || cut || out.getDataSize() == 0)
            return false;
        result = out.getMemoryBlock();
        return true;
    }
    catch (...)
    {
        result.reset();
        return false;
    }
}

bool VdownloadAndUnzip (const juce::String& url, const juce::File& folder, int timeoutMs)
{
    juce::MemoryBlock data;
    return VdownloadResource (url, data, timeoutMs) && VisValidZipData (data.getData(), data.getSize())
        && VunzipToDirectory (data.getData(), data.getSize(), folder);
}
} // namespace VUtility

namespace VUtility
{
juce::String VnormalisePathText (const juce::String& path)
{
    if (! path.startsWithChar ('/') || path.containsChar ('\0'))
        return {};

    juce::StringArray parts;
    for (const auto& part : juce::StringArray::fromTokens (path, "/", ""))
    {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..")
        {
            // In "/a/../.." the second ".." finds no part left, and the path is refused rather
            // than held at the root.
            if (parts.isEmpty())
                return {};
            parts.remove (parts.size() - 1);
            continue;
        }
        parts.add (part);
    }
    return "/" + parts.joinIntoString ("/");
}

bool VisPathInsideFolder (const juce::String& path, const juce::File& folder, bool allowFolderItself)
{
    const auto normalPath = VnormalisePathText (path);
    const auto normalFolder = VnormalisePathText (folder.getFullPathName());
    if (normalPath.isEmpty() || normalFolder.isEmpty())
        return false;
    if (normalPath == normalFolder)
        return allowFolderItself;
    // The added slash keeps "/data2/x" from counting as inside "/data"; the root already ends with
    // one.
    return normalPath.startsWith (normalFolder == "/" ? normalFolder : normalFolder + "/");
}
} // namespace VUtility
