#include "core/VXmlEnvelope.h"

#include "core/VDataFolderCheck.h"
#include "core/VLog.h"
#include "texts/VVersion.h"
#include "core/VXmlReader.h"

#include <cstring>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VUtility
{
bool VwriteToStream (juce::OutputStream& stream, const juce::String& text)
{
    // The bytes the text holds, counted as stored: a count made by decoding them
    // (getNumBytesAsUTF8) is shorter for a non-shortest form and would cut the tail.
    const auto* raw = text.toRawUTF8();
    const auto bytes = std::strlen (raw);
    if (bytes == 0)
        return true;
    return stream.write (raw, bytes);
}

bool VwriteTagText (juce::OutputStream& stream, const char* before, const char* tag, const char* after)
{
    const size_t lengths[] = { std::strlen (before), std::strlen (tag), std::strlen (after) };
    const char* parts[] = { before, tag, after };
    char joined[256];
    if (lengths[0] + lengths[1] + lengths[2] > sizeof (joined))
    {
        for (size_t i = 0; i < 3; ++i)
            if (lengths[i] > 0 && ! stream.write (parts[i], lengths[i]))
                return false;
        return true;
    }
    size_t at = 0;
    for (size_t i = 0; i < 3; ++i)
    {
        VcopyFewBytes (joined + at, parts[i], lengths[i]);
        at += lengths[i];
    }
    return at == 0 || stream.write (joined, at);
}

juce::String VescapeXMLString (const juce::String& text)
{
    // One pass over the stored bytes. The five characters are ASCII and no entity
    // holds one of the other four, so replacing each where it stands gives what the
    // replacements one after the other give (the ampersand first), in time linear in
    // the text: a name of many ampersands no longer costs seconds. Every other byte,
    // those of multi-byte characters included, is copied as it stands.
    const auto* raw = text.toRawUTF8();
    const auto entityOf = [] (char c) -> const char*
    {
        switch (c)
        {
            case '&':  return "&amp;";
            case '"':  return "&quot;";
            case '\'': return "&apos;";
            case '<':  return "&lt;";
            case '>':  return "&gt;";
            default:   return nullptr;
        }
    };
    size_t length = 0, grown = 0;
    for (; raw[length] != 0; ++length)
        if (const auto* entity = entityOf (raw[length]))
            grown += std::strlen (entity) - 1;
    if (grown == 0)
        return text;
    std::string escaped;
    escaped.reserve (length + grown);
    for (size_t i = 0; i < length; ++i)
    {
        if (const auto* entity = entityOf (raw[i]))
            escaped += entity;
        else
            escaped += raw[i];
    }
    return juce::String::fromUTF8 (escaped.data(), (int) escaped.size());
}

bool VwriteXMLHeader (juce::OutputStream& stream, int xmlType)
{
    juce::String header;
    header << xmlDeclaration
           << "\n<PELORA>"
           << "\n<PELORA_HEADER XML_TYPE=\"" << xmlType
           << "\" XML_CONSOLE_APP=\"" << xmlConsoleApp
           << "\" XML_APP_VERSION=\"" << VVersion::applicationVersion
           << "\" XML_OEM_ID=\"" << VVersion::editionIndex
           << "\">\n</PELORA_HEADER>";
    return VwriteToStream (stream, header);
}

bool VwriteXMLFooter (juce::OutputStream& stream)
{
    return VwriteToStream (stream, "\n</PELORA>\n");
}

int VreadXMLFileHeader (const juce::File& file, juce::String& appName, juce::String& appVersion, int& oemID)
{
    appName.clear();
    appVersion.clear();
    oemID = 0;
    if (! file.existsAsFile())
        return 0;

    auto root = VparseXmlFile (file);
    if (root == nullptr || ! root->hasTagName ("PELORA"))
        return 0;
    auto* header = root->getChildByName ("PELORA_HEADER");
    if (header == nullptr)
        return 0;

    appName = header->getStringAttribute ("XML_CONSOLE_APP");
    appVersion = header->getStringAttribute ("XML_APP_VERSION");
    oemID = header->getIntAttribute ("XML_OEM_ID");
    if (appName.isNotEmpty() && appName != "MarwenConsole" && appName != "BorConsole")
        return 99;
    return header->getIntAttribute ("XML_TYPE");
}

int VreadXMLFileHeader (const juce::File& file)
{
    juce::String name, version;
    int oem = 0;
    return VreadXMLFileHeader (file, name, version, oem);
}

int VreadLuaDriverFileHeader (const juce::File& file, juce::String& luaVersion)
{
    luaVersion.clear();
    const int type = VreadXMLFileHeader (file);
    if (type == 0)
        return 0;
    if (auto root = VparseXmlFile (file))
        if (auto* header = root->getChildByName ("PELORA_HEADER"))
            luaVersion = header->getStringAttribute ("XML_LUA_VERSION");
    return type;
}

namespace
{
/** An output stream over a file descriptor it does not own. It gathers the many small
    writes of an XML writer into pieces of a fixed size and remembers any failed write.

    A file of one piece is written by the calling thread on flush(), as one write. From
    the second piece on, a writer thread of the stream's own writes the full pieces
    while the caller fills the next one, and asks the kernel to start putting each
    written piece on the disk: the caller's fsync then waits for the last pieces only.
    The bytes reach the file in the order they were given, whichever thread writes
    them; flush() returns once all of them are written (or one write failed). */
class DescriptorOutputStream final : public juce::OutputStream
{
public:
    explicit DescriptorOutputStream (int descriptor) : fd (descriptor), current (new char[pieceSize]) {}

    ~DescriptorOutputStream() override
    {
        stopWriter();
    }

    void flush() override
    {
        if (used > 0 && ! failed())
            handOver (false);
        waitUntilWritten();
    }

    bool write (const void* data, size_t size) override
    {
        if (failed())
            return false;
        // A project file is written in millions of writes of a few bytes: most are
        // one copy into the piece.
        if (size <= pieceSize - used)
        {
            VcopyFewBytes (current.get() + used, static_cast<const char*> (data), size);
            used += size;
            position += (juce::int64) size;
            return true;
        }
        const auto* bytes = static_cast<const char*> (data);
        const auto total = size;
        while (size > pieceSize - used)
        {
            const auto part = pieceSize - used;
            std::memcpy (current.get() + used, bytes, part);
            used += part;
            bytes += part;
            size -= part;
            handOver (true);
            if (failed())
                return false;
        }
        if (size > 0)
        {
            std::memcpy (current.get() + used, bytes, size);
            used += size;
        }
        position += (juce::int64) total;
        return true;
    }

    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64) override { return false; }

    bool wasOk() const noexcept { return ! failed(); }

    /** The error number of the write that failed (0 when none did). */
    int VgetError() const noexcept { return writeError.load (std::memory_order_acquire); }

private:
    static constexpr size_t pieceSize = 512 * 1024;
    /** Pieces written or waiting at most: enough for the writer never to wait for the
        caller, few enough to hold little memory. */
    static constexpr size_t maxPieces = 4;

    struct Piece
    {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
    };

    const int fd;
    std::unique_ptr<char[]> current;
    size_t used = 0;
    juce::int64 position = 0;
    std::atomic<bool> writeFailed { false };
    std::atomic<int> writeError { 0 };

    // Shared with the writer thread, under `lock`.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Piece> waiting;
    std::vector<std::unique_ptr<char[]>> spare;
    size_t piecesMade = 1;
    bool writing = false;
    bool stopping = false;
    std::thread writer;
    bool noWriterThread = false;
    off_t written = 0; // the writer's (or, without one, the caller's) file offset

    bool failed() const noexcept { return writeFailed.load (std::memory_order_acquire); }

    /** Passes the full (or, on flush, the last) piece on and takes an empty one; a
        failure to go on is left in `writeFailed`, which write() checks. */
    void handOver (bool moreToCome)
    {
        if (moreToCome && ! writer.joinable() && ! noWriterThread)
            startWriter();

        if (! writer.joinable())
        {
            // One piece (or no thread to be had): written here, and the piece reused.
            if (! writePiece (current.get(), used, false))
                writeFailed.store (true, std::memory_order_release);
            used = 0;
            return;
        }

        std::unique_lock<std::mutex> held (lock);
        waiting.push_back (Piece { std::move (current), used });
        used = 0;
        changed.notify_all();
        if (spare.empty() && piecesMade < maxPieces)
        {
            ++piecesMade;
            held.unlock();
            try
            {
                current.reset (new char[pieceSize]);
            }
            catch (const std::bad_alloc&)
            {
                writeError.store (ENOMEM, std::memory_order_release);
                writeFailed.store (true, std::memory_order_release);
                changed.notify_all();
            }
            return;
        }
        // A failed writer keeps the pieces: the caller stops at its next write, and
        // `current` is not used again.
        changed.wait (held, [this] { return ! spare.empty() || failed(); });
        if (! spare.empty())
        {
            current = std::move (spare.back());
            spare.pop_back();
        }
    }

    void waitUntilWritten()
    {
        if (! writer.joinable())
            return;
        std::unique_lock<std::mutex> held (lock);
        changed.wait (held, [this] { return (waiting.empty() && ! writing) || failed(); });
    }

    void startWriter()
    {
        try
        {
            writer = std::thread ([this] { writeWaitingPieces(); });
        }
        catch (const std::system_error&)
        {
            noWriterThread = true;
        }
    }

    void stopWriter()
    {
        if (! writer.joinable())
            return;
        {
            const std::lock_guard<std::mutex> held (lock);
            stopping = true;
        }
        changed.notify_all();
        writer.join();
    }

    void writeWaitingPieces()
    {
        std::unique_lock<std::mutex> held (lock);
        for (;;)
        {
            changed.wait (held, [this] { return stopping || ! waiting.empty(); });
            // Stopping comes after flush(), or after a write that was abandoned.
            if (stopping || failed())
                return;
            auto piece = std::move (waiting.front());
            waiting.pop_front();
            writing = true;
            held.unlock();
            const bool ok = writePiece (piece.bytes.get(), piece.size, true);
            held.lock();
            writing = false;
            if (! ok)
                writeFailed.store (true, std::memory_order_release);
            spare.push_back (std::move (piece.bytes));
            changed.notify_all();
        }
    }

    bool writePiece (const char* bytes, size_t size, bool startWriteBack)
    {
        const auto start = written;
        while (size > 0)
        {
            const auto count = ::write (fd, bytes, size);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
            {
                // A write that takes nothing is a full device.
                writeError.store (count < 0 ? errno : ENOSPC, std::memory_order_release);
                return false;
            }
            bytes += count;
            size -= (size_t) count;
            written += count;
        }
        // Only a hint (a pipe or a file system without it refuses): the fsync that
        // follows the last byte is what makes the file durable.
        if (startWriteBack)
            ::sync_file_range (fd, start, written - start, SYNC_FILE_RANGE_WRITE);
        return true;
    }
};

/** Where the random part of a temporary file's name comes from: the kernel's
    getrandom(2) unless a test has handed in a source of its own. */
std::mutex& tempNameSourceLock()
{
    static std::mutex lock;
    return lock;
}

VTempNameSource& installedTempNameSource()
{
    static VTempNameSource source;
    return source;
}

bool kernelRandomBytes (void* bytes, size_t size)
{
    auto* to = static_cast<uint8_t*> (bytes);
    size_t got = 0;
    while (got < size)
    {
        const ssize_t n = ::getrandom (to + got, size - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += (size_t) n;
    }
    return true;
}

constexpr size_t tempNameRandomBytes = 8;

/** "temp_" + the target's name + "." + the process ID + "-" + 16 hexadecimal digits
    of random bytes, or empty when no random bytes could be had. Another user who can
    write the folder cannot know the names a save will try, so cannot take them all
    beforehand; the process ID tells which process wrote a file a save left behind. */
juce::String tempFileName (const juce::File& target)
{
    VTempNameSource source;
    {
        const std::lock_guard<std::mutex> held (tempNameSourceLock());
        source = installedTempNameSource();
    }
    uint8_t bytes[tempNameRandomBytes] = {};
    if (! (source ? source (bytes, sizeof (bytes)) : kernelRandomBytes (bytes, sizeof (bytes))))
        return {};
    static const char digits[] = "0123456789abcdef";
    char text[2 * tempNameRandomBytes + 1] = {};
    for (size_t i = 0; i < tempNameRandomBytes; ++i)
    {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 15];
    }
    return "temp_" + target.getFileName() + "." + juce::String ((int) ::getpid()) + "-" + juce::String (text);
}

/** The temporary files this process is writing now (full paths): the cleaning of
    leftovers passes them by even where a file system keeps no locks. */
std::mutex& writingNowLock()
{
    static std::mutex lock;
    return lock;
}

std::set<std::string>& writingNow()
{
    static std::set<std::string> paths;
    return paths;
}

/** Marks a temporary file as written by this process while it lives. */
class WritingNow
{
public:
    explicit WritingNow (std::string tempPath) : path (std::move (tempPath))
    {
        const std::lock_guard<std::mutex> held (writingNowLock());
        writingNow().insert (path);
    }

    ~WritingNow()
    {
        const std::lock_guard<std::mutex> held (writingNowLock());
        writingNow().erase (path);
    }

private:
    std::string path;
};

/** The process ID in a name "temp_<name>.<pid>-<part>" after the given start, or 0
    when the rest is not a decimal process ID, "-" and a part of either form a save
    names its file with: 16 lower-case hexadecimal digits, or the decimal number of
    a save of an earlier version, which numbered its saves. */
pid_t leftoverWriter (const char* name, const std::string& start)
{
    if (std::strncmp (name, start.c_str(), start.size()) != 0)
        return 0;
    const char* p = name + start.size();
    long long pid = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits)
        if (digits > 9 || (pid = pid * 10 + (*p - '0')) > 0x7fffffff)
            return 0;
    if (digits == 0 || *p != '-' || pid == 0)
        return 0;
    ++p;
    size_t count = 0;
    bool allDecimal = true;
    for (; *p != '\0'; ++p, ++count)
    {
        const bool isDecimal = *p >= '0' && *p <= '9';
        if ((! isDecimal && ! (*p >= 'a' && *p <= 'f')) || count >= 2 * tempNameRandomBytes)
            return 0;
        allDecimal = allDecimal && isDecimal;
    }
    const bool numbered = allDecimal && count > 0 && count <= 10;
    const bool random = count == 2 * tempNameRandomBytes;
    return numbered || random ? (pid_t) pid : 0;
}

