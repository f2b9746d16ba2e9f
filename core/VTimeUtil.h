#pragma once

#include <juce_core/juce_core.h>

/** Time and version texts, version comparison and random numbers. Safe from any thread. */
namespace VUtility
{
    /** The local time as "%4d-%02d-%02d %02d:%02d:%02d". */
    juce::String VgetTimestampString();
    juce::String VgetTimestampString (const juce::Time& time);

    /** The local time as "%Y-%m-%d %H:%M:%S" (the same text as the time stamp). */
    juce::String VgetCurrentTimeString();

    /** Reads "%Y-%m-%d %H:%M:%S" as local time; false for any other text. */
    bool VparseTimeString (const juce::String& text, juce::Time& result);

    /** True when the time text lies within 30 seconds of `now` (the local clock when
        not given); `after` tells that it lies beyond that window in the future.
        An unreadable text gives false with `after` false. */
    bool VisTimeWithinTolerance (const juce::String& text, bool& after);
    bool VisTimeWithinTolerance (const juce::String& text, bool& after, const juce::Time& now);

    /** Compares dotted versions of up to three numbers numerically: true when
        `version` is the same as or newer than `reference`; false when either is empty. */
    bool VisNewerOrSameVersion (const juce::String& reference, const juce::String& version);

    /** A non-negative random integer from a generator seeded once with the time in ms. */
    int VgetRandomNumber();
}
