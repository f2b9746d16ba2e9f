#pragma once

#include "net/VNetworkClock.h"

#include <juce_core/juce_core.h>

/**
    The first product line's cut of a TCP byte stream into messages: a message runs from
    a start byte 0x1B up to the first end byte 0x0D after it. Bytes before a start byte
    are dropped; bytes after a message's end are kept for the next message. The buffer
    rests at 1024 bytes, doubles while a message outgrows it (up to the size limit) and
    shrinks back after ten messages that left it empty.

    The bytes come from a `Source` (a socket, or the chunks a poll read), one read at a
    time; a read waits on the caller's clock. Owned by one connection or exchange; not
    locked (the owner serialises its calls).
*/
class VMarwenFrameReader
{
public:
    struct Source
    {
        virtual ~Source() = default;
        /** One readiness wait of at most `waitMs`, then one read of at most `maximum`
            bytes: the bytes read, 0 when none came. */
        virtual int VreceiveInto (void* buffer, int maximum, int waitMs) = 0;
        /** The read is to end at once (a stop, an abort). */
        virtual bool VshouldStop() = 0;
        /** False once there is no stream to wait on: a read without bytes then ends the wait. */
        virtual bool VisConnected() = 0;
    };

    struct Settings
    {
        /** The largest message accepted (the caller's output block may ask for more). */
        juce::int64 maximumMessageSize = 64 * 1024;
        /** A read ends after this long without bytes, counted on `clock` (0: only what
            has arrived, without a wait). */
        int idleLimitMs = 0;
        /** However the bytes trickle, a read ends this long after it began, counted on
            `clock` (0: no such bound). */
        int wholeLimitMs = 0;
        /** How long one readiness wait lasts. */
        int stepWaitMs = 0;
        /** A frame whose start has come but whose end has not stays for the next call
            (a background read that ends between two segments); otherwise every byte
            held is dropped when no whole message came. */
        bool keepPartialFrame = false;
    };

    enum class Outcome
    {
        message,    ///< a whole message is in the output
        none,       ///< none within the idle limit, or a stop
        oversized   ///< more than the size limit without a message: every byte held dropped
    };

    VMarwenFrameReader();

    /** The next whole message into `output` (grown when needed; `outputLength` its
        length, 0 when none). */
    Outcome Vread (Source& source, VNetworkClock& clock, const Settings& settings, juce::MemoryBlock& output,
                   int& outputLength);

    /** Lets every held byte go (a stream replaced or stopped). */
    void Vdrop() noexcept;
    /** The buffer's size now. */
    int VgetCapacity() const noexcept   { return capacity; }

    static constexpr uint8_t startByte = 0x1B;
    static constexpr uint8_t endByte = 0x0D;
    static constexpr int restingBytes = 1024;

private:
    void vsetCapacity (int newCapacity);
    bool vreadStep (Source& source, int waitMs);

    juce::HeapBlock<uint8_t> buffer;
    int capacity = 0;
    int fill = 0;
    int partialSearched = 0;   ///< bytes of a kept partial frame already searched for its end
    int16_t shrinkCountdown = -1;

    JUCE_DECLARE_NON_COPYABLE (VMarwenFrameReader)
};
