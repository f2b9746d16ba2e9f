#include "core/VLogRunSlot.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

juce::String VLogRunSlot::VlogFileName (int number)
{
    return number <= 1 ? juce::String ("MarwenSystem.log") : "MarwenSystem-" + juce::String (number) + ".log";
}

int VLogRunSlot::Vacquire (const juce::File& logFolder)
{
    Vrelease();
    folder = logFolder;
    for (int number = 1; number <= maxInstances; ++number)
    {
        const auto lockPath = folder.getChildFile (VlogFileName (number) + ".lock").getFullPathName();
        const int fd = ::open (lockPath.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0)
        {
            // No lock file can be made here: the log cannot be written either.
            slot = 1;
            return slot;
        }
        int locked;
        do
            locked = ::flock (fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        if (locked == 0)
        {
            lockFd = fd;
            slot = number;
            return slot;
        }
        const bool heldByAnother = errno == EWOULDBLOCK;
        ::close (fd);
        if (! heldByAnother)
        {
            // A file system without locks: the log is written as it was before locks.
            slot = 1;
            return slot;
        }
    }
    slot = 0;
    return slot;
}

void VLogRunSlot::Vrelease()
{
    if (lockFd >= 0)
        ::close (lockFd);
    lockFd = -1;
    slot = 0;
    folder = juce::File();
}
