#pragma once

#include "control/logic/VCTLValueModule.h"

#include <atomic>
#include <deque>
#include <vector>

/**
    The logic modules of the control schematic: the gates AND, OR and XOR (many
    inputs, one output), NOT (one output per input), and the time-based LDELAY
    (per-channel on/off delay), LTIMER (free-running pulse), LTRIG (every rising edge
    becomes one pulse of fixed width), LFLICK (flicker filter) and LFLIPF (a
    set/reset/toggle flip-flop whose state is kept).

    Each reads its last states and settings from the current-value list at
    initialisation and reports a state under its "/CTL/..." path when it changes
    (outputs of gates and timers also when written). Time comes from the module's
    clock (`VgetNowMilliseconds`), so tests drive it by hand. All run-time state is
    touched under the module lock.
*/

/** AND, OR and XOR: the output is written whenever every input is valid and one
    was updated, with the inputs combined by `vcombine`. */
class VCTLLogicGateComponent : public VCTLValueModule
{
public:
    ~VCTLLogicGateComponent() override;
    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;

protected:
    virtual bool vstartValue() const = 0;
    virtual bool vcombine (bool accumulator, bool value) const = 0;

private:
    std::vector<bool> lastInputs;
    juce::StringArray inputPaths;
    bool lastOutput = false;
    juce::String outputPath;
};

class VCTLAND____CComponent : public VCTLLogicGateComponent
{
public:
    ~VCTLAND____CComponent() override { VreleaseProcessControl(); }
protected:
    bool vstartValue() const override                       { return true; }
    bool vcombine (bool a, bool v) const override           { return a && v; }
};

class VCTLOR_____CComponent : public VCTLLogicGateComponent
{
public:
    ~VCTLOR_____CComponent() override { VreleaseProcessControl(); }
protected:
    bool vstartValue() const override                       { return false; }
    bool vcombine (bool a, bool v) const override           { return a || v; }
};

class VCTLXOR____CComponent : public VCTLLogicGateComponent
{
public:
    ~VCTLXOR____CComponent() override { VreleaseProcessControl(); }
protected:
    bool vstartValue() const override                       { return false; }
    bool vcombine (bool a, bool v) const override           { return a != v; }
};

/** Per channel: a fresh input is inverted to its output, also when unchanged. */
class VCTLNOT____CComponent : public VCTLValueModule
{
public:
    ~VCTLNOT____CComponent() override;
    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;

private:
    std::vector<bool> lastInputs, lastOutputs;
    juce::StringArray inputPaths, outputPaths;
};

/** LDELAY and LFLICK: per channel a kept last input (9, c, 0, 0) and output
    (9, c, 0, 1); what still waits for its time keeps the module asking for
    passes. `Channel` extends `VCTLLogicChannel` with the module's timing. */
struct VCTLLogicChannel
{
    bool lastInput = false, output = false;
    juce::String inputPath, outputPath;
};

template <class Channel>
class VCTLLogicChannelModule : public VCTLValueModule
{
public:
    ~VCTLLogicChannelModule() override { VCTLLogicChannelModule::VreleaseProcessControl(); }
    void VreleaseProcessControl() override
    {
        const juce::ScopedLock sl (VgetModuleLock());
        channels.clear();
        vsetWaiting (0);
    }

protected:
    /** One channel per input, its last input and output and their paths restored. */
    void vrestoreChannels()
    {
        channels.resize ((size_t) VgetInputTotal());
        for (size_t n = 0; n < channels.size(); ++n)
        {
            auto& channel = channels[n];
            channel.lastInput = vreadFlag (stateModuleType, (uint8_t) n, 0);
            channel.output = vreadFlag (stateModuleType, (uint8_t) n, 1);
            channel.inputPath = vbuildValuePath (stateModuleType, (uint8_t) n, 0, 0);
            channel.outputPath = vbuildValuePath (stateModuleType, (uint8_t) n, 0, 1);
        }
    }
    /** Channel n's input when valid, reported when it changed; false without one. */
    bool vreadChannel (const VCTLIOBuffers& buffers, int n, bool& value,
                       juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts)
    {
        const int id = vgetInputBuffer (n);
        if (! buffers.VisValid (id))
            return false;
        auto& channel = channels[(size_t) n];
        value = vlogicOf (buffers.VgetValue (id));
        if (value != channel.lastInput)
        {
            channel.lastInput = value;
            vreportValue (channel.inputPath, VlogicText (value), changedPaths, changedTexts);
        }
        return true;
    }
    /** Writes channel n's output and reports it. */
    void vwriteChannel (VCTLIOBuffers& buffers, int n, juce::Array<const juce::String*>& changedPaths,
                        juce::StringArray& changedTexts)
    {
        const auto& channel = channels[(size_t) n];
        buffers.VwriteValue (vgetOutputBuffer (n), channel.output);
        vreportValue (channel.outputPath, VlogicText (channel.output), changedPaths, changedTexts);
    }

