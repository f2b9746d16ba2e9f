/*
 * Implements a value control that can appear as a dial, slider, option box or radio button, with
 * an optional remapped scale laid over the parameter's raw range. Loading, cloning and property
 * edits set the fields; the property table, the value texts and the web export read them. With
 * remapping on, a displayed number is first turned into a raw value, then into the base's display
 * scale, and only then handed to the base conversion, so the base code needs no knowledge of the
 * remapping. Filling a property row and updating it are mirror images and must change together.
 */
#include "control/panel/VControlDialComponent.h"

#include "control/panel/VControlKindBody.h"
#include "core/VLog.h"
#include "core/VTextUtil.h"
#include "core/VXmlEnvelope.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"
#include "model/params/VParamXml.h"
#include "model/params/VValueTruncation.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

namespace
{
/** Property numbers of the dial's rows and the base rows it hides. */
enum DialRow
{
    dialColourRow = 7,
    dialUiMaxRow = 23,
    dialUiMinRow = 24,
    dialUiStepRow = 25,
    // Rows 26 and 27 present the same fixed value of a radio button: typed as text in the first,
    // picked from a list in the second. Filling uses one of them, depending on the labels and the
    // range.
    dialValueTextRow = 26,
    dialValueChoiceRow = 27,
    dialTypeRow = 86,
    dialMaxLabelRow = 90,
    dialMinLabelRow = 91,
    dialOptionLabelRow = 92,
    dialKnobColourRow = 93,
    dialRailColourRow = 94,
    dialUnitRow = 145,
    dialNoTextInputRow = 164,
    dialRemapMaxRow = 169,
    dialRemapMinRow = 170,
    dialRemapDecimalsRow = 171,
    dialRemapUnitRow = 172,
    dialRadioLabelRow = 204
};

/** The web names of dial types 1 to 12 and the definition names old files carry for
    types 1 to 7 (the others were never saved without their type). */
const char* const dialWebTypes[] = { "Dial", "VerticalSlider", "HorizontalSlider", "TextDial", "UpDownDial", "UpDownScaleDial",
                                     "OptionDial", "CompactDial", "VerticalSimpleSlider", "HorizontalSimpleSlider",
                                     "SimpleDial", "OptionDial" };
// The position decides the type: loading takes the index plus 1, so the order must stay in step
// with the type numbers.
const char* const dialDefinitionNames[] = { "Dial", "VerticalSlider", "HorizontalSlider", "TextDial", "UpDownDial",
                                            "UpDownScaleDial", "OptionDial" };

/** "%.<decimals>f" in the C locale, whatever locale the process runs in. */
juce::String dialFixedText (double value, int decimals)
{
    // NaN and infinity are spelt out here because to_chars may give a NaN a sign or extra
    // characters.
    if (std::isnan (value))
        return "nan";
    if (std::isinf (value))
        return value < 0 ? "-inf" : "inf";
    // The largest double has 309 digits before the point; with a sign and the point, 400
    // characters still leave room for 89 decimals.
    char buffer[400];
    // to_chars writes no terminating zero, so the length of the text has to come from the returned
    // end pointer.
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return "0";
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

/** The colour rows take "DEFAULT" as no colour of the dial's own. */
juce::String dialColourValue (const juce::var& value)
{
    const auto text = value.toString();
    return text == "DEFAULT" ? juce::String() : text;
}

// These three types have knob and rail colours of their own; both the property rows and the web
// export ask here, so the two agree on which types carry colours.
bool dialIsCustomType (int32_t type) noexcept
{
    return type == VControlDialComponent::verticalCustomSlider || type == VControlDialComponent::horizontalCustomSlider
        || type == VControlDialComponent::customRoundDial;
}

/** One HTML line: three blanks, the text, a line feed. */
juce::String dialLine (const juce::String& text)
{
    return "   " + text + "\n";
}
} // namespace

//==============================================================================
void VControlDialComponent::VobjectInitialize()
{
    // Every field the clone copies is reset, but the definition name keeps its value. Both remap
    // ends start at 0, an empty range, which does no harm while remapping is off.
    dialType = verticalSlider;
    maxLabel.clear();
    minLabel.clear();
    optionLabel.clear();
    radioLabel.clear();
    knobColor.clear();
    railColor.clear();
    noTextInput = false;
    remapEnabled = false;
    remapMax = 0.0;
    remapMin = 0.0;
    remapDecimals = 0;
    remapUnit.clear();
    remapText.clear();

    VControlBaseComponent::VobjectInitialize();
    // A dial shows nothing before its proxies have brought a value.
    vsetProxiesReady (false);
    // Set after the base initialisation, so a new dial starts at 50 by 100 whatever size the base
    // leaves behind.
    VsetSize (50, 100);
}

void VControlDialComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VControlBaseComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VControlDialComponent*> (target);
    // The base part has been copied by now; a target of another class keeps that part and gets
    // none of the dial's fields.
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VControlDialComponent::VobjectClone: Invalid object type!");
        return;
    }
    // The definition name is the one loaded field that is not handed on; a new field of the dial
    // has to be added to this list or clones lose it.
    other->dialType = dialType;
    other->maxLabel = maxLabel;
    other->minLabel = minLabel;
    other->optionLabel = optionLabel;
    other->radioLabel = radioLabel;
    other->knobColor = knobColor;
    other->railColor = railColor;
    other->noTextInput = noTextInput;
    other->remapEnabled = remapEnabled;
    other->remapMax = remapMax;
    other->remapMin = remapMin;
    other->remapDecimals = remapDecimals;
    other->remapUnit = remapUnit;
    other->remapText = remapText;
}

