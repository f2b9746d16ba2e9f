/*
 * Keeps five texts that describe a cable and carries them through cloning, XML, the property table
 * and the bill of materials. In DXF drawings the cable takes its colour from one of them and its
 * label from two others. The network cables also tell which device and channel feed them, by going
 * from the link to its source point and on to that point's parent; the network points call these
 * methods for the cable at their input. The Dante detail link is set up as non-editable and
 * refuses cloning.
 */
#include "model/system/VSystemLink.h"

#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/system/VLinkSourceDevice.h"
#include "model/system/VSystemIO.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"
#include "export/dxf/VDXFEntityWriter.h"
#include "export/dxf/VDXFExportState.h"

#include <cmath>

namespace
{
// The table is filled under these numbers and edits come back under them, so both methods must use
// the same set.
enum CableRow
{
    cableIDRow = 34,
    cableTypeRow = 38,
    cableLengthRow = 39,
    cableDescriptionRow = 40,
    cableColourRow = 41
};

constexpr uint32_t labelBoxColour = 0xffff00;
constexpr int labelHeight = 6;
} // namespace

VSystemLink::VSystemLink() = default;
VSystemLink::~VSystemLink() = default;

void VSystemLink::VobjectInitialize()
{
    cableID.clear();
    cableType.clear();
    cableLength.clear();
    cableDescription.clear();
    cableColour.clear();
    VLink::VobjectInitialize();
}

void VSystemLink::VobjectClone (VBaseObject* target, bool deep)
{
    // The base clone runs before the class check, so a target of another class has already been
    // through it when the message is logged. A null target ends in the same message.
    VLink::VobjectClone (target, deep);
    auto* other = dynamic_cast<VSystemLink*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VSystemLink::VobjectClone: Invalid object type!");
        return;
    }
    other->VsetCableTexts (cableID, cableType, cableLength, cableDescription, cableColour);
}

// Stores the texts as given: it neither marks the link as modified nor turns colour names such as
// "DEFAULT" into an empty text, both of which VupdateObjectProperty does.
void VSystemLink::VsetCableTexts (const juce::String& id, const juce::String& type, const juce::String& length,
                                  const juce::String& description, const juce::String& colour)
{
    cableID = id;
    cableType = type;
    cableLength = length;
    cableDescription = description;
    cableColour = colour;
}

//==============================================================================
bool VSystemLink::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VLink::VloadXMLAttribute (element))
        return false;
    // A missing attribute reads as an empty text, which matches the save, where empty texts are
    // left out. Loading therefore replaces all five older values.
    cableID = element.getStringAttribute ("CABLE");
    cableType = element.getStringAttribute ("CABLE_TYPE");
    cableLength = element.getStringAttribute ("CABLE_LENGTH");
    cableDescription = element.getStringAttribute ("CABLE_DESC");
    cableColour = element.getStringAttribute ("CABLE_COLOR");
    return true;
}

bool VSystemLink::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VLink::VsaveXMLAttribute (stream, contextA, contextB))
        return false;
    const std::pair<const char*, const juce::String*> texts[] = {
        { "CABLE", &cableID }, { "CABLE_TYPE", &cableType }, { "CABLE_LENGTH", &cableLength },
        { "CABLE_DESC", &cableDescription }, { "CABLE_COLOR", &cableColour }
    };
    // Empty texts write nothing, and the first failed write ends the save. The order of the table
    // is the order of the attributes in the element.
    for (const auto& [name, text] : texts)
        if (text->isNotEmpty() && ! VXmlAttribute::VwriteEscaped (stream, name, *text))
            return false;
    return true;
}

