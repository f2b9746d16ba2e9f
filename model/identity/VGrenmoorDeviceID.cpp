#include "model/identity/VGrenmoorDeviceID.h"

VGrenmoorDeviceID::VGrenmoorDeviceID() = default;
VGrenmoorDeviceID::~VGrenmoorDeviceID() = default;

bool VGrenmoorDeviceID::VwriteXML (juce::OutputStream& stream)
{
    return vwriteElement (stream, "DEVICE_GRENMOOR");
}

bool VGrenmoorDeviceID::VwriteXMLAttributes (juce::OutputStream& stream)
{
    return VDeviceID::VwriteXMLAttributes (stream)
        && danteInterfaces[0].VwriteXMLAttributes (stream, 1, true)
        && danteInterfaces[1].VwriteXMLAttributes (stream, 2, true);
}

bool VGrenmoorDeviceID::VloadXMLAttributes (const juce::XmlElement& element)
{
    if (! VDeviceID::VloadXMLAttributes (element))
        return false;
    danteInterfaces[0].VloadXMLAttributes (element, 1, true);
    danteInterfaces[1].VloadXMLAttributes (element, 2, true);
    return true;
}
