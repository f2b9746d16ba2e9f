#include "core/VZipUtil.h"

#include "core/VLog.h"
#include "core/VRealPath.h"
#include "core/VUTF8.h"
#include "core/VXmlEnvelope.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
bool writeArchive (const juce::File& archive, const juce::File& source, const juce::String& entryName, int level,
                   VUtility::VFileAccess access = VUtility::VFileAccess::shared)
{
    juce::ZipFile::Builder builder;
    builder.addFile (source, level, entryName);
    return VUtility::VwriteFileThroughTemp (archive, [&builder] (juce::OutputStream& out)
                                            { return builder.writeToStream (out, nullptr); }, access);
}

constexpr int chunkBytes = 64 * 1024;

/** True when the entry's name is well-formed UTF-8 (JUCE keeps the archive's bytes
    as they are, and its string code must not walk ill-formed ones). */
bool hasValidName (const juce::ZipFile::ZipEntry& entry)
{
    const auto* raw = entry.filename.toRawUTF8();
    return VUtility::VisValidUTF8 (raw, std::strlen (raw));
}

/** The name as it can be shown in a log line. */
juce::String printableName (const juce::ZipFile::ZipEntry& entry)
{
    const auto* raw = entry.filename.toRawUTF8();
    return VUtility::VstringFromUTF8 (raw, std::strlen (raw));
}

std::unique_ptr<juce::ZipFile> openZip (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    return std::make_unique<juce::ZipFile> (new juce::MemoryInputStream (data, size, false), true);
}

/** Reads an entry whole in bounded chunks, never reserving what the archive merely
    declares: an entry declared or found larger than the limit is refused. */
bool readEntry (juce::ZipFile& zip, int index, juce::MemoryBlock& result)
{
    const auto* entry = zip.getEntry (index);
    if (entry == nullptr)
        return false;
    const auto expected = entry->uncompressedSize;
    if (expected < 0 || (juce::uint64) expected > VUtility::maxUnzippedEntryBytes)
    {
        VUtility::VlogMessageString (1, "VUtility::readEntry: Refused entry larger than " + juce::String ((juce::uint64) VUtility::maxUnzippedEntryBytes)
                                            + " bytes: " + printableName (*entry));
        return false;
    }

    try
    {
        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
        if (in == nullptr)
            return false;
        juce::MemoryBlock block;
        juce::HeapBlock<char> chunk (chunkBytes);
        juce::int64 total = 0;
        for (;;)
        {
            const auto got = in->read (chunk.get(), chunkBytes);
            if (got <= 0)
                break;
            if (total + got > expected)
            {
                VUtility::VlogMessageString (1, "VUtility::readEntry: Entry holds more than it declares: " + printableName (*entry));
                return false;
            }
            // The block doubles, never past what the entry declares, so a large entry
            // is moved a few times as it grows rather than once for every megabyte.
            if ((size_t) (total + got) > block.getSize())
                block.setSize ((size_t) juce::jmin (expected, juce::jmax (total + got, (juce::int64) block.getSize() * 2)));
            std::memcpy (static_cast<char*> (block.getData()) + total, chunk.get(), (size_t) got);
            total += got;
        }
        if (total != expected)
            return false;
        block.setSize ((size_t) total);
        result = std::move (block);
        return true;
    }
    catch (const std::exception& e)
    {
        VUtility::VlogMessageString (1, "VUtility::readEntry: Cannot read entry " + printableName (*entry) + ": " + e.what());
        return false;
    }
}

/** The real path of an existing folder, symbolic links resolved; empty when unknown. */
juce::String realPath (const juce::File& folder)
{
    return VUtility::VgetRealPath (folder);
}

/** True when the folder, after resolving links, still lies inside the root. */
bool liesInside (const juce::File& folder, const juce::String& realRoot)
{
    const auto path = realPath (folder);
    return path.isNotEmpty() && (path == realRoot || path.startsWith (realRoot + "/"));
}

/** Walks down from the root along the folders of the relative path and checks the
    deepest one that already exists, so that no folder is created through a link that
    leads out of the root. */
bool existingAncestorInside (const juce::String& rootPath, const juce::StringArray& folders, const juce::String& realRoot)
{
    juce::File deepest (rootPath);
    for (const auto& part : folders)
    {
        const auto next = deepest.getChildFile (part);
        if (! next.exists())
            break;
        deepest = next;
    }
    return deepest.isDirectory() && liesInside (deepest, realRoot);
}

/** A relative path of plain names: no absolute path, drive, "..", "." or empty part. */
bool isSafeEntryName (const juce::String& name)
{
    if (name.isEmpty() || name.startsWithChar ('/') || name.startsWithChar ('\\') || name.containsChar (':')
        || name.containsChar (0))
        return false;
    juce::StringArray parts;
    parts.addTokens (name.replaceCharacter ('\\', '/'), "/", {});
    for (int i = 0; i < parts.size(); ++i)
    {
        const auto& p = parts[i];
        if (p == ".." || p == "." || (p.isEmpty() && i != parts.size() - 1))
            return false;
    }
    return true;
}
} // namespace