/** True when the process has ended: no process holds the ID, or a process of this
    user that has ended and waits to be reaped does. Any live process keeps the ID,
    whatever its program or user: a file named with it may be that process's, which
    another user or another program of this user may be writing, and is left alone.
    A process that cannot be told about counts as live. */
bool writerHasEnded (pid_t pid)
{
    // EPERM: a process of another user holds the ID.
    if (::kill (pid, 0) != 0)
        return errno == ESRCH;
    char stat[512];
    const auto path = "/proc/" + std::to_string (pid) + "/stat";
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    const auto length = ::read (fd, stat, sizeof (stat) - 1);
    ::close (fd);
    if (length <= 0)
        return false;
    stat[length] = '\0';
    // "<pid> (<program name>) <state> ...": the name may hold blanks and parentheses.
    const char* close = std::strrchr (stat, ')');
    return close != nullptr && close[1] == ' ' && close[2] == 'Z';
}
} // namespace

int VremoveLeftTempFiles (const juce::File& target)
{
    const auto folder = target.getParentDirectory().getFullPathName().toStdString();
    const auto start = ("temp_" + target.getFileName() + ".").toStdString();
    if (target.getFileName().isEmpty())
        return 0;
    DIR* listing = ::opendir (folder.c_str());
    if (listing == nullptr)
        return 0;
    std::vector<std::pair<std::string, pid_t>> candidates;
    while (const dirent* entry = ::readdir (listing))
        if (const pid_t pid = leftoverWriter (entry->d_name, start))
            candidates.emplace_back (folder + "/" + entry->d_name, pid);
    ::closedir (listing);

    int removed = 0;
    for (const auto& [path, pid] : candidates)
    {
        if (pid == ::getpid())
        {
            const std::lock_guard<std::mutex> held (writingNowLock());
            if (writingNow().count (path) != 0)
                continue;
        }
        else if (! writerHasEnded (pid))
        {
            continue;
        }

        // A writer holds its temporary file locked until the file is in place (or
        // gone): a file we can lock has no writer. Only a plain file of this user is
        // one we left.
        const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat opened {}, named {};
        const bool ours = ::fstat (fd, &opened) == 0 && S_ISREG (opened.st_mode) && opened.st_uid == ::geteuid();
        const bool unlocked = ours && (::flock (fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK);
        if (unlocked && ::lstat (path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino
            && ::unlink (path.c_str()) == 0)
        {
            ++removed;
            VlogMessageString (2, "VUtility::VremoveLeftTempFiles: Removed " + juce::String (path) + ", left by a save that did not end");
        }
        ::close (fd);
    }
    return removed;
}

namespace
{
thread_local VWriteFailure lastWriteFailure;

/** Records the failure and tells the data folder's check (a folder that cannot be
    written is told to the user once per run). */
void noteWriteFailure (int error, const juce::File& target)
{
    lastWriteFailure.error = error;
    lastWriteFailure.folder = target.getParentDirectory();
    VDataFolderCheck::VnoteWriteFailure (target, error);
}

/** ": " and the reason, or nothing when the error is unknown. */
juce::String reasonText (int error)
{
    return error != 0 ? ": " + juce::String (std::strerror (error)) : juce::String();
}

/** Makes a rename in the folder durable; a folder that cannot be synced is no failure
    of the save, which is complete once the rename succeeded. */
void syncFolder (const juce::File& folder)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}
} // namespace

juce::String VWriteFailure::VgetReason() const
{
    return error != 0 ? juce::String (std::strerror (error)) : juce::String();
}

const VWriteFailure& VgetLastWriteFailure()
{
    return lastWriteFailure;
}

void VsetLastWriteFailure (int error, const juce::File& folder)
{
    lastWriteFailure.error = error;
    lastWriteFailure.folder = folder;
}

bool VwriteFileThroughTemp (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writer,
                            VFileAccess access, const std::function<bool()>& beforeReplace)
{
    lastWriteFailure = {};
    // What saves of this target that were ended (power lost, process killed) left.
    VremoveLeftTempFiles (target);

    // Created new (never through a file or link already there), with its final
    // permissions before the first byte, so a secret is never readable by others. A
    // name taken already (a leftover of an earlier process with this ID that could
    // not be removed, or one another user put there) gives way to the next name.
    const mode_t mode = access == VFileAccess::ownerOnly ? 0600 : 0644;
    juce::String tempPath;
    std::unique_ptr<WritingNow> writing;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        const auto name = tempFileName (target);
        if (name.isEmpty())
        {
            VlogMessageString (1, "VUtility::VwriteFileThroughTemp: Cannot write file " + target.getFullPathName()
                                      + ": no random bytes for its temp file's name");
            return false;
        }
        tempPath = target.getSiblingFile (name).getFullPathName();
        writing = std::make_unique<WritingNow> (tempPath.toStdString());
        fd = ::open (tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        const int error = errno;
        VlogMessageString (1, "VUtility::VwriteFileThroughTemp: Cannot create temp file " + tempPath + reasonText (error));
        noteWriteFailure (error, target);
        return false;
    }

    // Locked until it is in place or gone, through a descriptor of its own that
    // outlives the written one: the cleaning of leftovers in another process leaves a
    // locked file alone. A file system without locks leaves the process ID alone
    // to tell.
    const int lockFd = ::dup (fd);
    if (lockFd >= 0)
        ::flock (lockFd, LOCK_EX | LOCK_NB);
    struct LockRelease
    {
        int fd;
        ~LockRelease()
        {
            if (fd >= 0)
                ::close (fd);
        }
    } const lockRelease { lockFd };

    int error = 0;
    bool ok = access != VFileAccess::ownerOnly || ::fchmod (fd, 0600) == 0;
    if (! ok)
        error = errno;
    if (ok)
    {
        DescriptorOutputStream out (fd);
        try
        {
            ok = writer (out);
        }
        catch (...)
        {
            ok = false;
        }
        out.flush();
        ok = ok && out.wasOk();
        if (! out.wasOk())
            error = out.VgetError();
    }

    // The bytes reach the disk before the name does, so a crash after the rename
    // cannot leave an empty or partial file under the target's name.
    if (ok && ::fsync (fd) != 0)
    {
        ok = false;
        error = errno;
    }
    if (::close (fd) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    if (! ok)
    {
        ::unlink (tempPath.toRawUTF8());
        VlogMessageString (1, "VUtility::VwriteFileThroughTemp: Cannot write file " + target.getFullPathName() + reasonText (error));
        noteWriteFailure (error, target);
        return false;
    }

    // Only a complete new file may shift older versions: a refused write must leave
    // the target and its history as they were.
    errno = 0;
    if (beforeReplace && ! beforeReplace())
    {
        const int rotateError = errno;
        ::unlink (tempPath.toRawUTF8());
        VlogMessageString (1, "VUtility::VwriteFileThroughTemp: Cannot keep the older versions of " + target.getFullPathName()
                                  + reasonText (rotateError));
        noteWriteFailure (rotateError, target);
        return false;
    }

    // rename(2) alone replaces the target: at every moment the name holds either the
    // old file or the new one.
    if (::rename (tempPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        const int renameError = errno;
        ::unlink (tempPath.toRawUTF8());
        VlogMessageString (1, "VUtility::VwriteFileThroughTemp: Cannot replace file " + target.getFullPathName() + reasonText (renameError));
        noteWriteFailure (renameError, target);
        return false;
    }

    syncFolder (target.getParentDirectory());
    return true;
}

void VsetTempNameSource (VTempNameSource source)
{
    const std::lock_guard<std::mutex> held (tempNameSourceLock());
    installedTempNameSource() = std::move (source);
}

bool VwriteDataToFile (const juce::File& target, const void* data, size_t size, VFileAccess access)
{
    return VwriteFileThroughTemp (target, [&] (juce::OutputStream& out)
                                  { return size == 0 || out.write (data, size); },
                                  access);
}
} // namespace VUtility
