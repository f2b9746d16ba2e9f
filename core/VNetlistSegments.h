#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

/**
    Segments of the first product line's netlist text: "target:value" pieces
    closed by CR, the CR of the previous segment turning into ';' when the next one
    is appended. Targets beginning with "/CTL" or "/D_B" carry text values closed by
    a zero byte. The netlist classes wrap the buffer-and-limit forms here.
*/
namespace VUtility
{
    /** True when the target begins with "/CTL" or "/D_B". */
    bool VisStringSegmentTarget (const uint8_t* target, int targetLength);

    /** Appends target, ':', value and CR at `usedLength`; the byte before it (the
        previous CR) becomes ';' when `usedLength` is above 0. Refuses (false, nothing
        written) when the buffer is missing or the segment does not fit the capacity.
        Logs a warning for a "/CTL" or "/D_B" target and writes it all the same. */
    bool VaddNextDataSegmentToBuffer (uint8_t* buffer, size_t capacity, size_t& usedLength,
                                      const uint8_t* target, int targetLength,
                                      const uint8_t* value, int valueLength);

    /** Appends target, ':', value, a zero byte and CR to a section of at most `limit`
        bytes holding `sectionLength` bytes; the previous CR becomes ';' when the
        section is not empty. Refuses (false, nothing written) when it does not fit.
        Logs a warning for a target that begins with neither "/CTL" nor "/D_B" and
        writes it all the same. */
    bool VaddNextStringSegmentToBuffer (uint8_t* section, size_t limit, size_t& sectionLength,
                                        const juce::String& target, const juce::String& value);

    /** Reads the segment at `position`: it must start with '/'; the target runs to
        ':'; a "/CTL" or "/D_B" target's value runs to the first zero byte (or the
        end), another's to the next ';' or CR. Moves the position past the segment
        and its closing ';' or CR. False at the end or for a malformed segment
        (position unchanged then). */
    bool VgetNextSegmentFromBuffer (const uint8_t* text, const uint8_t* end, const uint8_t*& position,
                                    const uint8_t*& target, int& targetLength,
                                    const uint8_t*& value, int& valueLength);

    /** The same over a block with an offset as running position. */
    bool VgetNextSegmentFromBuffer (const void* data, size_t size, size_t& position,
                                    juce::String& target, juce::String& value);
}
