#pragma once

#include "net/VSerialPortStreams.h"

#include <functional>
#include <initializer_list>
#include <memory>

class VBorelineDeviceProxy;
class VNetworkClock;

/**
    The exchange engine of the USB serial procedures of the first product line (main
    board / I/O, CPU board, wall panel) and of the serial boot console.

    It owns the connection of one run (the port and both streams, reopened to change
    the rate), a 32768-byte receive buffer, the current step with its time limit and
    the failure flag, and runs 20 ms cycles: abort check, time-limit check, the
    procedure's step, pause. The procedure's step function reads and writes through
    it and moves to the next step with `VenterStep`; it ends the run with `Vfail`
    or `Vsucceed`.

    It reports through the proxy's USB upgrade status text and progress with the
    action letters "l" (status), "m" (succeeded) and "n" (failed or cancelled), and
    reads the proxy's USB abort request once per cycle; its thread's exit request
    (the application quitting) ends the run the same way. Every pause, cycle and time
    limit goes through the clock, so tests run a whole transfer in seconds.

    One run on one thread (a proxy processor thread); not shared.
*/
class VMarwenSerialExchange
{
public:
    static constexpr int cycleMs = 20;
    static constexpr int receiveBufferSize = 32768;

    VMarwenSerialExchange (VBorelineDeviceProxy& proxy, const juce::String& portText, VNetworkClock& clock);
    ~VMarwenSerialExchange();

    /** Deletes both streams, closes the port and, with a rate above 0, opens it again
        (8 data bits, no parity, one stop bit, no flow control) with new streams.
        False when it cannot be opened (nothing left open). */
    bool VreopenSerialPort (int baudRate);
    bool VisOpen() const noexcept { return port != nullptr && port->VisOpen(); }

    /** Runs cycles until the step function ends the run; the run's result. The
        connection is closed on every exit. */
    bool Vrun (const std::function<void()>& step);

    //==============================================================================
    // For the step functions

    /** Moves to a step; a limit above 0 starts its time limit, 0 means none. */
    void VenterStep (int step, int timeLimitMs);
    int VgetStep() const noexcept { return step; }

    /** Appends what the input stream holds to the receive buffer. A full buffer
        drops its oldest bytes, so a prompt after a long boot output is still seen. */
    void Vreceive();
    bool VhasReceived() const noexcept { return fill > 0; }
    /** The receive buffer's bytes, oldest first (`VgetReceivedCount` of them). */
    const uint8_t* VgetReceivedData() const noexcept { return receiveBuffer.get(); }
    int VgetReceivedCount() const noexcept { return fill; }
    /** Finds the pattern from the buffer's start; when found removes it and every
        byte before it and returns true, else leaves the buffer as it is. */
    bool VfindAndConsumePattern (const void* pattern, int length);
    bool VfindAndConsume (std::initializer_list<uint8_t> pattern);
    bool VfindAndConsumeText (const char* text);
    /** 06 02 03 in its full or a shortened form (06 03, 02 03, 06 02). */
    bool VfindBlockAcknowledgement();
    /** Discards the input stream's bytes and the receive buffer. */
    void Vdrain();
    /** Forgets the receive buffer only. */
    void VclearReceived() noexcept { fill = 0; }

    void Vsend (const void* data, int length);
    void Vsend (std::initializer_list<uint8_t> bytes);
    /** A pause through the clock, cut short when the thread is asked to exit. */
    void Vpause (int milliseconds);

    /** Status text and progress, then "l". */
    void Vstatus (const juce::String& text, double progress);
    /** Status text with the progress unchanged, then "l". */
    void VstatusText (const juce::String& text);
    /** Ends the run as failed after this step, the status keeping the text. */
    void Vfail (const juce::String& text);
    /** Ends the run as failed with the status text unchanged. */
    void Vfail();
    /** Ends the run as succeeded after this step with the message as status. */
    void Vsucceed (int messageNumber = 253);

    /** Block format of the CPU-board and wall-panel transfers: 02 for erased flash
        (all 0xFF), else 01, the block and its standard CRC-32, high byte first. */
    void VsendBlock (const uint8_t* block, int size);
    /** The standard CRC-32 (initial value and final inversion all ones). */
    static uint32_t VstandardCRC32 (const void* data, int size);

    static juce::String Vmessage (int number);

private:
    bool vendFailed();
    bool vendSucceeded();

    VBorelineDeviceProxy& proxy;
    juce::String portText;
    VNetworkClock& clock;
    std::unique_ptr<VSerialPort> port;
    std::unique_ptr<VSerialPortOutputStream> output;
    std::unique_ptr<VSerialPortInputStream> input;
    std::unique_ptr<uint8_t[]> receiveBuffer;
    int fill = 0;
    int step = 0;
    int timer = 0;
    bool hasLimit = false;
    bool failed = false;
    bool succeeded = false;
    int successMessage = 253;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenSerialExchange)
};