//==============================================================================
// XML

bool VControlDialComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VControlBaseComponent::VloadXMLAttribute (element))
        return false;

    using A = VXmlAttribute;
    // 0 means that the file names no type. It is resolved through the definition name below, or
    // stays 0 if that name is unknown.
    dialType = A::VreadInt (element, "DIAL_TYPE", 0);
    maxLabel = element.getStringAttribute ("MAX_LABEL");
    minLabel = element.getStringAttribute ("MIN_LABEL");
    optionLabel = element.getStringAttribute ("OPTION_LABEL");
    radioLabel = element.getStringAttribute ("RADIO_LABEL");
    knobColor = element.getStringAttribute ("KNOB_COLOR");
    railColor = element.getStringAttribute ("RAIL_COLOR");
    noTextInput = A::VreadFlag (element, "NO_TEXT_INPUT");
    remapEnabled = A::VreadFlag (element, "CTL_REMAP");
    // Missing ends read as 1 and 0, so a file that only switches remapping on still gets a range
    // that is not empty.
    remapMax = element.hasAttribute ("CTL_REMAP_MAX") ? VParamXml::VparseDouble (element.getStringAttribute ("CTL_REMAP_MAX")) : 1.0;
    remapMin = element.hasAttribute ("CTL_REMAP_MIN") ? VParamXml::VparseDouble (element.getStringAttribute ("CTL_REMAP_MIN")) : 0.0;
    remapDecimals = A::VreadInt (element, "CTL_REMAP_DEC", 0);
    remapUnit = element.getStringAttribute ("CTL_REMAP_UNIT");
    // Read before the lookup that depends on it. "TextDial" stands at index 3 and gives type 4; a
    // type of its own in the file takes precedence over the name.
    definitionName = element.getStringAttribute ("DEF_NAME");

    // Files of an older form name the type only through the palette definition.
    if (dialType == 0 && definitionName.isNotEmpty())
        for (int i = 0; i < (int) std::size (dialDefinitionNames); ++i)
            if (definitionName == dialDefinitionNames[i])
                dialType = i + 1;
    return true;
}

