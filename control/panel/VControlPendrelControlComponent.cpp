/*
 * Holds the settings of one wall-controller item and moves them between project XML, the property
 * table and the texts shown for its values. The action type decides which property rows are
 * offered, whether a load forces the value to be sent and whether an edit fixes the value at the
 * minimum. Property edits go to the base class first and are handled here only when it declines
 * them; an accepted edit marks the item modified. For a generic control the option list supplies
 * the value labels, and choice numbers and value texts both count its positions from the minimum
 * in steps, so they must change together.
 */
#include "control/panel/VControlPendrelControlComponent.h"

#include "control/panel/VControlActionValue.h"
#include "core/VAlertHelpers.h"
#include "core/VLog.h"
#include "core/VPictureFile.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"
#include "texts/VTextTables.h"

namespace
{
/** Property numbers of the item's rows and the base rows it hides. */
enum PendrelRow
{
    pendrelRangeMaxRow = 23,
    pendrelRangeMinRow = 24,
    pendrelRangeStepRow = 25,
    pendrelReverseRow = 32,
    pendrelLabelRow = 33,
    pendrelOnTextRow = 78,
    pendrelOffTextRow = 79,
    pendrelShowUnitRow = 95,
    pendrelTypeRow = 178,
    pendrelTimeoutRow = 179,
    pendrelAdvanceRow = 183
};

constexpr int selectionListMessage = 425;
constexpr int labelTooLongMessage = 473;
constexpr int emptyLabelMessage = 474;

/** The row shows the controller's default time-out as 99. */
constexpr int defaultTimeoutRowValue = 99;

// Off,'A,B',On gives three entries: Off, 'A,B' and On. Because the quotes stay in, joining the
// entries with commas on save yields text that splits the same way again. An empty entry between
// two commas is kept, since later entries take their value from their position; empty text gives
// no entries.
juce::StringArray pendrelSplitOptions (const juce::String& text)
{
    juce::StringArray entries;
    entries.addTokens (text, ",", "'");
    return entries;
}

bool pendrelHasToggleTexts (int32_t type)
{
    return type == VControlPendrelControlComponent::toggleAction || type == VControlPendrelControlComponent::momentaryAction;
}
} // namespace

//==============================================================================
void VControlPendrelControlComponent::VobjectInitialize()
{
    controllerID = 0;
    pendrelLabel.clear();
    reverse = 0;
    actionType = noAction;
    toggleOnText.clear();
    toggleOffText.clear();
    options.clear();
    advance = false;
    labelImage = false;
    image.clear();
    imageData.reset();
    sliderTimeout = defaultSliderTimeout;

    VControlBaseComponent::VobjectInitialize();
}

void VControlPendrelControlComponent::VobjectClone (VBaseObject* target, bool deep)
{
    // The base copies its part before the type is tested, so a target of another type has already
    // been through the base's copy when the mismatch is logged. The deep flag concerns only this
    // base call: the fields below are values, so the target gets its own picture bytes.
    VControlBaseComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VControlPendrelControlComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VControlPendrelControlComponent::VobjectClone: Invalid object type!");
        return;
    }
    other->controllerID = controllerID;
    other->pendrelLabel = pendrelLabel;
    other->reverse = reverse;
    other->actionType = actionType;
    other->toggleOnText = toggleOnText;
    other->toggleOffText = toggleOffText;
    other->options = options;
    other->advance = advance;
    other->labelImage = labelImage;
    other->image = image;
    other->imageData = imageData;
    other->sliderTimeout = sliderTimeout;
}

//==============================================================================
// XML

