#pragma once

#include "core/VUTF8.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstring>

/**
    The one way a text that came from a Dante device (a name in a received message or
    in a record the Dante library filled from one) becomes a `juce::String`: at most
    `capacity` bytes are looked at (the room the record or the message has for it, so
    no terminator is searched past it), the text ends at its first zero byte within
    them, and ill-formed UTF-8 is replaced (JUCE reads and writes past its buffers on
    it). Null gives an empty text. Pure, safe from any thread.
*/
/** The most bytes read for a device name the ConMon client hands over: its records
    hold up to 32, and a name taken from a managed message is terminated inside it. */
inline constexpr size_t danteDeviceNameCapacity = 256;

inline juce::String VdanteText (const char* text, size_t capacity)
{
    if (text == nullptr)
        return {};
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, capacity));
    return VUtility::VstringFromUTF8 (text, zero != nullptr ? (size_t) (zero - text) : capacity);
}
