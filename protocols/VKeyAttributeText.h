#pragma once

#include <juce_core/juce_core.h>

class VDeviceGenericParameterID;

/**
    The text side of typed key attributes (the values that pick one object of a device
    on a user-defined protocol or Lua driver): the names shown beside each type code,
    the text form of a stored value, and the reading of a typed text into an entry.

    The screens that edit such values read numbers by two different rules, so the rule
    is a parameter rather than a detail of one reader. Both rules store only into an
    entry that exists and has exactly the given type code; everything else is left
    alone. Plain functions; no state.
*/
namespace VKeyAttributeText
{
    /** How a typed text becomes a value, and what a missing value shows. */
    enum class Rule
    {
        /** The binding editor of a control: binary text is read token by token
            (runs of blanks, tabs, CR and LF separate tokens; no empty token makes a
            byte); 8- to 32-bit integers and booleans are read as 64-bit numbers whose
            low bits are kept, with no range check; a missing or mistyped entry shows
            "0" (empty for binary and text). */
        lowBits,
        /** The device mapping screen: binary text gives one byte per piece between
            two separators, an empty piece a zero byte; 8- to 32-bit integers and
            booleans are read as signed 32-bit numbers (64-bit for the 64-bit types),
            out-of-range texts stopping at the nearest limit, and then cut to the
            type's width; a missing or mistyped entry shows an empty text. */
        clampToRange
    };

    /** Number of type codes with a name (0 to 13). */
    constexpr int numTypeNames = 14;

    /** The fixed English name of a type code ("Unknown", "Binary Data (Hex)", ...);
        "Unknown" for codes outside 0 to 13. */
    juce::String VgetTypeName (int typeCode);

    /** The text of entry `index` read as `typeCode`: binary as lower-case hex pairs
        separated by single blanks, integers in decimal (unsigned types without sign),
        floating point in its shortest exact form, booleans as "1" or "0", text as it
        is. An entry that is missing or of another type shows as the rule says; a type
        code without a text form shows empty. */
    juce::String VformatValue (const VDeviceGenericParameterID& list, int index, int typeCode, Rule rule);

    /** Reads `text` by `typeCode` and the rule and stores it into entry `index` when
        that entry exists with exactly that type. An empty binary text (and, by the
        low-bits rule, one without any token) stores nothing. True when the entry was
        written. */
    bool VstoreValue (VDeviceGenericParameterID& list, int index, int typeCode, const juce::String& text, Rule rule);

    /** The bytes of a binary text: each piece read as a hex number, characters that are
        not hex digits skipped, the low 8 bits kept. With `emptyPiecesCount` every piece
        between two separators (and after a trailing one) gives a byte, an empty one 0;
        without it only non-empty pieces do. */
    juce::MemoryBlock VparseHexPieces (const juce::String& text, bool emptyPiecesCount);
}
