/*
 * Turns one XML element into the definition of a controllable value and then converts the integers
 * stored for that value into real numbers and texts. Loading has a fixed order: the base fields,
 * then type, range, step and precision, then the choice list and the display format worked out
 * from them. The query methods read only what loading left behind. The DSP and AW variants run
 * this whole load first and add their own attributes afterwards. Scope and string-map names come
 * from tables that are built once and handed out by reference.
 */
#include "model/definitions/VParameterDefinition.h"

#include "core/VTextUtil.h"
#include "core/VVarConversion.h"
#include "core/VXmlEnvelope.h"
#include "model/definitions/VAttributeIndex.h"
#include "model/definitions/VDefinitionXml.h"

#include <cmath>

namespace
{
const juce::StringArray& scopeNames()
{
    // The position in this list is the scope number, so the order must match the `Scope` enum and
    // the count must match `numScopes`; `VgetScopeName` checks only against the latter.
    static const juce::StringArray names{"NONE", "MODULE", "CHANNEL", "AUX", "AUX_CHNL0", "CHANNEL_AUX"};
    return names;
}

const juce::StringArray& stringMapNames()
{
    // Built on the first call and kept, so the references handed out stay valid. It holds 257
    // names, and the index of a name is the value it stands for.
    static const juce::StringArray names = []
    {
        juce::StringArray result;
        for (int v = 0; v <= VParameterDefinition::maxMappedValue; ++v)
            result.add ("STR_" + juce::String (v));
        return result;
    }();
    return names;
}

const juce::String& emptyParameterText()
{
    // Static, because callers receive a reference that must outlive the call.
    static const juce::String empty;
    return empty;
}

// More choices than this are offered as a range, not as a list.
constexpr int maxListedChoices = 20;
} // namespace

VParameterDefinition::VParameterDefinition()
{
    // Set at construction so that it already holds when the base load reads the parameter number.
    VsetZeroIDAllowed (true);
}

const juce::String& VParameterDefinition::VgetScopeName (int scopeNumber)
{
    // The range check has to come first, since `getReference` expects a valid index.
    return scopeNumber >= 0 && scopeNumber < numScopes ? scopeNames().getReference (scopeNumber) : emptyParameterText();
}

const juce::String& VParameterDefinition::VgetStringMapAttributeName (int value)
{
    return value >= 0 && value <= maxMappedValue ? stringMapNames().getReference (value) : emptyParameterText();
}

int VParameterDefinition::VparseScope (const juce::String& text)
{
    // The comparison is case-sensitive. A miss gives -1 and "NONE" gives 0, and both end as
    // `scopeNone`; "AUX" gives 3.
    const int index = scopeNames().indexOf (text, false);
    return index > 0 ? index : scopeNone;
}

//==============================================================================
int VParameterDefinition::VloadXML (const juce::XmlElement* element)
{
    const int result = VObjectDefinition::VloadXML (element);
    // Without an element there is nothing to read, so the parameter's own fields keep their
    // values.
    if (element == nullptr)
        return result;

    using namespace VDefinitionXml;
    const auto& e = *element;

    valueType = VreadInt (e, "VT", 0);
    const auto defaultText = VreadText (e, "DEFAULT");
    // Type 1 is read as a flag before the general conversion of types 0 to 4 can see it. Any other
    // type number gets the default 0, whatever the text says.
    if (valueType == 1)
        defaultValue = VUtility::VparseFlag (defaultText);
    else if (valueType >= 0 && valueType <= 4)
        defaultValue = VUtility::VconvertStringToVar (valueType, defaultText);
    else
        defaultValue = 0;

    maximum = VreadInt (e, "D_MAX", 1);
    minimum = VreadInt (e, "D_MIN", 0);
    step = VreadInt (e, "D_STEP", 1);
    unit = VreadText (e, "UNIT");
    // Masking keeps the low 16 bits, so 65537 would be stored as 1.
    precision = (juce::uint16) (VreadInt (e, "PRECISION", 0) & 0xffff);
    notReadBack = VreadFlag (e, "NOREAD");
    hasStringMap = VreadFlag (e, "MAP_STR");
    moduleType = (juce::uint8) (VreadInt (e, "MODTYPE", 0) & 0xff);
    notCurrentValue = VreadFlag (e, "NON_CURRENT_VALUE_PARAM");
    notInPresets = VreadFlag (e, "NO_PRESET");

    // Needs the range, the step, the precision and the string-map flag, so it must follow all of
    // those reads.
    vbuildChoices (e);
    scope = VparseScope (e.getStringAttribute ("DUPLICATE_POLICY"));

    if (displayFormat.isEmpty())
        vderiveDisplayFormat();
    return result;
}

