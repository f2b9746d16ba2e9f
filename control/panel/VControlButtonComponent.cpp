#include "control/panel/VControlButtonComponent.h"

#include "compiler/data/VBorelinePanelImageConfig.h"
#include "control/panel/VControlKindBody.h"
#include "core/VEmbeddedResources.h"
#include "core/VLog.h"
#include "core/VMemoryUtil.h"
#include "core/VPictureFile.h"
#include "core/VTextUtil.h"
#include "core/VXmlEnvelope.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"
#include "model/params/VParamXml.h"
#include "texts/VTextTables.h"

#include <iterator>

namespace
{
/** Property numbers of the button's rows and the base row it hides. */
enum ButtonRow
{
    buttonColourRow = 7,
    buttonValueTextRow = 26,
    buttonValueChoiceRow = 27,
    buttonReverseRow = 32,
    buttonOnTextRow = 78,
    buttonTextRow = 79,
    buttonOnImageRow = 80,
    buttonOffImageRow = 81,
    buttonOffColourRow = 82,
    buttonTypeRow = 88,
    buttonHoldTimeRow = 176,
    buttonRepeatTimeRow = 177
};

constexpr int emptyPictureMessage = 84;

const char* const buttonWebTypes[] = { "ActionButton", "ToggleColorButton", "ToggleRoundButton", "ToggleButton",
                                       "ToggleColorButton", "ToggleRoundButton", "ActionImageButton", "ToggleImageButton",
                                       "ActionSimpleButton", "ToggleSimpleButton", "ToggleRoundButton", "ToggleImageButton",
                                       "ToggleSimpleButton" };
/** The definition names old files carry for types 1 to 6. */
const char* const buttonDefinitionNames[] = { "ActionButton", "ActionColourButton", "ActionRoundButton", "ToggleButton",
                                              "ToggleColorButton", "ToggleRoundButton" };

/** Decodes a picture attribute when present; text that cannot be trusted leaves the
    bytes as they were and is logged. */
void buttonReadPicture (const juce::XmlElement& element, const char* name, juce::MemoryBlock& bytes)
{
    if (! element.hasAttribute (name))
        return;
    juce::MemoryBlock decoded;
    juce::String reason;
    if (VUtility::VdecodeBase64Block (element.getStringAttribute (name), decoded, &reason))
        bytes = std::move (decoded);
    else
        VUtility::VlogMessageString (2, "VControlButtonComponent->VloadXMLAttribute: " + juce::String (name) + " refused, " + reason);
}

/** A picture's bytes are kept with the project unless its name is itself that of an
    embedded picture (compiled in). A name that only finds a resource once converted
    ("a.png" as "a_png") still keeps its bytes. */
bool buttonStoresPicture (const juce::String& name, const juce::MemoryBlock& bytes)
{
    if (bytes.isEmpty())
        return false;
    int size = 0;
    return name.isEmpty() || VUtility::VgetEmbeddedResource (name.toRawUTF8(), size) == nullptr;
}

/** A label as the page script shows it: one line, escaped for a JavaScript string. */
juce::String buttonWebLabel (const juce::String& text)
{
    return VUtility::VescapeJavaScriptString (text.replaceCharacter ('\n', ' '));
}

juce::String buttonLine (const juce::String& text)
{
    return "   " + text + "\n";
}
} // namespace

//==============================================================================
bool VControlButtonComponent::VisActionType (int32_t type) noexcept
{
    return type == actionButton || type == actionColourButton || type == actionRoundButton || type == actionImageButton
        || type == actionCustomButton;
}

bool VControlButtonComponent::VisToggleType (int32_t type) noexcept
{
    return type == toggleButton || type == toggleColourButton || type == toggleRoundButton || type == toggleImageButton
        || type == toggleCustomButton;
}

bool VControlButtonComponent::VisMomentaryType (int32_t type) noexcept
{
    return type == momentaryRoundButton || type == momentaryImageButton || type == momentaryCustomButton;
}

