/*
 * Saves, draws and lists a block of the system view by adding its own parts to what the
 * connectivity base class does. The overrides call the base version and put their own step before
 * or after it, and the writing methods return false at the first step that fails. Manufacturer and
 * model go to the property table and the bill of materials, while the definition's picture goes
 * into the DXF drawing.
 */
#include "model/system/VSystemComponent.h"

#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/definitions/VDragableDefinition.h"
#include "model/object/VObjectPropertyTable.h"
#include "export/dxf/VDXFDocumentWriter.h"
#include "export/dxf/VDXFEntityWriter.h"
#include "export/dxf/VDXFExportState.h"

namespace
{
constexpr int manufacturerRow = 20;
constexpr int modelRow = 42;
} // namespace

VSystemComponent::VSystemComponent() = default;
VSystemComponent::~VSystemComponent() = default;

void VSystemComponent::VobjectInitialize()
{
    VModuleConnectivityComponent::VobjectInitialize();
    // Bit 0 is or-ed in, so flags already set by the base initialisation stay.
    VsetFlags (VgetFlags() | 1u);
    VsetElementNames (VIOElementNames::VgetDeviceNames());
}

bool VSystemComponent::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    // The start tag is left open here, because the base call still has to write the attributes
    // into it.
    return VUtility::VwriteToStream (stream, "\n<COMPONENT")
        && VModuleConnectivityComponent::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, "\n</COMPONENT>");
}

juce::String VSystemComponent::VgetImageName() const
{
    // The cast gives null both for a missing definition and for one of another class, so either
    // case ends in an empty name.
    if (auto* definition = dynamic_cast<const VDragableDefinition*> (VgetDefinition()))
        return definition->VgetImage();
    return {};
}

bool VSystemComponent::VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin,
                                               juce::Point<int> secondPoint, int* handleCounter, uint32_t colour)
{
    int32_t localCounter = 0;
    // The base drawing and the picture draw handles from one counter. The local one, starting at
    // 0, serves only a caller that passes none.
    auto& counter = handleCounter != nullptr ? *handleCounter : localCounter;
    if (! VModuleConnectivityComponent::VgenerateDXFWithColour (stream, origin, secondPoint, &counter, colour))
        return false;

    const auto imageName = VgetImageName();
    if (imageName.isEmpty())
        return true;

    // A picture without bytes would leave an image entity whose definition is never
    // written, which drawing programs reject; such a component is drawn without it.
    VDXFImageDefinition probe;
    // Keeps what follows the last slash or backslash: "images/a.png" gives "a.png", and a name
    // without either stays whole.
    probe.name = imageName.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    const void* data = nullptr;
    size_t size = 0;
    if (! VUtility::VgetDXFPictureBytes (probe, data, size))
        return true;

    // The vertical position is subtracted because DXF y grows upwards. With an origin of (0,
    // 1000), a component at (50, 200) and 120 wide gets a picture 116 wide at (53, 781).
    auto* picture = VUtility::VaddDXFImageDefinition (VDXFExportState::VgetInstance(), imageName, counter);
    return picture != nullptr
        && VUtility::VwriteDXFImage (stream, counter, VgetWidth() - 4, *picture,
                                     origin.x + VgetX() + 3, origin.y - VgetY() - 19);
}

bool VSystemComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VModuleConnectivityComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;
    table.VsetPropertyValue (manufacturerRow, ! allowEdit, VgetManufacturer());
    table.VsetPropertyValue (modelRow, ! allowEdit, VgetModel());
    return true;
}

void VSystemComponent::VfillBOMList (VBOMData* entry, bool addEntry, bool& added, juce::OwnedArray<VBOMData>& list,
                                     bool secondary, int32_t& equipmentCounter, int32_t& cableCounter)
{
    if (entry == nullptr)
    {
        VUtility::VlogMessage (1, "VSystemComponent::VfillBOMList: null bomData");
        return;
    }
    // Filled before the base call, so the base receives a row that already carries both texts.
    entry->manufacturer = VgetManufacturer();
    entry->model = VgetModel();
    VModuleConnectivityComponent::VfillBOMList (entry, addEntry, added, list, secondary, equipmentCounter, cableCounter);
}
