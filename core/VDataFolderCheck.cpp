/*
 * Finds out whether the data folder takes writes and reports the first failure of a run. Two paths
 * lead to the report: the probe, which writes and syncs a small file, and failures that callers
 * note for a target in the folder. An atomic flag lets one failure through to the log and the
 * reporter.
 */
#include "core/VDataFolderCheck.h"

#include "core/VLog.h"
#include "core/VSystemSettings.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace VDataFolderCheck
{
namespace
{
std::mutex& reporterLock()
{
    static std::mutex lock;
    return lock;
}

Reporter& installedReporter()
{
    static Reporter reporter;
    return reporter;
}

std::atomic<bool> told { false };

void report (const juce::File& folder, int error)
{
    // The exchange lets one of several racing threads go on. The flag is up before the log and the
    // reporter run, so a write failure noted during them returns early instead of recursing.
    if (told.exchange (true))
        return;
    VUtility::VlogMessageString (1, "VDataFolderCheck->VnoteWriteFailure: The data folder " + folder.getFullPathName()
                                        + " cannot be written: " + juce::String (std::strerror (error)));
    Reporter reporter;
    {
        // Copied under the lock and called after it, so a reporter may itself call VsetReporter
        // without a deadlock.
        const std::lock_guard<std::mutex> held (reporterLock());
        reporter = installedReporter();
    }
    if (reporter)
        reporter (folder, error);
}
} // namespace

void VsetReporter (Reporter reporter)
{
    const std::lock_guard<std::mutex> held (reporterLock());
    installedReporter() = std::move (reporter);
}

int VprobeWritable (const juce::File& folder)
{
    if (folder == juce::File())
        return ENOENT;

    // A name of this process alone; a leftover of a killed probe is taken over.
    const auto path = folder.getChildFile (".write-check." + juce::String ((int) ::getpid())).getFullPathName();
    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;

    // One block: a full disk still lets a file be created, not written.
    char block[4096] {};
    int error = 0;
    size_t done = 0;
    // A write may take only part of the block: after 1000 of 4096 bytes the next call asks for the
    // other 3096. A count of 0 sets no errno, so it is given as ENOSPC.
    while (done < sizeof (block) && error == 0)
    {
        const auto count = ::write (fd, block + done, sizeof (block) - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            error = count < 0 ? errno : ENOSPC;
        else
            done += (size_t) count;
    }
    // Some file systems report a failed write only when the data is synced.
    if (error == 0 && ::fsync (fd) != 0)
        error = errno;
    // Closed even after an error, but the first error is the one returned.
    if (::close (fd) != 0 && error == 0)
        error = errno;
    ::unlink (path.toRawUTF8());
    return error;
}

bool VcheckDataFolder()
{
    const auto folder = VSystemSettings::get().VgetApplicationDataFolder();
    const int error = VprobeWritable (folder);
    if (error == 0)
        return true;
    report (folder, error);
    return false;
}

void VnoteWriteFailure (const juce::File& target, int error)
{
    if (error == 0 || told.load())
        return;
    const auto folder = VSystemSettings::get().VgetApplicationDataFolder();
    // isAChildOf is false for the folder itself, hence the separate comparison.
    if (folder == juce::File() || ! (target == folder || target.isAChildOf (folder)))
        return;
    report (folder, error);
}

bool VwasTold()
{
    return told.load();
}

void VresetForTests()
{
    told = false;
}
} // namespace VDataFolderCheck