bool VControlDialComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VControlBaseComponent::VsaveXMLAttribute (stream, contextA, contextB))
        return false;

    using A = VXmlAttribute;
    // Type 0 is left out because a missing attribute reads back as 0.
    if (dialType != 0 && ! A::VwriteInt (stream, "DIAL_TYPE", dialType))
        return false;
    const std::pair<const char*, const juce::String*> texts[] = {
        { "MAX_LABEL", &maxLabel }, { "MIN_LABEL", &minLabel }, { "OPTION_LABEL", &optionLabel },
        { "RADIO_LABEL", &radioLabel }, { "KNOB_COLOR", &knobColor }, { "RAIL_COLOR", &railColor }
    };
    // Empty texts are skipped, and a missing attribute loads as an empty text, so the round trip
    // keeps them. Labels and colours can hold typed characters and are therefore written escaped.
    for (const auto& [name, text] : texts)
        if (text->isNotEmpty() && ! A::VwriteEscaped (stream, name, *text))
            return false;
    if (noTextInput && ! A::Vwrite (stream, "NO_TEXT_INPUT", "TRUE"))
        return false;

    // The remap values are written as a group or not at all. A dial saved with remapping off loads
    // back with the ends 1 and 0, no decimals and no unit, whatever it held before.
    if (remapEnabled)
    {
        if (! A::Vwrite (stream, "CTL_REMAP", "TRUE") || ! A::Vwrite (stream, "CTL_REMAP_MAX", VParamXml::VgetShortestDoubleText (remapMax))
            || ! A::Vwrite (stream, "CTL_REMAP_MIN", VParamXml::VgetShortestDoubleText (remapMin))
            || ! A::VwriteInt (stream, "CTL_REMAP_DEC", remapDecimals) || ! A::VwriteEscaped (stream, "CTL_REMAP_UNIT", remapUnit))
            return false;
    }

    // The name is written escaped like every other text: a quote in it would end the
    // attribute and leave the project file unreadable.
    if (contextB == VdefinitionNameContext() && definitionName.isNotEmpty() && ! A::VwriteEscaped (stream, "DEF_NAME", definitionName))
        return false;
    return true;
}

//==============================================================================
// Remapping

int32_t VControlDialComponent::VremapToRawValue (double remapped) const
{
    // Maps linearly from the remapped scale to the raw range. For a parameter of 0 to 127 remapped
    // to -10 to 10, the entry 5 gives (5 + 10) * 127 / 20 + 0 = 95.25, hence 95.
    const auto low = (double) VgetParameterMinValue();
    const auto high = (double) VgetParameterMaxValue();
    // An empty remap range (only a file can give one) answers the parameter's minimum.
    if (! (remapMax != remapMin))
        return (int32_t) low;
    // Nothing is clamped here: on that same scale an entry of 12 gives about 139.7, beyond the
    // parameter's maximum of 127. The difference of the remap ends is a divisor, which is why
    // equal ends return earlier.
    return VParameterValueFormat::VtruncateToInt32 ((remapped - remapMin) * (high - low) / (remapMax - remapMin) + low);
}

juce::String VControlDialComponent::vremapNumberText (double remapped) const
{
    // The property row admits 0 to 3 decimals, but a number from a file is stored as it stands, so
    // it is limited at each use.
    return dialFixedText (remapped, juce::jlimit (0, (int) maxRemapDecimals, (int) remapDecimals));
}

juce::String VControlDialComponent::VgetRemappedText (int32_t rawValue)
{
    // The inverse of VremapToRawValue. For a parameter of 0 to 100 remapped to -1 to 1 with two
    // decimals, raw 75 gives 75 * 2 / 100 - 1 = 0.5, shown as "0.50".
    const auto low = (double) VgetParameterMinValue();
    const auto high = (double) VgetParameterMaxValue();
    // An empty parameter range shows the low end of the remapped scale.
    const auto remapped = high != low ? ((double) rawValue - low) * (remapMax - remapMin) / (high - low) + remapMin : remapMin;
    auto text = vremapNumberText (remapped);
    // The unit is joined without a blank: "0.50" and "dB" become "0.50dB". A gap has to be part of
    // the unit text itself.
    if (VgetShowUnit())
        text << remapUnit;
    return text;
}

