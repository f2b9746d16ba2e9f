#pragma once

#include "control/logic/VCTLCompilableComponent.h"

#include <atomic>
#include <vector>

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

    /** Also true while entries wait for a later pass (see `vsetWaiting`). */
    bool VisProcessRequired (const VCTLIOBuffers& buffers) override;

    /** The value kinds of control points (point kinds 17, 18, 19). */
    enum class ValueKind { logic, number, bytes };

    static juce::String VlogicText (bool value)     { return value ? "1" : "0"; }
    static juce::String VnumberText (double value)  { return VgetValueText (numericPointKind, value); }
    /** Two lower-case hex digits per byte, no separators; empty for an empty block. */
    static juce::String VbytesText (const juce::MemoryBlock& block)
    {
        return juce::String::toHexString (block.getData(), (int) block.getSize(), 0);
    }

    /** A numeric cell's value: a string by its leading number, a value without one
        (void, a block, an object) 0. The IO and script modules read numbers so too. */
    static double vnumberOf (const juce::var& value);

protected:
    /** How many entries (queued values, due edges, running hold times) wait for a
        later pass; while there are any the module asks for passes. */
    void vsetWaiting (int entries) noexcept  { waiting = entries; }

    bool vreadFlag (uint8_t moduleType, uint8_t channel, uint8_t parameter) const;
    /** Read as an integer; true only when it equals 1. */
    bool vreadIntegerFlag (uint8_t moduleType, uint8_t channel, uint8_t parameter) const;
    int32_t vreadInteger (uint8_t moduleType, uint8_t channel, uint8_t parameter) const;
    double vreadNumber (uint8_t moduleType, uint8_t channel, uint8_t parameter) const;

    /** A logic input's value (void reads false). */
    static bool vlogicOf (const juce::var& value);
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

private:
    std::atomic<int> waiting { 0 };
};

//==============================================================================
/** The store and feedback modules: per channel (as many as there are both inputs
    and outputs) of one value kind a last input (9, n, 0, 0) and a value of
    parameter 2 kept under `valueModuleType` (the stored or the initial value). */
class VCTLKindChannelModule : public VCTLValueModule
{
public:
    /** Paths and channels built, last inputs and values restored, pending mark set. */
    void VinitializeProcessControl() override;
    /** Frees the per-channel state. */
    void VreleaseProcessControl() override;
    /** Parameter 2 of a running channel: its value, then the pending mark; anything
        else changes nothing. */
    void VsetParameterValue (uint8_t channel, uint8_t aux, uint8_t parameter, const juce::String& text) override;

protected:
    VCTLKindChannelModule (ValueKind kind, uint8_t valueModuleType) noexcept
        : kind (kind), valueModuleType (valueModuleType) {}

    struct Channel
    {
        juce::var lastInput, value;
        bool fresh = false;
        juce::String inputPath, valuePath;
    };

    enum class Input { none, same, changed };
    /** Takes channel n's fresh input of the kind: one other than the last input
        becomes it and is reported. */
    Input vtakeInput (const VCTLIOBuffers& buffers, int n, juce::Array<const juce::String*>& changedPaths,
                      juce::StringArray& changedTexts);

    const ValueKind kind;
    const uint8_t valueModuleType;
    std::vector<Channel> channels;
};
