#pragma once

#include <juce_core/juce_core.h>

#include <termios.h>

#include <atomic>
#include <cstdint>
#include <vector>

/**
    A simulated device at the far end of a serial line: a pseudo-terminal pair whose
    terminal side ("/dev/pts/N") the code under test opens as its port, while this
    peer reads and writes the controlling side on its own thread.

    The peer keeps a descriptor of the terminal side open (raw, never read), so the
    line stays up while the code under test closes and reopens the port. Every byte
    received is kept; subclasses answer in `vreceived`. The thread ends by itself
    after the time limit.
*/
class VSimulatedSerialDevice : private juce::Thread
{
public:
    explicit VSimulatedSerialDevice (int timeLimitMs = 120000);
    ~VSimulatedSerialDevice() override;

    /** Starts the reader thread (subclasses call it once they are set up). */
    void Vstart();
    void Vstop();

    bool VisReady() const noexcept { return master >= 0; }
    /** The terminal side's path: what the code under test opens. */
    const juce::String& VgetPortPath() const noexcept { return portPath; }

    /** Writes the bytes to the line, waiting while the line is full (bounded). */
    void Vsend (const void* data, size_t size);
    void Vsend (std::initializer_list<uint8_t> bytes) { Vsend (bytes.begin(), bytes.size()); }
    void VsendText (const char* text);

    /** A copy of every byte received so far. */
    std::vector<uint8_t> VgetReceived() const;
    size_t VgetReceivedCount() const;
    /** Waits until at least `count` bytes were received; false once the bound passes
        (`milliseconds` raised to the test support's floor, support/VWaitBound.h). */
    bool VwaitForReceived (size_t count, int milliseconds) const;

    /** The line settings the code under test gave the port (read through the
        peer's own descriptor of the terminal side). */
    bool VgetLineSettings (termios& settings) const;

    /** How many descriptors of this process name the terminal side, the peer's own
        excluded (0 once the code under test closed its port). */
    int VcountPortDescriptors() const;

protected:
    /** Called on the peer's thread with each chunk received; nothing here. */
    virtual void vreceived (const uint8_t* data, size_t size) { juce::ignoreUnused (data, size); }
    /** Called on the peer's thread about every 20 ms while nothing arrives. */
    virtual void vidle() {}

private:
    void run() override;

    int master = -1;
    int heldSlave = -1;
    juce::String portPath;
    int timeLimitMs;
    mutable juce::CriticalSection receivedLock;
    std::vector<uint8_t> received;
    juce::CriticalSection sendLock;
};
