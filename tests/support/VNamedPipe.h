#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

/**
    A named pipe (FIFO) at a path, for tests of code that must never open one to read:
    such an open waits for a writer for ever. While the object lives, a watcher opens
    the pipe's writing end whenever someone waits to read it (which lets the reader
    run on to an empty read instead of hanging) and remembers that it happened.
*/
class VNamedPipe
{
public:
    explicit VNamedPipe (const juce::File& where) : file (where)
    {
        made = ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
        if (made)
            watcher = std::thread ([this] { watch(); });
    }

    ~VNamedPipe()
    {
        stop = true;
        if (watcher.joinable())
            watcher.join();
        if (made)
            ::unlink (file.getFullPathName().toRawUTF8());
    }

    bool VisMade() const noexcept               { return made; }
    const juce::File& VgetFile() const noexcept { return file; }
    /** Whether anyone opened the pipe to read since it was made. */
    bool VwasOpenedForReading() const noexcept  { return openedForReading.load(); }

private:
    void watch()
    {
        const auto path = file.getFullPathName();
        while (! stop.load())
        {
            // Without a reader this open fails at once (ENXIO).
            const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
            {
                openedForReading = true;
                ::close (fd);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    juce::File file;
    bool made = false;
    std::atomic<bool> stop { false }, openedForReading { false };
    std::thread watcher;
};