bool VControlButtonComponent::VisImageType (int32_t type) noexcept
{
    return type == actionImageButton || VisTwoImageType (type);
}

bool VControlButtonComponent::VisTwoImageType (int32_t type) noexcept
{
    return type == toggleImageButton || type == momentaryImageButton;
}

juce::String VControlButtonComponent::VgetWebObjectType (int32_t type)
{
    if (type < 1 || type > (int32_t) std::size (buttonWebTypes))
        return {};
    return buttonWebTypes[type - 1];
}

//==============================================================================
void VControlButtonComponent::VobjectInitialize()
{
    buttonType = actionButton;
    buttonText.clear();
    buttonOnText.clear();
    offImageName.clear();
    onImageName.clear();
    offColor.clear();
    offImageIsPanelImage = true;
    onImageIsPanelImage = true;
    offImagePending = false;
    onImagePending = false;
    reverse = false;
    minHoldTime = minimumHoldTime;
    repeatTime = 0;

    VControlBaseComponent::VobjectInitialize();
    // A push button sends its value on every press, even when it is already held.
    VsetForceValueSend (1);
    vsetProxiesReady (false);
}

void VControlButtonComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VControlBaseComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VControlButtonComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VControlButtonComponent::VobjectClone: Invalid object type!");
        return;
    }
    other->buttonType = buttonType;
    other->buttonText = buttonText;
    other->buttonOnText = buttonOnText;
    other->offImageName = offImageName;
    other->onImageName = onImageName;
    other->offColor = offColor;
    VUtility::VcopyMemoryBlock (other->offImageData, offImageData);
    VUtility::VcopyMemoryBlock (other->onImageData, onImageData);
    other->offImageIsPanelImage = offImageIsPanelImage;
    other->onImageIsPanelImage = onImageIsPanelImage;
    other->offImagePending = offImagePending;
    other->onImagePending = onImagePending;
    other->reverse = reverse;
    other->minHoldTime = minHoldTime;
    other->repeatTime = repeatTime;
}

//==============================================================================
// XML

bool VControlButtonComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VControlBaseComponent::VloadXMLAttribute (element))
        return false;

    using A = VXmlAttribute;
    buttonText = element.getStringAttribute ("BUTTON_TEXT");
    buttonOnText = element.getStringAttribute ("BUTTON_ON_TEXT");
    offColor = element.getStringAttribute ("BUTTON_OFF_COLOR");
    offImageName = element.getStringAttribute ("BUTTON_IMG_NAME");
    onImageName = element.getStringAttribute ("BUTTON_ON_IMG_NAME");
    // Names from a file were not entered here: they never lead outside the data folder.
    offImagePending = onImagePending = false;
    buttonReadPicture (element, "BUTTON_IMG_DATA", offImageData);
    buttonReadPicture (element, "BUTTON_ON_IMG_DATA", onImageData);
    offImageIsPanelImage = A::VreadFlag (element, "IMG_SYS");
    onImageIsPanelImage = A::VreadFlag (element, "ON_IMG_SYS");
    reverse = A::VreadFlag (element, "REVERSE");

    // Files of an older form hold one label, for both states.
    if (buttonText.isEmpty() && buttonOnText.isEmpty())
    {
        buttonText = element.getStringAttribute ("NAME");
        buttonOnText = buttonText;
    }

    minHoldTime = A::VreadInt (element, "BUTTON_MIN_HOLD_TIME", minimumHoldTime);
    repeatTime = A::VreadInt (element, "BUTTON_REPEAT_TIME", 0);
    buttonType = A::VreadInt (element, "BUTTON_TYPE", 0);
    definitionName = element.getStringAttribute ("DEF_NAME");

    if (buttonType == 0 && definitionName.isNotEmpty())
        for (int i = 0; i < (int) std::size (buttonDefinitionNames); ++i)
            if (definitionName == buttonDefinitionNames[i])
                buttonType = i + 1;

    if (VisActionType (buttonType))
        VsetForceValueSend (1);
    return true;
}

