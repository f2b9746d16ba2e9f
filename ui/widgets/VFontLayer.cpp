/*
 * Gathers font files through fontconfig and hands JUCE those its own scan passes over, by way of
 * symbolic links it will read. VprepareInstalledFonts drives a run: it clears leftover folders,
 * lists the installed files, shuts fontconfig down and passes the list to VaddFontFiles, which
 * filters it, links what remains into a numbered subfolder and has JUCE scan that subfolder. The
 * record of links lives in one function-local static, reached here under a single lock.
 * VfindFamilyFile stands apart: it asks fontconfig afresh and touches neither the links nor the
 * lock.
 */
#include "ui/widgets/VFontLayer.h"

#include "core/VLog.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <mutex>
#include <unistd.h>

namespace
{
// A machine holds a few hundred font files at most; more is not followed.
constexpr int maxLinkedFiles = 1000;

/** The private folder and what it holds; removed when the process ends. */
struct LinkFolder
{
    ~LinkFolder()
    {
        // The argument false keeps the deletion from following symbolic links, so the links go and
        // the installed fonts they point to stay.
        if (folder.isDirectory())
            folder.deleteRecursively (false);
    }

    // Creates the folder on first use and returns true at once afterwards; after a failure
    // `folder` stays empty, so a later call tries again.
    bool make()
    {
        if (folder.isDirectory())
            return true;
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("pelora-fonts-" + juce::String ((int) getpid()) + "-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        // mkdtemp replaces the six X in place, so the pattern has to be a writable buffer and
        // holds the real name only after this call.
        if (mkdtemp (pattern.data()) == nullptr)
            return false;
        folder = juce::File (juce::String (pattern));
        return true;
    }

    juce::File folder;
    // Holds the paths as the caller gave them, so one file reached by two spellings counts as two;
    // the size also names the next link.
    std::vector<juce::String> linked; // the files linked, in order
    int batches = 0;
};

// Built on first use and destroyed at normal process exit, which is when the folder is removed.
// Callers hold layerLock while they use it.
LinkFolder& linkFolder()
{
    static LinkFolder instance;
    return instance;
}

std::mutex& layerLock()
{
    static std::mutex lock;
    return lock;
}

bool toolkitReadsItself (const juce::File& file)
{
    return file.hasFileExtension ("ttf;pfb;pcf;otf");
}

/** A collection of faces, which the toolkit's scan skips for its name alone. */
bool isCollection (const juce::File& file)
{
    return file.hasFileExtension ("ttc;otc");
}

// Returns the first value of the property, or an empty string when the pattern has none. The text
// belongs to the pattern, so it is copied here and outlives the font set.
juce::String patternString (FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString (pattern, object, 0, &value) != FcResultMatch || value == nullptr)
        return {};
    return juce::String::fromUTF8 ((const char*) value);
}

/** Every installed font file, as fontconfig lists them. */
juce::StringArray installedFontFiles()
{
    juce::StringArray files;
    if (FcInit() == FcFalse)
        return files;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild (FC_FILE, nullptr);
    if (FcFontSet* set = FcFontList (nullptr, pattern, objects))
    {
        // fontconfig lists a collection once per face, so a file with four faces comes up four
        // times and is kept once.
        for (int i = 0; i < set->nfont; ++i)
            files.addIfNotAlreadyThere (patternString (set->fonts[i], FC_FILE));
        FcFontSetDestroy (set);
    }
    FcObjectSetDestroy (objects);
    FcPatternDestroy (pattern);
    files.removeEmptyStrings();
    return files;
}
} // namespace

