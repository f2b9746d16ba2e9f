/*
 * Puts a thread and a locked buffer between callers and each direction of a serial port, so that
 * reading and writing do not wait for the line. The input thread moves arriving bytes into its
 * buffer, from which read takes them, and sends change messages according to the notify mode. The
 * output thread takes pieces from the front of what write has queued and removes them once the
 * port took them or they were given up. Both threads start in the constructor and use the port by
 * reference, so it must outlive the streams.
 */
#include "net/VSerialPortStreams.h"

#include "core/VLog.h"

#include <cstring>

namespace
{
// Also bounds how long an idle thread takes to notice a stop request or a closed port; the stop
// limit below leaves room for many such waits.
constexpr int serialStreamPollMs = 100;
constexpr int serialStreamStopMs = 1500;
} // namespace

//==============================================================================
VSerialPortInputStream::VSerialPortInputStream (VSerialPort& p)
    : juce::Thread ("SerialInThread"), port (p)
{
    startThread();
}

VSerialPortInputStream::~VSerialPortInputStream()
{
    // The thread fills the buffer, so it has to end before the members go.
    stopThread (serialStreamStopMs);
}

// Returns what has already arrived, possibly fewer bytes than asked for, and 0 when the buffer is
// empty.
int VSerialPortInputStream::read (void* destination, int count)
{
    if (destination == nullptr || count <= 0)
        return 0;
    const juce::ScopedLock sl (bufferLock);
    const int n = juce::jmin (count, (int) buffer.size());
    if (n > 0)
    {
        std::memcpy (destination, buffer.data(), (size_t) n);
        buffer.erase (buffer.begin(), buffer.begin() + n);
    }
    return n;
}

int VSerialPortInputStream::VgetNumBytesAvailable() const
{
    const juce::ScopedLock sl (bufferLock);
    return (int) buffer.size();
}

juce::int64 VSerialPortInputStream::getTotalLength()
{
    return VgetNumBytesAvailable();
}

// True only for the moment: the thread may add bytes right afterwards.
bool VSerialPortInputStream::isExhausted()
{
    return VgetNumBytesAvailable() == 0;
}

juce::String VSerialPortInputStream::readNextLine()
{
    juce::MemoryOutputStream line;
    uint8_t byte = 0;
    // Stops at an empty buffer too, without waiting for the line's end. With "OK\r\nRE" buffered,
    // the first call gives "OK" (the trim drops the '\r') and the next gives "RE". An empty result
    // can mean a blank line or no data.
    while (read (&byte, 1) == 1 && byte != '\n')
        line.writeByte ((char) byte);
    return line.toString().trim();
}

void VSerialPortInputStream::run()
{
    uint8_t chunk[512];
    while (port.VisOpen() && ! threadShouldExit())
    {
        if (! port.VwaitForInput (serialStreamPollMs))
            continue;
        const int n = port.VreadBytes (chunk, (int) sizeof (chunk));
        if (n <= 0)
        {
            // A hung-up or failed line reports input without bytes: do not spin.
            wait (serialStreamPollMs);
            continue;
        }
        {
            const juce::ScopedLock sl (bufferLock);
            buffer.insert (buffer.end(), chunk, chunk + n);
        }
        // Read once per chunk, after the bytes are in the buffer and the lock is released, so a
        // listener that reacts finds them there. Mode 2 notifies for each byte, mode 1 for each
        // terminator byte.
        const int mode = notifyMode.load();
        for (int i = 0; i < n; ++i)
            if (mode == 2 || (mode == 1 && chunk[i] == terminatorByte.load()))
                sendChangeMessage();
    }
}

//==============================================================================
VSerialPortOutputStream::VSerialPortOutputStream (VSerialPort& p)
    : juce::Thread ("SerialOutThread"), port (p)
{
    startThread();
}

VSerialPortOutputStream::~VSerialPortOutputStream()
{
    // What the owner wrote last (a command before the port closes) still goes out.
    if (port.VisOpen() && isThreadRunning())
        VwaitUntilSent (writeWaitLimitMs);
    // Set only after the wait above, because run stops sending once it sees the flag, and before
    // the event, so that the woken thread finds it set.
    signalThreadShouldExit();
    wakeEvent.signal();
    stopThread (serialStreamStopMs);
}

// Only queues a copy: true does not mean that the port took the bytes, and a later refusal shows
// up only in the log.
bool VSerialPortOutputStream::write (const void* data, size_t count)
{
    if (data != nullptr && count > 0)
    {
        const juce::ScopedLock sl (bufferLock);
        sendBuffer.append (data, count);
        pending += count;
    }
    wakeEvent.signal();
    return true;
}

int VSerialPortOutputStream::VgetPendingCount() const
{
    const juce::ScopedLock sl (bufferLock);
    return (int) pending;
}

// Dropped bytes leave the count as well, so true means nothing is pending, not that everything
// reached the device.
bool VSerialPortOutputStream::VwaitUntilSent (int milliseconds) const
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, milliseconds);
    for (;;)
    {
        if (VgetPendingCount() == 0)
            return true;
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::Thread::sleep (1);
    }
}

void VSerialPortOutputStream::run()
{
    uint8_t piece[maxWriteSize];
    while (port.VisOpen() && ! threadShouldExit())
    {
        int n = 0;
        {
            const juce::ScopedLock sl (bufferLock);
            // The piece is copied but stays queued while it is being written, so VgetPendingCount
            // still includes it; the lock is not held during the slow port calls.
            n = (int) juce::jmin (pending, (size_t) maxWriteSize);
            if (n > 0)
                std::memcpy (piece, sendBuffer.getData(), (size_t) n);
        }
        if (n == 0)
        {
            wakeEvent.wait (serialStreamPollMs);
            continue;
        }

        int written = port.VwriteBytes (piece, n);
        int waited = 0;
        // Only 0 is retried; -1 goes straight to the drop below. A partial count ends the loop as
        // well: if 4 of 10 bytes are taken, the other 6 start the next piece.
        while (written == 0 && waited < writeWaitLimitMs && ! threadShouldExit())
        {
            port.VwaitForOutput (serialStreamPollMs);
            waited += serialStreamPollMs;
            written = port.VwriteBytes (piece, n);
        }
        if (written <= 0)
        {
            // A stop during the wait is no refusal, so nothing is logged or removed.
            if (threadShouldExit() && written == 0)
                break;
            // Refused, or not taken within the limit: drop the piece rather than
            // hang the writer (and whoever waits for it) on a dead port.
            VUtility::VlogMessageString (1, "VSerialPortOutputStream::run: " + port.VgetPortName() + " refused "
                                                + juce::String (n) + " bytes; dropped");
            // Makes the removal below discard the whole piece as if it had been sent.
            written = n;
        }

        const juce::ScopedLock sl (bufferLock);
        // Bytes queued in the meantime were appended behind the piece, so the front still holds
        // exactly what was written.
        sendBuffer.removeSection (0, (size_t) written);
        pending -= (size_t) written;
    }
}
