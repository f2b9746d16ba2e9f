#include "net/VMarwenFrameReader.h"

#include <cstring>

VMarwenFrameReader::VMarwenFrameReader()
{
    vsetCapacity (restingBytes);
}

void VMarwenFrameReader::Vdrop() noexcept
{
    fill = 0;
    partialSearched = 0;
}

void VMarwenFrameReader::vsetCapacity (int newCapacity)
{
    buffer.realloc ((size_t) newCapacity);
    capacity = newCapacity;
    fill = juce::jmin (fill, capacity);
}

bool VMarwenFrameReader::vreadStep (Source& source, int waitMs)
{
    if (fill >= capacity)
        return false;
    const int received = juce::jlimit (0, capacity - fill, source.VreceiveInto (buffer + fill, capacity - fill, waitMs));
    fill += received;
    return received > 0;
}

VMarwenFrameReader::Outcome VMarwenFrameReader::Vread (Source& source, VNetworkClock& clock, const Settings& settings,
                                                       juce::MemoryBlock& output, int& outputLength)
{
    outputLength = 0;
    if ((size_t) capacity < output.getSize())
    {
        vsetCapacity ((int) output.getSize());
        shrinkCountdown = 10;
    }

    const juce::int64 limit = juce::jmax (settings.maximumMessageSize, (juce::int64) output.getSize());
    auto dropOversized = [&]()
    {
        Vdrop();
        vsetCapacity (restingBytes);
        shrinkCountdown = -1;
        return Outcome::oversized;
    };

    // The idle time is read on the clock before each readiness wait, so bytes that
    // were on their way before the clock reached the limit are still taken: an empty
    // wait ends the read only when the limit had passed before it began. An idle limit
    // of 0 takes what has arrived and ends at the first read without bytes, and a
    // stream the peer ended ends it too.
    const int idleLimitMs = settings.idleLimitMs;
    const juce::int64 startedAt = clock.VgetMilliseconds();
    juce::int64 lastProgress = startedAt;
    const bool bounded = settings.wholeLimitMs > 0;
    const int stepWaitMs = idleLimitMs > 0 ? settings.stepWaitMs : 0;
    auto readOrIdleOut = [&]()
    {
        const auto before = clock.VgetMilliseconds();
        if (bounded && before - startedAt >= (juce::int64) settings.wholeLimitMs)
            return true;
        if (vreadStep (source, stepWaitMs))
        {
            lastProgress = clock.VgetMilliseconds();
            return false;
        }
        return before - lastProgress >= (juce::int64) idleLimitMs || ! source.VisConnected();
    };

    // Start search. A frame kept from an earlier call starts the buffer, and the bytes
    // already searched for its end are not searched again.
    int start = -1;
    int scan = 0;
    const int alreadySearched = juce::jmin (partialSearched, fill);
    partialSearched = 0;
    bool idledOut = false;
    juce::int64 discarded = 0;
    for (;;)
    {
        for (; scan < fill; ++scan)
            if (buffer[scan] == startByte)
                break;
        if (scan < fill)
        {
            start = scan;
            break;
        }
        if (idledOut || source.VshouldStop())
            break;

        // Nothing held can begin a message: let it go so the buffer never fills with junk.
        discarded += fill;
        Vdrop();
        scan = 0;
        if (discarded > limit)
            return dropOversized();

        idledOut = readOrIdleOut();
    }

    // End search.
    int end = -1;
    if (start >= 0)
    {
        if (start == 0)
            scan = juce::jmax (scan, alreadySearched);
        idledOut = false;
        for (;;)
        {
            for (; scan < fill; ++scan)
                if (buffer[scan] == endByte)
                    break;
            if (scan < fill)
            {
                end = scan;
                break;
            }
            if (idledOut || source.VshouldStop())
                break;

            if (fill == capacity)
            {
                if (start > 0)
                {
                    std::memmove (buffer, buffer + start, (size_t) (fill - start));
                    fill -= start;
                    scan -= start;
                    start = 0;
                }
                if (fill == capacity)
                {
                    if (capacity >= limit)
                        return dropOversized();
                    vsetCapacity ((int) juce::jmin ((juce::int64) capacity * 2, limit));
                    shrinkCountdown = 10;
                }
            }

            idledOut = readOrIdleOut();
        }
    }

    if (start < 0 || end < 0)
    {
        if (settings.keepPartialFrame && start >= 0 && ! source.VshouldStop())
        {
            // The frame's end may come with a later segment: keep it (from its start
            // byte on) for the next call. The size limit above still bounds it.
            if (start > 0)
                std::memmove (buffer, buffer + start, (size_t) (fill - start));
            fill -= start;
            partialSearched = fill;
        }
        else
        {
            Vdrop();
        }
        return Outcome::none;
    }

    const int length = end - start + 1;
    if (output.getSize() < (size_t) length)
        output.setSize ((size_t) length);
    output.copyFrom (buffer + start, 0, (size_t) length);
    outputLength = length;

    const int rest = fill - end - 1;
    if (rest > 0)
        std::memmove (buffer, buffer + end + 1, (size_t) rest);
    fill = rest;

    if (rest == 0 && shrinkCountdown >= 0)
    {
        --shrinkCountdown;
        if (shrinkCountdown == 0 && capacity > restingBytes)
        {
            vsetCapacity (restingBytes);
            shrinkCountdown = -1;
        }
    }
    return Outcome::message;
}