double VControlDialComponent::vremappedToDisplay (double remapped)
{
    // Goes through the raw value because that is the one scale the remapping and the base share.
    // The result is a number as the base would display it, ready for the base's own conversions.
    return VconvertToControlDisplayValue (VremapToRawValue (remapped));
}

juce::String VControlDialComponent::VgetCurrentValueText()
{
    if (! remapEnabled)
        return VControlBaseComponent::VgetCurrentValueText();
    // The control's current value is taken as the raw number, so the value text and the option
    // labels come from the same formula.
    remapText = VgetRemappedText ((int) VgetValueVar());
    return remapText;
}

juce::String VControlDialComponent::VgetOptionLabel (int32_t value)
{
    // On a remapped scale the number replaces whatever text the base would give for this value.
    return remapEnabled ? VgetRemappedText (value) : VControlBaseComponent::VgetOptionLabel (value);
}

const juce::var& VControlDialComponent::VconvertToVarValue (double displayed)
{
    // A displayed number is on the remapped scale while remapping is on and must be moved to the
    // base's scale first; passed on directly, it would be read as one of the base's numbers. The
    // two raw conversions below do the same.
    return VControlBaseComponent::VconvertToVarValue (remapEnabled ? vremappedToDisplay (displayed) : displayed);
}

int32_t VControlDialComponent::VconvertToRawValue (double displayed)
{
    return VControlBaseComponent::VconvertToRawValue (remapEnabled ? vremappedToDisplay (displayed) : displayed);
}

int32_t VControlDialComponent::VconvertToRawValueUnclamped (double displayed)
{
    return VControlBaseComponent::VconvertToRawValueUnclamped (remapEnabled ? vremappedToDisplay (displayed) : displayed);
}

double VControlDialComponent::VconvertToDisplayValue (int32_t value)
{
    if (! remapEnabled)
        return VControlBaseComponent::VconvertToDisplayValue (value);
    return VControlBaseComponent::VconvertToDisplayValue (VParameterValueFormat::VtruncateToInt32 (vremappedToDisplay ((double) value)));
}

//==============================================================================
// Properties

VControlDialComponent::RadioRange VControlDialComponent::vgetRadioRange() const
{
    RadioRange range;
    range.min = VgetControlMinValue();
    range.max = VgetControlMaxValue();
    // A step below 1 is raised to 1, which keeps the division in the next line from dividing by
    // zero and the loops over the range from standing still.
    range.step = juce::jmax<int64_t> (1, VgetControlStepValue());
    // This is the index of the last value, not the number of values. A range of 0 to 10 with step
    // 3 gives 3, and the loops visit 9, 6, 3 and 0. A reversed range gives 0, so just the minimum
    // remains.
    range.count = range.max >= range.min ? (range.max - range.min) / range.step : 0;
    return range;
}

bool VControlDialComponent::vradioListsValues (const RadioRange& range, const juce::StringArray& labels) const
{
    // The loops run from count down to 0 and make count + 1 choices, so the strict comparison
    // limits the list to exactly maxRadioChoices entries.
    return ! labels.isEmpty() && range.min >= 0 && range.count < maxRadioChoices;
}

juce::String VControlDialComponent::vradioValueLabel (int64_t value)
{
    // The number in brackets keeps two values with the same label apart. The update finds the
    // chosen value by comparing this whole text, so both sides have to build it here.
    return VgetValueText ((int32_t) value) + " (" + juce::String (value) + ")";
}

