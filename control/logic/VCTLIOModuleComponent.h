#pragma once

#include "control/logic/VCTLCompilableComponent.h"

class VDSPProxy;

/**
    The base of the three control IO modules, which join the control logic to one
    device parameter each (the module's parameter reference): the single input
    ("Control") drives the parameter, the single output ("Read") carries the
    parameter's value back into the logic.

    It adds the range that maps control-logic values (`UI_MIN` .. `UI_MAX`, step
    `UI_STEP`) onto raw parameter values (`DSP_MIN` .. `DSP_MAX`; for a logic module
    the raw values for off and on), always written, in that order, the doubles in
    their shortest exact form (the six-digit form of old files, "2.14748e+09" and
    "-2.14748e+09", reads as the defaults it stood for), and the proxy of the bound
    parameter (not owned, not copied, not saved; null until whoever runs the logic
    binds it).

    The schematic compile binds the reference to its device (`VresolveReferenceDevice`)
    and lists the generic protocols of these modules (`INSTALLED_DRIVERS`).
    Message thread, as every module.
*/
class VCTLIOModuleComponent : public VCTLCompilableComponent
{
public:
    static constexpr int32_t defaultMaximum = 2147483647;
    static constexpr int32_t defaultMinimum = -2147483647;

    VCTLIOModuleComponent();
    ~VCTLIOModuleComponent() override;

    /** The range defaults and no proxy, then the compilable initialisation. */
    void VobjectInitialize() override;
    /** The compilable copy, then the five range settings (logged, and left out, for
        a target that is no IO module). */
    void VobjectClone (VBaseObject* target, bool deep) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    //==============================================================================
    int32_t VgetDSPMax() const noexcept         { return dspMax; }
    int32_t VgetDSPMin() const noexcept         { return dspMin; }
    double VgetUIMax() const noexcept           { return uiMax; }
    double VgetUIMin() const noexcept           { return uiMin; }
    double VgetUIStep() const noexcept          { return uiStep; }
    void VsetDSPRange (int32_t minimum, int32_t maximum) noexcept   { dspMin = minimum; dspMax = maximum; }
    void VsetUIRange (double minimum, double maximum, double step) noexcept
    {
        uiMin = minimum;
        uiMax = maximum;
        uiStep = step;
    }

    VDSPProxy* VgetBoundProxy() const noexcept  { return boundProxy; }
    void VsetBoundProxy (VDSPProxy* proxy) noexcept { boundProxy = proxy; }

private:
    VDSPProxy* boundProxy = nullptr;
    int32_t dspMax = defaultMaximum;
    int32_t dspMin = defaultMinimum;
    double uiMax = defaultMaximum;
    double uiMin = defaultMinimum;
    double uiStep = defaultMaximum;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VCTLIOModuleComponent)
};

/** The logic IO module ("LIN____C", 800000): a two-state parameter. */
class VCTLLogicIOModuleComponent : public VCTLIOModuleComponent
{
};

/** The numeric IO module ("NIN____C", 800001). */
class VCTLNumericIOModuleComponent : public VCTLIOModuleComponent
{
};

/** The byte-stream IO module ("BIN____C", 800006): a binary parameter. */
class VCTLBinaryIOModuleComponent : public VCTLIOModuleComponent
{
};
