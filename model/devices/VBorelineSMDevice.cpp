/*
 * Saves a site-master device under its own XML element and limits the child elements it accepts.
 */
#include "model/devices/VBorelineSMDevice.h"

#include "core/VXmlEnvelope.h"

VBorelineSMDevice::VBorelineSMDevice (VPhysicalDeviceFace* physicalDevice)
    : VBorelineDevice (physicalDevice)
{
    vsetAcceptedChildElementNames ({ "WEB_SERVER", "SCHEDULER", "THIRD_PARTY_CONTROL" });
}

VBorelineSMDevice::~VBorelineSMDevice() = default;

bool VBorelineSMDevice::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    // The tag stays open here because the base output begins inside it and has to close it.
    return VUtility::VwriteToStream (stream, "\n<BORELINE_SITE_MASTER_DEVICE")
        && VBorelineDevice::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, "\n</BORELINE_SITE_MASTER_DEVICE>");
}
