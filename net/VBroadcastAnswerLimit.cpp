/*
 * Lets an answer through unless the same bytes, or too many different ones, went out within the
 * last window. `recent` holds what went and when; the lock guards it and the count, while the
 * clock and the log line are used outside it.
 */
#include "net/VBroadcastAnswerLimit.h"

#include <algorithm>
#include <chrono>

// `refusedLine` takes the member `clock`, the parameter being moved from by then: `clock` must
// stay declared before it.
VBroadcastAnswerLimit::VBroadcastAnswerLimit (juce::String text, VRepeatedLogLine::Clock answerClock)
    : refusedText (std::move (text)),
      clock (std::move (answerClock)),
      refusedLine (1, clock)
{
    recent.reserve ((size_t) distinctPerWindow);
}

juce::int64 VBroadcastAnswerLimit::vnow() const
{
    if (clock)
        return clock();
    return (juce::int64) std::chrono::duration_cast<std::chrono::milliseconds> (
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool VBroadcastAnswerLimit::Vadmit (const void* bytes, int length)
{
    // Nothing to compare: the sender refuses an empty answer itself.
    if (bytes == nullptr || length <= 0)
        return true;
    // Read outside the lock: a caller's clock may take a lock of its own.
    const auto now = vnow();
    {
        const juce::ScopedLock sl (lock);
        recent.erase (std::remove_if (recent.begin(), recent.end(),
                                      [now] (const Sent& s) { return now - s.at >= windowMs || now < s.at; }),
                      recent.end());
        const bool same = std::any_of (recent.begin(), recent.end(), [&] (const Sent& s)
                                       { return s.bytes.matches (bytes, (size_t) length); });
        if (! same && (int) recent.size() < distinctPerWindow)
        {
            recent.push_back ({ juce::MemoryBlock (bytes, (size_t) length), now });
            return true;
        }
        // A refusal leaves `recent` alone, so repeats do not lengthen the wait: bytes sent at 0
        // and tried every 300 ms go again at 1200.
        ++refused;
    }
    refusedLine.Vlog (refusedText);
    return false;
}

juce::int64 VBroadcastAnswerLimit::VgetRefusedCount() const
{
    const juce::ScopedLock sl (lock);
    return refused;
}
