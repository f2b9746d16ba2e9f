#pragma once

#include "control/logic/VCTLNumericModules.h"

#include <vector>

/**
    The byte-stream modules of the control schematic: constants (BCONST), fixed and
    consecutive field extraction (BEXTRA, BEXVAR), concatenation (BCOMB), matching
    against constants (BIF), a per-channel delay line (BDELAY), an enable-gated
    holder (BBUFFER), a first-in first-out queue (BQUEUE) and an input and an output
    selector (BINSEL, BOUTSEL).

    Blocks travel as `juce::MemoryBlock` values inside the IO-buffer cells; every
    write stores a fresh copy, and a valid input whose value holds no block counts
    as having none. Reports use the texts of the value kinds (bytes as lower-case
    hex without separators); selections are reported as unsigned decimals. The
    modules keep their reported paths in the shared path table of
    `VCTLNumericModule`, read their settings at initialisation (a missing key reads
    0, false or an empty block) and touch their state only under the module lock.
    Nothing here is bounded by design: BQUEUE and BDELAY hold what they are given
    until it leaves or the module is released.

    BCONST, BDELAY, BBUFFER, BINSEL, BOUTSEL and BQUEUE are the value-kind module
    templates (VCTLValueKindModules.h) over `VCTLByteStream`.
*/

/** One constant block per output, sent after initialisation and after a change. */
class VCTLBCONST_CComponent : public VCTLConstantModule<VCTLByteStream> {};

/** BEXTRA and BEXVAR: the input block (reported under channel 255, parameter 0)
    is split into the outputs (each reported under its channel, parameter 1) when it
    arrives updated or changed, or the module is pending. */
class VCTLByteSplitModule : public VCTLByteStreamModule
{
public:
    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;
protected:
    /** Reads the settings of `count` output channels (under the lock). */
    virtual void vrestoreChannels (int count) = 0;
    /** Writes and reports every output's part of the input. */
    virtual void vsplit (VCTLIOBuffers& buffers, const juce::MemoryBlock& input,
                         juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts) = 0;
    /** Writes output c's part and reports it. */
    void vwritePart (VCTLIOBuffers& buffers, int c, const juce::MemoryBlock& part,
                     juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts);
private:
    juce::MemoryBlock lastInput;
};

/** Output c takes the bytes From..To (both included) of the input block. */
class VCTLBEXTRA_CComponent : public VCTLByteSplitModule
{
public:
    ~VCTLBEXTRA_CComponent() override { VCTLBEXTRA_CComponent::VreleaseProcessControl(); }
    void VreleaseProcessControl() override;
    /** 2: a channel's From, 3: its To. */
    void VsetParameterValue (uint8_t channel, uint8_t aux, uint8_t parameter, const juce::String& text) override;
    /** The field From..To of a block: empty when To < From, either is negative or
        From lies past the end; cut at the end. */
    static juce::MemoryBlock Vextract (const juce::MemoryBlock& block, int32_t from, int32_t to);
protected:
    void vrestoreChannels (int count) override;
    void vsplit (VCTLIOBuffers&, const juce::MemoryBlock&, juce::Array<const juce::String*>&, juce::StringArray&) override;
private:
    std::vector<juce::MemoryBlock> outputs;
    std::vector<int32_t> froms, tos;
};

/** The outputs take consecutive fields of the input: a fixed width each, or up to
    (not including) a terminator byte that the next field then starts on. */
class VCTLBEXVAR_CComponent : public VCTLByteSplitModule
{
public:
    ~VCTLBEXVAR_CComponent() override { VCTLBEXVAR_CComponent::VreleaseProcessControl(); }
    void VreleaseProcessControl() override;
    /** 2: a channel's variable flag, 3: its width, 4: its terminator. */
    void VsetParameterValue (uint8_t channel, uint8_t aux, uint8_t parameter, const juce::String& text) override;
protected:
    void vrestoreChannels (int count) override;
    void vsplit (VCTLIOBuffers&, const juce::MemoryBlock&, juce::Array<const juce::String*>&, juce::StringArray&) override;
private:
    struct Channel
    {
        juce::MemoryBlock output;
        bool variable = false;
        int32_t width = 0;
        uint8_t terminator = 0;
    };
    std::vector<Channel> channels;
};

/** The inputs joined in channel order, written when every input is valid and one
    arrived updated or changed. */
class VCTLBCOMB__CComponent : public VCTLByteStreamModule
{
public:
    ~VCTLBCOMB__CComponent() override;
    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;
private:
    std::vector<juce::MemoryBlock> lastInputs;
    juce::MemoryBlock lastOutput;
};

/** The first channel whose constant equals the input exactly turns true; output 0
    carries its number (1-based, 0 for none). */
class VCTLBIF____CComponent : public VCTLByteStreamModule
{
public:
    ~VCTLBIF____CComponent() override;
    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;
    /** 0: last input, 1: last matched number, 2: a channel's state, 3: its constant. */
    void VsetParameterValue (uint8_t channel, uint8_t aux, uint8_t parameter, const juce::String& text) override;
private:
    juce::MemoryBlock lastInput;
    double matched = 0.0;
    std::vector<bool> states;
    std::vector<juce::MemoryBlock> constants;
};

/** Each fresh input leaves its channel's output after the delay, one entry per
    channel and pass. */
class VCTLBDELAY_CComponent : public VCTLDelayModule<VCTLByteStream> {};

/** Inputs pass to their outputs while the enable is true: in rising-edge mode only
    in passes where the enable arrives updated, in level mode in every pass. */
class VCTLBBUFFERCComponent : public VCTLBufferModule<VCTLByteStream> {};

/** Fresh inputs queue in input order; one block leaves per pass. */
class VCTLBQUEUE_CComponent : public VCTLQueueModule<VCTLByteStream> {};

/** Output 0 takes the byte input the selector (1-based) names. */
class VCTLBINSEL_CComponent : public VCTLInputSelector<VCTLByteStream> {};

/** The byte input goes to the output the selector (1-based) names. */
class VCTLBOUTSELCComponent : public VCTLOutputSelector<VCTLByteStream> {};