    std::vector<Channel> channels;
};

struct VCTLLogicDelayChannel : VCTLLogicChannel
{
    std::deque<int64_t> rising, falling;
};

/** Per channel: every edge repeats at the output after the on or the off delay;
    entries are never cancelled. */
class VCTLLDELAY_CComponent : public VCTLLogicChannelModule<VCTLLogicDelayChannel>
{
public:
    void VinitializeProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;
    /** 0/1: a channel's last input / output; 2/3: on / off delay (module-wide). */
    void VsetParameterValue (uint8_t channel, uint8_t aux, uint8_t parameter, const juce::String& text) override;

private:
    int32_t onDelay = 0, offDelay = 0;
};

/** One pass of true every period while "Start Timer" is on. */
class VCTLLTIMER_CComponent : public VCTLValueModule
{
public:
    ~VCTLLTIMER_CComponent() override;
    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    bool VisProcessRequired (const VCTLIOBuffers& buffers) override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;
    /** 0: output state; 1: "Start Timer"; 2: period (module-wide). */
    void VsetParameterValue (uint8_t channel, uint8_t aux, uint8_t parameter, const juce::String& text) override;

private:
    juce::String outputPath;
    bool outputState = false;
    std::atomic<bool> started { false }, pulseHigh { false };
    int32_t period = 0;
    std::atomic<int64_t> deadline { 0 };
};

/** Every rising edge of any input becomes one pulse of width W; pulses queue with
    gaps of at least W. */
class VCTLLTRIG__CComponent : public VCTLValueModule
{
public:
    ~VCTLLTRIG__CComponent() override;
    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;
    /** 2: pulse width (module-wide). */
    void VsetParameterValue (uint8_t channel, uint8_t aux, uint8_t parameter, const juce::String& text) override;

private:
    std::vector<bool> lastInputs;
    juce::StringArray inputPaths;
    bool output = false;
    juce::String outputPath;
    int32_t width = 200;
    std::deque<int64_t> onQueue, offQueue;
    int64_t lastOff = 0;
};

struct VCTLLogicFlickerChannel : VCTLLogicChannel
{
    bool candidate = false;
    int64_t deadline = 0;
};

/** Per channel: the output follows the input once it has kept a new value for the
    hold time. */
class VCTLLFLICK_CComponent : public VCTLLogicChannelModule<VCTLLogicFlickerChannel>
{
public:
    void VinitializeProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;
    /** 2: hold time (module-wide). */
    void VsetParameterValue (uint8_t channel, uint8_t aux, uint8_t parameter, const juce::String& text) override;

private:
    int32_t hold = 0;
};

/** Set (input 0), Reset (1) and Trigger (2) rises act on a kept state. */
class VCTLLFLIPF_CComponent : public VCTLValueModule
{
public:
    ~VCTLLFLIPF_CComponent() override;
    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;
    /** 4: the kept state (module-wide); the output is not written. */
    void VsetParameterValue (uint8_t channel, uint8_t aux, uint8_t parameter, const juce::String& text) override;

private:
    bool lastInputs[3] {};
    juce::String inputPaths[3];
    bool state = false;
    juce::String statePath;
};
