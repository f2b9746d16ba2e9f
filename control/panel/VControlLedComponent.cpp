/*
 * Keeps an LED's threshold, colour and reverse switch and carries them through defaults, cloning,
 * XML, the property display and the web export. Loading, saving and filling the table run the base
 * step first and stop when it fails; an edit works the other way round and stops when the base has
 * taken the row. The export puts the LED's own script properties and its HTML between an opening
 * and a closing call of VControlKindBody. The fields are only stored and handed on here: no value
 * is compared with the threshold.
 */
#include "control/panel/VControlLedComponent.h"

#include "control/panel/VControlKindBody.h"
#include "core/VLog.h"
#include "core/VTextUtil.h"
#include "core/VXmlEnvelope.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"

namespace
{
/** Property numbers of the LED's rows. */
enum LedRow
{
    // The base is asked first on an edit, so a number that it also takes would never reach the
    // LED's switch.
    ledThresholdRow = 29,
    ledColourRow = 30,
    ledReverseRow = 32
};

// The text is not escaped, so callers pass finished markup.
juce::String ledLine (const juce::String& text)
{
    return "   " + text + "\n";
}
} // namespace

//==============================================================================
void VControlLedComponent::VobjectInitialize()
{
    threshold = 0;
    ledColor.clear();
    reverse = false;

    VControlBaseComponent::VobjectInitialize();
    // An LED shows nothing before its proxies have brought a value.
    vsetProxiesReady (false);
    // Set after the base initialisation, so that this size stands whatever the base chose.
    VsetSize (70, 30);
}

void VControlLedComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VControlBaseComponent::VobjectClone (target, deep);
    // The cast also gives null for a null target, which then takes the same log path as a wrong
    // class.
    auto* other = dynamic_cast<VControlLedComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VControlLedComponent::VobjectClone: Invalid object type!");
        return;
    }
    other->threshold = threshold;
    other->ledColor = ledColor;
    other->reverse = reverse;
}

//==============================================================================
// XML

bool VControlLedComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VControlBaseComponent::VloadXMLAttribute (element))
        return false;

    using A = VXmlAttribute;
    // A missing threshold reads as 0 and a missing colour as empty, which is why the save may
    // leave both out.
    threshold = A::VreadInt (element, "THRESHOLD", 0);
    ledColor = element.getStringAttribute ("LED_COLOR");
    reverse = A::VreadFlag (element, "REVERSE");
    return true;
}

bool VControlLedComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VControlBaseComponent::VsaveXMLAttribute (stream, contextA, contextB))
        return false;

    using A = VXmlAttribute;
    // A neutral value skips the write and counts as success: 0 leaves no attribute, while -5 is
    // written and a failed write ends the save.
    if (threshold != 0 && ! A::VwriteInt (stream, "THRESHOLD", threshold))
        return false;
    if (ledColor.isNotEmpty() && ! A::VwriteEscaped (stream, "LED_COLOR", ledColor))
        return false;
    if (reverse && ! A::Vwrite (stream, "REVERSE", "TRUE"))
        return false;
    return true;
}

//==============================================================================
// Properties

bool VControlLedComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VControlBaseComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;

    const bool locked = VisReadOnlyRow (allowEdit, allowEdit2);
    table.VsetPropertyValue (ledThresholdRow, locked, threshold);
    table.VsetPropertyValue (ledColourRow, locked, ledColor);
    table.VsetPropertyValue (ledReverseRow, locked, reverse);
    return true;
}

bool VControlLedComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    if (VControlBaseComponent::VupdateObjectProperty (propertyNumber, value))
        return true;

    switch (propertyNumber)
    {
        case ledThresholdRow:
            // The conversion follows juce::var, so text without a leading number gives 0.
            threshold = (int32_t) (int) value;
            break;

        case ledColourRow:
        {
            // The property display's "DEFAULT" entry means no colour of our own.
            const auto text = value.toString();
            ledColor = text == "DEFAULT" ? juce::String() : text;
            break;
        }

        case ledReverseRow:
            reverse = (bool) value;
            break;

        default:
            return false;
    }
    // Reached for a taken row even when the new value equals the old one; an unknown row has
    // already returned false.
    VsetModified (true);
    return true;
}

//==============================================================================
// Web panel export

juce::String VControlLedComponent::vgetWebHtmlBlock() const
{
    // Object 12 gives the prefix V_12_, so its parts are V_12_Obj, V_12_Value and so on, distinct
    // from those of other objects.
    const auto id = "V_" + juce::String (VgetObjectID()) + "_";
    // Only a control the user may operate takes typed values.
    const char* valueEnd = VisControllable() ? "></div>" : "readonly></div>";
    // The line order is the nesting: valueEnd closes both the input and its ValueHolder block, and
    // the last line closes the Obj block opened at the top.
    return ledLine ("<!-- Led -->") + ledLine ("<div class=\"VLedObject\" id=\"" + id + "Obj\" >")
         + ledLine ("<div class=\"VLedOnMask\" id=\"" + id + "OnMask\"></div>")
         + ledLine ("<div class=\"VLedOffMask\" id=\"" + id + "OffMask\"></div>")
         + ledLine ("<div class=\"VLedValueHolder\" id=\"" + id + "ValueHolder\">")
         + ledLine ("<input class=\"VLedValue\" id=\"" + id + "Value\" type=\"text\" " + valueEnd)
         + ledLine ("<div class=\"VControlOff\" id=\"" + id + "Off\"></div>") + ledLine ("</div>");
}

bool VControlLedComponent::VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script, void* contextA, void* contextB,
                                              void* contextC)
{
    // Both pointers are dereferenced at the end, so a true result here has to mean that both
    // streams exist.
    if (! VControlKindBody::VopenWebEntry (*this, "VControlLedComponent", "Led", html, script, contextA, contextB, contextC))
        return false;

    // The common block ends without a separator: the LED's own properties begin with
    // one, or the page's object list would not parse.
    juce::String tail;
    // With reverse off, threshold 5 and colour red, this adds reverse:false, threshold:5,
    // ledColor:"red" and then closes the script object.
    tail << ",\nreverse:" << (reverse ? "true" : "false") << ", threshold:" << threshold << ", ledColor:\""
         << VUtility::VescapeJavaScriptString (ledColor) << "\"\n\n};\n";
    return VControlKindBody::VcloseWebEntry (*html, *script, tail, vgetWebHtmlBlock());
}
