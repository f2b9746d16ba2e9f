/*
 * Adds a name to the sizable component and carries it through cloning, XML, the property display,
 * parts-list rows, DXF drawings and web page scripts. Most overrides run the sizable base first
 * and stop if it reports failure, so the name follows the base's output. An edit in the property
 * display goes from VupdateObjectProperty to VreplaceName, which changes the parent container's
 * registry before the field. Initialising, cloning and loading write the field directly and leave
 * the registry alone.
 */
#include "model/connectivity/VNamedComponent.h"

#include "core/VAlertHelpers.h"
#include "core/VColourNames.h"
#include "core/VLog.h"
#include "core/VTextUtil.h"
#include "core/VXmlEnvelope.h"
#include "model/containers/VBaseContainer.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"
#include "texts/VTextTables.h"
#include "export/dxf/VDXFEntityWriter.h"

namespace
{
constexpr int nameRow = 1;
constexpr int emptyNameMessage = 90;
constexpr int nameUsedMessage = 155;
} // namespace

VNamedComponent::VNamedComponent() = default;
VNamedComponent::~VNamedComponent() = default;

void VNamedComponent::VobjectInitialize()
{
    name = "Name";
    VSizableComponent::VobjectInitialize();
}

void VNamedComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VSizableComponent::VobjectClone (target, deep);
    // A target that is sizable but has no name has already received the sizable part when this
    // cast fails.
    auto* other = dynamic_cast<VNamedComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VNamedComponent::VobjectClone: Invalid object type!");
        return;
    }
    other->name = name;
}

bool VNamedComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VSizableComponent::VloadXMLAttribute (element))
        return false;
    name = VXmlAttribute::VreadOwnText (element, "NAME");
    return true;
}

bool VNamedComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VSizableComponent::VsaveXMLAttribute (stream, contextA, contextB))
        return false;
    // An empty name counts as a successful save with nothing written.
    return name.isEmpty() || VXmlAttribute::VwriteEscaped (stream, "NAME", name);
}

bool VNamedComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    VSizableComponent::VfillObjectProperties (table, allowEdit, allowEdit2);
    table.VsetPropertyValue (nameRow, VisReadOnlyRow (allowEdit, allowEdit2), name);
    return true;
}

bool VNamedComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    // False from the base can mean a refused row or an unknown one; either way only row 1 is still
    // handled below.
    if (VSizableComponent::VupdateObjectProperty (propertyNumber, value))
        return true;
    if (propertyNumber != nameRow)
        return false;

    const auto newName = value.toString();
    // Tested before the empty check, so confirming an unchanged name neither warns nor marks the
    // object modified.
    if (newName == name)
        return false;

    if (newName.isEmpty())
    {
        VUtility::VshowWarningOkCancel (VUtility::VgetMessageText (emptyNameMessage));
        return false;
    }

    if (! VreplaceName (newName))
    {
        VUtility::VshowWarningOkCancel (VUtility::VgetMessageText (nameUsedMessage));
        return false;
    }

    VsetModified (true);
    return true;
}

bool VNamedComponent::VreplaceName (const juce::String& newName)
{
    if (newName == name)
        return true;

    auto* container = dynamic_cast<VBaseContainer*> (VgetParent());
    if (container == nullptr)
    {
        VUtility::VlogMessage (1, "VNamedComponent::VreplaceName: Error container is null");
        return false;
    }

    // The new name is reserved while the old one is still held, so a refusal here leaves the
    // registry and the component as they were.
    if (! container->VreserveChildName (newName))
    {
        VUtility::VlogMessageString (1, "VNamedComponent::VreplaceName: Cannot use name :" + newName + " in container");
        return false;
    }

    if (! container->VreleaseChildName (name))
    {
        VUtility::VlogMessageString (1, "VNamedComponent::VreplaceName: Cannot release name :" + name + " in container");
        // The rename does not happen: the new name must not stay taken.
        container->VreleaseChildName (newName);
        return false;
    }

    name = newName;
    return true;
}

void VNamedComponent::VfillBOMList (VBOMData* row, bool include, bool& added, juce::OwnedArray<VBOMData>& rows,
                                    bool firstCounter, int32_t& counterA, int32_t& counterB)
{
    if (row == nullptr)
    {
        VUtility::VlogMessage (1, "VNamedComponent::VfillBOMList: null bomData");
        return;
    }

    row->deviceName = name;
    if (firstCounter)
        ++counterA;
    else
        ++counterB;
    // Both numbers are written after the count: with counters 4 and 2 and firstCounter true, the
    // row gets item 5 and cable 2.
    row->itemNumber = counterA;
    row->cableNumber = counterB;

    if (include)
    {
        // The owned array deletes the row from here on. Without include the row stays with the
        // caller, and added is left untouched, so the caller must set it to false beforehand.
        added = true;
        rows.add (row);
    }
}

//==============================================================================
bool VNamedComponent::VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin,
                                              juce::Point<int> secondPoint, int* handleCounter, uint32_t)
{
    if (! VSizableComponent::VgenerateDXFWithColour (stream, origin, secondPoint, handleCounter, 0xFF000000u))
        return false;
    if (VisDrawingPage())
        return true;

    int32_t localCounter = 0;
    auto& counter = handleCounter != nullptr ? *handleCounter : localCounter;
    // With origin (0, 1000), position (20, 40) and width 100, the bar starts at (23, 958) and is
    // 94 wide, leaving 3 units free on each side.
    const int32_t barX = origin.x + VgetX() + 3;
    const int32_t barY = origin.y - VgetY() - 2;
    const int32_t barWidth = VgetWidth() - 6;
    const auto fill = (uint32_t) VUtility::VfindColourByName (VgetComponentColour()) & 0xFFFFFFu;
    const auto text = (uint32_t) VUtility::VfindColourByName (VgetTextColour()) & 0xFFFFFFu;
    // The font size is halved as an integer before the cast: 15 gives 7.0, not 7.5.
    return VUtility::VwriteDXFRoundedRectangleHatch (stream, counter, barX, barY, barWidth, 15, 4, fill)
        && VUtility::VwriteDXFText (stream, counter, name, barWidth, 15, (float) (VgetFontSize() / 2), 5, text, barX, barY);
}

bool VNamedComponent::VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script,
                                         void* contextA, void* contextB, void* contextC)
{
    // The base returns false for a null script stream, which is what allows the dereference below.
    if (! VSizableComponent::VgenerateWebFiles (html, script, contextA, contextB, contextC))
        return false;
    const auto label = VUtility::VescapeJavaScriptString (name.replace ("\n", " "));
    return VUtility::VwriteToStream (*script, "objLabel:\"" + label + "\",\n");
}