void VParameterDefinition::vbuildChoices (const juce::XmlElement& e)
{
    // Cleared first so that loading again does not append to the earlier choices.
    choiceTexts.clear();
    choiceIDs.clear();
    stringMap.clear();

    if (hasStringMap)
    {
        // Every one of the map's names is asked for, and an element holds few of them.
        const VAttributeIndex attributes (e);
        // Texts are kept for every value from 0 to 256, even outside the range, while choices are
        // made only for values inside it.
        for (int v = 0; v <= maxMappedValue; ++v)
        {
            const auto& text = attributes.VgetText (VgetStringMapAttributeName (v));
            if (text.isNotEmpty() && stringMap.count (v) == 0)
                stringMap.emplace (v, text);
            if (minimum <= v && v <= maximum)
            {
                // An empty text is added too. Texts and IDs therefore stay at matching positions,
                // and a value without a text still has its choice.
                choiceTexts.add (text);
                choiceIDs.add (v + 1);
            }
        }
        return;
    }

    // A short non-negative integer range is offered as a list. The step must be
    // positive: a zero or negative step would never reach the maximum.
    if (step > 0 && minimum >= 0 && precision == 0 && maximum >= minimum && (maximum - minimum) / step < maxListedChoices)
    {
        // The 64-bit counter lets the last addition pass the maximum without overflowing. With
        // range 0 to 10 and step 5 the quotient is 2, and the choices are 0, 5 and 10 with IDs 1,
        // 6 and 11. With step 1, a range of 0 to 19 is listed (20 choices) but 0 to 20 is not.
        for (juce::int64 v = minimum; v <= maximum; v += step)
        {
            choiceTexts.add (juce::String (v));
            choiceIDs.add ((int)v + 1);
        }
    }
}

// Finds the smallest power of ten above the step and shows only the decimals that one step can
// change. With precision 3, step 1 gives three decimals, step 10 two, step 100 one and step 1000
// none.
void VParameterDefinition::vderiveDisplayFormat()
{
    int decimals = 0;
    for (int i = 0; i <= (int)precision; ++i)
    {
        if (std::pow (10.0, (double)i) > (double)step)
        {
            decimals = juce::jmin ((int)precision, (int)precision - i + 1);
            break;
        }
    }

    switch (decimals)
    {
        case 1:
            displayFormat = "%.1f";
            displayDecimals = 1;
            break;
        case 2:
            displayFormat = "%.2f";
            displayDecimals = 2;
            break;
        case 3:
            displayFormat = "%.3f";
            displayDecimals = 3;
            break;
        default:
            displayFormat = "%.0f";
            displayDecimals = 0;
            break;
    }
}

//==============================================================================
double VParameterDefinition::VgetRealValue (int stored) const
{
    // The division is done in double, which holds every 32-bit integer exactly. With precision 2,
    // stored 1234 gives 12.34.
    return (double)stored / std::pow (10.0, (double)precision);
}

double VParameterDefinition::VgetRoundedRealValue (int stored) const
{
    const double r = VgetRealValue (stored);
    if (displayDecimals <= 0)
        return r < 0 ? std::ceil (r - 0.5) : std::floor (r + 0.5);

    // Scales so that the last shown decimal becomes the units digit, rounds, and scales back. With
    // precision 2 and one display decimal, stored -25 is -0.25, becomes -2.5, rounds to -3 and
    // returns -0.3.
    const double f = std::pow (10.0, (double)displayDecimals);
    return r < 0 ? std::ceil (f * r - 0.5) / f : std::floor (f * r + 0.5) / f;
}

const juce::String* VParameterDefinition::VgetStringMapEntry (int value) const
{
    if (! hasStringMap || value < 0 || value > maxMappedValue)
        return nullptr;
    // The result points into the map, so it is valid only until the definition is loaded again or
    // destroyed.
    const auto it = stringMap.find (value);
    return it != stringMap.end() ? &it->second : nullptr;
}

