/*
 * Stores a meter's type, segment count, colours and end labels and moves them between XML, the
 * property display, clones and the web export. Loading, saving and filling the table let the base
 * go first and stop when it fails; an edit reaches the meter's rows only when the base has
 * declined it. The numeric type ties the parts together: it is read from the file or derived from
 * the definition name, picks the web type name and decides which HTML block is written. Texts are
 * kept raw and escaped only on their way out.
 */
#include "control/panel/VControlMeterComponent.h"

#include "control/panel/VControlKindBody.h"
#include "core/VLog.h"
#include "core/VTextUtil.h"
#include "core/VXmlEnvelope.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"

#include <iterator>

namespace
{
/** Property numbers of the meter's rows. */
enum MeterRow
{
    meterLedCountRow = 75,
    meterLedColourRow = 76,
    meterLedOffColourRow = 77,
    meterTypeRow = 87,
    meterMaxLabelRow = 90,
    meterMinLabelRow = 91
};

// The order must follow the MeterType values, since the lookup uses the type minus one: 1 is
// VerticalMeter and 4 is HorizontalPeakMeter. Reordering either side alone would export the wrong
// kind.
const char* const meterWebTypes[] = { "VerticalMeter", "HorizontalMeter", "VerticalPeakMeter", "HorizontalPeakMeter" };

/** The definition names older files carry instead of a type, with the type each gives. */
const std::pair<const char*, int32_t> meterDefinitionNames[] = {
    { "VerticalPeakMeter", VControlMeterComponent::verticalPeakMeter },
    { "VerticalMeter", VControlMeterComponent::verticalMeter },
    { "HorizontalPeakMeter", VControlMeterComponent::horizontalPeakMeter },
    { "HorizontalMeter", VControlMeterComponent::horizontalMeter }
};

juce::String meterLine (const juce::String& text)
{
    return "   " + text + "\n";
}

/** The colour the property display hands over: its "DEFAULT" entry means none of our own. */
juce::String meterColour (const juce::var& value)
{
    const auto text = value.toString();
    // Empty is the stored form of the default colour, and the save leaves empty texts out.
    return text == "DEFAULT" ? juce::String() : text;
}
} // namespace

//==============================================================================
juce::String VControlMeterComponent::VgetWebObjectType (int32_t type)
{
    // The range test guards the index: 1 to 4 become 0 to 3, while 0 or 5 gives an empty string.
    if (type < 1 || type > (int32_t) std::size (meterWebTypes))
        return {};
    return meterWebTypes[type - 1];
}

//==============================================================================
void VControlMeterComponent::VobjectInitialize()
{
    // A new meter starts as type 1, unlike a loaded one, where a missing type reads as 0.
    meterType = verticalMeter;
    numLed = defaultLedCount;
    ledColor.clear();
    ledOffColor.clear();
    maxLabel.clear();
    minLabel.clear();
    defName.clear();

    VControlBaseComponent::VobjectInitialize();
    // A meter shows nothing before its proxies have brought a value.
    vsetProxiesReady (false);
    // Comes after the base initialisation, so the meter's own size is the one that stays.
    VsetSize (50, 100);
}

void VControlMeterComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VControlBaseComponent::VobjectClone (target, deep);
    // A null target fails the cast as well and is logged like a wrong class.
    auto* other = dynamic_cast<VControlMeterComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VControlMeterComponent::VobjectClone: Invalid object type!");
        return;
    }
    other->meterType = meterType;
    other->ledColor = ledColor;
    other->ledOffColor = ledOffColor;
    other->numLed = numLed;
    other->maxLabel = maxLabel;
    other->minLabel = minLabel;
}

//==============================================================================
// XML

bool VControlMeterComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VControlBaseComponent::VloadXMLAttribute (element))
        return false;

    using A = VXmlAttribute;
    // The count sizes the view's bar: a file never asks for more than the meter draws.
    numLed = juce::jlimit<int32_t> (0, maxLoadedLeds, A::VreadInt (element, "NUM_LED", defaultLedCount));
    ledColor = element.getStringAttribute ("LED_COLOR");
    ledOffColor = element.getStringAttribute ("LED_OFF_COLOR");
    // Here 0 means that the file gave no type, and it opens the way for the name lookup below. The
    // definition name therefore has to be read before that lookup.
    meterType = A::VreadInt (element, "METER_TYPE", 0);
    maxLabel = element.getStringAttribute ("MAX_LABEL");
    minLabel = element.getStringAttribute ("MIN_LABEL");
    defName = element.getStringAttribute ("DEF_NAME");

    // A type given as a number wins over the name. With no number, HorizontalMeter gives 2; a name
    // that is not in the table leaves the type at 0. The names differ from one another, so at most
    // one entry matches and the loop needs no early exit.
    if (meterType == 0 && defName.isNotEmpty())
        for (const auto& [name, type] : meterDefinitionNames)
            if (defName == name)
                meterType = type;
    return true;
}