namespace VFontLayer
{
// Clears both results first, so a family that is not found leaves an empty file and index 0. Pass
// 0 accepts only the style "Regular", pass 1 takes any: for Bold then Regular the second entry
// wins, for Bold then Italic the first does.
bool VfindFamilyFile (const juce::String& family, juce::String& file, int& faceIndex)
{
    file.clear();
    faceIndex = 0;
    if (family.isEmpty() || FcInit() == FcFalse)
        return false;

    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString (pattern, FC_FAMILY, (const FcChar8*) family.toRawUTF8());
    FcObjectSet* objects = FcObjectSetBuild (FC_FILE, FC_INDEX, FC_STYLE, nullptr);
    bool found = false;
    if (FcFontSet* set = FcFontList (nullptr, pattern, objects))
    {
        // The regular face when the family has one, else the first listed.
        for (int pass = 0; pass < 2 && ! found; ++pass)
            for (int i = 0; i < set->nfont && ! found; ++i)
            {
                auto* font = set->fonts[i];
                const auto style = patternString (font, FC_STYLE);
                if (pass == 0 && ! style.equalsIgnoreCase ("Regular"))
                    continue;
                int index = 0;
                if (FcPatternGetInteger (font, FC_INDEX, 0, &index) != FcResultMatch)
                    index = 0;
                file = patternString (font, FC_FILE);
                faceIndex = index;
                // An entry without a file name does not end the search.
                found = file.isNotEmpty();
            }
        FcFontSetDestroy (set);
    }
    FcObjectSetDestroy (objects);
    FcPatternDestroy (pattern);
    return found;
}

// Holds the lock throughout, scan included; the mutex is not recursive, so nothing called from
// here may take it again, VgetLinkFolder included.
int VaddFontFiles (const juce::StringArray& files, bool evenReadable)
{
    std::lock_guard<std::mutex> hold (layerLock());
    auto& links = linkFolder();
    int added = 0;
    // Each call links into a subfolder of its own, so that no file is scanned twice.
    juce::File batch;
    for (const auto& path : files)
    {
        if ((int) links.linked.size() >= maxLinkedFiles)
        {
            VUtility::VlogMessage (2, "VFontLayer::VaddFontFiles: More font files than the layer follows; the rest is left out");
            break;
        }
        const juce::File file (path);
        // With `evenReadable` false, a.ttc passes while a.ttf and a.woff do not; with true, a.ttf
        // passes as well.
        if (std::find (links.linked.begin(), links.linked.end(), path) != links.linked.end() || ! file.existsAsFile()
            || (toolkitReadsItself (file) ? ! evenReadable : ! isCollection (file)))
            continue;
        // The subfolder is made when the first file qualifies, so a call with nothing to link
        // leaves no empty folder. The counter moves on only after success.
        if (batch == juce::File())
        {
            if (! links.make() || ! links.folder.getChildFile (juce::String (links.batches)).createDirectory())
            {
                VUtility::VlogMessage (1, "VFontLayer::VaddFontFiles: Cannot make the folder of font links");
                return added;
            }
            batch = links.folder.getChildFile (juce::String (links.batches++));
        }
        // Numbers run on across calls: three links in subfolder 0 are 0.ttf to 2.ttf, and the next
        // call starts with 3.ttf in subfolder 1. A failed link leaves its number free for the next
        // file.
        const auto link = batch.getChildFile (juce::String ((int) links.linked.size()) + ".ttf");
        if (symlink (path.toRawUTF8(), link.getFullPathName().toRawUTF8()) != 0)
            continue;
        links.linked.push_back (path);
        ++added;
    }
    // `batch` may still be the empty path when nothing was linked, so the scan depends on the
    // count.
    if (added > 0)
        juce::Typeface::scanFolderForFonts (batch);
    return added;
}

void VprepareInstalledFonts()
{
    static std::once_flag once;
    std::call_once (once, []
    {
        VremoveStaleLinkFolders();
        const auto files = installedFontFiles();
        // Nothing of the running application asks fontconfig again: its configuration
        // and the caches it mapped (some half a megabyte) go; a later call of the layer
        // loads them anew.
        FcFini();
        const int added = VaddFontFiles (files, false);
        VUtility::VlogMessageString (3, "VFontLayer::VprepareInstalledFonts: Font collections made loadable: " + juce::String (added));
    });
}

void VremoveStaleLinkFolders()
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    int looked = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (temp, false, "pelora-fonts-*", juce::File::findDirectories))
    {
        if (++looked > 100)
            break;
        const auto folder = entry.getFile();
        // "pelora-fonts-4711-aB3xYz" gives "4711".
        const auto pid = folder.getFileName().fromFirstOccurrenceOf ("pelora-fonts-", false, false)
                             .upToFirstOccurrenceOf ("-", false, false);
        struct stat info {};
        // lstat examines the entry itself, so a symbolic link of that name is not taken for a
        // folder. Signal 0 delivers nothing and only tests whether the process exists; ESRCH alone
        // means it does not, while another error, such as a lack of permission, keeps the folder.
        // errno must be read straight after kill.
        if (! pid.containsOnly ("0123456789") || pid.isEmpty() || pid.getIntValue() == (int) getpid()
            || lstat (folder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != getuid()
            || kill ((pid_t) pid.getIntValue(), 0) == 0 || errno != ESRCH)
            continue;
        folder.deleteRecursively (false);
    }
}

juce::File VgetLinkFolder()
{
    std::lock_guard<std::mutex> hold (layerLock());
    return linkFolder().folder;
}
} // namespace VFontLayer
