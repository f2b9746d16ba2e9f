#pragma once

#include "model/params/VRangeMappedParameterBinding.h"

class VDSP3rdPartyParameterID;

/**
    How a third-party raw-command parameter's values are mapped and shown: its raw
    range [`DSP_MIN`, `DSP_MAX`] maps linearly onto a control's range [low, high]
    (64-bit products, truncating divisions), its decimals (1 to 4) scale displayed
    numbers, and a control value is shown with them only in the decimal-text value
    format. Pure; any thread that may read the parameter.
*/
struct VThirdPartyValueMapping
{
    static int64_t VtoControl (const VDSP3rdPartyParameterID& parameter, int32_t high, int32_t low, int32_t rawValue);
    static int32_t VtoDevice (const VDSP3rdPartyParameterID& parameter, int32_t high, int32_t low, int64_t controlValue);
    static double VtoControlDisplay (const VDSP3rdPartyParameterID& parameter, int32_t high, int32_t low, int32_t rawValue);
    /** A displayed control number, scaled and rounded, then mapped to the device. */
    static int32_t VdisplayToDevice (const VDSP3rdPartyParameterID& parameter, int32_t high, int32_t low, double displayed);
    /** A displayed number as a raw value (scaled and rounded, not mapped). */
    static int32_t VdisplayToRaw (const VDSP3rdPartyParameterID& parameter, double displayed);
    static double VasDouble (const VDSP3rdPartyParameterID& parameter, int32_t rawValue);
    static juce::String Vtext (const VDSP3rdPartyParameterID& parameter, int32_t rawValue);
    /** The control value of a raw value as text: with the decimals in the decimal-text
        value format, otherwise the plain integer. */
    static juce::String VcontrolText (const VDSP3rdPartyParameterID& parameter, int32_t high, int32_t low, int32_t rawValue);
};

/**
    The binding of a third-party raw-command parameter: the control's own range maps
    onto the parameter's raw range, a displayed number becomes raw through the
    parameter's decimals, only integers are sent, and a value is read only when the
    parameter has a read command.
*/
class VThirdPartyParameterBinding : public VRangeMappedParameterBinding<VDSP3rdPartyParameterID, VThirdPartyValueMapping>
{
public:
    explicit VThirdPartyParameterBinding (VDSP3rdPartyParameterID& parameter) noexcept
        : VRangeMappedParameterBinding (thirdPartyFamily, parameter)
    {
    }

    bool VmayRead (bool firstProxyOnline) const override;
    bool VisPeriodicReadEnabled() const override;
};
