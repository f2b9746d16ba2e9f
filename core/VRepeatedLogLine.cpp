/*
 * Thins out a repeating log line by time. Vlog reads the clock, Voccur decides and updates the
 * counts under the lock, and Vwrite logs after the lock is released, so a slow log does not hold
 * up other threads' counting. VRepeatedLogLineKinds keeps one such object per text in a map with a
 * lock of its own.
 */
#include "core/VRepeatedLogLine.h"

#include "core/VLog.h"

#include <chrono>

VRepeatedLogLine::VRepeatedLogLine (int lineLevel, Clock lineClock)
    : level (lineLevel), clock (std::move (lineClock))
{
}

void VRepeatedLogLine::VsetClock (Clock newClock)
{
    const juce::ScopedLock sl (lock);
    clock = std::move (newClock);
}

juce::int64 VRepeatedLogLine::vnow() const
{
    Clock now;
    {
        const juce::ScopedLock sl (lock);
        // Copied so that VsetClock can replace the clock while the copy is being called.
        now = clock;
    }
    if (now)
        return now();
    return (juce::int64) std::chrono::duration_cast<std::chrono::milliseconds> (
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

juce::String VRepeatedLogLine::VrepeatedText (const juce::String& text, juce::int64 repeats)
{
    return text + " (repeated " + juce::String (repeats) + " times)";
}

bool VRepeatedLogLine::Vlog (const juce::String& text)
{
    // Read outside the lock: a caller's clock may take a lock of its own.
    juce::int64 repeats = 0;
    if (! Voccur (vnow(), repeats))
        return false;
    Vwrite (text, repeats);
    return true;
}

void VRepeatedLogLine::Vforget()
{
    const juce::ScopedLock sl (lock);
    // This alone makes the next occurrence due, so lastWrittenAt can stay. The totals of written
    // lines and occurrences are kept.
    anyWritten = false;
    unwritten = 0;
}

bool VRepeatedLogLine::Voccur (juce::int64 now, juce::int64& repeats)
{
    repeats = 0;
    const juce::ScopedLock sl (lock);
    ++occurrences;
    // A clock that went back would otherwise hold the line back for as long; a
    // thread that read the clock just before another wrote is not such a case.
    const bool due = ! anyWritten || now - lastWrittenAt >= repeatGapMs || now < lastWrittenAt - repeatGapMs;
    if (! due)
    {
        ++unwritten;
        return false;
    }
    // Adds the present occurrence to those held back: 4 counted ones give "repeated 5 times", none
    // gives 0 and a plain line.
    repeats = unwritten > 0 ? unwritten + 1 : 0;
    unwritten = 0;
    anyWritten = true;
    lastWrittenAt = now;
    ++written;
    return true;
}

void VRepeatedLogLine::Vwrite (const juce::String& text, juce::int64 repeats) const
{
    VUtility::VlogMessageString (level, repeats > 0 ? VrepeatedText (text, repeats) : text);
}

juce::int64 VRepeatedLogLine::VgetUnwrittenCount() const
{
    const juce::ScopedLock sl (lock);
    return unwritten;
}

juce::int64 VRepeatedLogLine::VgetWrittenCount() const
{
    const juce::ScopedLock sl (lock);
    return written;
}

juce::int64 VRepeatedLogLine::VgetOccurrenceCount() const
{
    const juce::ScopedLock sl (lock);
    return occurrences;
}

//==============================================================================
VRepeatedLogLineKinds::VRepeatedLogLineKinds (int lineLevel, VRepeatedLogLine::Clock lineClock)
    : level (lineLevel), clock (lineClock), others (lineLevel, lineClock)
{
}

VRepeatedLogLine& VRepeatedLogLineKinds::vkindOf (const juce::String& text)
{
    const juce::ScopedLock sl (lock);
    const auto found = kinds.find (text);
    if (found != kinds.end())
        return *found->second;
    // Once the map is full, texts already in it keep their own count and only new ones share
    // `others`.
    if ((int) kinds.size() >= maximumKinds)
        return others;
    return *kinds.emplace (text, std::make_unique<VRepeatedLogLine> (level, clock)).first->second;
}

void VRepeatedLogLineKinds::VforgetAll()
{
    const juce::ScopedLock sl (lock);
    // Takes each kind's lock while holding the map's. Vlog releases the map's lock before using a
    // kind, so the two are not taken in the opposite order.
    for (auto& kind : kinds)
        kind.second->Vforget();
    others.Vforget();
}

bool VRepeatedLogLineKinds::Vlog (const juce::String& text)
{
    // A kind is never removed: the reference outlives the lock.
    return vkindOf (text).Vlog (text);
}
