#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <cstdint>
#include <functional>

class VDSPGenericParameterID;

/**
    The compact value stream of the protocols marked `VP_SPECIAL_HANDLE`: in place of
    message definitions, a device sends one message that sets key attributes and
    values step by step and reports each value as it goes.

    A stream begins with the byte 1; reading starts at byte 3. Each step is an opcode
    byte and its operands:

    | opcode | operands | effect |
    |---|---|---|
    | 2 | - | end of the stream |
    | 3 to 7 | 4 to 8 bytes | key attribute 0 takes the bytes, when it is binary |
    | 8 | 1 byte | skipped |
    | 9, 10, 11, 12 | 1 byte | key attribute 3, 4, 1 or 2 takes the byte minus 32, when it is a one-byte attribute |
    | 16 to 24 | 1 to 9 bytes | the current value: base-96 digits (each byte minus 32), most significant first, in wrapping 32-bit arithmetic |
    | 31 | - | report: the identifier's key is recomputed and the current value (void until one was read) reported |
    | other | - | skipped |

    The stream ends at the end of the bytes; an opcode whose operands run past the end
    ends it there, without acting on them. Nothing is read outside `length` bytes.
*/
struct VGenericSpecialStream
{
    /** Gets each reported value with the identifier, its key recomputed. */
    using Reporter = std::function<void (VDSPGenericParameterID& identifier, const juce::var& value)>;

    /** Reads the stream into the identifier, calling `report` at each opcode 31;
        stops early when `stop` becomes true. False when the bytes are no stream
        (null, empty or not starting with 1). */
    static bool Vdecode (const uint8_t* bytes, int length, VDSPGenericParameterID& identifier, const Reporter& report,
                         const std::atomic<bool>* stop = nullptr);
};
