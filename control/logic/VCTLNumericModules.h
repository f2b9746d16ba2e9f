#pragma once

#include "control/logic/VCTLValueKindModules.h"

#include <vector>

/**
    The numeric modules of the control schematic (values are doubles): constants
    (NCONST), a linear range converter (NRCONV), a comparison switch (NIF), a delay
    line (NDELAY), the arithmetic NADD, NSUB, NMULT and NDIV, an up/down counter
    (NINC), a sample-and-hold (NBUFFER), an input and an output selector (NINSEL,
    NOUTSEL) and a first-in first-out queue (NQUEUE).

    Each restores its remembered values and settings from the current-value list at
    initialisation (a missing key reads 0), reports a value under its "/CTL/..."
    path when it changes (results whenever they are written) and touches its state
    only under the module lock. Conversions to integers saturate and map NaN to 0.

    NCONST, NDELAY, NBUFFER, NINSEL, NOUTSEL and NQUEUE are the value-kind module
    templates (VCTLValueKindModules.h) over `VCTLNumber`.
*/

class VCTLNCONST_CComponent : public VCTLConstantModule<VCTLNumber> {};

class VCTLNRCONV_CComponent : public VCTLNumericModule
{
public:
    ~VCTLNRCONV_CComponent() override;
    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;
    void VsetParameterValue (uint8_t channel, uint8_t aux, uint8_t parameter, const juce::String& text) override;
private:
    std::vector<double> lastInputs, lastOutputs;
    double boundA = 0.0, boundB = 0.0, resultA = 0.0, resultB = 0.0;
};

class VCTLNIF____CComponent : public VCTLNumericModule
{
public:
    ~VCTLNIF____CComponent() override;
    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;
    void VsetParameterValue (uint8_t channel, uint8_t aux, uint8_t parameter, const juce::String& text) override;
private:
    int vchannels() const { return juce::jmax (0, VgetOutputTotal() - 1); }
    double lastInput = 0.0, matched = 0.0;
    std::vector<int32_t> operators;
    std::vector<double> constants;
    std::vector<bool> states;
};

class VCTLNDELAY_CComponent : public VCTLDelayModule<VCTLNumber> {};

/** NADD and NMULT: every input present and one updated writes the combination. */
class VCTLNumericAccumulator : public VCTLNumericModule
{
public:
    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;
protected:
    virtual double vstart() const = 0;
    virtual double vcombine (double accumulator, double value) const = 0;
private:
    std::vector<double> lastInputs;
    double lastResult = 0.0;
};

class VCTLNADD___CComponent : public VCTLNumericAccumulator
{
public:
    ~VCTLNADD___CComponent() override { VreleaseProcessControl(); }
protected:
    double vstart() const override                          { return 0.0; }
    double vcombine (double a, double v) const override     { return a + v; }
};

class VCTLNMULT__CComponent : public VCTLNumericAccumulator
{
public:
    ~VCTLNMULT__CComponent() override { VreleaseProcessControl(); }
protected:
    double vstart() const override                          { return 1.0; }
    double vcombine (double a, double v) const override     { return a * v; }
};

/** NSUB and NDIV: input 0 (reported under channel 255, parameter 0) against the
    repeatable group (channel c, parameter 1); every input present and one updated
    gives the results (parameter 2 and on). */
class VCTLNumericGroupModule : public VCTLNumericModule
{
public:
    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;
protected:
    explicit VCTLNumericGroupModule (int resultCount) noexcept : results (resultCount) {}
    /** Writes and reports the results of `first` against the group's values. */
    virtual void vwriteResults (VCTLIOBuffers& buffers, double first, const std::vector<double>& group,
                                juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts) = 0;
private:
    const int results;
    double lastFirst = 0.0;
    std::vector<double> lastOthers;
};

class VCTLNSUB___CComponent : public VCTLNumericGroupModule
{
public:
    VCTLNSUB___CComponent() noexcept : VCTLNumericGroupModule (1) {}
    ~VCTLNSUB___CComponent() override { VreleaseProcessControl(); }
protected:
    void vwriteResults (VCTLIOBuffers&, double, const std::vector<double>&, juce::Array<const juce::String*>&,
                        juce::StringArray&) override;
};

/** The quotient truncates toward zero; a zero divisor writes nothing. */
class VCTLNDIV___CComponent : public VCTLNumericGroupModule
{
public:
    VCTLNDIV___CComponent() noexcept : VCTLNumericGroupModule (2) {}
    ~VCTLNDIV___CComponent() override { VreleaseProcessControl(); }
protected:
    void vwriteResults (VCTLIOBuffers&, double, const std::vector<double>&, juce::Array<const juce::String*>&,
                        juce::StringArray&) override;
};

class VCTLNINC___CComponent : public VCTLNumericModule
{
public:
    ~VCTLNINC___CComponent() override;
    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;
    void VsetParameterValue (uint8_t channel, uint8_t aux, uint8_t parameter, const juce::String& text) override;
private:
    bool lastStates[3] {};
    double counter = 0.0, step = 1.0, lowerLimit = 0.0, upperLimit = 1.0, initialValue = 0.0;
};

class VCTLNBUFFERCComponent : public VCTLBufferModule<VCTLNumber> {};

class VCTLNINSEL_CComponent : public VCTLInputSelector<VCTLNumber> {};

class VCTLNOUTSELCComponent : public VCTLOutputSelector<VCTLNumber> {};

class VCTLNQUEUE_CComponent : public VCTLQueueModule<VCTLNumber> {};