bool VControlButtonComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VControlBaseComponent::VsaveXMLAttribute (stream, contextA, contextB))
        return false;

    using A = VXmlAttribute;
    const bool image = VisImageType (buttonType);
    const bool twoImages = VisTwoImageType (buttonType);
    const bool withNames = contextB == VdefinitionNameContext();

    const std::tuple<const char*, const juce::String*, bool> texts[] = {
        { "BUTTON_TEXT", &buttonText, true },
        { "BUTTON_ON_TEXT", &buttonOnText, true },
        { "BUTTON_OFF_COLOR", &offColor, true },
        { "BUTTON_IMG_NAME", &offImageName, image },
        { "BUTTON_ON_IMG_NAME", &onImageName, twoImages }
    };
    for (const auto& [name, text, wanted] : texts)
        if (wanted && text->isNotEmpty() && ! A::VwriteEscaped (stream, name, *text))
            return false;

    if (image && buttonStoresPicture (offImageName, offImageData) && ! A::Vwrite (stream, "BUTTON_IMG_DATA", offImageData.toBase64Encoding()))
        return false;
    if (twoImages && buttonStoresPicture (onImageName, onImageData) && ! A::Vwrite (stream, "BUTTON_ON_IMG_DATA", onImageData.toBase64Encoding()))
        return false;
    if (image && offImageIsPanelImage && ! A::Vwrite (stream, "IMG_SYS", "TRUE"))
        return false;
    if (twoImages && onImageIsPanelImage && ! A::Vwrite (stream, "ON_IMG_SYS", "TRUE"))
        return false;
    if (buttonType != 0 && ! A::VwriteInt (stream, "BUTTON_TYPE", buttonType))
        return false;
    if (withNames && buttonOnText.isNotEmpty() && ! A::VwriteEscaped (stream, "NAME", buttonOnText))
        return false;
    if (reverse && ! A::Vwrite (stream, "REVERSE", "TRUE"))
        return false;
    if (minHoldTime > minimumHoldTime && ! A::VwriteInt (stream, "BUTTON_MIN_HOLD_TIME", minHoldTime))
        return false;
    if (repeatTime > 0 && ! A::VwriteInt (stream, "BUTTON_REPEAT_TIME", repeatTime))
        return false;
    // Escaped like every other text: a quote in the name would corrupt the project.
    if (withNames && definitionName.isNotEmpty() && ! A::VwriteEscaped (stream, "DEF_NAME", definitionName))
        return false;
    return true;
}

//==============================================================================
// Properties

bool VControlButtonComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VControlBaseComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;

    const bool locked = VisReadOnlyRow (allowEdit, allowEdit2);
    const auto type = buttonType;
    const bool twoState = VisToggleType (type) || VisMomentaryType (type);

    table.VsetPropertyValue (buttonTypeRow, locked, type);
    if (twoState && type != toggleImageButton && type != momentaryImageButton)
        table.VsetPropertyValue (buttonOnTextRow, locked, buttonOnText);
    if (! VisImageType (type))
        table.VsetPropertyValue (buttonTextRow, locked, buttonText);
    if (VisTwoImageType (type))
        table.VsetPropertyValue (buttonOnImageRow, locked, onImageName);
    if (VisImageType (type))
        table.VsetPropertyValue (buttonOffImageRow, locked, offImageName);
    table.VsetPropertyValue (buttonReverseRow, locked, reverse);

    if (VisActionType (type))
    {
        if (VgetValueLabels().isEmpty())
            table.VsetPropertyValue (buttonValueTextRow, locked, VgetValueText (VgetFixedValue()));
        else
            VControlKindBody::VfillLabelChoiceRow (*this, table, buttonValueChoiceRow, locked);
    }

    if (type == toggleColourButton || type == toggleRoundButton || type == toggleCustomButton || type == momentaryRoundButton
        || type == momentaryCustomButton)
        table.VsetPropertyValue (buttonOffColourRow, locked, offColor);
    if (VisMomentaryType (type))
    {
        table.VsetPropertyValue (buttonHoldTimeRow, locked, minHoldTime);
        table.VsetPropertyValue (buttonRepeatTimeRow, locked, repeatTime);
    }
    // The plain buttons take their colour from the look, not from the control.
    if (type == actionButton || type == toggleButton)
        table.VclearEntry (buttonColourRow);
    return true;
}

