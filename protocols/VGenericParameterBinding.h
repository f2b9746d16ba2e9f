#pragma once

#include "model/params/VRangeMappedParameterBinding.h"

class VDSPGenericParameterID;

/**
    The binding of a generic-protocol parameter: the control's own range maps onto
    the parameter's raw range (through its value table when it has one), text and
    double values pass as they are, and a value is read only when the parameter has
    a read message.
*/
class VGenericParameterBinding : public VRangeMappedParameterBinding<VDSPGenericParameterID>
{
public:
    explicit VGenericParameterBinding (VDSPGenericParameterID& parameter, int32_t family = genericFamily) noexcept
        : VRangeMappedParameterBinding (family, parameter)
    {
    }

    bool VtakesTextAndDoubles() const noexcept override { return true; }
    juce::String VgetTextUnit() const override;
    int32_t VtoRawValue (double displayed, int32_t current) const override;
    bool VmayRead (bool firstProxyOnline) const override;
    bool VisPeriodicReadEnabled() const override;
};

/**
    The binding of a Lua-driver parameter: converted as a generic-protocol parameter,
    but the driver is never polled, the control's range is not taken from the
    parameter, and the parameter's raw range follows the control's own.
*/
class VLuaDriverParameterBinding : public VGenericParameterBinding
{
public:
    explicit VLuaDriverParameterBinding (VDSPGenericParameterID& parameter) noexcept
        : VGenericParameterBinding (parameter, luaDriverFamily)
    {
    }

    bool VgetDeviceRange (int32_t& minimum, int32_t& maximum) const override;
    bool VisPeriodicReadEnabled() const override { return false; }
    bool VsyncDeviceRange (const VBindingRange& own) const override;
};
