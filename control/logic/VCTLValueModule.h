#pragma once

#include "control/logic/VCTLCompilableComponent.h"

/**
    The shared base of the concrete logic and numeric modules: reading settings from
    the current-value list with a default for a missing key, the conversions of
    setting texts, and the value texts of reports.

    A key missing from the current-value list (or a module without one) reads as
    false, 0 or 0.0. Every conversion of outside text or of a double to an integer
    is bounded: overflow saturates and NaN reads 0, so no setting can provoke
    undefined behaviour.
*/
class VCTLValueModule : public VCTLCompilableComponent
{
    // The value kinds of the module templates read through the helpers below.
    friend struct VCTLNumber;
    friend struct VCTLByteStream;

public:
    /** The number of input / output points, within 0..64. */
    int VgetInputTotal() const;
    int VgetOutputTotal() const;

    /** A double truncated toward zero to int32, saturating; NaN gives 0. */
    static int32_t VtruncateToInt32 (double value) noexcept;
    /** A double truncated to an unsigned 32-bit selector: through a 64-bit integer,
        so -1 gives 4294967295; NaN gives 0. */
    static uint32_t VtruncateToSelector (double value) noexcept;
    /** The decimal integer at the start of a text (leading blanks and a sign
        allowed), 0 when there is none; saturates at the int32 limits. */
    static int32_t VparseInteger (const juce::String& text) noexcept;

    /** A double rounded to the nearest float; beyond the float range an infinity of
        its sign (the conversion itself would be undefined there). */
    static float VroundToFloat (double value) noexcept;

    /** The value kinds of control points (point kinds 17, 18, 19). */
    enum class ValueKind { logic, number, bytes };

    static juce::String VlogicText (bool value)     { return value ? "1" : "0"; }
    static juce::String VnumberText (double value)  { return VgetValueText (numericPointKind, value); }
    /** Two lower-case hex digits per byte, no separators; empty for an empty block. */
    static juce::String VbytesText (const juce::MemoryBlock& block)
    {
        return juce::String::toHexString (block.getData(), (int) block.getSize(), 0);
    }

protected:
    bool vreadFlag (uint8_t moduleType, uint8_t channel, uint8_t parameter) const;
    /** Read as an integer; true only when it equals 1. */
    bool vreadIntegerFlag (uint8_t moduleType, uint8_t channel, uint8_t parameter) const;
    int32_t vreadInteger (uint8_t moduleType, uint8_t channel, uint8_t parameter) const;
    double vreadNumber (uint8_t moduleType, uint8_t channel, uint8_t parameter) const;

    /** A logic input's value (void reads false) and a numeric one's (void reads 0). */
    static bool vlogicOf (const juce::var& value);
    static double vnumberOf (const juce::var& value);
    /** A byte-stream value's block; null when the value holds none. */
    static const juce::MemoryBlock* vblockOf (const juce::var& value)  { return value.getBinaryData(); }

    /** A cell read in a kind: a flag, a number, or a copy of the block of a
        byte-stream value; false (value untouched) for a byte-stream cell without one. */
    static bool vreadValueOfKind (ValueKind kind, const juce::var& cell, juce::var& value);
    /** Equal in the kind: flags, numbers (NaN always differs), or both blocks present
        with equal bytes. */
    static bool vsameValueOfKind (ValueKind kind, const juce::var& a, const juce::var& b);
    /** The reported text of a value in its kind. */
    static juce::String vtextOf (ValueKind kind, const juce::var& value);
    /** A value of `kind` made from a setting text: "1", `getDoubleValue`, hex pairs. */
    static juce::var vvalueFromText (ValueKind kind, const juce::String& text);

    /** A setting of the current-value list in a kind: a flag (with `integerFlag`,
        set only when it reads as the integer 1), a number, or a block (empty when the
        entry holds none); false, 0.0 or an empty block when the entry is missing. */
    juce::var vreadSettingOfKind (ValueKind kind, uint8_t moduleType, uint8_t channel, uint8_t parameter,
                                  bool integerFlag) const;
    /** A value of `kind` from the text of a stored setting: a flag when the decimal
        integer at its start is 1, `getDoubleValue`, hex pairs. */
    static juce::var vsettingFromText (ValueKind kind, const juce::String& text);

    /** Whether a setting's channel addresses the module (255) or a channel below `count`. */
    static bool vchannelAccepted (uint8_t channel, int count) noexcept  { return channel == moduleWideChannel || channel < count; }
};
