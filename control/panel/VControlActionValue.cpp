/*
 * Shows a control's fixed value in one of two property rows and takes the edited row back. Both
 * functions need the same labels and choice numbers, matched by position, because an edited label
 * is turned into a value through its index.
 */
#include "control/panel/VControlActionValue.h"

#include "core/VTextUtil.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/params/VParamXml.h"

void VControlActionValue::VfillRows (VControlBaseComponent& control, VObjectPropertyTable& table, bool locked,
                                     const juce::StringArray& labels, const juce::Array<int>& choiceNumbers)
{
    const auto shown = control.VgetValueText (control.VgetFixedValue());
    if (labels.isEmpty())
    {
        table.VsetPropertyValue (textRow, locked, shown);
        return;
    }
    table.VsetPropertyValue (choiceRow, locked, shown);
    table.VmergeChoices (choiceRow, labels, choiceNumbers);
}

bool VControlActionValue::VupdateRow (VControlBaseComponent& control, int propertyNumber, const juce::var& value,
                                      const juce::StringArray& labels, const juce::Array<int>& choiceNumbers)
{
    int32_t chosen = 0;
    if (propertyNumber == textRow)
    {
        const auto text = value.toString().trim();
        if (! VUtility::VisDecimalNumberText (text))
            return false;
        chosen = control.VconvertToRawValue (VParamXml::VparseDouble (text));
    }
    else if (propertyNumber == choiceRow)
    {
        const auto index = labels.indexOf (value.toString());
        if (index < 0 || index >= choiceNumbers.size() || choiceNumbers[index] < 1)
            return false;
        // Choice numbers start at 1 and values at 0, so choice 3 stores value 2. The check above
        // has already refused numbers below 1, which keeps the result from going negative.
        chosen = choiceNumbers[index] - 1;
    }
    else
    {
        return false;
    }

    // An unchanged value answers false, so the caller does not treat it as an edit.
    if (chosen == control.VgetFixedValue())
        return false;
    control.VsetFixedValue (chosen);
    return true;
}
