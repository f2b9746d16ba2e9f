/*
 * Keeps the settings of three text controls through initialisation, cloning, loading and saving,
 * and writes the web form of the plain text box. Each step runs the base's part first and stops,
 * where the base can report failure, before touching its own settings. Attributes equal to their
 * load default are left out of the XML, so the defaults used for reading and the conditions used
 * for writing have to agree. The web form has two halves, a script entry and an HTML block, joined
 * by the object ID.
 */
#include "control/panel/VControlTextBoxComponent.h"

#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/object/VXmlAttribute.h"

namespace
{
juce::String textBoxLine (const juce::String& text)
{
    return "   " + text + "\n";
}
} // namespace

//==============================================================================
// CTL text editor

void VControlCTLTextEditorComponent::VobjectInitialize()
{
    loadFile = true;
    VControlBaseComponent::VobjectInitialize();
}

void VControlCTLTextEditorComponent::VobjectClone (VBaseObject* target, bool deep)
{
    // The base part is cloned before the class is checked, so a target of another class is still
    // handed to the base clone; only the copy of this class's own setting is skipped.
    VControlBaseComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VControlCTLTextEditorComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VControlCTLTextEditorComponent::VobjectClone: Invalid object type!");
        return;
    }
    other->loadFile = loadFile;
}

bool VControlCTLTextEditorComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VControlBaseComponent::VloadXMLAttribute (element))
        return false;
    loadFile = VXmlAttribute::VreadFlag (element, "LOAD_FILE");
    return true;
}

bool VControlCTLTextEditorComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VControlBaseComponent::VsaveXMLAttribute (stream, contextA, contextB))
        return false;
    // When the flag is off nothing is written and the save still counts as successful. The missing
    // attribute loads as off again, so the setting survives a round trip.
    return ! loadFile || VXmlAttribute::Vwrite (stream, "LOAD_FILE", "TRUE");
}

//==============================================================================
// CTL text box

void VControlCTLTextBoxComponent::VobjectInitialize()
{
    textValueType = textValue;
    hexConversion = 0;
    maxAsciiLength = noLengthLimit;

    VControlBaseComponent::VobjectInitialize();
    // The box shows nothing before its proxies have brought a value.
    vsetProxiesReady (false);
    // Set after the base initialisation, so that a size given there does not replace this one.
    VsetSize (100, 30);
}

void VControlCTLTextBoxComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VControlBaseComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VControlCTLTextBoxComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VControlCTLTextBoxComponent::VobjectClone: Invalid object type!");
        return;
    }
    other->textValueType = textValueType;
    other->hexConversion = hexConversion;
    other->maxAsciiLength = maxAsciiLength;
}

bool VControlCTLTextBoxComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VControlBaseComponent::VloadXMLAttribute (element))
        return false;

    using A = VXmlAttribute;
    textValueType = A::VreadInt (element, "TEXT_VT", textValue);
    hexConversion = A::VreadInt (element, "HEX_CONV", 0);
    maxAsciiLength = A::VreadInt (element, "MAX_ASCII", noLengthLimit);
    return true;
}

bool VControlCTLTextBoxComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VControlBaseComponent::VsaveXMLAttribute (stream, contextA, contextB))
        return false;

    using A = VXmlAttribute;
    // Each value is written only when it differs from the fallback in VloadXMLAttribute, so a
    // changed default must be changed in both places. A limit of 20 is saved as MAX_ASCII 20; a
    // limit of -1 is left out and loads as -1.
    if (textValueType != textValue && ! A::VwriteInt (stream, "TEXT_VT", textValueType))
        return false;
    if (hexConversion != 0 && ! A::VwriteInt (stream, "HEX_CONV", hexConversion))
        return false;
    if (maxAsciiLength != noLengthLimit && ! A::VwriteInt (stream, "MAX_ASCII", maxAsciiLength))
        return false;
    return true;
}

//==============================================================================
// Text box

void VControlTextBoxComponent::VobjectInitialize()
{
    VControlBaseComponent::VobjectInitialize();
    vsetProxiesReady (false);
    VsetSize (100, 30);
}

void VControlTextBoxComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VControlBaseComponent::VobjectClone (target, deep);
    // There are no fields of its own to copy, so the cast serves only to report a wrong target.
    if (dynamic_cast<VControlTextBoxComponent*> (target) == nullptr)
        VUtility::VlogMessage (1, "VControlTextBoxComponent::VobjectClone: Invalid object type!");
}

bool VControlTextBoxComponent::VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script, void* contextA, void* contextB,
                                                  void* contextC)
{
    auto* objectIndex = static_cast<int32_t*> (contextC);
    if (html == nullptr || script == nullptr || contextA == nullptr || contextB == nullptr || objectIndex == nullptr)
    {
        VUtility::VlogMessage (1, "VControlTextBoxComponent::VgenerateWebFiles: missing file stream or page context! Abort!");
        return false;
    }

    const auto id = juce::String (VgetObjectID());
    // The caller's counter moves on at once: if it holds 4, this entry becomes G_objectList[4] and
    // the next object finds 5.
    const auto index = (*objectIndex)++;
    VUtility::VwriteToStream (*script, "G_objectList[" + juce::String (index) + "] =\n{\n");
    // Typed and named like every other entry: the page scripts pair entries with
    // their elements by both.
    VUtility::VwriteToStream (*script, "objType:\"TextBox\", objName:\"V_" + id + "\", \n");

    // Both calls write while the entry's brace is still open; the closing brace follows only when
    // both have succeeded, and the HTML comes after that.
    if (! VwriteWebCommonBlock (html, script) || ! VControlBaseComponent::VgenerateWebFiles (html, script, contextA, contextB, contextC))
        return false;
    VUtility::VwriteToStream (*script, "\n};\n");

    // For object 12 the elements are called V_12_Obj, V_12_Value and so on, sharing the stem V_12
    // with the entry's objName.
    const auto prefix = "V_" + id + "_";
    // Only a control the user may operate takes typed values.
    const char* valueEnd = VisControllable() ? "></div>" : "readonly></div>";
    // The tail in valueEnd ends the input tag and also closes the value holder's div, which is why
    // the last line has to close only the outer Obj div.
    VUtility::VwriteToStream (*html, textBoxLine ("<!-- Text Box -->") + textBoxLine ("<div class=\"VLedObject\" id=\"" + prefix + "Obj\" >")
                                         + textBoxLine ("<div class=\"VLedOnMask\" id=\"" + prefix + "OnMask\"></div>")
                                         + textBoxLine ("<div class=\"VLedOffMask\" id=\"" + prefix + "OffMask\"></div>")
                                         + textBoxLine ("<div class=\"VLedValueHolder\" id=\"" + prefix + "ValueHolder\">")
                                         + textBoxLine ("<input class=\"VLedValue\" id=\"" + prefix + "Value\" type=\"text\" " + valueEnd)
                                         + textBoxLine ("<div class=\"VControlOff\" id=\"" + prefix + "Off\"></div>")
                                         + textBoxLine ("</div>"));
    return true;
}
