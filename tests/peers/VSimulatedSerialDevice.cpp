/*
 * Opens a pseudo-terminal pair and plays its far end. The constructor sets up both sides, and a
 * `master` of -1 marks a failed set-up that the other methods check for. Once started, the thread
 * polls the controlling side, appends what it reads to `received` and then hands the same chunk to
 * `vreceived`. Sending runs on the caller's thread under a lock of its own, so a subclass can
 * answer from `vreceived` while a test reads the buffer.
 */
#include "peers/VSimulatedSerialDevice.h"
#include "support/VWaitBound.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

VSimulatedSerialDevice::VSimulatedSerialDevice (int limitMs)
    : juce::Thread ("Simulated serial device"), timeLimitMs (limitMs)
{
    master = ::posix_openpt (O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return;
    char name[128] = {};
    // The terminal side can be opened only after it has been granted and unlocked, so this comes
    // before the open below.
    if (::grantpt (master) != 0 || ::unlockpt (master) != 0 || ::ptsname_r (master, name, sizeof (name)) != 0)
    {
        ::close (master);
        master = -1;
        return;
    }
    portPath = name;
    heldSlave = ::open (name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (heldSlave >= 0)
    {
        // Raw mode turns off echo, line buffering and the translation of CR and LF; otherwise
        // binary bytes would arrive changed or wait for a line end.
        termios t {};
        ::tcgetattr (heldSlave, &t);
        ::cfmakeraw (&t);
        ::tcsetattr (heldSlave, TCSANOW, &t);
    }
    ::fcntl (master, F_SETFL, ::fcntl (master, F_GETFL) | O_NONBLOCK);
}

VSimulatedSerialDevice::~VSimulatedSerialDevice()
{
    // A subclass whose overrides use its own members must call this in its own destructor, as
    // those members are gone by now.
    Vstop();
    if (heldSlave >= 0)
        ::close (heldSlave);
    if (master >= 0)
        ::close (master);
}

void VSimulatedSerialDevice::Vstart()
{
    if (master >= 0)
        startThread();
}

void VSimulatedSerialDevice::Vstop()
{
    // Its thread uses what goes below: it must have ended, however long a loaded
    // machine takes to let it see the stop.
    stopThread (-1);
}

void VSimulatedSerialDevice::run()
{
    // The limit runs from the start of the thread, not from construction.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeLimitMs;
    uint8_t chunk[65536];
    while (! threadShouldExit() && juce::Time::getMillisecondCounter() < end)
    {
        pollfd p { master, POLLIN, 0 };
        if (::poll (&p, 1, 20) <= 0 || (p.revents & POLLIN) == 0)
        {
            // On a hang-up poll returns at once, so this pause keeps the loop from spinning.
            if (p.revents & (POLLHUP | POLLERR))
                juce::Thread::sleep (2);
            vidle();
            continue;
        }
        const auto n = ::read (master, chunk, sizeof (chunk));
        if (n <= 0)
            continue;
        {
            const juce::ScopedLock sl (receivedLock);
            received.insert (received.end(), chunk, chunk + n);
        }
        vreceived (chunk, (size_t) n);
    }
}

void VSimulatedSerialDevice::Vsend (const void* data, size_t size)
{
    // Keeps one message whole when the reader thread and a test send together.
    const juce::ScopedLock sl (sendLock);
    const auto* bytes = static_cast<const uint8_t*> (data);
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    while (size > 0 && master >= 0 && juce::Time::getMillisecondCounter() < end)
    {
        // The descriptor is non-blocking, so a full line may take a part: of 10000 bytes it might
        // take 4096, and the loop goes on with the other 5904.
        const auto n = ::write (master, bytes, size);
        if (n > 0)
        {
            bytes += n;
            size -= (size_t) n;
            continue;
        }
        pollfd p { master, POLLOUT, 0 };
        ::poll (&p, 1, 5);
    }
}

void VSimulatedSerialDevice::VsendText (const char* text)
{
    Vsend (text, std::strlen (text));
}

std::vector<uint8_t> VSimulatedSerialDevice::VgetReceived() const
{
    const juce::ScopedLock sl (receivedLock);
    return received;
}

size_t VSimulatedSerialDevice::VgetReceivedCount() const
{
    const juce::ScopedLock sl (receivedLock);
    return received.size();
}

bool VSimulatedSerialDevice::VwaitForReceived (size_t count, int milliseconds) const
{
    // The count runs from construction and is not reset: after 5 bytes, waiting for 3 more means
    // asking for 8.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) VWaitBound::VboundMs (milliseconds);
    while (VgetReceivedCount() < count)
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}

int VSimulatedSerialDevice::VcountPortDescriptors() const
{
    int count = 0;
    for (const auto& link : juce::File ("/proc/self/fd").findChildFiles (juce::File::findFiles, false))
    {
        char target[256];
        // `readlink` writes no terminating zero, hence the byte kept free for it.
        const auto n = ::readlink (link.getFullPathName().toRawUTF8(), target, sizeof (target) - 1);
        if (n <= 0)
            continue;
        target[n] = 0;
        if (portPath == target && link.getFileName().getIntValue() != heldSlave)
            ++count;
    }
    return count;
}

bool VSimulatedSerialDevice::VgetLineSettings (termios& settings) const
{
    return heldSlave >= 0 && ::tcgetattr (heldSlave, &settings) == 0;
}
