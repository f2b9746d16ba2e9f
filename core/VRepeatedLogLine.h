#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>

/**
    One kind of log line that events from outside can repeat without end (a refused
    announcement, a send that fails at every datagram of a flood), so that a flood
    writes a few lines instead of rotating the log away.

    The first occurrence is written as given. Later ones are only counted until
    `repeatGapMs` have passed since the last written line; the first occurrence after
    that is written with " (repeated N times)" appended, N being every occurrence
    since the last written line, this one included. An occurrence after such a gap
    with nothing counted meanwhile is written plain again. Occurrences counted after
    the last written line wait for the next occurrence; nothing is written on a timer.

    It holds one count and one time for the kind, whatever the number of senders:
    a caller keeps one object per kind of line, never one per sender. A line whose text
    names something that varies (a sender, an interface) is counted as one kind too,
    and the text written is the one of the occurrence that writes it.

    The clock gives milliseconds of a monotonic clock (tests hand in their own); it
    is read outside the object's lock, and a clock that goes back by more than the gap
    counts as the gap having passed. Safe from any thread; the line is written outside
    the object's lock, through the application log.
*/
class VRepeatedLogLine
{
public:
    using Clock = std::function<juce::int64()>;

    /** The least time between two written lines of one kind. */
    static constexpr juce::int64 repeatGapMs = 10000;

    /** `level` is the log level of the line (1 error ... 4 debug). Without a clock,
        a monotonic system clock. */
    explicit VRepeatedLogLine (int level, Clock clock = {});

    /** One occurrence of the line: written or counted; true when written. */
    bool Vlog (const juce::String& text);

    /** The same decision without writing, for a caller whose text is costly to make
        or must be made under a lock of its own: true when this occurrence at `now`
        (the clock's milliseconds) is to be written, with `repeats` set to the count
        its line carries (0: written plain). The caller then writes it with `Vwrite`,
        outside its own lock. */
    bool Voccur (juce::int64 now, juce::int64& repeats);
    /** Writes an occurrence `Voccur` let through. */
    void Vwrite (const juce::String& text, juce::int64 repeats) const;

    /** Replaces the clock (tests; empty: the system clock). */
    void VsetClock (Clock clock);
    /** Forgets what was written and counted, so that the next occurrence is written
        plain (tests of a process-wide line, between tests). */
    void Vforget();

    /** Occurrences counted since the last written line (tests). */
    juce::int64 VgetUnwrittenCount() const;
    /** Lines written so far (tests). */
    juce::int64 VgetWrittenCount() const;
    /** Occurrences so far, written or counted (tests). */
    juce::int64 VgetOccurrenceCount() const;

    /** The text a repeated occurrence writes: the line and " (repeated N times)". */
    static juce::String VrepeatedText (const juce::String& text, juce::int64 repeats);

private:
    juce::int64 vnow() const;

    const int level;
    mutable juce::CriticalSection lock;
    Clock clock;
    bool anyWritten = false;
    juce::int64 lastWrittenAt = 0;
    juce::int64 unwritten = 0;
    juce::int64 written = 0;
    juce::int64 occurrences = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VRepeatedLogLine)
};

/**
    Repeated lines of one family whose texts differ by a fixed part (the operation a
    line names): each text is a kind of its own, with its own count and gap, so that a
    flood of one text never holds back the first line of another. At most
    `maximumKinds` texts are told apart; further texts share one more kind (written
    with their own text), so that texts from outside cannot grow it. Safe from any
    thread.
*/
class VRepeatedLogLineKinds
{
public:
    static constexpr int maximumKinds = 64;

    explicit VRepeatedLogLineKinds (int level, VRepeatedLogLine::Clock clock = {});

    /** One occurrence of the text's kind: written or counted; true when written. */
    bool Vlog (const juce::String& text);
    /** Every kind forgets what it wrote and counted (`VRepeatedLogLine::Vforget`). */
    void VforgetAll();

private:
    VRepeatedLogLine& vkindOf (const juce::String& text);

    const int level;
    const VRepeatedLogLine::Clock clock;
    mutable juce::CriticalSection lock;
    std::map<juce::String, std::unique_ptr<VRepeatedLogLine>> kinds;
    VRepeatedLogLine others;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VRepeatedLogLineKinds)
};