bool VSystemLink::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    const auto tag = VgetElementTag();
    if (tag.isEmpty())
        return VLink::VsaveXML (stream, mode, contextA, contextB);
    // With a tag, the element is written here in full instead of through VLink::VsaveXML: the
    // attributes come straight from VsaveXMLAttribute, this code closes the start tag, and the
    // mode has no effect.
    return VUtility::VwriteToStream (stream, "\n<" + tag)
        && VsaveXMLAttribute (stream, contextA, contextB)
        && VUtility::VwriteToStream (stream, ">\n</" + tag + ">");
}

//==============================================================================
bool VSystemLink::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VLink::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;
    const bool readOnly = ! allowEdit;
    table.VsetPropertyValue (cableIDRow, readOnly, cableID);
    table.VsetPropertyValue (cableTypeRow, readOnly, cableType);
    table.VsetPropertyValue (cableLengthRow, readOnly, cableLength);
    table.VsetPropertyValue (cableDescriptionRow, readOnly, cableDescription);
    table.VsetPropertyValue (cableColourRow, readOnly, cableColour);
    return true;
}

bool VSystemLink::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    // The base is asked first, so a row number that it accepts does not reach the switch below.
    if (VLink::VupdateObjectProperty (propertyNumber, value))
        return true;

    const auto text = value.toString();
    switch (propertyNumber)
    {
        case cableIDRow:          cableID = text; break;
        case cableTypeRow:        cableType = text; break;
        case cableLengthRow:      cableLength = text; break;
        case cableDescriptionRow: cableDescription = text; break;
        // The comparison respects case. "DEFAULT" is stored as an empty text, so the cable is
        // drawn in the default colour and CABLE_COLOR is not saved; "Red" is stored unchanged.
        case cableColourRow:
            // Both names stand for "no colour of its own" in the colour choice.
            cableColour = (text == "TransparentBlack" || text == "DEFAULT") ? juce::String() : text;
            break;
        default:
            // Returns before the link is marked as modified, so an unknown row number leaves no
            // trace.
            return false;
    }
    VsetModified (true);
    return true;
}

//==============================================================================
void VSystemLink::VfillBOMList (VBOMData* entry, bool create, bool& added, juce::OwnedArray<VBOMData>& list,
                                bool counterChoice, int32_t& counterA, int32_t& counterB)
{
    if (entry == nullptr)
    {
        VUtility::VlogMessage (1, "VSystemLink::VfillBOMList: null bomData");
        return;
    }
    // The row is filled before the base call receives it. The colour is the one cable text that
    // does not go into it.
    entry->wireType = cableType;
    entry->cableID = cableID;
    entry->length = cableLength;
    entry->description = cableDescription;
    VLink::VfillBOMList (entry, create, added, list, counterChoice, counterA, counterB);
}

//==============================================================================
uint32_t VSystemLink::VgetDrawingColour() const
{
    if (cableColour.isEmpty())
        return defaultCableColour;
    // An unknown name gives transparent black, whose ARGB value is 0, and not the default cable
    // colour.
    return juce::Colours::findColourForName (cableColour, juce::Colours::transparentBlack).getARGB();
}

juce::String VSystemLink::VgetLabel() const
{
    // Type "Cat6" with ID "12" gives "Cat6 ID:12", and the ID alone gives "ID:12" without a
    // leading space. With neither, the label is empty and the drawing gets no label box.
    auto label = cableType;
    if (cableID.isNotEmpty())
    {
        if (label.isNotEmpty())
            label << " ";
        label << "ID:" << cableID;
    }
    return label;
}

