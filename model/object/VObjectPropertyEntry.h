#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>
#include <limits>

/**
    One numbered row of the object property table: the value given by the first
    selected object, whether more objects gave one and whether their values agree,
    the read-only mark and an optional choice list merged over the selection.
*/
class VObjectPropertyEntry
{
public:
    explicit VObjectPropertyEntry (int propertyNumber = 0);

    /** Adds one object's value (see `VObjectPropertyTable::VsetPropertyValue`); the
        equal flag stays false once any two values differed. */
    void VaddValue (bool readOnly, const juce::var& value);

    /** Adds one object's choice list: the first list is taken as it is; every later
        list keeps, in the stored order, only the stored choices whose text it also
        holds (exact, case-sensitive). */
    void VmergeChoices (const juce::StringArray& texts, const juce::Array<int32_t>& values);

    /** Sets the value range; the display may use it to bound an edit. */
    void VsetRange (int32_t low, int32_t high, int32_t step);

    /** Empties the entry; the number stays. */
    void VclearEntry();

    //==============================================================================
    int VgetNumber() const noexcept                         { return number; }
    const juce::var& VgetValue() const noexcept             { return value; }
    bool VisPresent() const noexcept                        { return present; }
    bool VisMultiple() const noexcept                       { return multiple; }
    bool VisReadOnly() const noexcept                       { return readOnly; }
    bool VisEqual() const noexcept                          { return equal; }
    bool VhasChoices() const noexcept                       { return choicesSet; }
    const juce::StringArray& VgetChoiceTexts() const noexcept   { return choiceTexts; }
    const juce::Array<int32_t>& VgetChoiceValues() const noexcept { return choiceValues; }
    bool VhasRange() const noexcept                         { return rangeSet; }
    int32_t VgetRangeLow() const noexcept                   { return rangeLow; }
    int32_t VgetRangeHigh() const noexcept                  { return rangeHigh; }
    int32_t VgetRangeStep() const noexcept                  { return rangeStep; }

private:
    int number;
    juce::var value;
    bool present = false, multiple = false, readOnly = false, equal = false, choicesSet = false;
    juce::StringArray choiceTexts;
    juce::Array<int32_t> choiceValues;
    bool rangeSet = false;
    int32_t rangeLow = std::numeric_limits<int32_t>::max();
    int32_t rangeHigh = std::numeric_limits<int32_t>::min() + 1;
    int32_t rangeStep = 0;

    JUCE_LEAK_DETECTOR (VObjectPropertyEntry)
};
