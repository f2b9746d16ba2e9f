#pragma once

#include "model/params/VRangeMappedParameterBinding.h"

class VDSPGenericParameterID;

/**
    How a generic-protocol or Lua-driver parameter's values are mapped and shown:
    its value table is asked first (control value to raw value, display number to
    control value, raw value to text); otherwise its raw range [`DSP_MIN`, `DSP_MAX`]
    maps linearly onto a control's range [low, high] and its decimals (1 to 4) scale
    displayed numbers. Results beyond the 32-bit range saturate. Pure; any thread
    that may read the parameter.
*/
struct VGenericValueMapping
{
    static int VtoControl (const VDSPGenericParameterID& parameter, int high, int low, int rawValue);
    static int VtoDevice (const VDSPGenericParameterID& parameter, int high, int low, int64_t controlValue);
    static double VtoControlDisplay (const VDSPGenericParameterID& parameter, int high, int low, int rawValue);
    /** A displayed control number (NaN: the control range's low end), scaled and
        rounded, then mapped to the device. */
    static int VdisplayToDevice (const VDSPGenericParameterID& parameter, int high, int low, double displayed);
    /** A displayed number as a raw value (NaN: `DSP_MIN`). */
    static int VdisplayToRaw (const VDSPGenericParameterID& parameter, double displayed);
    static double VasDouble (const VDSPGenericParameterID& parameter, int rawValue);
    /** With a value table the text of a value taken as a control value (empty when the
        table lacks it); otherwise the decimal text. */
    static juce::String Vtext (const VDSPGenericParameterID& parameter, int value);
    /** With a value table its text of the raw value (empty when it lacks it);
        otherwise the raw value mapped onto the control range, as a plain integer. */
    static juce::String VcontrolText (const VDSPGenericParameterID& parameter, int high, int low, int rawValue);
};

/**
    The binding of a generic-protocol parameter: the control's own range maps onto
    the parameter's raw range (through its value table when it has one), text and
    double values pass as they are, and a value is read only when the parameter has
    a read message.
*/
class VGenericParameterBinding : public VRangeMappedParameterBinding<VDSPGenericParameterID, VGenericValueMapping>
{
public:
    explicit VGenericParameterBinding (VDSPGenericParameterID& parameter, int32_t family = genericFamily) noexcept
        : VRangeMappedParameterBinding (family, parameter)
    {
    }

    bool VtakesTextAndDoubles() const noexcept override { return true; }
    juce::String VgetTextUnit() const override;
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
