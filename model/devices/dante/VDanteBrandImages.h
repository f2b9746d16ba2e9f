#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/**
    The device image of a Dante device by its manufacturer: a Dante identity carries
    the manufacturer ID as 8 bytes, which are compared exactly as stored with a table
    of known makers (some makers' IDs arrive in reversed byte order, so both orders
    are listed for one maker). Plain functions; safe from any thread.
*/
namespace VDanteBrandImages
{
    /** The image resource name of the first row whose 8 bytes equal the ID's; empty
        when no row does (the caller then shows its own image). */
    juce::String VgetDanteBrandImageName (const uint8_t (&manufacturerID)[8]);

    /** The same for the ID as a 64-bit value, its bytes taken lowest first: "Pelora"
        followed by two zero bytes is 0x000061726F6C6550. */
    juce::String VgetDanteBrandImageName (uint64_t manufacturerID);
}
