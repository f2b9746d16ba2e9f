/*
 * Turns local times into texts and back, checks a time text against a clock, compares dotted
 * versions and hands out random numbers. VparseTimeString reads the layout that
 * VgetTimestampString writes, and the tolerance check builds on it. Only the random generator
 * keeps state between calls, behind its own lock.
 */
#include "core/VTimeUtil.h"

#include <cstdio>
#include <mutex>

namespace VUtility
{
juce::String VgetTimestampString (const juce::Time& t)
{
    char text[48];
    std::snprintf (text, sizeof (text), "%4d-%02d-%02d %02d:%02d:%02d", t.getYear(), t.getMonth() + 1,
                   t.getDayOfMonth(), t.getHours(), t.getMinutes(), t.getSeconds());
    return text;
}

juce::String VgetTimestampString()
{
    return VgetTimestampString (juce::Time::getCurrentTime());
}

juce::String VgetCurrentTimeString()
{
    return VgetTimestampString (juce::Time::getCurrentTime());
}

bool VparseTimeString (const juce::String& text, juce::Time& result)
{
    const auto t = text.trim();
    int year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;
    char tail = 0;
    // The final %c catches anything after the seconds: "2024-05-01 10:00:00x" yields 7
    // conversions, so only exactly 6 passes.
    if (std::sscanf (t.toRawUTF8(), "%d-%d-%d %d:%d:%d%c", &year, &month, &day, &hours, &minutes, &seconds, &tail) != 6)
        return false;
    if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31
        || hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 60)
        return false;
    // JUCE counts months from 0, hence the minus one; `result` stays untouched on each failure
    // above.
    result = juce::Time (year, month - 1, day, hours, minutes, seconds, 0, true);
    return true;
}

bool VisTimeWithinTolerance (const juce::String& text, bool& after, const juce::Time& now)
{
    after = false;
    juce::Time time;
    if (! VparseTimeString (text, time))
        return false;
    // Both limits are inclusive: +30000 ms passes, +30001 sets `after`, and -30001 fails with
    // `after` still false.
    const auto difference = time.toMilliseconds() - now.toMilliseconds();
    if (difference > 30000)
    {
        after = true;
        return false;
    }
    return difference >= -30000;
}

bool VisTimeWithinTolerance (const juce::String& text, bool& after)
{
    return VisTimeWithinTolerance (text, after, juce::Time::getCurrentTime());
}

static void versionParts (const juce::String& text, int parts[3])
{
    juce::StringArray tokens;
    tokens.addTokens (text.trim(), ".", {});
    for (int i = 0; i < 3; ++i)
        parts[i] = i < tokens.size() ? tokens[i].trim().getIntValue() : 0;
}

bool VisNewerOrSameVersion (const juce::String& reference, const juce::String& version)
{
    if (reference.trim().isEmpty() || version.trim().isEmpty())
        return false;
    int r[3], v[3];
    versionParts (reference, r);
    versionParts (version, v);
    // The first differing part decides: "1.10" is newer than "1.9", while "1.2" equals "1.2.0"
    // because absent parts count as 0.
    for (int i = 0; i < 3; ++i)
        if (v[i] != r[i])
            return v[i] > r[i];
    return true;
}

int VgetRandomNumber()
{
    // One generator serves all threads, so its state changes only under this lock.
    static std::mutex lock;
    static juce::Random generator (juce::Time::currentTimeMillis());
    const std::lock_guard<std::mutex> sl (lock);
    return generator.nextInt (std::numeric_limits<int>::max());
}
} // namespace VUtility
