#pragma once

#include <cstdint>
#include <optional>

/**
    What the known-device file says of one remembered device, as the list that reads
    the file hands it to the device's family: the family's gate and its step of
    device information take the mark, the rank and the anchor from here, never from
    the element's text, so that every value of our own is read (and checked) once.
*/
struct VKnownDeviceEntry
{
    /** The highest rank the file holds: a rank above it (or 0, or a text that is no
        decimal number) reads as none, so that no rank read can wrap when the ranks of
        this run follow it. */
    static constexpr uint64_t highestRank = 1ull << 53;

    uint64_t id = 0;
    /** The entry carries the confirmed mark. */
    bool confirmed = false;
    /** Its rank among its family's confirmed devices (1 .. `highestRank`); none when
        the entry has none or its text is not such a number. */
    std::optional<uint64_t> rank;
    /** The address it belongs at, as the entry keeps it (0: none). */
    uint32_t anchor = 0;
    /** Its place in the file read at start (-1: not from that file). */
    int order = -1;
};
