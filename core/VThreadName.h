#pragma once

#include <juce_core/juce_core.h>

/**
    The name the system shows for a thread (`top -H`, "/proc/<pid>/task/<tid>/comm")
    holds at most 15 bytes, and a longer one is refused whole: the thread then shows
    the process's name, and nothing that counts threads by name finds it. A JUCE thread
    names itself with its full name as it starts, so one with a longer name calls
    `VsetCurrent` at the start of its run, with a name that fits or is cut to fit; its
    JUCE name, which logs and callers use, stays whole.

    Stateless; safe from any thread (it names the calling one).
*/
namespace VThreadName
{
/** The most bytes of a name the system keeps. */
constexpr int systemLimit = 15;

/** The name as the system can keep it: its first bytes up to `systemLimit`, cut
    before a character that would not fit whole. */
juce::String VfitToSystem (const juce::String& name);

/** Names the calling thread for the system with the name fitted as above; false when
    the system refused it (or has no such names). */
bool VsetCurrent (const juce::String& name);
} // namespace VThreadName
