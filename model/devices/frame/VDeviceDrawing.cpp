/*
 * Writes a device's picture into a DXF stream, first checking that the picture has bytes and only
 * then registering its definition and writing the image entity that refers to it.
 */
#include "model/devices/frame/VDeviceDrawing.h"

#include "export/dxf/VDXFDocumentWriter.h"
#include "export/dxf/VDXFEntityWriter.h"
#include "export/dxf/VDXFExportState.h"
#include "model/connectivity/VSizableComponent.h"

namespace VDeviceDrawing
{
bool VdrawDeviceImage (juce::OutputStream& stream, int32_t& handleCounter, const juce::String& imageName,
                       const VSizableComponent& device, juce::Point<int> origin)
{
    if (imageName.isEmpty())
        return true;

    VDXFImageDefinition probe;
    // The lookup uses the bare file name, so "a/b.png" becomes "b.png"; the definition below gets
    // the full name.
    probe.name = imageName.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    const void* data = nullptr;
    size_t size = 0;
    if (! VUtility::VgetDXFPictureBytes (probe, data, size))
        return true;

    auto* picture = VUtility::VaddDXFImageDefinition (VDXFExportState::VgetInstance(), imageName, handleCounter);
    // A block 100 wide gets a picture 96 wide.
    return picture != nullptr
        && VUtility::VwriteDXFImage (stream, handleCounter, device.VgetWidth() - 4, *picture, origin.x + device.VgetX() + 3,
                                     origin.y - device.VgetY() - 19);
}
} // namespace VDeviceDrawing
