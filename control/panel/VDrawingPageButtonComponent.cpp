/*
 * Carries a page button's type, target page, label and picture through the life of a panel object:
 * setup, cloning, project XML, the property table, and the HTML and JavaScript of a web panel.
 * Filling the table and taking an edit share the same row numbers, and picture work is passed on
 * to the `VDrawingPicture` member. Registering the picture can rename it, and the web entry prints
 * whatever name stands at that moment, so registration has to come first if the entry is to carry
 * the list's name. The two logout buttons inherit all of this and only blank the target page row.
 */
#include "control/panel/VDrawingPageButtonComponent.h"

#include "control/panel/VControlPanelContainer.h"
#include "core/VLog.h"
#include "core/VTextUtil.h"
#include "core/VXmlEnvelope.h"
#include "model/devices/boreline/VBorelineSMDevice.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"

namespace
{
// Both `VfillObjectProperties` and `VupdateObjectProperty` use these numbers, so an edited row
// comes back to the field it was filled from.
enum PageButtonRow
{
    pageNameRow = 21,
    buttonLabelRow = 83,
    buttonImageRow = 84,
    pageButtonTypeRow = 85
};
} // namespace

void VDrawingPageButtonComponent::VobjectInitialize()
{
    vinitialiseAs (80, 40, baseKindFlags);
    buttonType = textButton;
    pageName.clear();
    buttonLabel.clear();
    picture.Vreset();
}

void VDrawingPageButtonComponent::VobjectClone (VBaseObject* target, bool deep)
{
    // The base part is copied before the class check, so a target refused below has already been
    // through the base's clone.
    VDragableComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VDrawingPageButtonComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VDrawingPageButtonComponent::VobjectClone: Invalid object type!");
        return;
    }
    other->buttonType = buttonType;
    other->pageName = pageName;
    other->buttonLabel = buttonLabel;
    // The pending mark travels with the name and bytes: a name entered but not yet loaded is still
    // pending in the clone.
    other->picture = picture;
}

bool VDrawingPageButtonComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VDragableComponent::VloadXMLAttribute (element))
        return false;
    // The number is kept without a range check. A type of 0, for instance, survives load and save,
    // shows neither the label nor the image row and is exported with an empty type name.
    buttonType = VXmlAttribute::VreadInt (element, "BUTTON_TYPE", textButton);
    pageName = element.getStringAttribute ("PAGE_NAME");
    buttonLabel = element.getStringAttribute ("NAME");
    picture.VreadXML (element, "VDrawingPageButtonComponent");
    return true;
}

bool VDrawingPageButtonComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    using A = VXmlAttribute;
    // The chain stops at the first failed write. An empty text counts as success and writes
    // nothing, which loads back as an empty text.
    return VDragableComponent::VsaveXMLAttribute (stream, contextA, contextB)
        // Always written: a missing type reads as a text button, so leaving out 0 would
        // turn a type-0 button into a text button at the next load.
        && A::VwriteInt (stream, "BUTTON_TYPE", buttonType)
        && (pageName.isEmpty() || A::VwriteEscaped (stream, "PAGE_NAME", pageName))
        && (buttonLabel.isEmpty() || A::VwriteEscaped (stream, "NAME", buttonLabel))
        && picture.VwriteXML (stream);
}

bool VDrawingPageButtonComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VDragableComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;
    const bool readOnly = VisReadOnlyRow (allowEdit, allowEdit2);
    table.VsetPropertyValue (pageButtonTypeRow, readOnly, buttonType);
    table.VsetPropertyValue (pageNameRow, readOnly, pageName);
    if (buttonType == textButton)
        table.VsetPropertyValue (buttonLabelRow, readOnly, buttonLabel);
    else if (buttonType == pictureButton)
        table.VsetPropertyValue (buttonImageRow, readOnly, picture.name);
    return true;
}

