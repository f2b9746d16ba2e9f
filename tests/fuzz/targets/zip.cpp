// An archive from outside: listed, checked, read entry by entry into memory and
// unpacked into a folder deep inside a fresh scratch folder. Nothing may land
// outside the unpack folder, and no link may be created.
#include "fuzz/VFuzzTarget.h"

#include "core/VZipUtil.h"

namespace
{
/** True when every file and folder below the scratch folder is the archive itself,
    the unpack folder, one of its ancestors or something inside it. */
bool nothingOutside (const juce::File& scratch, const juce::File& archive, const juce::File& unpackFolder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (scratch, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();
        if (file == archive || file == unpackFolder || unpackFolder.isAChildOf (file) || file.isAChildOf (unpackFolder))
            continue;
        return false;
    }
    return true;
}

bool noLinks (const juce::File& folder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
        if (entry.getFile().isSymbolicLink())
            return false;
    return true;
}
} // namespace

VFUZZ_TARGET (zip) (const uint8_t* data, size_t size)
{
    const auto archive = VFuzzTargets::VwriteScratchFile ("input.zip", data, size);
    const auto scratch = archive.getParentDirectory();

    const auto names = VUtility::VgetZipEntryNames (archive);
    if (! VUtility::VisValidZipData (data, size))
        return 0;

    juce::MemoryBlock entry;
    VUtility::VunzipFirstEntryToMemory (data, size, entry);
    for (int i = 0; i < juce::jmin (names.size(), 64); ++i)
        VUtility::VunzipNamedEntryToMemory (data, size, names[i], entry);

    // Deep enough that a few ".." steps still land inside the scratch folder.
    const auto unpackFolder = scratch.getChildFile ("a/b/c/d/e/f/g/h/unpacked");
    VFUZZ_CHECK (unpackFolder.createDirectory());
    VUtility::VunzipToDirectory (data, size, unpackFolder);

    VFUZZ_CHECK (nothingOutside (scratch, archive, unpackFolder));
    VFUZZ_CHECK (noLinks (scratch));
    return 0;
}