bool VControlButtonComponent::vupdateActionChoice (const juce::String& text)
{
    const auto labels = VgetValueLabels();
    const auto numbers = VgetValueLabelIDs();
    const auto index = labels.indexOf (text);
    if (index < 0 || index >= numbers.size() || numbers[index] < 1)
        return false;
    const auto value = numbers[index] - 1;
    if (value == VgetFixedValue())
        return false;
    VsetFixedValue (value);
    return true;
}

bool VControlButtonComponent::vchangeType (int32_t type)
{
    if (type == buttonType || type < actionButton || type > momentaryCustomButton)
        return false;

    const bool wasAction = VisActionType (buttonType);
    const bool becomesAction = VisActionType (type);
    if (wasAction && ! becomesAction)
        VsetFixedValue (-1);
    else if (! wasAction && becomesAction)
        VsetFixedValue (VgetControlMinValue());
    buttonType = type;
    if (becomesAction)
        vclearOwnRange();
    // Two-state buttons send only what changes; a push button sends on every press.
    VsetForceValueSend (becomesAction ? 1 : 0);
    return true;
}

bool VControlButtonComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    if (VControlBaseComponent::VupdateObjectProperty (propertyNumber, value))
        return true;

    bool changed = true;
    switch (propertyNumber)
    {
        case buttonValueTextRow:
            if (! VControlKindBody::VtakeFixedValueText (*this, value, changed))
                return false;
            break;

        case buttonValueChoiceRow:
            changed = vupdateActionChoice (value.toString());
            break;

        case buttonReverseRow:  reverse = (bool) value; break;
        case buttonOnTextRow:   buttonOnText = value.toString(); break;
        case buttonTextRow:     buttonText = value.toString(); break;

        case buttonOnImageRow:
            onImageName = value.toString();
            onImagePending = true;
            break;

        case buttonOffImageRow:
            offImageName = value.toString();
            offImagePending = true;
            break;

        case buttonOffColourRow:
        {
            const auto text = value.toString();
            offColor = text == "DEFAULT" ? juce::String() : text;
            break;
        }

        case buttonTypeRow:
            changed = vchangeType ((int) value);
            break;

        case buttonHoldTimeRow:
        {
            const auto time = juce::jmax (minimumHoldTime, (int32_t) (int) value);
            changed = time != minHoldTime;
            if (changed)
                minHoldTime = time;
            break;
        }

        case buttonRepeatTimeRow:
        {
            const auto time = (int32_t) (int) value;
            changed = time != repeatTime;
            if (changed)
                repeatTime = time;
            break;
        }

        default:
            return false;
    }
    return VControlKindBody::VfinishEdit (*this, changed);
}

//==============================================================================
// Pictures

bool VControlButtonComponent::VloadOffImage (juce::String& message)
{
    juce::MemoryBlock bytes;
    if (! VUtility::VreadPictureFile (offImageName, offImagePending, bytes, message))
        return false;
    offImageData = std::move (bytes);
    offImagePending = false;
    return true;
}

bool VControlButtonComponent::VloadOnImage (juce::String& message)
{
    juce::MemoryBlock bytes;
    if (! VUtility::VreadPictureFile (onImageName, onImagePending, bytes, message))
        return false;
    onImageData = std::move (bytes);
    onImagePending = false;
    return true;
}