bool VDrawingPageButtonComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    // Rows the base accepts end here with true; the switch sees just the ones it turned down.
    if (VDragableComponent::VupdateObjectProperty (propertyNumber, value))
        return true;
    switch (propertyNumber)
    {
        case pageNameRow:
            pageName = value.toString();
            break;
        case buttonLabelRow:
            buttonLabel = value.toString();
            break;
        case buttonImageRow:
            // Unlike the image element's, an emptied name keeps the bytes.
            picture.name = value.toString();
            // No bytes are read here. The previous ones stay beside the new name until
            // `VloadImageData` succeeds.
            picture.loadPending = true;
            break;
        case pageButtonTypeRow:
        {
            const int32_t type = (int) value;
            if (type == buttonType)
                return false;
            buttonType = type;
            break;
        }
        default:
            return false;
    }
    // Reached by a real change of type, but by the name, label and image rows even when the text
    // entered equals the old one.
    VsetModified (true);
    return true;
}

juce::String VDrawingPageButtonComponent::VgetWebPageLink (const juce::String& pageName)
{
    // The page file is named as the web panel pages name theirs; encoded, no character
    // of a crafted page name can leave the address or the script string around it.
    return "cgi/VLogin.php?PAGE=" + VBorelineSMDevice::VencodePageLink (VControlPanelWebContainer::VgetWebPageFileName (pageName));
}

juce::String VDrawingPageButtonComponent::vgetSiteWebPageLink() const
{
    // The file the page of that name got on this button's site: pages whose names
    // give the same file name are told apart there.
    return "cgi/VLogin.php?PAGE=" + VBorelineSMDevice::VencodePageLink (VControlPanelWebContainer::VfindWebPageFileName (this, pageName));
}

bool VDrawingPageButtonComponent::VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script, void* contextA,
                                                     void* contextB, void* contextC)
{
    const char* type = buttonType == textButton ? "PageButton" : buttonType == pictureButton ? "PageImageButton" : "";
    // This opens the script entry that the tail below closes with "};", so nothing may be written
    // to the script between the two. Both streams must be non-null once it has returned true.
    if (! vwriteWebEntryStart (html, script, contextA, contextB, contextC, type, "VDrawingPageButtonComponent"))
        return false;

    using VUtility::VescapeJavaScriptString;
    juce::String tail;
    if (buttonType == pictureButton)
        tail << "image:\"" << VescapeJavaScriptString (picture.name) << "\", ";
    // A line feed in the label becomes a space, so "Main" and "Page" on two lines are exported as
    // "Main Page".
    tail << "objLabel:\"" << VescapeJavaScriptString (buttonLabel.replaceCharacter ('\n', ' ')) << "\", "
         << "page:\"" << vgetSiteWebPageLink() << "\"\n\n};\n";
    VUtility::VwriteToStream (*script, tail);

    // The three element ids derive from the object ID: object 12 gives V_12_Obj, V_12_Name and
    // V_12_Action.
    const auto id = "V_" + juce::String (VgetObjectID());
    VUtility::VwriteToStream (*html, "   <!-- Page Button -->\n   <div class=\"VButtonObject\" id=\"" + id + "_Obj\" >\n"
                                     "   <div class=\"VButtonName\" id=\"" + id + "_Name\"></div>\n"
                                     "   <div class=\"VButtonAction\" id=\"" + id + "_Action\"></div>\n   </div>\n");
    return true;
}

bool VDrawingPageButtonComponent::VregisterPanelImage (VBorelinePanelImageConfig& images, int32_t& warning, juce::String& report)
{
    picture.Vregister (images, warning, report);
    return true;
}

//==============================================================================
bool VDrawingPageLogoutButtonComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VDrawingPageButtonComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;
    // Has to follow the base call, which fills this row for every type. The field itself is
    // untouched and is still loaded, saved and written into the web link.
    table.VclearEntry (pageNameRow);
    return true;
}

bool VDrawingPanelLogoutButtonComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VDrawingPageButtonComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;
    // Cleared after filling for the same reason as in the page logout button.
    table.VclearEntry (pageNameRow);
    return true;
}
