/*
 * Turns typed text into whole numbers and keeps each box's stored value in step with what it
 * shows. VreadNumber does the parsing, and the filter rule and the commit path both add the range
 * check to it. VsetValue carries a value from the program to the text, while VcommitText goes from
 * the editor to the stored value and then to the listeners. noValue marks that no number is
 * stored, which forces the next VsetValue to write its text.
 */
#include "ui/widgets/VNumberInputTextBox.h"

#include <limits>

VNumberInputTextBox::VNumberInputTextBox (juce::int64 rangeMinimum, juce::int64 rangeMaximum)
    : maximum (rangeMaximum), minimum (rangeMinimum)
{
}

bool VNumberInputTextBox::VreadNumber (const juce::String& text, juce::int64& result)
{
    constexpr auto maxMagnitude = std::numeric_limits<juce::uint64>::max();
    constexpr auto int64Max = (juce::uint64) std::numeric_limits<juce::int64>::max();

    juce::uint64 magnitude = 0;
    bool negative = false;
    for (int i = 0; i < text.length(); ++i)
    {
        const auto ch = text[i];
        if (ch == '+' || ch == '-')
        {
            if (i != 0)
                return false;
            negative = ch == '-';
            continue;
        }
        if (ch < '0' || ch > '9')
            return false;

        const auto digit = (juce::uint64) (ch - '0');
        // Tests before multiplying, so the product cannot wrap. With 1844674407370955161 read so
        // far, a digit 5 still fits the unsigned maximum, but a digit 6 lowers the limit to ...160
        // and is refused.
        if (magnitude > (maxMagnitude - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }

    if (negative)
    {
        if (magnitude > int64Max + 1)
            return false;
        // The lowest int64 has no positive counterpart, so it cannot be reached by negating a cast
        // magnitude and is set directly.
        result = magnitude == int64Max + 1 ? std::numeric_limits<juce::int64>::min() : -(juce::int64) magnitude;
    }
    else
    {
        if (magnitude > int64Max)
            return false;
        result = (juce::int64) magnitude;
    }
    return true;
}

bool VNumberInputTextBox::VisValidText (const juce::String& text)
{
    juce::int64 number = 0;
    return VreadNumber (text, number) && number >= minimum && number <= maximum;
}

// Use the result only after a true return: a number outside the range has already been written to
// it when the check fails.
bool VNumberInputTextBox::vreadCommittedNumber (const juce::String& text, juce::int64& result)
{
    return text != mixedValuesText && VreadNumber (text, result) && result >= minimum && result <= maximum;
}

//==============================================================================
VInt32InputTextBox::VInt32InputTextBox()
    : VNumberInputTextBox (std::numeric_limits<int>::min(), std::numeric_limits<int>::max())
{
}

void VInt32InputTextBox::VsetValue (int newValue)
{
    if (VhasMixedValues())
    {
        VshowMixedValues();
        // Forgetting the number makes the next VsetValue outside the mixed state write its text,
        // even if the number is the same as before.
        value = noValue;
        return;
    }
    if (newValue != value || value == noValue)
    {
        value = newValue;
        VsetText (juce::String (newValue));
    }
}

void VInt32InputTextBox::VcommitText (juce::TextEditor& source)
{
    const auto text = source.getText();
    juce::int64 number = 0;
    if (! vreadCommittedNumber (text, number))
        return;

    const auto newValue = (int) number; // within the 32-bit range by the box's range
    // With 5 stored, "+5" also reads as 5 and nobody is told. Under mixed values an equal number
    // is still sent, since it now applies to all of them.
    if (newValue != value || VhasMixedValues())
    {
        value = newValue;
        vtextCommitted (text);
        VnotifyListeners (newValue);
    }
}

//==============================================================================
void VInt64InputTextBox::VsetValue (juce::int64 newValue)
{
    if (VhasMixedValues())
    {
        VshowMixedValues();
        value = noValue;
        return;
    }
    if (newValue != value || value == noValue)
    {
        value = newValue;
        VsetText (juce::String (newValue));
    }
}

void VInt64InputTextBox::VcommitText (juce::TextEditor& source)
{
    const auto text = source.getText();
    juce::int64 number = 0;
    if (! vreadCommittedNumber (text, number))
        return;

    if (number != value || VhasMixedValues())
    {
        // Stored before the listeners run, so a listener that reads VgetValue already gets the new
        // number.
        value = number;
        vtextCommitted (text);
        VnotifyListeners (number);
    }
}
