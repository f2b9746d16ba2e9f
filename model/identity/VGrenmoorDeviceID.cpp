/*
 * Adds two interface records, MACs included, to what the base identity writes, loads and copies
 * whole.
 */
#include "model/identity/VGrenmoorDeviceID.h"

VGrenmoorDeviceID::VGrenmoorDeviceID() : VDeviceID ("DEVICE_GRENMOOR") {}
VGrenmoorDeviceID::~VGrenmoorDeviceID() = default;

bool VGrenmoorDeviceID::VwriteXMLAttributes (juce::OutputStream& stream)
{
    return VDeviceID::VwriteXMLAttributes (stream) && vwriteInterfaces (stream, true);
}

void VGrenmoorDeviceID::VcopyWhole (const VDeviceID& other)
{
    VcopyFrom (other, false);
    // An identity of another family gives null here, so only its base fields arrive.
    if (const auto* o = other.VasPlatformIdentity(); o != nullptr && o != this)
    {
        danteInterfaces[0] = o->danteInterfaces[0];
        danteInterfaces[1] = o->danteInterfaces[1];
    }
}

bool VGrenmoorDeviceID::VloadXMLAttributes (const juce::XmlElement& element)
{
    if (! VDeviceID::VloadXMLAttributes (element))
        return false;
    // Reached only after the base load succeeds; otherwise the interfaces keep their values.
    vloadInterfaces (element, true);
    return true;
}
