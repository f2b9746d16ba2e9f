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

/** NSUB and NDIV: input 0 against the repeatable group. */
class VCTLNSUB___CComponent : public VCTLNumericModule
{
public:
    ~VCTLNSUB___CComponent() override;
    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;
private:
    double lastFirst = 0.0, lastResult = 0.0;
    std::vector<double> lastOthers;
};

class VCTLNDIV___CComponent : public VCTLNumericModule
{
public:
    ~VCTLNDIV___CComponent() override;
    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;
private:
    double lastFirst = 0.0, lastRemainder = 0.0;
    int32_t lastQuotient = 0;
    std::vector<double> lastOthers;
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
