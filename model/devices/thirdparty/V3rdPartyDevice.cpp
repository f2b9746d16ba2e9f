/*
 * Sets up a device of 250 x 120, as both its default and its current size, and wraps the base
 * class's XML in its own element, whose start tag stays open for the attributes.
 */
#include "model/devices/thirdparty/V3rdPartyDevice.h"

#include "core/VXmlEnvelope.h"

V3rdPartyDevice::V3rdPartyDevice (VPhysicalDeviceFace* physicalDevice)
    : VMarwenBaseDevice (physicalDevice)
{
    vsetDefaultSize (250, 120);
    VsetSize (250, 120);
}

V3rdPartyDevice::~V3rdPartyDevice() = default;

bool V3rdPartyDevice::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    return VUtility::VwriteToStream (stream, "\n<THIRD_PARTY_DEVICE")
        && VMarwenBaseDevice::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, "\n</THIRD_PARTY_DEVICE>");
}
