#include "model/identity/VGrenmoorDeviceID.h"

VGrenmoorDeviceID::VGrenmoorDeviceID() : VDeviceID ("DEVICE_GRENMOOR") {}
VGrenmoorDeviceID::~VGrenmoorDeviceID() = default;

bool VGrenmoorDeviceID::VwriteXMLAttributes (juce::OutputStream& stream)
{
    return VDeviceID::VwriteXMLAttributes (stream) && vwriteInterfaces (stream, true);
}

bool VGrenmoorDeviceID::VloadXMLAttributes (const juce::XmlElement& element)
{
    if (! VDeviceID::VloadXMLAttributes (element))
        return false;
    vloadInterfaces (element, true);
    return true;
}