namespace VUtility
{
bool VzipFile (const juce::File& archive, const juce::File& source, VFileAccess access)
{
    if (! source.existsAsFile())
        return false;
    return writeArchive (archive, source, "zipFile.zip", 9, access);
}

bool VzipFileToArchive (const juce::File& archive, const juce::File& source)
{
    if (source == juce::File() || ! source.existsAsFile())
        return false;
    return writeArchive (archive, source, source.getFileName(), 0);
}

juce::StringArray VgetZipEntryNames (const juce::File& archive)
{
    juce::StringArray names;
    if (! archive.existsAsFile())
        return names;
    juce::ZipFile zip (archive);
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        if (hasValidName (*zip.getEntry (i)))
            names.add (zip.getEntry (i)->filename);
        else
            VlogMessageString (1, "VUtility::VgetZipEntryNames: Skipped entry name that is not valid UTF-8: " + printableName (*zip.getEntry (i)));
    }
    return names;
}

bool VisValidZipData (const void* data, size_t size)
{
    auto zip = openZip (data, size);
    return zip != nullptr && zip->getNumEntries() > 0;
}

bool VunzipFirstEntryToMemory (const void* data, size_t size, juce::MemoryBlock& result)
{
    auto zip = openZip (data, size);
    return zip != nullptr && zip->getNumEntries() > 0 && readEntry (*zip, 0, result);
}

bool VunzipNamedEntryToMemory (const void* data, size_t size, const juce::String& name, juce::MemoryBlock& result)
{
    auto zip = openZip (data, size);
    if (zip == nullptr)
        return false;
    for (int i = 0; i < zip->getNumEntries(); ++i)
    {
        if (hasValidName (*zip->getEntry (i)) && zip->getEntry (i)->filename == name)
        {
            juce::MemoryBlock block;
            if (! readEntry (*zip, i, block) || block.getSize() == 0)
                return false;
            result = std::move (block);
            return true;
        }
    }
    return false;
}

bool VunzipToDirectory (const void* data, size_t size, const juce::File& folder)
{
    auto zip = openZip (data, size);
    if (zip == nullptr || zip->getNumEntries() == 0)
        return false;
    if (! folder.isDirectory() && ! folder.createDirectory())
        return false;
    const auto realRoot = realPath (folder);
    if (realRoot.isEmpty())
        return false;

    const auto rootPath = folder.getFullPathName();
    const auto rootPrefix = rootPath.endsWithChar ('/') ? rootPath : rootPath + "/";

    for (int i = 0; i < zip->getNumEntries(); ++i)
    {
        const auto* entry = zip->getEntry (i);
        if (! hasValidName (*entry))
        {
            VlogMessageString (1, "VUtility::VunzipToDirectory: Refused entry name that is not valid UTF-8: " + printableName (*entry));
            return false;
        }
        const auto name = entry->filename;
        if (! isSafeEntryName (name) || entry->isSymbolicLink)
        {
            VlogMessageString (1, "VUtility::VunzipToDirectory: Refused entry outside the target folder: " + name);
            return false;
        }

        // Confinement is decided on the path text: the name holds only plain parts, so
        // the target is the root's path, a slash and the name, and no longer than a
        // path may be.
        const bool isFolder = name.endsWithChar ('/') || name.endsWithChar ('\\');
        const auto relative = name.replaceCharacter ('\\', '/').trimCharactersAtEnd ("/");
        const auto targetPath = rootPrefix + relative;
        if (targetPath.getNumBytesAsUTF8() >= PATH_MAX)
        {
            VlogMessageString (1, "VUtility::VunzipToDirectory: Refused entry whose path is too long: " + name);
            return false;
        }
        const juce::File target (targetPath);
        auto folders = juce::StringArray::fromTokens (relative, "/", {});
        if (! isFolder)
            folders.remove (folders.size() - 1);
        if (! target.getFullPathName().startsWith (rootPrefix) || ! existingAncestorInside (rootPath, folders, realRoot))
        {
            VlogMessageString (1, "VUtility::VunzipToDirectory: Refused entry outside the target folder: " + name);
            return false;
        }

        if (isFolder)
        {
            if ((! target.isDirectory() && ! target.createDirectory()) || ! liesInside (target, realRoot))
                return false;
            continue;
        }

        juce::MemoryBlock block;
        if (! readEntry (*zip, i, block))
        {
            VlogMessageString (1, "VUtility::VunzipToDirectory: Cannot read entry " + name);
            return false;
        }
        if (! target.getParentDirectory().createDirectory())
            return false;
        if (! liesInside (target.getParentDirectory(), realRoot) || target.isSymbolicLink())
        {
            VlogMessageString (1, "VUtility::VunzipToDirectory: Refused entry outside the target folder: " + name);
            return false;
        }
        // Replaced only by a complete new file: a failed write keeps the old one.
        if (target.isDirectory() || ! VwriteDataToFile (target, block.getData(), block.getSize()))
        {
            VlogMessageString (1, "VUtility::VunzipToDirectory: Cannot write " + target.getFullPathName());
            return false;
        }
    }
    return true;
}
} // namespace VUtility
