#pragma once

#include "control/logic/VCTLCompilableComponent.h"

#include <memory>

class VCTLBindableControl;
class VCTLParameterProxy;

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

    Run time: the module is processed in every cycle. Forward, an input updated in
    the cycle is handed to the proxy while the device is online; backward, while the
    proxy holds a device value, that value becomes the output (reported when it
    changed). The status value (9, 255, 0, 0) is reported under its "/CTL/" path.
    Without a proxy a pass only clears the pending mark. The proxy's value is copied
    under the proxy's lock.

    The control-schematic editor makes an IO module from a dropped panel control
    with `VcreateFromControl`. The schematic compile binds the reference to its
    device (`VresolveReferenceDevice`) and lists the generic protocols of these
    modules (`INSTALLED_DRIVERS`). Message thread for the model, the runner's thread
    for the run time, as every module.
*/
class VCTLIOModuleComponent : public VCTLCompilableComponent
{
public:
    static constexpr int32_t defaultMaximum = 2147483647;
    static constexpr int32_t defaultMinimum = -2147483647;
    /** Definition IDs of the three kinds. */
    static constexpr int32_t logicTypeID = 800000;
    static constexpr int32_t numericTypeID = 800001;
    static constexpr int32_t binaryTypeID = 800006;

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

    /** The bound proxy (not owned); null while unbound. */
    VCTLParameterProxy* VgetBoundProxy() const;
    /** Binds the module to a proxy, or unbinds it with null; taken under the module
        lock, so a pass never sees a proxy that is being taken away. */
    void VsetBoundProxy (VCTLParameterProxy* proxy);

    //==============================================================================
    // Run time

    /** The status path built, the kind's last value restored, pending set. */
    void VinitializeProcessControl() override;
    /** Always true: the backward direction runs in every cycle. */
    bool VisProcessRequired (const VCTLIOBuffers& buffers) override;

    //==============================================================================
    // Panel controls

    /** Whether this kind of IO module suits the control; false in this base and for null. */
    virtual bool VcanBindControl (VCTLBindableControl* control);
    /** Takes the range settings from the control; false in this base and for null. */
    virtual bool VcopyRangeFromControl (VCTLBindableControl* control);

    /** The IO module for a control dropped on the control schematic, or null for a
        control that is not bound to exactly one parameter. The kind: byte stream for
        a DSP-parameter control whose definition holds binary values, logic for a
        two-state parameter (maximum = minimum + 1), numeric otherwise. The module is
        made by the object factory with the schematic as parent (not added to it: the
        caller names, places and adds it), takes the control's range and, when that
        succeeded, a copy of the control's parameter, described by the control's
        information text. */
    static std::unique_ptr<VCTLIOModuleComponent> VcreateFromControl (VCTLBindableControl* control,
                                                                      VBaseObject* schematic);

protected:
    /** The raw value a proxy value stands for: integers and numbers saturated to
        int32 (NaN 0), flags 0 or 1, texts by their leading decimal integer. */
    static int32_t vrawValueOf (const juce::var& value);
    /** Whether the control is two-state: parameter maximum = minimum + 1. */
    static bool visTwoStateControl (const VCTLBindableControl& control);

    /** The kind's own last value, restored from the status value at initialisation. */
    virtual void vrestoreLastValue() = 0;

    /** Reads input 0 when it is connected, valid and updated in this cycle. */
    bool vtakeFreshInput (const VCTLIOBuffers& buffers, juce::var& value) const;
    /** Replaces the output cell's value; valid set, updated set when `announce`. */
    void vsetOutput (VCTLIOBuffers& buffers, const juce::var& value, bool announce) const;

    VCTLParameterProxy* boundProxy = nullptr;   // under the module lock
    juce::String statusPath;

private:
    int32_t dspMax = defaultMaximum;
    int32_t dspMin = defaultMinimum;
    double uiMax = defaultMaximum;
    double uiMin = defaultMinimum;
    double uiStep = defaultMaximum;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VCTLIOModuleComponent)
};

/** The logic IO module ("LIN____C", 800000): a two-state parameter, `DSP_MAX` for
    on, `DSP_MIN` for off; every raw value other than `DSP_MIN` reads as on. */
class VCTLLogicIOModuleComponent : public VCTLIOModuleComponent
{
public:
    ~VCTLLogicIOModuleComponent() override;
    void VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra, juce::Array<const juce::String*>& changedPaths,
                                juce::StringArray& changedTexts) override;
    /** Only two-state controls. */
    bool VcanBindControl (VCTLBindableControl* control) override;
    /** The control's effective range as the logic range, the parameter's range as
        the raw values for off and on; false for a control that is not two-state. */
    bool VcopyRangeFromControl (VCTLBindableControl* control) override;

protected:
    void vrestoreLastValue() override;

private:
    bool lastState = false;
};

/** The numeric IO module ("NIN____C", 800001): maps linearly between (`UI_MIN`,
    `DSP_MIN`) and (`UI_MAX`, `DSP_MAX`), unclamped. */
class VCTLNumericIOModuleComponent : public VCTLIOModuleComponent
{
public:
    ~VCTLNumericIOModuleComponent() override;
    void VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra, juce::Array<const juce::String*>& changedPaths,
                                juce::StringArray& changedTexts) override;
    bool VcanBindControl (VCTLBindableControl* control) override;
    /** The effective range in display units; the raw range is the parameter's (the
        maximum is the displayed maximum when the control's maximum is dynamic). */
    bool VcopyRangeFromControl (VCTLBindableControl* control) override;

    /** A control-logic value as a raw value: truncated toward zero, formed in 64 bits
        and saturated at the int32 limits; `DSP_MIN` for an empty range (either side)
        or a value that is not a number. */
    int32_t VmapToRaw (double value) const;
    /** A raw value as a control-logic value; `UI_MIN` for an empty range. */
    double VmapFromRaw (int32_t raw) const;

protected:
    void vrestoreLastValue() override;

private:
    double lastValue = 0.0;
};

/** The byte-stream IO module ("BIN____C", 800006): a binary parameter, bytes passed
    unchanged both ways. */
class VCTLBinaryIOModuleComponent : public VCTLIOModuleComponent
{
public:
    ~VCTLBinaryIOModuleComponent() override;
    void VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra, juce::Array<const juce::String*>& changedPaths,
                                juce::StringArray& changedTexts) override;
    bool VcanBindControl (VCTLBindableControl* control) override;
    /** True for any control; there is no range to copy. */
    bool VcopyRangeFromControl (VCTLBindableControl* control) override;

protected:
    void vrestoreLastValue() override;

private:
    juce::MemoryBlock lastBytes;
};