bool VControlPendrelControlComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VControlBaseComponent::VloadXMLAttribute (element))
        return false;

    using A = VXmlAttribute;
    // An absent attribute resets its field to the default, which is what lets the save leave
    // defaults out. Loading into a used item therefore keeps none of these old settings, except
    // the picture bytes when IMAGE_DATA is present but refused.
    controllerID = (uint8_t) A::VreadInt (element, "CONTROLLER_ID", 0);
    pendrelLabel = element.getStringAttribute ("PENDREL_LABEL");
    reverse = (uint8_t) A::VreadInt (element, "REVERSE", 0);
    actionType = A::VreadInt (element, "ACTION_TYPE", noAction);
    toggleOnText = element.getStringAttribute ("TOGGLE_ON_TEXT");
    toggleOffText = element.getStringAttribute ("TOGGLE_OFF_TEXT");
    advance = A::VreadFlag (element, "ADVANCE");
    labelImage = A::VreadFlag (element, "LABEL_IMAGE");
    image = element.getStringAttribute ("IMAGE");

    if (! element.hasAttribute ("IMAGE_DATA"))
    {
        imageData.reset();
    }
    else
    {
        // The text comes from a file: its declared size is checked before anything is
        // allocated, and text that cannot be trusted leaves the bytes as they were.
        juce::MemoryBlock decoded;
        juce::String reason;
        if (VUtility::VdecodeBase64Block (element.getStringAttribute ("IMAGE_DATA"), decoded, &reason))
            imageData = std::move (decoded);
        else
            VUtility::VlogMessageString (1, "VControlPendrelControlComponent->VloadXMLAttribute: IMAGE_DATA refused, " + reason);
    }

    sliderTimeout = A::VreadInt (element, "SLIDER_TIMEOUT", defaultSliderTimeout);
    options = pendrelSplitOptions (element.getStringAttribute ("OPT_STR"));
    // An action button sends its value on every press.
    VsetForceValueSend (actionType == buttonAction ? 1 : 0);
    return true;
}

bool VControlPendrelControlComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VControlBaseComponent::VsaveXMLAttribute (stream, contextA, contextB))
        return false;

    using A = VXmlAttribute;
    if (controllerID != 0 && ! A::VwriteInt (stream, "CONTROLLER_ID", controllerID))
        return false;
    if (pendrelLabel.isNotEmpty() && ! A::VwriteEscaped (stream, "PENDREL_LABEL", pendrelLabel))
        return false;
    if (reverse == 1 && ! A::Vwrite (stream, "REVERSE", "1"))
        return false;
    if (actionType != noAction && ! A::VwriteInt (stream, "ACTION_TYPE", actionType))
        return false;
    if (toggleOnText.isNotEmpty() && ! A::VwriteEscaped (stream, "TOGGLE_ON_TEXT", toggleOnText))
        return false;
    if (toggleOffText.isNotEmpty() && ! A::VwriteEscaped (stream, "TOGGLE_OFF_TEXT", toggleOffText))
        return false;
    if (advance && ! A::Vwrite (stream, "ADVANCE", "TRUE"))
        return false;
    if (labelImage && ! A::Vwrite (stream, "LABEL_IMAGE", "TRUE"))
        return false;
    if (image.isNotEmpty() && ! A::VwriteEscaped (stream, "IMAGE", image))
        return false;
    // Needs no escaping: JUCE's own base64 text is a decimal size, a dot and then letters, digits,
    // dots and plus signs, none of them special in XML.
    if (! imageData.isEmpty() && ! A::Vwrite (stream, "IMAGE_DATA", imageData.toBase64Encoding()))
        return false;
    if (sliderTimeout != defaultSliderTimeout && ! A::VwriteInt (stream, "SLIDER_TIMEOUT", sliderTimeout))
        return false;
    // Escaped like every other text: a quote in an entry would corrupt the project.
    if (! options.isEmpty() && ! A::VwriteEscaped (stream, "OPT_STR", options.joinIntoString (",")))
        return false;
    return true;
}

//==============================================================================
// Properties