bool VControlMeterComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VControlBaseComponent::VsaveXMLAttribute (stream, contextA, contextB))
        return false;

    using A = VXmlAttribute;
    // The default count of 16 can be left out because the load puts the same number back.
    if (numLed != defaultLedCount && ! A::VwriteInt (stream, "NUM_LED", numLed))
        return false;
    // The vertical type 1 is written too, although it is the default of a new meter: left out, it
    // would load as 0.
    if (meterType != 0 && ! A::VwriteInt (stream, "METER_TYPE", meterType))
        return false;

    // Every text was typed by the user or came from a file: each is escaped.
    const std::pair<const char*, const juce::String*> texts[] = {
        { "LED_COLOR", &ledColor }, { "LED_OFF_COLOR", &ledOffColor }, { "MAX_LABEL", &maxLabel }, { "MIN_LABEL", &minLabel }
    };
    // The table holds pointers to the fields, so no text is copied. An empty one is skipped and
    // reads back as empty; the first failed write ends the save.
    for (const auto& [name, text] : texts)
        if (text->isNotEmpty() && ! A::VwriteEscaped (stream, name, *text))
            return false;

    // The context is only compared here, so it serves as a marker and not as data to read.
    if (contextB == VdefinitionNameContext() && defName.isNotEmpty() && ! A::VwriteEscaped (stream, "DEF_NAME", defName))
        return false;
    return true;
}

//==============================================================================
// Properties

bool VControlMeterComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VControlBaseComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;

    const bool locked = VisReadOnlyRow (allowEdit, allowEdit2);
    table.VsetPropertyValue (meterTypeRow, locked, meterType);
    table.VsetPropertyValue (meterLedCountRow, locked, numLed);
    table.VsetPropertyValue (meterLedColourRow, locked, ledColor);
    table.VsetPropertyValue (meterLedOffColourRow, locked, ledOffColor);
    table.VsetPropertyValue (meterMaxLabelRow, locked, maxLabel);
    table.VsetPropertyValue (meterMinLabelRow, locked, minLabel);
    return true;
}

bool VControlMeterComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    if (VControlBaseComponent::VupdateObjectProperty (propertyNumber, value))
        return true;

    // Stores the label and tells whether it differs from the old one, so that retyping the same
    // text is reported as no change.
    const auto takeLabel = [&value] (juce::String& label)
    {
        const auto text = value.toString();
        if (text == label)
            return false;
        label = text;
        return true;
    };

    // Stays true for the count and colour rows, which are taken without a comparison; the type and
    // label rows replace it with the result of theirs.
    bool changed = true;
    switch (propertyNumber)
    {
        // The user may ask for more segments than a file keeps.
        case meterLedCountRow:      numLed = (int32_t) (int) value; break;
        case meterLedColourRow:     ledColor = meterColour (value); break;
        case meterLedOffColourRow:  ledOffColor = meterColour (value); break;

        case meterTypeRow:
        {
            const auto type = (int32_t) (int) value;
            // Compared before the assignment below; the other way round, the result would always
            // be no change.
            changed = type != meterType;
            meterType = type;
            break;
        }

        case meterMaxLabelRow:      changed = takeLabel (maxLabel); break;
        case meterMinLabelRow:      changed = takeLabel (minLabel); break;
        default:                    return false;
    }
    return VControlKindBody::VfinishEdit (*this, changed);
}

//==============================================================================
// Web panel export

juce::String VControlMeterComponent::vgetWebHtmlBlock() const
{
    // Types 1 and 3 share the vertical block and types 2 and 4 the horizontal one. The HTML
    // carries no sign of the peak variant, which the page learns from the object type in the
    // script entry.
    const bool vertical = meterType == verticalMeter || meterType == verticalPeakMeter;
    const bool horizontal = meterType == horizontalMeter || meterType == horizontalPeakMeter;
    if (! vertical && ! horizontal)
        return {};

    const juce::String k = vertical ? "Vertical" : "Horizontal";
    const auto id = "V_" + juce::String (VgetObjectID()) + "_";
    // Builds one closed, empty block. For a vertical meter with object number 12, the Peak call
    // gives the class VVerticalMeterPeak and the id V_12_Peak.
    const auto part = [&] (const char* name, const char* suffix)
    {
        return meterLine ("<div class=\"V" + k + "Meter" + name + "\" id=\"" + id + suffix + "\"></div>");
    };
    // The Obj block stays open until the last line, so the parts between lie inside it; the input
    // line also closes the ValueHolder. Class names come from the orientation and ids from the
    // object number, so two vertical meters share their styling but no id.
    return meterLine ("<!-- " + k + " Meter -->")
         + meterLine ("<div class=\"V" + k + "MeterObject\" id=\"" + id + "Obj\" >")
         + part ("Scale", "Scale") + part ("Mask", "Mask") + part ("OffMask", "OffMask") + part ("Peak", "Peak")
         + meterLine ("<div class=\"V" + k + "MeterValueHolder\" id=\"" + id + "ValueHolder\">")
         + meterLine ("<input class=\"V" + k + "MeterValue\" id=\"" + id + "Value\" type=\"text\" readonly></div>")
         + meterLine ("<div class=\"VControlOff\" id=\"" + id + "Off\"></div>") + meterLine ("</div>");
}

bool VControlMeterComponent::VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script, void* contextA, void* contextB,
                                                void* contextC)
{
    // Nothing of the meter's own is written unless the opening succeeds; the closing call then
    // dereferences both streams.
    if (! VControlKindBody::VopenWebEntry (*this, "VControlMeterComponent", VgetWebObjectType (meterType), html, script, contextA,
                                           contextB, contextC))
        return false;

    // The colours were typed by the user: each is escaped as the string it stands in.
    using VUtility::VescapeJavaScriptString;
    // The tail begins with a comma because it continues the list of the common block, and it ends
    // by closing the script object. Colours red and black give objLEDColor:"red",
    // objLEDOffColor:"black".
    return VControlKindBody::VcloseWebEntry (*html, *script,
                                             ",\nobjLEDColor:\"" + VescapeJavaScriptString (ledColor) + "\", objLEDOffColor:\""
                                                 + VescapeJavaScriptString (ledOffColor) + "\"\n};\n",
                                             vgetWebHtmlBlock());
}