void VControlDialComponent::vfillRadioRow (VObjectPropertyTable& table, bool locked)
{
    const auto range = vgetRadioRange();
    const auto labels = VgetValueLabels();
    const auto fixed = VgetFixedValue();

    // The size of the range is tested only from a minimum of 0 upwards; a negative minimum with
    // labels goes on to the label list below.
    if (labels.isEmpty() || (range.min >= 0 && ! vradioListsValues (range, labels)))
    {
        // No labels, or more values than a list can hold: the number is typed.
        table.VsetPropertyValue (dialValueTextRow, locked, VgetOptionLabel (fixed));
        return;
    }

    // With a negative minimum the range is not counted through; the choices come from the labels,
    // and vupdateRadioChoice resolves them through the label numbers.
    if (range.min < 0)
    {
        VControlKindBody::VfillLabelChoiceRow (*this, table, dialValueChoiceRow, locked);
        return;
    }

    juce::StringArray texts;
    juce::Array<int32_t> numbers;
    // Counts down so that the highest value comes first. A range of 0 to 10 with step 5 lists 10,
    // 5 and 0 under the choice numbers 11, 6 and 1; the added 1 keeps value 0 from getting number
    // 0.
    for (int64_t i = range.count; i >= 0; --i)
    {
        const auto value = range.min + i * range.step;
        texts.add (vradioValueLabel (value));
        numbers.add ((int32_t) (value + 1));
    }
    table.VsetPropertyValue (dialValueChoiceRow, locked, vradioValueLabel (fixed));
    table.VmergeChoices (dialValueChoiceRow, texts, numbers);
}

bool VControlDialComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    // The base fills its rows first; the dial then adds its own and clears those that do not fit
    // its type, which would be undone in the other order.
    if (! VControlBaseComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;

    const bool locked = VisReadOnlyRow (allowEdit, allowEdit2);
    // The remap rows have a stricter lock than the others: they are open only when both edit flags
    // are set.
    const bool remapLocked = ! (allowEdit && allowEdit2);
    const auto type = VgetControlType();

    table.VsetPropertyValue (dialTypeRow, locked, dialType);
    // A radio button has no scale, so the texts for its ends get no row; the stored labels stay as
    // they are.
    if (dialType != radioButton)
    {
        table.VsetPropertyValue (dialMaxLabelRow, locked, maxLabel);
        table.VsetPropertyValue (dialMinLabelRow, locked, minLabel);
    }
    if (dialType != optionBox && dialType != radioButton)
        table.VsetPropertyValue (dialNoTextInputRow, locked, noTextInput);
    if (dialIsCustomType (dialType))
    {
        table.VsetPropertyValue (dialKnobColourRow, locked, knobColor);
        table.VsetPropertyValue (dialRailColourRow, locked, railColor);
    }
    // Only the row depends on the control type. The label itself is kept and saved for the other
    // types too.
    if (dialType == optionBox && (type == thirdPartyControl || type == genericControl || type == luaDriverControl))
        table.VsetPropertyValue (dialOptionLabelRow, locked, optionLabel);
    if (dialType == radioButton)
    {
        vfillRadioRow (table, locked);
        table.VsetPropertyValue (dialRadioLabelRow, locked, radioLabel);
        table.VclearEntry (dialUnitRow);
    }

    if (remapEnabled)
    {
        // The ends are shown rounded to the chosen decimals, while the fields keep their full
        // precision until a new number is entered.
        table.VsetPropertyValue (dialRemapMaxRow, remapLocked, vremapNumberText (remapMax));
        table.VsetPropertyValue (dialRemapMinRow, remapLocked, vremapNumberText (remapMin));
        // Choices count from 1: no decimals is choice 1 and three decimals is choice 4. The update
        // takes the 1 off again.
        table.VsetPropertyValue (dialRemapDecimalsRow, remapLocked, remapDecimals + 1);
        table.VsetPropertyValue (dialRemapUnitRow, remapLocked, remapUnit);
        // The raw range and the scale-end texts mean nothing on the remapped scale.
        for (auto row : { dialUiMaxRow, dialUiMinRow, dialUiStepRow, dialMaxLabelRow, dialMinLabelRow })
            table.VclearEntry (row);
    }
    return true;
}