bool VControlPendrelControlComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VControlBaseComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;

    const bool locked = ! (allowEdit && allowEdit2);
    // The clearing has to follow the base call, which fills the rows hidden here; done earlier,
    // they would reappear.
    table.VclearEntry (pendrelShowUnitRow);
    if (actionType != sliderAction)
        for (auto row : { pendrelRangeMaxRow, pendrelRangeMinRow, pendrelRangeStepRow })
            table.VclearEntry (row);

    if (VhasParameters())
    {
        // A row value is the type plus 1, so None is 1 and the slider, type 3, is 4;
        // vupdateActionType takes the 1 off again. The numbers follow the order of the texts, not
        // of the enum: the momentary type 5 stands third with number 6.
        table.VsetPropertyValue (pendrelTypeRow, locked, actionType + 1);
        table.VmergeChoices (pendrelTypeRow,
                             { "None", "Toggle Button", "Momentary ON/OFF Button", "Action Button", "Slider", "Selection List" },
                             { 1, 2, 6, 3, 4, 5 });
        table.VsetPropertyValue (pendrelAdvanceRow, locked, advance);
    }
    if (actionType == sliderAction)
    {
        table.VsetPropertyValue (pendrelTimeoutRow, locked, sliderTimeout == defaultSliderTimeout ? defaultTimeoutRowValue : sliderTimeout);
        table.VmergeChoices (pendrelTimeoutRow, { "Default", "1 hour", "4 hours", "8 hours", "12 hours", "Never" },
                             { defaultTimeoutRowValue, 1, 4, 8, 12, neverSliderTimeout });
    }
    if (pendrelHasToggleTexts (actionType))
    {
        table.VsetPropertyValue (pendrelReverseRow, locked, reverse == 1);
        table.VsetPropertyValue (pendrelOnTextRow, locked, toggleOnText);
        table.VsetPropertyValue (pendrelOffTextRow, locked, toggleOffText);
    }
    if (actionType == buttonAction)
        VControlActionValue::VfillRows (*this, table, locked, VgetValueLabels(), vgetActionChoiceNumbers());
    return true;
}

// Works in 64 bits because the span from a negative minimum to a large maximum can exceed 32 bits.
// The division drops a remainder: 0 to 10 in steps of 3 gives 3. It counts steps, not values, so 0
// to 64 in steps of 1 gives 64 and passes the selection-list limit though it spans 65 values.
int64_t VControlPendrelControlComponent::vgetRangeStepCount() const
{
    const int64_t minimum = VgetControlMinValue();
    const int64_t maximum = VgetControlMaxValue();
    const int64_t step = juce::jmax<int64_t> (1, VgetControlStepValue());
    return maximum >= minimum ? (maximum - minimum) / step : 0;
}

bool VControlPendrelControlComponent::vupdateLabel (const juce::String& text)
{
    // Counted in characters, as the display shows them, not in bytes.
    if (text.isEmpty())
    {
        VUtility::VshowWarningOkCancel (VUtility::VgetMessageText (emptyLabelMessage));
        return false;
    }
    if (text.length() > maxLabelLength)
    {
        VUtility::VshowWarningOkCancel (VUtility::VgetMessageText (labelTooLongMessage) + juce::String (maxLabelLength));
        return false;
    }
    pendrelLabel = text;
    return true;
}

// Row 5 gives type 4, the selection list. Its step count is tested before anything else, so a
// range of 0 to 100 in steps of 1 brings the warning and keeps the old type. False also comes back
// for the type already held, so the caller does not mark the item modified for it.
bool VControlPendrelControlComponent::vupdateActionType (int row)
{
    const auto type = row - 1;
    if (type == selectionListAction && vgetRangeStepCount() > maxSelectionSteps)
    {
        VUtility::VshowWarningOkCancel (VUtility::VgetMessageText (selectionListMessage) + juce::String (maxSelectionSteps));
        return false;
    }
    // "None" cannot be chosen, and only the types of the list exist.
    if (type == actionType || type <= noAction || type > momentaryAction)
        return false;
    actionType = type;
    // An action button gets the range's minimum as its fixed value at once; a change to another
    // type sets -1 instead, so the button's value does not carry over.
    VsetFixedValue (type == buttonAction ? VgetControlMinValue() : -1);
    return true;
}

