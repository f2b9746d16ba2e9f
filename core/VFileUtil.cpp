#include "core/VFileUtil.h"

#include "core/VChecksum.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** Copies the file's bytes to the target through a temporary file created owner-only. */
bool fileUtilCopyOwnerOnly (const juce::File& source, const juce::File& target)
{
    juce::FileInputStream in (source);
    if (! in.openedOk())
        return false;
    const auto length = in.getTotalLength();
    return VUtility::VwriteFileThroughTemp (target, [&in, length] (juce::OutputStream& out)
                                            { return out.writeFromInputStream (in, -1) == length && in.isExhausted(); },
                                            VUtility::VFileAccess::ownerOnly);
}

/** Makes a plain file owner-only; true when it is (or there is no plain file). */
bool fileUtilMakeOwnerOnly (const juce::File& file)
{
    struct stat info {};
    const auto path = file.getFullPathName();
    if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return true;
    return (info.st_mode & 077) == 0 || ::chmod (path.toRawUTF8(), 0600) == 0;
}
/** Closes the descriptor on a thread of its own, so that the caller does not wait for
    the space of a file whose last name is gone to be freed; here when no thread can be
    had. */
void fileUtilCloseLater (int descriptor)
{
    try
    {
        std::thread ([descriptor] { ::close (descriptor); }).detach();
    }
    catch (const std::system_error&)
    {
        ::close (descriptor);
    }
}
} // namespace

namespace VUtility
{
bool VisRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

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

bool VreadFileBlock (const juce::File& file, juce::MemoryBlock& block, juce::String& error, juce::int64 maxBytes)
{
    error.clear();
    if (! file.existsAsFile())
    {
        error = "File not found: " + file.getFullPathName();
        return false;
    }
    if (! VisRegularFile (file))
    {
        error = "Not a regular file: " + file.getFullPathName();
        return false;
    }
    if (file.getSize() > maxBytes)
    {
        error = "File too large (" + juce::String (file.getSize()) + " bytes, at most " + juce::String (maxBytes)
              + "): " + file.getFullPathName();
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
    // The copy may hold the project's key or passwords: owner-only from its first byte,
    // and an older copy is replaced only by a complete new one.
    const auto copy = juce::File (file.getFullPathName() + "_" + versionText);
    return fileUtilCopyOwnerOnly (file, copy);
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

    // The oldest backup is as large as the project: giving its blocks and cached pages
    // back takes tens of milliseconds, which a descriptor held past the unlink moves to
    // a thread of its own. The name goes at once, as before.
    const int oldest = ::open (backup (3).getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    backup (3).deleteFile();
    if (oldest >= 0)
        fileUtilCloseLater (oldest);
    bool ok = shift (2, 3) && shift (1, 2);

    // The file is about to be replaced by rename, so a second name keeps its present
    // content without copying a large project. A symbolic link (its target is not what
    // the save replaces) and a file system without links get a copy.
    struct stat own {};
    bool linked = ok && ::lstat (file.getFullPathName().toRawUTF8(), &own) == 0 && S_ISREG (own.st_mode)
                  && ::link (file.getFullPathName().toRawUTF8(), backup (1).getFullPathName().toRawUTF8()) == 0;

    // A copy is owner-only from its first byte (juce::File::copyFileTo would create it
    // readable by everyone).
    if (ok && ! linked)
        ok = fileUtilCopyOwnerOnly (file, backup (1));

    // Backups may hold keys and passwords: every one is owner-only, also one kept of
    // a file an older version wrote readable by others.
    for (int n = 1; ok && n <= 3; ++n)
        ok = fileUtilMakeOwnerOnly (backup (n));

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

bool VwriteWorkFile (const juce::File& target, const void* data, size_t size)
{
    const auto path = target.getFullPathName();
    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
    {
        VlogMessageString (1, "VUtility::VwriteWorkFile: Cannot create " + path + ": " + juce::String (std::strerror (errno)));
        return false;
    }
    bool ok = true;
    const auto* bytes = static_cast<const char*> (data);
    while (ok && size > 0)
    {
        const auto written = ::write (fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        ok = written > 0;
        if (ok)
        {
            bytes += written;
            size -= (size_t) written;
        }
    }
    ok = (::close (fd) == 0) && ok;
    if (! ok)
    {
        ::unlink (path.toRawUTF8());
        VlogMessageString (1, "VUtility::VwriteWorkFile: Cannot write " + path);
    }
    return ok;
}
} // namespace VUtility
