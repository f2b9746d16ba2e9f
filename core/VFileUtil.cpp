#include "core/VFileUtil.h"

#include "core/VChecksum.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace VUtility
{
bool VreadFileToBuffer (const juce::File& file, juce::HeapBlock<uint8_t>& data, size_t& size)
{
    size = 0;
    data.free();
    if (! file.existsAsFile() || file.getSize() <= 0)
        return false;
    juce::MemoryBlock block;
    if (! file.loadFileAsData (block) || block.getSize() == 0)
        return false;
    data.malloc (block.getSize());
    std::memcpy (data.get(), block.getData(), block.getSize());
    size = block.getSize();
    return true;
}

bool VreadFileBlock (const juce::File& file, juce::MemoryBlock& block, juce::String& error)
{
    error.clear();
    if (! file.existsAsFile())
    {
        error = "File not found: " + file.getFullPathName();
        return false;
    }
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
    {
        error = "Cannot read file: " + file.getFullPathName();
        return false;
    }
    block = std::move (data);
    return true;
}

bool VreadCoefficientFile (const juce::File& file, int maxCount, juce::MemoryBlock& block, juce::String& error)
{
    juce::MemoryBlock data;
    if (! VreadFileBlock (file, data, error))
        return false;

    juce::StringArray tokens;
    tokens.addTokens (data.toString(), ",", {});
    juce::Array<float> values;
    for (int i = 0; i < tokens.size(); ++i)
    {
        const auto t = tokens[i].trim();
        if (t.isEmpty() && i == tokens.size() - 1 && i > 0)
            break; // a trailing comma
        if (t.isEmpty() || ! t.containsOnly ("0123456789+-.eE"))
        {
            error = "Invalid number in coefficient file: \"" + t + "\"";
            return false;
        }
        values.add (t.getFloatValue());
    }
    if (values.isEmpty())
    {
        error = "No coefficients in file.";
        return false;
    }
    if (values.size() > maxCount)
    {
        error = "Too many coefficients: " + juce::String (values.size()) + ", maximum " + juce::String (maxCount);
        return false;
    }
    block.replaceAll (values.getRawDataPointer(), (size_t) values.size() * sizeof (float));
    return true;
}

juce::String VgetFileMD5 (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.existsAsFile() || ! file.loadFileAsData (data) || data.getSize() == 0)
        return {};
    return VgetMD5HexString (data);
}

static const char* const hashMark = "FILE_HASH=\"";

juce::String VstampFileHash (const juce::String& text)
{
    const int at = text.indexOf (hashMark);
    if (at < 0)
        return text;
    const int start = at + (int) strlen (hashMark);
    const auto blanked = text.substring (0, start) + juce::String::repeatedString (" ", 32) + text.substring (start + 32);
    const auto digest = VgetMD5HexString (blanked.toRawUTF8(), blanked.getNumBytesAsUTF8());
    return text.substring (0, start) + digest + text.substring (start + 32);
}

bool VverifyFileHash (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.existsAsFile() || ! file.loadFileAsData (data))
        return false;

    // Work on the bytes so that the digest covers the file exactly as stored.
    const auto* bytes = static_cast<const char*> (data.getData());
    const auto size = data.getSize();
    const auto markLength = strlen (hashMark);
    for (size_t i = 0; i + markLength + 32 <= size; ++i)
    {
        if (std::memcmp (bytes + i, hashMark, markLength) != 0)
            continue;
        const auto start = i + markLength;
        juce::String stored (bytes + start, 32);
        if (! stored.containsOnly ("0123456789abcdefABCDEF"))
            return false;
        juce::MemoryBlock blanked (data);
        std::memset (static_cast<char*> (blanked.getData()) + start, ' ', 32);
        return VgetMD5HexString (blanked).equalsIgnoreCase (stored);
    }
    return false;
}

bool VisPlainFileName (const juce::String& name)
{
    return name.isNotEmpty() && ! name.containsAnyOf ("/\\") && name != "." && ! name.contains ("..")
        && ! name.containsChar (0) && ! juce::File::isAbsolutePath (name);
}

bool VisSafeRelativePath (const juce::String& path)
{
    if (path.isEmpty() || path.containsAnyOf ("\\") || juce::File::isAbsolutePath (path))
        return false;
    for (const auto& part : juce::StringArray::fromTokens (path, "/", {}))
        if (! VisPlainFileName (part))
            return false;
    return true;
}

bool VbackupFile (const juce::File& file, const juce::String& versionText)
{
    if (! file.existsAsFile() || versionText.containsAnyOf ("/\\") || versionText.contains (".."))
        return false;
    const auto copy = juce::File (file.getFullPathName() + "_" + versionText);
    copy.deleteFile();
    return file.copyFileTo (copy);
}

bool VrotateBackups (const juce::File& file)
{
    if (! file.existsAsFile())
        return true;
    auto backup = [&] (int n) { return juce::File (file.getFullPathName() + "_Backup_" + juce::String (n)); };
    auto shift = [&] (int from, int to)
    {
        return ! backup (from).existsAsFile()
            || ::rename (backup (from).getFullPathName().toRawUTF8(), backup (to).getFullPathName().toRawUTF8()) == 0;
    };

    backup (3).deleteFile();
    bool ok = shift (2, 3) && shift (1, 2);

    // The file is about to be replaced by rename, so a second name keeps its present
    // content without copying a large project, and being the same file it keeps its
    // access rights. A symbolic link (its target is not what the save replaces) and a
    // file system without links get a copy.
    struct stat own {};
    if (ok && ::lstat (file.getFullPathName().toRawUTF8(), &own) == 0 && S_ISREG (own.st_mode)
        && ::link (file.getFullPathName().toRawUTF8(), backup (1).getFullPathName().toRawUTF8()) == 0)
        return true;

    // A copy keeps the file's privacy: juce::File::copyFileTo would create it readable
    // by everyone, so a project file holding a key would leak through its backups.
    struct stat info {};
    juce::MemoryBlock bytes;
    juce::String error;
    ok = ok && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && VreadFileBlock (file, bytes, error);
    if (ok)
    {
        const auto access = (info.st_mode & 077) == 0 ? VFileAccess::ownerOnly : VFileAccess::shared;
        ok = VwriteDataToFile (backup (1), bytes.getData(), bytes.getSize(), access);
    }
    if (! ok)
        VlogMessageString (1, "VUtility::VrotateBackups: Cannot back up " + file.getFullPathName());
    return ok;
}

bool VwriteDataToFile (const void* data, size_t size, const juce::File& folder, const juce::String& name)
{
    if (name.isEmpty() || juce::File::isAbsolutePath (name) || name.contains (".."))
    {
        VlogMessageString (1, "VUtility::VwriteDataToFile: Refused file name " + name);
        return false;
    }
    const auto target = folder.getChildFile (name);
    if (! target.isAChildOf (folder))
    {
        VlogMessageString (1, "VUtility::VwriteDataToFile: Refused file name " + name);
        return false;
    }
    if (! target.getParentDirectory().createDirectory())
        return false;
    if (target.isDirectory())
        return false;
    return VwriteDataToFile (target, data, size);
}
} // namespace VUtility