juce::String VParameterDefinition::VgetMappedString (int stored) const
{
    if (auto* text = VgetStringMapEntry (stored))
        return *text;

    // The format is empty until an element has been loaded; the fallback then prints a whole
    // number.
    const auto& format = displayFormat.isNotEmpty() ? displayFormat : juce::String ("%.0f");
    return juce::String::formatted (format, VgetRealValue (stored));
}

// Rounds up before the cast, because a power that came out slightly below its whole value would
// otherwise lose 1 by truncation. Precision 3 gives 1000.
int VParameterDefinition::VgetPrecisionScale() const
{
    if (precision == 0)
        return 1;
    // 10^10 and above do not fit an int (converting them is undefined); such a
    // precision is meaningless anyway, so the scale stops at 10^9.
    return (int)std::ceil (std::pow (10.0, (double)juce::jmin ((int)precision, maxScalePrecision)));
}

bool VParameterDefinition::VwriteWebPanelRange (juce::OutputStream& stream, int labelCount, const juce::StringArray& labels) const
{
    // These are stored integers, not real values: with precision 1, a maximum of 10.0 is written
    // as 100.
    if (! VUtility::VwriteToStream (stream, "max:" + juce::String (maximum) + ", " + "min:" + juce::String (minimum) + ", "
                                                + "step:" + juce::String (step) + ",\n"))
        return false;
    if (! hasStringMap)
        return true;

    juce::StringArray items;
    if (labelCount < 1)
    {
        // Takes every integer of the range, not only multiples of the step. The 64-bit counter
        // lets the loop end even when the maximum is the largest int.
        for (juce::int64 v = minimum; v <= maximum; ++v)
            items.add (VgetMappedString ((int)v));
    }
    else
    {
        // Bounded by both numbers, so a `labelCount` above the size of the list writes just the
        // labels there are.
        for (int i = 0; i < juce::jmin (labelCount, labels.size()); ++i)
            items.add (labels[i]);
    }

    // Labels are the user's and the library's texts inside a page's script element.
    juce::String text ("mapStr:true, str:[");
    for (int i = 0; i < items.size(); ++i)
        text << (i > 0 ? ", " : "") << "\"" << VUtility::VescapeJavaScriptString (items[i]) << "\"";
    text << "],\n";
    return VUtility::VwriteToStream (stream, text);
}

//==============================================================================
int VDSPParameterDefinition::VloadXML (const juce::XmlElement* element)
{
    const int result = VParameterDefinition::VloadXML (element);
    if (element == nullptr)
        return result;

    using namespace VDefinitionXml;
    const auto& e = *element;
    micPreamp = VreadFlag (e, "MIC_PRE_PARAM");
    hardwareLogicOut = VreadFlag (e, "HW_LOGIC_OUT_PARAM");
    usbControl = VreadFlag (e, "USB_CTL_PARAM");
    limited = VreadFlag (e, "LIMIT");

    const auto mini = e.getStringAttribute ("MINI_CONTROL_TYPE");
    // The texts must match exactly; an absent or unknown one gives `miniControlNone`.
    miniControlType = mini == "MINI_CONTROL_DIAL"          ? miniControlDial
                      : mini == "MINI_CONTROL_BUTTON"      ? miniControlButton
                      : mini == "MINI_CONTROL_DIAL_BUTTON" ? miniControlDialButton
                                                           : miniControlNone;

    // Only the low 8 bits are kept, here and in the next field, so 257 would become 1.
    thirdType = (juce::uint8) (VreadInt (e, "THIRD_TYPE", 0) & 0xff);
    thirdStringType = (juce::uint8) (VreadInt (e, "THIRD_STRING_TYPE", 0) & 0xff);
    thirdToggle = VreadFlag (e, "THIRD_TOGGLE");
    thirdIncrement = VreadFlag (e, "THIRD_INC");
    return result;
}

int VAWDSPParameterDefinition::VloadXML (const juce::XmlElement* element)
{
    // The base load runs first and its result is returned unchanged; reading the handle does not
    // affect it.
    const int result = VParameterDefinition::VloadXML (element);
    if (element != nullptr)
        handle = VDefinitionXml::VreadText (*element, "HANDLE");
    return result;
}
