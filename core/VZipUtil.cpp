#include "core/VZipUtil.h"

#include "core/VLog.h"
#include "core/VXmlEnvelope.h"

#include <climits>
#include <cstdlib>

namespace
{
bool writeArchive (const juce::File& archive, const juce::File& source, const juce::String& entryName, int level)
{
    juce::ZipFile::Builder builder;
    builder.addFile (source, level, entryName);
    return VUtility::VwriteFileThroughTemp (archive, [&builder] (juce::OutputStream& out)
                                            { return builder.writeToStream (out, nullptr); });
}

std::unique_ptr<juce::ZipFile> openZip (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    return std::make_unique<juce::ZipFile> (new juce::MemoryInputStream (data, size, false), true);
}

bool readEntry (juce::ZipFile& zip, int index, juce::MemoryBlock& result)
{
    const auto* entry = zip.getEntry (index);
    if (entry == nullptr)
        return false;
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
    if (in == nullptr)
        return false;
    juce::MemoryBlock block;
    const auto expected = (size_t) entry->uncompressedSize;
    juce::MemoryOutputStream out (block, false);
    const auto copied = out.writeFromInputStream (*in, -1);
    out.flush();
    if (copied < 0 || (size_t) copied != expected)
        return false;
    block.setSize (expected);
    result = std::move (block);
    return true;
}

/** The real path of an existing folder, symbolic links resolved; empty when unknown. */
juce::String realPath (const juce::File& folder)
{
    char buffer[PATH_MAX];
    if (::realpath (folder.getFullPathName().toRawUTF8(), buffer) == nullptr)
        return {};
    return juce::String::fromUTF8 (buffer);
}

/** True when the folder, after resolving links, still lies inside the root. */
bool liesInside (const juce::File& folder, const juce::String& realRoot)
{
    const auto path = realPath (folder);
    return path.isNotEmpty() && (path == realRoot || path.startsWith (realRoot + "/"));
}

/** Checks the deepest folder that already exists on the way to the file, so that
    no folder is created through a link that leads out of the root. */
bool existingAncestorInside (const juce::File& file, const juce::File& root, const juce::String& realRoot)
{
    auto folder = file.getParentDirectory();
    while (! folder.exists() && folder != root && folder.isAChildOf (root))
        folder = folder.getParentDirectory();
    return folder.isDirectory() && liesInside (folder, realRoot);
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
bool VzipFile (const juce::File& archive, const juce::File& source)
{
    if (! source.existsAsFile())
        return false;
    return writeArchive (archive, source, "zipFile.zip", 9);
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
        names.add (zip.getEntry (i)->filename);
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
        if (zip->getEntry (i)->filename == name)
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

    for (int i = 0; i < zip->getNumEntries(); ++i)
    {
        const auto* entry = zip->getEntry (i);
        const auto name = entry->filename;
        if (! isSafeEntryName (name) || entry->isSymbolicLink)
        {
            VlogMessageString (1, "VUtility::VunzipToDirectory: Refused entry outside the target folder: " + name);
            return false;
        }

        const auto target = folder.getChildFile (name.replaceCharacter ('\\', '/'));
        if (! target.isAChildOf (folder) || ! existingAncestorInside (target, folder, realRoot))
        {
            VlogMessageString (1, "VUtility::VunzipToDirectory: Refused entry outside the target folder: " + name);
            return false;
        }

        if (name.endsWithChar ('/') || name.endsWithChar ('\\'))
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
        target.deleteFile();
        if (! target.replaceWithData (block.getData(), block.getSize()))
        {
            VlogMessageString (1, "VUtility::VunzipToDirectory: Cannot write " + target.getFullPathName());
            return false;
        }
    }
    return true;
}
} // namespace VUtility