bool VSystemLink::VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                          int* handleCounter, uint32_t)
{
    int32_t localCounter = 0;
    auto& counter = handleCounter != nullptr ? *handleCounter : localCounter;
    // The cable's own colour replaces the one the caller passed, which is not used.
    if (! VLink::VgenerateDXFWithColour (stream, origin, secondPoint, &counter, VgetDrawingColour()))
        return false;

    const auto label = VgetLabel();
    if (label.isEmpty())
        return true;

    const auto& state = VDXFExportState::VgetInstance();
    const auto start = VgetStartPosition();
    // The width is estimated from the text length and rounded down: 8 characters give 38.6, so 38.
    const int32_t width = (int32_t) (label.length() * 4.7 + 1.0);
    // The label lies on the side towards which the cable leaves its start, 2 units away. With no
    // offset, a start at 100 and a width of 38, a first bend at 150 puts the box at 102, and one
    // at 80 puts it at 60, ending at 98. A bend straight above or below counts as left.
    const int32_t x = start.x < VgetBendPoint (0).x ? state.containerOffsetX + start.x + 2
                                                    : state.containerOffsetX + start.x - width - 2;
    // Subtracted because DXF y grows upwards: an offset of 500 and a start at 200 give 299.
    const int32_t y = state.containerOffsetY - start.y - 1;
    return VUtility::VaddDXFRectangleHatch (stream, counter, width, labelHeight, labelBoxColour, x, y)
        && VUtility::VwriteDXFText (stream, counter, label, width, labelHeight, 5.0f, 4, 0, x + 1, y);
}

//==============================================================================
void VSystemDanteConnectionDetailLink::VobjectInitialize()
{
    detailValue = 0;
    removalPending = false;
    VSystemLink::VobjectInitialize();
    // Comes after the base initialisation, so that cannot undo it.
    VsetNonEditable (true);
}

void VSystemDanteConnectionDetailLink::VobjectClone (VBaseObject*, bool)
{
    VUtility::VlogMessage (1, "VSystemDanteConnectionDetailLink::VobjectClone: Does NOT support object clone for Dante Connection Detail Link!");
}

//==============================================================================
namespace
{
/** The source point when it is of the class and sits on a device, with that device. */
template <class PointClass>
PointClass* sourcePointOnDevice (const VLink& link, VLinkSourceDevice*& device)
{
    // Cleared first, so that no old pointer remains when the source point is missing or of another
    // class.
    device = nullptr;
    auto* point = dynamic_cast<PointClass*> (link.VgetSourceIO());
    if (point == nullptr)
        return nullptr;
    // A parent that does not implement the interface counts as no device. A returned point
    // therefore comes with a non-null device, and callers need to test only the point.
    device = dynamic_cast<VLinkSourceDevice*> (point->VgetParent());
    return device != nullptr ? point : nullptr;
}

template <class PointClass>
void sourceDeviceOf (const VLink& link, uint64_t& deviceID, int32_t& auxValue)
{
    VLinkSourceDevice* device = nullptr;
    auto* point = sourcePointOnDevice<PointClass> (link, device);
    // Both values come from the same source point or are both set to 0, so an ID is not paired
    // with an old auxiliary value.
    deviceID = point != nullptr ? device->VgetMappedDeviceID() : 0;
    auxValue = point != nullptr ? point->VgetAuxValue() : 0;
}
} // namespace

void VSystemNetworkAudioLink::VgetSourceDanteChannel (juce::String& deviceName, juce::String& channelName) const
{
    VLinkSourceDevice* device = nullptr;
    auto* point = sourcePointOnDevice<VSystemNetworkAudioIO> (*this, device);
    // The device name can be empty while the channel is filled, as a device without a bound
    // physical device reports no name.
    deviceName = point != nullptr ? device->VgetDanteDeviceName() : juce::String();
    channelName = point != nullptr ? point->VgetDisplayLabel() : juce::String();
}

void VSystemNetworkLogicLink::VgetSourceDevice (uint64_t& deviceID, int32_t& auxValue) const
{
    // The template argument limits the source to network logic points; a cable that starts at
    // another class of point gives 0 and 0.
    sourceDeviceOf<VSystemNetworkLogicIO> (*this, deviceID, auxValue);
}

void VSystemNetworkControlLink::VgetSourceDevice (uint64_t& deviceID, int32_t& auxValue) const
{
    sourceDeviceOf<VSystemNetworkControlIO> (*this, deviceID, auxValue);
}
