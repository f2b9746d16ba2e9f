#include "model/params/VParameterBinding.h"

bool VParameterBinding::VgetDeviceRange (int32_t&, int32_t&) const
{
    return false;
}

void VParameterBinding::VstoreUserValue (int32_t value, const VBindingRange&, VBoundValue& bound) const
{
    bound.current = value;
    bound.var = value;
}

bool VParameterBinding::VmayRead (bool firstProxyOnline) const
{
    // A parameter of a protocol family that is missing can never be read; the
    // processor families read whenever their device is online.
    if (family == thirdPartyFamily || family == genericFamily || family == luaDriverFamily)
        return false;
    return firstProxyOnline;
}
