#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

/*
    Cutting received bytes into the messages of a user-defined protocol: the readers
    of the framed TCP connections (`VStreamFrameReader`) and of the generic-protocol
    UDP server (`VDatagramFrameReader`), over one buffer of held bytes.

    The protocol description's FRAME_TYPE chooses the reader: 1 start-stop framing,
    2 stop framing, 4 IP framing. The cut points are kept exactly, because the
    protocols' own decoders see these messages:

    - IP framing: the bytes that one read brought are one message.
    - Stop framing: the held bytes from the first through the FIRST byte of the first
      whole stop sequence. The sequence's other bytes stay held and begin the next
      message.
    - Start-stop framing: from the first byte of the first whole start sequence through
      the first byte of the first whole stop sequence, both searched from the first
      held byte; bytes before the start go with the message. A stop sequence before
      the start gives no message: the bytes through its first byte are dropped and the
      rest stays held (result 0).

    An empty start or stop sequence never matches. A reader that gives up without a
    message returns -1 and drops every held byte. The readers take bytes from a
    `VFramedByteSource` and are not locked: their owner serialises the calls.
*/

/** The bytes held between reads: at most 1024. */
class VFrameBuffer
{
public:
    static constexpr int capacity = 1024;

    int VgetCount() const noexcept              { return count; }
    int VgetFreeSpace() const noexcept          { return capacity - count; }
    const uint8_t* VgetData() const noexcept    { return bytes; }
    void Vclear() noexcept                      { count = 0; }

    /** Appends at most the free space; returns the bytes taken. */
    int Vappend (const void* data, int length);

    /** The first whole occurrence of the sequence, searched from byte 0; -1 when there
        is none and for an empty sequence. */
    int VfindSequence (const juce::MemoryBlock& sequence) const;

    /** Copies bytes `first` to `last` into `output` and keeps only the bytes after
        `last`, moved to the front. Returns the length copied. */
    int VtakeMessage (int first, int last, uint8_t* output);

    /** Drops bytes 0 to `last`; the rest moves to the front. */
    void VdropThrough (int last);

private:
    uint8_t bytes[capacity] {};
    int count = 0;
};

/** Where a framed reader's bytes come from. */
class VFramedByteSource
{
public:
    virtual ~VFramedByteSource() = default;

    /** Waits at most one step for bytes and copies what arrived, at most `maximum`
        bytes, into `buffer`: the count, 0 when nothing came. */
    virtual int VreceiveStep (uint8_t* buffer, int maximum) = 0;

    /** True when the reader must give up at once (the thread was asked to exit, the
        connection or server is stopping). */
    virtual bool VshouldGiveUp() = 0;
};

/**
    The readers of a framed TCP connection. Each receive step that brings nothing
    counts `stepMs` towards the caller's wait limit and one that brings bytes starts
    the count again; a reader gives up when the count reaches the limit, when the
    source says so, or when the buffer is full without a whole message (no later
    byte could complete one).
*/
class VStreamFrameReader
{
public:
    explicit VStreamFrameReader (int stepMs) : step (juce::jmax (1, stepMs)) {}

    /** The bytes of the first step that brings any (with whatever was held). */
    int VreadIPFramingMessage (VFramedByteSource& source, uint8_t* output, int waitLimitMs);

    /** Searches after every step, also one that brought nothing. */
    int VreadStopFramingMessage (VFramedByteSource& source, const juce::MemoryBlock& stop, uint8_t* output,
                                 int waitLimitMs);

    /** Phase one receives and searches for the start until found; phase two, with a
        count of its own, searches what is held for the stop and then after every
        step. Returns the length, 0 for a stop before the start, or -1. */
    int VreadStartStopFramingMessage (VFramedByteSource& source, const juce::MemoryBlock& start,
                                      const juce::MemoryBlock& stop, uint8_t* output, int waitLimitMs);

    /** The reader that `frameType` chooses; -1 without reading for any other type. */
    int VreadNextMessage (VFramedByteSource& source, int frameType, const juce::MemoryBlock& start,
                          const juce::MemoryBlock& stop, uint8_t* output, int waitLimitMs);

    void VdropPending() noexcept                { pending.Vclear(); }
    int VgetPendingCount() const noexcept       { return pending.VgetCount(); }

private:
    /** One receive step; updates the wait count. True when bytes arrived. */
    bool vreceive (VFramedByteSource& source, int& waited);
    bool vmustGiveUp (VFramedByteSource& source, int waited, int waitLimitMs) const;
    int vgiveUp();

    VFrameBuffer pending;
    const int step;
};

/**
    The readers of the generic-protocol UDP server. Each call waits one step for a
    datagram and appends it (as much as fits) to the held bytes, then cuts; the
    start-stop reader waits one step more when the stop is missing. A message split
    across datagrams is not put together.
*/
class VDatagramFrameReader
{
public:
    /** The held bytes after the read, when a datagram came. */
    int VreadIPFramingMessage (VFramedByteSource& source, uint8_t* output);
    int VreadStopFramingMessage (VFramedByteSource& source, const juce::MemoryBlock& stop, uint8_t* output);
    /** The length, 0 for a stop before the start (the rest stays held), or -1. */
    int VreadStartStopFramingMessage (VFramedByteSource& source, const juce::MemoryBlock& start,
                                      const juce::MemoryBlock& stop, uint8_t* output);

    /** The reader that `frameType` chooses; -1 without reading for any other type. */
    int VreadNextMessage (VFramedByteSource& source, int frameType, const juce::MemoryBlock& start,
                          const juce::MemoryBlock& stop, uint8_t* output);

    /** True for the framing types that have a reader. */
    static bool VhasReader (int frameType) noexcept;

    void VdropHeld() noexcept                   { held.Vclear(); }
    int VgetHeldCount() const noexcept          { return held.VgetCount(); }

private:
    void vreceive (VFramedByteSource& source);
    int vgiveUp();

    VFrameBuffer held;
};
