#pragma once

#include "ui/widgets/VBaseInputTextBox.h"

/**
    A text box for a whole number within a range. The number rule lets through only
    "+-0123456789", a sign only as the first character, and a decimal value within the
    range (an empty text or a lone sign reads as 0); a text whose value lies beyond
    64 bits is refused, never wrapped. The default range is ±(2^60 − 1).
*/
class VNumberInputTextBox : public VBaseInputTextBox
{
public:
    static constexpr juce::int64 defaultMaximum = 0x0FFFFFFFFFFFFFFFLL;
    static constexpr juce::int64 defaultMinimum = -defaultMaximum;

    /** The number rule. */
    bool VisValidText (const juce::String& text) override;

    juce::int64 VgetMaximum() const noexcept            { return maximum; }
    juce::int64 VgetMinimum() const noexcept            { return minimum; }

    /** Reads a text of the number rule into `result`: an optional leading sign and
        decimal digits, an empty text or a lone sign reading as 0. False for any other
        character, a sign after the first character, or a value beyond 64 bits. */
    static bool VreadNumber (const juce::String& text, juce::int64& result);

protected:
    VNumberInputTextBox (juce::int64 rangeMinimum = defaultMinimum, juce::int64 rangeMaximum = defaultMaximum);

    /** The editor's text read as a number within the range; false for the mark and for
        a text the edit filter has not yet cleaned. */
    bool vreadCommittedNumber (const juce::String& text, juce::int64& result);

private:
    juce::int64 maximum;
    juce::int64 minimum;
};

/**
    A number box for a 32-bit value. Its range is that of a 32-bit integer, so the edit
    filter refuses any text that does not fit and a commit cannot send a cut value.
*/
class VInt32InputTextBox : public VNumberInputTextBox
{
public:
    static constexpr int noValue = -2147483647;

    VInt32InputTextBox();

    /** Under the show-mixed-values condition shows "<-->" (the value becomes "no
        value"); otherwise shows a value that differs from the stored one, or any value
        while "no value" is stored. */
    void VsetValue (int newValue);
    int VgetValue() const noexcept                      { return value; }

    /** Sends the number as an `int` when it differs from the value or the values are mixed. */
    void VcommitText (juce::TextEditor& source) override;

private:
    int value = noValue;
};

/** A number box for a 64-bit value within ±(2^60 − 1). */
class VInt64InputTextBox : public VNumberInputTextBox
{
public:
    static constexpr juce::int64 noValue = -2147483647;

    VInt64InputTextBox() = default;

    /** As `VInt32InputTextBox::VsetValue`, with 64-bit values. */
    void VsetValue (juce::int64 newValue);
    juce::int64 VgetValue() const noexcept              { return value; }

    /** Sends the number as an `int64` when it differs from the value or the values are mixed. */
    void VcommitText (juce::TextEditor& source) override;

private:
    juce::int64 value = noValue;
};