bool VControlDialComponent::vupdateRadioChoice (const juce::String& text)
{
    // Undoes what vfillRadioRow did: it turns the chosen text back into a value by the same split
    // at a negative minimum. False means that the text is unknown or the value is already set.
    const auto labels = VgetValueLabels();
    if (labels.isEmpty())
        return false;

    const auto range = vgetRadioRange();
    int64_t chosen = -1;
    if (range.min < 0)
    {
        // Labels and label numbers are read as parallel lists, so the index is checked against
        // both. A number is the value plus 1: number 5 stands for value 4, and 0 or less is
        // refused.
        const auto index = labels.indexOf (text);
        const auto numbers = VgetValueLabelIDs();
        if (index < 0 || index >= numbers.size())
            return false;
        chosen = (int64_t) numbers[index] - 1;
        if (chosen < 0)
            return false;
    }
    else
    {
        // The same test as in filling: where the row was offered as typed text, no choice is
        // accepted.
        if (! vradioListsValues (range, labels))
            return false;
        bool found = false;
        // Rebuilds each label until one matches, which is affordable because the test above has
        // bounded the count.
        for (int64_t i = range.count; i >= 0 && ! found; --i)
        {
            const auto value = range.min + i * range.step;
            if (vradioValueLabel (value) == text)
            {
                chosen = value;
                found = true;
            }
        }
        if (! found)
            return false;
    }
    if (chosen == VgetFixedValue())
        return false;
    VsetFixedValue ((int32_t) chosen);
    return true;
}

bool VControlDialComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    // The base has first claim on every row. Its false answer covers both rows it does not know
    // and rows it left unchanged, so the dial's own rows are tried next.
    if (VControlBaseComponent::VupdateObjectProperty (propertyNumber, value))
        return true;

    // Answers whether the text really differed, so that entering the same text again does not
    // count as a change.
    const auto setText = [] (juce::String& field, const juce::String& text)
    {
        if (field == text)
            return false;
        field = text;
        return true;
    };

    bool changed = false;
    switch (propertyNumber)
    {
        case dialValueTextRow:
            // A false answer leaves at once, without the closing step; otherwise the helper has
            // set the change flag itself.
            if (! VControlKindBody::VtakeFixedValueText (*this, value, changed))
                return false;
            break;

        case dialValueChoiceRow:
            changed = vupdateRadioChoice (value.toString());
            break;

        case dialTypeRow:
        {
            const int type = (int) value;
            // Numbers outside the known types leave the dial as it is, which keeps an edit from
            // producing a type that has no web name or HTML block.
            changed = type != dialType && type >= roundDial && type <= radioButton;
            if (changed)
                dialType = type;
            break;
        }

        case dialMaxLabelRow:    changed = setText (maxLabel, value.toString()); break;
        case dialMinLabelRow:    changed = setText (minLabel, value.toString()); break;
        case dialOptionLabelRow: changed = setText (optionLabel, value.toString()); break;
        case dialRadioLabelRow:  changed = setText (radioLabel, value.toString()); break;
        case dialKnobColourRow:  changed = setText (knobColor, dialColourValue (value)); break;
        case dialRailColourRow:  changed = setText (railColor, dialColourValue (value)); break;
        case dialRemapUnitRow:   changed = setText (remapUnit, value.toString()); break;

        case dialNoTextInputRow:
            changed = (bool) value != noTextInput;
            if (changed)
                noTextInput = (bool) value;
            break;

        case dialRemapMaxRow:
        case dialRemapMinRow:
        {
            // Infinity and NaN are refused although they may parse, because the remap formulas
            // divide by and multiply with the difference of the ends.
            double number = 0;
            if (! VParamXml::VtryParseDouble (value.toString().trim(), number) || ! std::isfinite (number))
                return false;
            // Either end keeps the range non-empty and in order; a refusal is silent.
            if (propertyNumber == dialRemapMaxRow)
            {
                // The order of edits matters when a range moves. From 0 to 10, the target 20 to 30
                // needs the maximum first; a minimum of 20 would be refused while the maximum is
                // still 10.
                changed = number != remapMax && number > remapMin;
                if (changed)
                    remapMax = number;
            }
            else
            {
                changed = number != remapMin && number < remapMax;
                if (changed)
                    remapMin = number;
            }
            break;
        }

        case dialRemapDecimalsRow:
        {
            // Takes off the 1 that filling the row added, so choice 3 means two decimals.
            const int decimals = (int) value - 1;
            changed = decimals != remapDecimals && decimals >= 0 && decimals <= 3;
            if (changed)
                remapDecimals = decimals;
            break;
        }

        default:
            return false;
    }
    // Rows that were handled but did not change also end here; the flag tells the two cases apart.
    return VControlKindBody::VfinishEdit (*this, changed);
}

