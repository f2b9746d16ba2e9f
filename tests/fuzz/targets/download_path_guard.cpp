// The guards of the update downloads: where a downloaded file may be written (a path
// inside the data folder, by its text alone) and which URL a job names (a path on the
// download server, or an http(s) URL). Checked against the standard library's own
// reading of paths: a normalised path is the lexically normal form of the path,
// absolute, without "." or ".." left and without a trailing separator, and it is
// normal already; a path counts as inside a folder exactly when, both normalised,
// the folder's parts begin the path's; a job's download request is accepted only for
// a local file inside the data folder. A resolved URL starts with "http://" or
// "https://", names a host, holds no blank, and is the job's URL or the server's
// address joined with the job's path, each without the blanks around it.
//
// Input: up to four texts separated by 0 bytes, each taken as text when it is
// well-formed UTF-8 (as the lists that name them are read), else empty: a path, a
// folder (taken below "/"), a server address and a job's URL or path.
#include "fuzz/VFuzzTarget.h"

#include "core/VAppDataFolder.h"
#include "updates/VDownloadResource.h"
#include "updates/VURLFileLoader.h"

#include <filesystem>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> partsOf (const uint8_t* data, size_t size)
{
    std::vector<std::string> parts (1);
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0 && parts.size() < 4)
            parts.emplace_back();
        else
            parts.back().push_back ((char) data[i]);
    }
    parts.resize (4);
    return parts;
}

/** The lexically normal form of an absolute path as the standard library makes it,
    with a trailing separator taken off; empty when the path is not absolute or
    climbs above the root (which the library would keep as the root). */
std::string standardNormalForm (const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return {};
    int depth = 0;
    for (const auto& part : std::filesystem::path (path))
    {
        const auto name = part.string();
        if (name == "..")
        {
            if (--depth < 0)
                return {};
        }
        else if (! name.empty() && name != "." && name != "/")
            ++depth;
    }
    auto normal = std::filesystem::path (path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

/** True when the folder's parts begin the path's, both normal forms. */
bool startsWithParts (const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return true;
    return path.compare (0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

bool blankFree (const juce::String& text)
{
    return ! text.containsAnyOf (" \t\r\n");
}
} // namespace

VFUZZ_TARGET (download_path_guard) (const uint8_t* data, size_t size)
{
    const auto parts = partsOf (data, size);
    // Texts as the downloaded lists give them: well-formed UTF-8 (else empty).
    auto text = [&parts] (int i) { return VFuzzTargets::VtextOf (reinterpret_cast<const uint8_t*> (parts[(size_t) i].data()), parts[(size_t) i].size()); };
    const auto path = text (0);
    const auto folderText = "/" + text (1);
    const auto base = text (2);
    const auto job = text (3);

    // The text as the guard reads it (without any zero character a text may hold).
    const auto pathBytes = path.toStdString();
    const auto normal = VUtility::VnormalisePathText (path);
    const auto expected = standardNormalForm (pathBytes);
    VFUZZ_CHECK (normal.toStdString() == expected);
    if (normal.isNotEmpty())
    {
        VFUZZ_CHECK (VUtility::VnormalisePathText (normal) == normal);
        VFUZZ_CHECK (! normal.contains ("//") && ! normal.contains ("/./") && ! normal.contains ("/../")
                     && ! normal.endsWith ("/.") && ! normal.endsWith ("/..") && (normal == "/" || ! normal.endsWithChar ('/')));
    }

    const juce::File folder (folderText);
    const auto normalFolder = standardNormalForm (folder.getFullPathName().toStdString());
    for (const bool allowItself : { false, true })
    {
        const bool inside = VUtility::VisPathInsideFolder (path, folder, allowItself);
        const bool byParts = ! expected.empty() && ! normalFolder.empty() && startsWithParts (expected, normalFolder)
                             && (allowItself || expected != normalFolder);
        VFUZZ_CHECK (inside == byParts);
    }

    // A download request names its local file by such a path: only one inside the
    // data folder is queued.
    {
        VURLFileLoader loader ("http://127.0.0.1:9/");
        const bool queued = loader.VaddDownloadRequest (path, {}, "/file.zip", false);
        const auto dataFolder = standardNormalForm (VAppDataFolder::VgetDataFolder().getFullPathName().toStdString());
        VFUZZ_CHECK (! queued || (! expected.empty() && startsWithParts (expected, dataFolder) && expected != dataFolder));
        loader.VdropQueuedJobs();
    }

    const auto resolved = VUtility::VresolveDownloadUrl (base, job);
    if (resolved.isNotEmpty())
    {
        const auto lower = resolved.toLowerCase();
        const int schemeEnd = lower.startsWith ("http://") ? 7 : lower.startsWith ("https://") ? 8 : -1;
        VFUZZ_CHECK (schemeEnd > 0);
        VFUZZ_CHECK (resolved.substring (schemeEnd).upToFirstOccurrenceOf ("/", false, false).isNotEmpty());
        VFUZZ_CHECK (blankFree (resolved));
        const auto jobText = job.trim();
        const bool onTheServer = jobText.startsWithChar ('/') && ! jobText.startsWith ("//");
        VFUZZ_CHECK (resolved == (onTheServer ? base.trim().trimCharactersAtEnd ("/") + jobText : jobText));
    }
    return 0;
}
