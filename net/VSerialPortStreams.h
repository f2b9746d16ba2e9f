#pragma once

#include "net/VSerialPort.h"

#include <juce_events/juce_events.h>

#include <vector>

/**
    The receiving side of a serial port as a JUCE input stream: a reader thread
    ("SerialInThread") waits up to 100 ms at a time for received bytes and appends
    them to a receive buffer; `read` takes them out and never waits.

    Notify mode 0 sends nothing, 1 a change message after each received terminator
    byte, 2 after every byte (change messages reach the listeners on the message
    thread, after the bytes are in the buffer, and several may arrive as one).

    The port is not owned and must outlive the stream. `read`, the counts and the
    notify settings may be called from any thread; they meet the reader under the
    buffer lock. Over a closed port the thread ends at once and `read` gives 0.
*/
class VSerialPortInputStream : public juce::InputStream,
                               public juce::ChangeBroadcaster,
                               public juce::Thread
{
public:
    explicit VSerialPortInputStream (VSerialPort& port);
    ~VSerialPortInputStream() override;

    /** Copies up to `count` buffered bytes and removes them; 0 when none wait. */
    int read (void* destination, int count) override;
    /** The buffered byte count. */
    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    juce::int64 getPosition() override  { return -1; }
    bool setPosition (juce::int64) override { return false; }
    /** Reads up to a line feed (not included) or until nothing is buffered; the text
        trimmed of white space at both ends. */
    juce::String readNextLine() override;

    /** The buffered byte count, read under the buffer lock. */
    int VgetNumBytesAvailable() const;
    void VsetNotifyMode (int mode, uint8_t terminator = 0) noexcept { notifyMode = mode; terminatorByte = terminator; }

    void run() override;

private:
    VSerialPort& port;
    mutable juce::CriticalSection bufferLock;
    std::vector<uint8_t> buffer;
    std::atomic<int> notifyMode { 0 };
    std::atomic<uint8_t> terminatorByte { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSerialPortInputStream)
};

/**
    The sending side of a serial port as a JUCE output stream: `write` appends to a
    send buffer and wakes the writer thread ("SerialOutThread"), which hands the port
    at most 128 bytes at a time.

    A write the port does not take within a second, or refuses outright, is dropped
    with a log line; the writer never waits forever. Deleting the stream first gives
    the bytes already written up to a second to leave, so a command written just
    before the port closes still goes out.

    The port is not owned and must outlive the stream. `write` may be called from any
    thread; over a closed port it only fills the buffer.
*/
class VSerialPortOutputStream : public juce::OutputStream,
                                public juce::Thread
{
public:
    static constexpr int maxWriteSize = 128;
    /** How long one piece may wait for the port before it is dropped. */
    static constexpr int writeWaitLimitMs = 1000;

    explicit VSerialPortOutputStream (VSerialPort& port);
    ~VSerialPortOutputStream() override;

    /** Appends the bytes and wakes the writer; always true. */
    bool write (const void* data, size_t count) override;
    void flush() override {}
    juce::int64 getPosition() override          { return -1; }
    bool setPosition (juce::int64) override     { return false; }

    /** Bytes written but not yet handed to the port. */
    int VgetPendingCount() const;
    /** Waits up to the time until nothing is pending; true when the buffer emptied. */
    bool VwaitUntilSent (int milliseconds) const;

    void run() override;

private:
    VSerialPort& port;
    mutable juce::CriticalSection bufferLock;
    juce::MemoryBlock sendBuffer;
    size_t pending = 0;
    juce::WaitableEvent wakeEvent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSerialPortOutputStream)
};
