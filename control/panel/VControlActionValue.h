#pragma once

#include "control/panel/VControlBaseComponent.h"

class VObjectPropertyTable;

/**
    The action value of the controller items that send one fixed value (the mini
    button in action mode, the wall-controller item's action button): shown and
    edited as a value text in row 26, or chosen among the parameter's value labels in
    row 27 when there are labels. Message thread only.
*/
namespace VControlActionValue
{
    /** Property number of the typed action value. */
    constexpr int textRow = 26;
    /** Property number of the action value chosen among the labels. */
    constexpr int choiceRow = 27;

    /** Row 27 with the labels and their choice numbers (value + 1) when there are any
        labels, else row 26; both show the text of the fixed value. */
    void VfillRows (VControlBaseComponent& control, VObjectPropertyTable& table, bool locked,
                    const juce::StringArray& labels, const juce::Array<int>& choiceNumbers);

    /** Row 26 or 27 applied to the fixed value: a decimal text converted to a raw
        value, or a label's choice number (1 or above) minus 1. True only when the
        fixed value changed; other rows and refused texts are false. */
    bool VupdateRow (VControlBaseComponent& control, int propertyNumber, const juce::var& value,
                     const juce::StringArray& labels, const juce::Array<int>& choiceNumbers);
} // namespace VControlActionValue
