#pragma once

#include "model/params/VParameterBinding.h"
#include "model/params/VParameterValueFormat.h"

/**
    What the protocol families share: the control's own range maps linearly onto the
    parameter's raw range (the device value), snapped to the control's own step, and
    values are shown through the parameter's decimals and unit.

    `Parameter` is the family's parameter ID kind, which holds the raw range, the
    decimals and the unit; `Mapping` is the family's value mapping over it, the one
    place where its range mappings, conversions and value texts are computed (the
    parameter's own conversion operations ask it as well).
*/
template <class Parameter, class Mapping>
class VRangeMappedParameterBinding : public VParameterBinding
{
public:
    VRangeMappedParameterBinding (int32_t family, Parameter& parameter) noexcept : VParameterBinding (family), parameter (parameter) {}

    bool VholdsParameter (const VDSPParameterID* other) const noexcept override { return other == &parameter; }

    int32_t VgetParameterMinimum (const VBindingRange&) const override { return parameter.VgetDSPMin(); }
    int32_t VgetParameterMaximum (const VBindingRange&) const override { return parameter.VgetDSPMax(); }
    int32_t VsnapToStep (int32_t value, const VBindingRange& own) const override
    {
        return ::VsnapToStep (value, own.maximum, own.minimum, own.step);
    }
    bool VgetDeviceRange (int32_t& minimum, int32_t& maximum) const override
    {
        minimum = parameter.VgetDSPMin();
        maximum = parameter.VgetDSPMax();
        return true;
    }

    void VresetValue (const VBindingRange& own, VBoundValue& bound) const override
    {
        bound.var = Mapping::VtoDevice (parameter, own.maximum, own.minimum, bound.current);
        vsetShown (own, bound);
    }
    void VstoreUserValue (int32_t value, const VBindingRange& own, VBoundValue& bound) const override
    {
        bound.current = value;
        VresetValue (own, bound);
    }
    bool VreadDeviceValue (const juce::var& value, const VBindingRange& own, VBoundValue& bound) const override
    {
        bound.var = value;
        bound.current = VParameterValueFormat::VtoInt32 (Mapping::VtoControl (parameter, own.maximum, own.minimum, (int) value));
        vsetShown (own, bound);
        return true;
    }

    juce::String VgetValueText (int32_t rawValue, const juce::StringArray*) const override { return Mapping::Vtext (parameter, rawValue); }
    juce::String VgetOptionLabel (int32_t value, const VBindingRange& own, const juce::StringArray*) const override
    {
        return Mapping::VcontrolText (parameter, own.maximum, own.minimum, value);
    }
    int32_t VtoRawValue (double displayed, int32_t) const override { return Mapping::VdisplayToRaw (parameter, displayed); }
    bool VacceptsRawValue (int32_t rawValue, const VBindingRange& own) const override
    {
        return own.minimum <= rawValue && rawValue <= own.maximum;
    }
    double VtoDisplayValue (int32_t rawValue) const override { return Mapping::VasDouble (parameter, rawValue); }
    double VtoControlDisplayValue (int32_t rawValue, const VBindingRange& own, double) const override
    {
        return Mapping::VtoControlDisplay (parameter, own.maximum, own.minimum, rawValue);
    }
    void VtoDeviceValue (double displayed, const VBindingRange& own, juce::var& value) const override
    {
        value = Mapping::VdisplayToDevice (parameter, own.maximum, own.minimum, displayed);
    }

protected:
    Parameter& parameter;

private:
    /** Doubles and text from the control value. */
    void vsetShown (const VBindingRange& own, VBoundValue& bound) const
    {
        bound.scaled = bound.display = Mapping::VasDouble (parameter, bound.current);
        bound.text = own.withUnit (Mapping::Vtext (parameter, bound.current), parameter.VgetDSPUnit());
    }
};
