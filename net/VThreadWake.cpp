/*
 * Ties the wake event to its thread by listening for exit requests.
 */
#include "net/VThreadWake.h"

VThreadWake::VThreadWake (juce::Thread& owner)
    : thread (owner)
{
    // From here on, an exit request also signals the event.
    thread.addListener (this);
}

VThreadWake::~VThreadWake()
{
    thread.removeListener (this);
}