bool VControlPendrelControlComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    // The base has first claim on a row: one it accepts returns here and does not reach the
    // switch.
    if (VControlBaseComponent::VupdateObjectProperty (propertyNumber, value))
        return true;

    switch (propertyNumber)
    {
        case VControlActionValue::textRow:
        case VControlActionValue::choiceRow:
            if (! VControlActionValue::VupdateRow (*this, propertyNumber, value, VgetValueLabels(), vgetActionChoiceNumbers()))
                return false;
            break;

        case pendrelReverseRow:  reverse = (bool) value ? 1 : 0; break;
        case pendrelOnTextRow:   toggleOnText = value.toString(); break;
        case pendrelOffTextRow:  toggleOffText = value.toString(); break;
        case pendrelAdvanceRow:  advance = (bool) value; break;

        case pendrelLabelRow:
            if (! vupdateLabel (value.toString()))
                return false;
            break;

        case pendrelTypeRow:
            if (! vupdateActionType ((int) value))
                return false;
            break;

        case pendrelTimeoutRow:
        {
            // Reverses the mapping in VfillObjectProperties: 99 becomes the stored 0, while 8
            // stays 8 and -1 stays never.
            const auto timeout = (int32_t) (int) value;
            sliderTimeout = timeout == defaultTimeoutRowValue ? defaultSliderTimeout : timeout;
            break;
        }

        default:
            return false;
    }
    VsetModified (true);
    return true;
}

//==============================================================================
// Value texts

juce::Array<int> VControlPendrelControlComponent::vgetActionChoiceNumbers() const
{
    // Has to branch on the control type exactly as VgetValueLabels does, so that number i belongs
    // to label i.
    if (VgetControlType() != genericControl)
        return VgetValueLabelIDs();
    // A selection-list entry stands for the value its position gives (as the value
    // texts read it), offered as that value + 1 like a definition's choices.
    juce::Array<int> numbers;
    // With a minimum of 10 and a step of 5, three entries get 11, 16 and 21. An entry whose value
    // falls outside the limits gets 0 rather than being skipped, which keeps the later numbers
    // level with their labels.
    const int64_t step = juce::jmax<int64_t> (1, VgetStepValue());
    for (int i = 0; i < options.size(); ++i)
    {
        const auto value = (int64_t) VgetMinValue() + i * step;
        numbers.add (value >= VgetMinValue() && value < VControlBaseComponent::notSetMaximum ? (int) (value + 1) : 0);
    }
    return numbers;
}

juce::StringArray VControlPendrelControlComponent::VgetValueLabels()
{
    return VgetControlType() == genericControl ? options : VControlBaseComponent::VgetValueLabels();
}

juce::String VControlPendrelControlComponent::VgetValueText (int32_t rawValue)
{
    if (VgetControlType() == genericControl && VgetMinValue() <= rawValue && rawValue <= VgetMaxValue())
    {
        // A step of 0 or below counts as 1: no division by zero, no negative index.
        const int64_t step = juce::jmax<int64_t> (1, VgetStepValue());
        // Raw 17 with a minimum of 10 and a step of 5 gives index 1: a value between two steps
        // takes the entry below it. A value beyond the end of the list falls through to the base's
        // text.
        const auto index = ((int64_t) rawValue - VgetMinValue()) / step;
        if (index >= 0 && index < options.size())
            return options[(int) index];
    }
    return VControlBaseComponent::VgetValueText (rawValue);
}

juce::String VControlPendrelControlComponent::VgetOptionLabel (int32_t value)
{
    if (VgetControlType() != genericControl)
        return VControlBaseComponent::VgetOptionLabel (value);
    // The list is indexed by raw value, so the given value is turned into the display value and
    // from there into the raw one before the lookup.
    return VgetValueText (VconvertToRawValue (VconvertToControlDisplayValue (value)));
}

//==============================================================================
// Setters of the item's view

void VControlPendrelControlComponent::VsetPendrelOptionStrings (const juce::String& text)
{
    options = pendrelSplitOptions (text);
}

// Stores the name alone; the picture's bytes are set separately through VsetImageData.
void VControlPendrelControlComponent::VsetPendrelImageFile (const juce::String& fileName)
{
    image = fileName;
    VsetModified (true);
}