//==============================================================================
// Web panel export

juce::String VControlDialComponent::VgetWebObjectType (int32_t type)
{
    // The limit follows the table, so a type beyond its last entry, or the 0 of an unresolved
    // type, gives an empty name. Types 7 and 12 share "OptionDial".
    if (type < 1 || type > (int32_t) std::size (dialWebTypes))
        return {};
    return dialWebTypes[type - 1];
}

juce::String VControlDialComponent::vgetWebHtmlBlock() const
{
    // Each element id starts with the object's number, which keeps several controls on one page
    // apart: object 12 gets "V_12_Obj", "V_12_Value" and so on.
    const auto id = "V_" + juce::String (VgetObjectID()) + "_";
    const bool readOnly = ! VisControllable();
    // Opens the outer element and leaves it open; the last line of the off piece closes it. A
    // block therefore has to start its elements with the box and end with the off piece.
    const auto box = [&id] (const char* cls) { return dialLine (juce::String ("<div class=\"") + cls + "\" id=\"" + id + "Obj\" >"); };
    const auto part = [&id] (const char* cls, const char* name)
    { return dialLine (juce::String ("<div class=\"") + cls + "\" id=\"" + id + name + "\" ></div>"); };
    const auto slot = [&id] (const char* cls, const char* name)
    { return dialLine (juce::String ("<div class=\"") + cls + "\" id=\"" + id + name + "\"></div>"); };
    // The closing tag after the input belongs to the holder opened one line earlier, since an
    // input element has none of its own.
    const auto holder = [&] (const char* holderClass, const char* valueClass)
    {
        return dialLine (juce::String ("<div class=\"") + holderClass + "\" id=\"" + id + "ValueHolder\">")
             + dialLine (juce::String ("<input class=\"") + valueClass + "\" id=\"" + id + "Value\" type=\"text\" "
                         + (readOnly ? "readonly" : "") + "></div>");
    };
    // A select element knows no readonly attribute in HTML, so a control that cannot be operated
    // is disabled here, while the text input above uses readonly.
    const auto select = dialLine ("<select class=\"VOptionSelect\" id=\"" + id + "Select\" " + (readOnly ? "disabled" : "") + "></select>");
    const auto off = dialLine ("<div class=\"VControlOff\" id=\"" + id + "Off\"></div>") + dialLine ("</div>");
    const auto slider = [&] (const char* comment, const char* object, const char* slit, const char* thumb, const char* holderClass,
                             const char* valueClass)
    {
        return dialLine (comment) + box (object) + slot (slit, "Slit") + slot (thumb, "Thumb") + holder (holderClass, valueClass) + off;
    };

    switch (dialType)
    {
        case roundDial:
            return dialLine ("<!-- Round Dial -->") + box ("VDialObject") + part ("VDialRotateThumb", "RotateThumb")
                 + part ("VDialUp", "Up") + part ("VDialDown", "Down") + holder ("VDialValueHolder", "VDialValue") + off;
        case verticalSlider:
            return slider ("<!-- Vertical Slider -->", "VVerticalSliderObject", "VVerticalSliderSlit", "VVerticalSliderThumb",
                           "VVerticalSliderValueHolder", "VVerticalSliderValue");
        case horizontalSlider:
            return slider ("<!-- Horizontal Slider -->", "VHorizontalSliderObject", "VHorizontalSliderSlit", "VHorizontalSliderThumb",
                           "VHorizontalSliderValueHolder", "VHorizontalSliderValue");
        case textDial:
        case compactDial:
            return dialLine ("<!-- Text Dial -->") + box ("VDialObject") + part ("VDialThumb", "Thumb")
                 + part ("VDialIndicator", "Indicator") + holder ("VDialValueHolder", "VDialValue") + off;
        case upDownDial:
            return dialLine ("<!-- Up Down Dial -->") + box ("VDialObject") + part ("VDialUp", "Up") + part ("VDialDown", "Down")
                 + holder ("VDialValueHolder", "VDialValue") + off;
        case upDownScaleDial:
            return dialLine ("<!-- Up Down Scale Dial -->") + box ("VDialObject") + part ("VDialUp", "Up") + part ("VDialDown", "Down")
                 + part ("VDial1X", "1X") + part ("VDial5X", "5X") + part ("VDial10X", "10X")
                 + holder ("VDialValueHolder", "VDialValue") + off;
        case optionBox:
            return dialLine ("<!-- Option Dial -->") + box ("VOptionObject") + select + off;
        case verticalCustomSlider:
            return slider ("<!-- Vertical Simple Slider -->", "VVerticalSliderObject", "VVerticalSliderSlit",
                           "VVerticalSimpleSliderThumb", "VVerticalSliderValueHolder", "VVerticalSliderValue");
        case horizontalCustomSlider:
            return slider ("<!-- Horizontal Simple Slider -->", "VHorizontalSliderObject", "VHorizontalSliderSlit",
                           "VHorizontalSimpleSliderThumb", "VHorizontalSliderValueHolder", "VHorizontalSliderValue");
        case customRoundDial:
            // The thumb is written by hand because the mark lies inside it, and the part helper
            // would close the element at once.
            return dialLine ("<!-- Simple Round Dial -->") + box ("VDialObject")
                 + dialLine ("<div class=\"VDialSimpleRotateThumb\" id=\"" + id + "RotateThumb\" >")
                 + "        <div class=\"VDialSimpleRotateMark\" id=\"" + id + "RotateMark\" ></div>\n" + "</div>\n"
                 + part ("VDialUp", "Up") + part ("VDialDown", "Down") + holder ("VDialValueHolder", "VDialValue") + off;
        // The radio button is exported as a select list, the same elements as the option box,
        // which fits the web name the two types share.
        case radioButton:
            return dialLine ("<!-- Radio Button Dial TEMP use Option menu -->") + box ("VOptionObject") + select + off;
        default:
            return {};
    }
}

bool VControlDialComponent::VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script, void* contextA, void* contextB,
                                               void* contextC)
{
    // The streams are dereferenced only after a true answer; a refusal ends the export of this
    // dial with nothing added by it.
    if (! VControlKindBody::VopenWebEntry (*this, "VControlDialComponent", VgetWebObjectType (dialType), html, script, contextA,
                                           contextB, contextC))
        return false;

    // Holds the end of the script entry. The colour part starts with a comma because it continues
    // the property list already written; for the other types the tail is just the closing brace.
    juce::String tail;
    // Colours are typed by the user: each is escaped as the string it stands in.
    if (dialIsCustomType (dialType))
        tail << ",\nobjKnobColor:\"" << VUtility::VescapeJavaScriptString (knobColor) << "\", objRailColor:\""
             << VUtility::VescapeJavaScriptString (railColor) << "\"";
    tail << "\n};\n";
    return VControlKindBody::VcloseWebEntry (*html, *script, tail, vgetWebHtmlBlock());
}
