/*
 * Carries one picture, a name with its bytes, through project XML, the property display, the
 * drawing export and the web export. Each override runs the inherited step or the shared web entry
 * start first and adds the picture afterwards, the DXF method excepted, which writes the image
 * alone. An edited name only marks the bytes as due for loading; the reading itself happens later
 * through the picture. The drawing export lends out a pointer to the bytes, so the element has to
 * stay alive and in place until they have been used.
 */
#include "control/panel/VDrawingImageComponent.h"

#include "core/VLog.h"
#include "core/VTextUtil.h"
#include "core/VXmlEnvelope.h"
#include "export/dxf/VDXFDocumentWriter.h"
#include "export/dxf/VDXFEntityWriter.h"
#include "export/dxf/VDXFExportState.h"
#include "model/object/VObjectPropertyTable.h"

namespace
{
// Filling and updating share this number, so an edit of the shown row comes back to the same
// field.
constexpr int imageNameRow = 31;
} // namespace

void VDrawingImageComponent::VobjectInitialize()
{
    vinitialiseAs (60, 60, baseKindFlags);
    picture.Vreset();
}

void VDrawingImageComponent::VobjectClone (VBaseObject* target, bool deep)
{
    // The inherited fields are handed over before the kind is checked, so a target of another kind
    // gets those but no picture. The picture is copied whatever `deep` says.
    VDragableComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VDrawingImageComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VDrawingImageComponent::VobjectClone: Invalid object type!");
        return;
    }
    other->picture = picture;
}

bool VDrawingImageComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VDragableComponent::VloadXMLAttribute (element))
        return false;
    picture.VreadXML (element, "VDrawingImageComponent");
    return true;
}

bool VDrawingImageComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    return VDragableComponent::VsaveXMLAttribute (stream, contextA, contextB) && picture.VwriteXML (stream);
}

bool VDrawingImageComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VDragableComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;
    table.VsetPropertyValue (imageNameRow, VisReadOnlyRow (allowEdit, allowEdit2), picture.name);
    return true;
}

bool VDrawingImageComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    // The base has first claim on every row; only a row it declines is compared with the picture's
    // own.
    if (VDragableComponent::VupdateObjectProperty (propertyNumber, value))
        return true;
    if (propertyNumber != imageNameRow)
        return false;
    // Going from one name to another leaves the old bytes in place with `loadPending` set until a
    // load replaces them.
    picture.name = value.toString();
    picture.loadPending = picture.name.isNotEmpty();
    if (picture.name.isEmpty())
        picture.data.reset();
    VsetModified (true);
    return true;
}

bool VDrawingImageComponent::VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int>,
                                                     int* handleCounter, uint32_t)
{
    // A caller writing several elements passes its counter so that the handles run on; without
    // one, numbering starts at 0 for this element alone.
    int32_t localCounter = 0;
    auto& counter = handleCounter != nullptr ? *handleCounter : localCounter;
    const auto referenceName = VUtility::VgetFileBaseName (picture.name) + ".png";
    // A non-empty definition list is what tells the export that the drawing holds pictures.
    auto* definition = VUtility::VaddDXFImageDefinition (VDXFExportState::VgetInstance(), referenceName, counter);
    definition->data = &picture.data;
    // Panel y grows downward and drawing y upward, hence the subtraction: with the origin at (100,
    // 500), an element at (20, 30) lands at (120, 470).
    return VUtility::VwriteDXFImage (stream, counter, VgetWidth(), *definition, origin.x + VgetX(), origin.y - VgetY());
}

bool VDrawingImageComponent::VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script, void* contextA, void* contextB,
                                                void* contextC)
{
    // Success means both streams exist, so they are dereferenced below without a test. The start
    // leaves the script object open; the "};" written here closes it.
    if (! vwriteWebEntryStart (html, script, contextA, contextB, contextC, "Image", "VDrawingImageComponent"))
        return false;
    // The name comes from the project: it must stay inside its string and its script.
    VUtility::VwriteToStream (*script, "image:\"" + VUtility::VescapeJavaScriptString (picture.name) + "\"\n\n};\n");
    VUtility::VwriteToStream (*html, "   <!-- Image -->\n   <div class=\"VImageObject\" id=\"V_" + juce::String (VgetObjectID())
                                         + "_Obj\" ></div>\n");
    return true;
}

bool VDrawingImageComponent::VregisterPanelImage (VBorelinePanelImageConfig& images, int32_t& warning, juce::String& report)
{
    picture.Vregister (images, warning, report);
    return true;
}
