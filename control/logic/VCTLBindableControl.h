#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

class VDSPParameterID;
class VParameterDefinition;

/**
    What a control IO module learns of a control-panel control dropped on the
    control schematic: its kind, its parameters, its ranges and how it shows values.
    The panel controls live above this folder and implement it beside their
    component class; the control-schematic editor hands one to
    `VCTLIOModuleComponent::VcreateFromControl`.

    Ranges are raw parameter values. Message thread only.
*/
class VCTLBindableControl
{
public:
    /** The control type of a DSP parameter of the maker's processors. */
    static constexpr int32_t dspParameterControl = 1;

    virtual ~VCTLBindableControl() = default;

    /** 1 DSP parameter, 2 third-party, 3 generic protocol, 4 Lua driver, 5 processor platform. */
    virtual int32_t VgetBindingControlType() const = 0;
    /** How many parameters the control is bound to. */
    virtual int VgetBindingParameterCount() const = 0;
    /** The first parameter; null without one. */
    virtual VDSPParameterID* VgetBindingParameter() const = 0;
    /** The cached definition of the parameter; null when there is none. */
    virtual const VParameterDefinition* VgetBindingDefinition() const = 0;

    /** The effective range: the larger of the control's and the definition's
        minimum, the smaller maximum, the control's step when set and larger than the
        definition's (the control's own values without a definition). */
    virtual int32_t VgetBindingMinimum() const = 0;
    virtual int32_t VgetBindingMaximum() const = 0;
    virtual int32_t VgetBindingStep() const = 0;
    /** The parameter's own raw range. */
    virtual int32_t VgetBindingParameterMinimum() const = 0;
    virtual int32_t VgetBindingParameterMaximum() const = 0;
    /** A raw value as the control displays it. */
    virtual double VconvertBindingToDisplay (int32_t rawValue) = 0;
    /** Whether the control's maximum follows the module's input or output count
        (`DYN_INPUT_MAX` or `DYN_OUTPUT_MAX`). */
    virtual bool VhasDynamicBindingMaximum() const = 0;
    /** Where the parameter lives, as the control describes it. */
    virtual juce::String VgetBindingInfoText() = 0;
};
