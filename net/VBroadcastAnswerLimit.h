#pragma once

#include "core/VRepeatedLogLine.h"

#include <juce_core/juce_core.h>

#include <vector>

/**
    The bound on broadcasts the application sends in answer to a datagram from
    outside (a device's UDP test, a request for this PC's device information): such
    an answer goes to the whole LAN, so without a bound anyone could make the
    application send one broadcast for each datagram it receives.

    An identical answer (the same bytes) goes at most once a second, and at most
    `distinctPerWindow` different answers go in any second; an answer refused is not
    sent and is counted in one repeated log line of the owner's text (written the
    first time, then at most once every 10 s with its count).

    Owns the bytes of the answers let through in the last second (at most
    `distinctPerWindow` of them, each as long as the owner's own answer) and the
    repeated line. The clock gives milliseconds of a monotonic clock (tests hand in
    their own, empty: the system's); a clock that went back forgets the answers it
    had seen. Safe from any thread; the clock is read outside the object's lock.
*/
class VBroadcastAnswerLimit
{
public:
    static constexpr juce::int64 windowMs = 1000;
    static constexpr int distinctPerWindow = 10;

    /** `refusedText` is the log line of a refused answer, written at level 1. */
    VBroadcastAnswerLimit (juce::String refusedText, VRepeatedLogLine::Clock clock);

    /** Whether the answer these bytes name may be broadcast now: its bytes, or for an
        answer that is always the same, its kind. True takes it as sent; a refused one
        is counted and logged. Empty bytes pass (the sender refuses them). */
    bool Vadmit (const void* bytes, int length);

    /** Answers refused so far (tests). */
    juce::int64 VgetRefusedCount() const;

private:
    struct Sent
    {
        juce::MemoryBlock bytes;
        juce::int64 at = 0;
    };

    juce::int64 vnow() const;

    const juce::String refusedText;
    const VRepeatedLogLine::Clock clock;
    VRepeatedLogLine refusedLine;
    mutable juce::CriticalSection lock;
    std::vector<Sent> recent;
    juce::int64 refused = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBroadcastAnswerLimit)
};