bool VControlButtonComponent::VloadOffImageFile (const juce::String& fileName, juce::String& message)
{
    return VUtility::VreadPictureFilePath (fileName, offImageData, message);
}

bool VControlButtonComponent::VloadOnImageFile (const juce::String& fileName, juce::String& message)
{
    return VUtility::VreadPictureFilePath (fileName, onImageData, message);
}

bool VControlButtonComponent::VregisterPanelImage (VBorelinePanelImageConfig& images, int32_t& warning, juce::String& report)
{
    const auto registerPicture = [&] (juce::String& name, const juce::MemoryBlock& bytes, bool& panelImage)
    {
        if (! bytes.isEmpty())
        {
            name = images.VaddPanelImage (bytes);
            panelImage = true;
        }
        else if (name.isNotEmpty())
        {
            if (warning == 0)
                warning = 1;
            report << VUtility::VgetMessageText (emptyPictureMessage) << name << "\n";
        }
    };

    if (VisImageType (buttonType))
        registerPicture (offImageName, offImageData, offImageIsPanelImage);
    if (VisTwoImageType (buttonType))
        registerPicture (onImageName, onImageData, onImageIsPanelImage);
    return true;
}

//==============================================================================
// Web panel export

juce::String VControlButtonComponent::vgetWebHtmlBlock() const
{
    const char* comment = VisActionType (buttonType)      ? "<!-- Action Button -->"
                        : VisToggleType (buttonType)      ? "<!-- Toggle Button -->"
                        : VisMomentaryType (buttonType)   ? "<!-- Momentary Button -->"
                                                          : nullptr;
    if (comment == nullptr)
        return {};
    const auto id = "V_" + juce::String (VgetObjectID()) + "_";
    return buttonLine (comment) + buttonLine ("<div class=\"VButtonObject\" id=\"" + id + "Obj\" >")
         + buttonLine ("<div class=\"VButtonOffMask\" id=\"" + id + "OffMask\"></div>")
         + buttonLine ("<div class=\"VButtonName\" id=\"" + id + "Name\"></div>")
         + buttonLine ("<div class=\"VButtonAction\" id=\"" + id + "Action\"></div>")
         + buttonLine ("<div class=\"VControlOff\" id=\"" + id + "Off\"></div>") + buttonLine ("</div>");
}

bool VControlButtonComponent::VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script, void* contextA, void* contextB,
                                                 void* contextC)
{
    if (! VControlKindBody::VopenWebEntry (*this, "VControlButtonComponent", VgetWebObjectType (buttonType), html, script, contextA,
                                           contextB, contextC))
        return false;

    // Every text below was typed by the user: each is escaped as the string it stands in.
    using VUtility::VescapeJavaScriptString;
    juce::String tail;
    if (buttonType == actionImageButton)
        tail << ",\nimage:\"" << VescapeJavaScriptString (offImageName) << "\"";
    else if (VisTwoImageType (buttonType))
        tail << ",\nimage:\"" << VescapeJavaScriptString (offImageName) << "\", onImage:\"" << VescapeJavaScriptString (onImageName) << "\"";

    if (VisActionType (buttonType))
        tail << ",\nobjLabel:\"" << buttonWebLabel (buttonText) << "\", actionValue:" << VgetFixedValue() << "\n";
    else if (VisToggleType (buttonType) || VisMomentaryType (buttonType))
        tail << ",\nobjLabel:\"" << buttonWebLabel (buttonText) << "\", objOnLabel:\"" << buttonWebLabel (buttonOnText)
             << "\", objOffColor:\"" << VescapeJavaScriptString (offColor) << "\", reverse:" << (reverse ? "true" : "false") << "\n";
    tail << "\n};\n";
    return VControlKindBody::VcloseWebEntry (*html, *script, tail, vgetWebHtmlBlock());
}
