#pragma once

#include "control/logic/VCTLValueModule.h"

#include <atomic>
#include <deque>
#include <map>
#include <utility>
#include <vector>

/** Shared run-time state of the numeric classes: the paths of the reported values,
    one array per parameter, and the number of channels of the repeatable group. */
class VCTLNumericModule : public VCTLValueModule
{
public:
    void VreleaseProcessControl() override;

protected:
    /** Builds and keeps the path of a (module type 9) value; answers its index. */
    const juce::String& vpath (uint8_t channel, uint8_t parameter);
    /** Reports a value of module type 9 under its kept path. */
    void vreport (uint8_t channel, uint8_t parameter, const juce::String& text,
                  juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts);
    /** Reads a number of module type 9. */
    double vstate (uint8_t channel, uint8_t parameter) const  { return vreadNumber (stateModuleType, channel, parameter); }

    /** A present input's number. */
    static double vinput (const VCTLIOBuffers& buffers, int id) { return vnumberOf (buffers.VgetValue (id)); }

private:
    std::map<int, juce::String> paths;
};

class VCTLByteStreamModule : public VCTLNumericModule
{
protected:
    /** A setting or state block from the current-value list; empty without one. */
    juce::MemoryBlock vreadBlock (uint8_t moduleType, uint8_t channel, uint8_t parameter) const;
    /** Writes a copy of the block into output `index`'s cell. */
    void vwriteBlock (VCTLIOBuffers& buffers, int index, const juce::MemoryBlock& block) const;
    /** A block from a setting text (hex digit pairs). */
    static juce::MemoryBlock vblockFromText (const juce::String& text);
    /** The block of a valid input, or null (absent, or no block). */
    static const juce::MemoryBlock* vinputBlock (const VCTLIOBuffers& buffers, int id);
};

//==============================================================================
/**
    The value kinds the module templates below are written over: the value type, the
    module base it runs on, how a value is read from an input and written to an
    output, compared, reported and made from a setting text, and how a kind's
    modules treat their remembered values.

    An input "holds a value" when it is valid and, for byte streams, its cell
    carries a block. The kinds' modules differ in a few rules, named here:
    - `restoresLastValues`: the last inputs, outputs and selection come back from
      the current-value list at start (numbers); otherwise they start empty and a
      selector keeps its selection across restarts (byte streams).
    - `channelsNeedOutputs`: a channel needs an input and an output (byte streams);
      otherwise the inputs count them, and settings are accepted below the input
      count.
    - `keptFlagsAsIntegers`: a kept flag is set only when it reads as the integer 1.
    - `waitsForSelection`: a selector that selects nothing keeps its pending mark.
    - `reportsFirstInput`: a delay line reports a channel's first input even when
      it equals the remembered one.
*/
struct VCTLNumber
{
    using Value = double;
    using Module = VCTLNumericModule;
    static constexpr bool restoresLastValues = true, channelsNeedOutputs = false, keptFlagsAsIntegers = false;
    static constexpr bool waitsForSelection = false, reportsFirstInput = true;

    static bool Vread (const VCTLIOBuffers& buffers, int id, Value& value);
    /** Equal numbers; NaN always differs. */
    static bool Vsame (const Value& a, const Value& b) noexcept     { return a == b; }
    static void Vassign (Value& target, const Value& source) noexcept { target = source; }
    static void Vwrite (VCTLIOBuffers& buffers, int id, const Value& value);
    static juce::String Vtext (const Value& value)                  { return VCTLValueModule::VnumberText (value); }
    static Value VfromText (const juce::String& text)               { return text.getDoubleValue(); }
    /** A value of the current-value list (0 when missing). */
    static Value Vrestore (const VCTLValueModule& module, uint8_t moduleType, uint8_t channel, uint8_t parameter);
};

struct VCTLByteStream
{
    using Value = juce::MemoryBlock;
    using Module = VCTLByteStreamModule;
    static constexpr bool restoresLastValues = false, channelsNeedOutputs = true, keptFlagsAsIntegers = true;
    static constexpr bool waitsForSelection = true, reportsFirstInput = false;

    /** A copy of the block of a valid input; false without one. */
    static bool Vread (const VCTLIOBuffers& buffers, int id, Value& value);
    static bool Vsame (const Value& a, const Value& b) noexcept;
    static void Vassign (Value& target, const Value& source);
    static void Vwrite (VCTLIOBuffers& buffers, int id, const Value& value);
    static juce::String Vtext (const Value& value)                  { return VCTLValueModule::VbytesText (value); }
    /** Hex digit pairs. */
    static Value VfromText (const juce::String& text);
    /** A block of the current-value list (empty when missing or not a block). */
    static Value Vrestore (const VCTLValueModule& module, uint8_t moduleType, uint8_t channel, uint8_t parameter);
};

/** What every module template shares: its kind's reads, writes and reports. */
template <class Kind>
class VCTLValueKindModule : public Kind::Module
{
public:
    using Value = typename Kind::Value;

protected:
    /** The kept state (9, channel, 0, parameter) when the kind restores its last
        values, else the kind's empty value; the path is built either way. */
    Value vrestoreLast (uint8_t channel, uint8_t parameter)
    {
        this->vpath (channel, parameter);
        return Kind::restoresLastValues ? Kind::Vrestore (*this, VCTLValueModule::stateModuleType, channel, parameter)
                                        : Value();
    }
    void vreportOf (uint8_t channel, uint8_t parameter, const Value& value,
                    juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts)
    {
        this->vreport (channel, parameter, Kind::Vtext (value), changedPaths, changedTexts);
    }
    void vwriteOutput (VCTLIOBuffers& buffers, int index, const Value& value) const
    {
        Kind::Vwrite (buffers, this->vgetOutputBuffer (index), value);
    }
};

//==============================================================================
/** Fresh or changed inputs queue in input order; one value leaves per pass. */
template <class Kind>
class VCTLQueueModule : public VCTLValueKindModule<Kind>
{
public:
    using Value = typename Kind::Value;

    ~VCTLQueueModule() override { VCTLQueueModule::VreleaseProcessControl(); }
    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;

private:
    std::vector<Value> lastInputs;
    std::deque<Value> queue;
    Value lastOutput {};
};

/** One constant per output, sent after initialisation and after a change. */
template <class Kind>
class VCTLConstantModule : public VCTLValueKindModule<Kind>
{
public:
    using Value = typename Kind::Value;

    ~VCTLConstantModule() override { VCTLConstantModule::VreleaseProcessControl(); }
    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;
    /** 0: a channel's constant. */
    void VsetParameterValue (uint8_t channel, uint8_t aux, uint8_t parameter, const juce::String& text) override;

private:
    std::vector<Value> constants;
};

/** Inputs pass to their outputs while the enable (input 0) is true: in rising-edge
    mode only in passes where the enable arrives updated, in level mode in every pass. */
template <class Kind>
class VCTLBufferModule : public VCTLValueKindModule<Kind>
{
public:
    using Value = typename Kind::Value;

    ~VCTLBufferModule() override { VCTLBufferModule::VreleaseProcessControl(); }
    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;
    /** 3: level mode. */
    void VsetParameterValue (uint8_t channel, uint8_t aux, uint8_t parameter, const juce::String& text) override;

private:
    bool lastEnable = false, levelMode = false;
    std::vector<Value> lastInputs, lastOutputs;
};

/** Each fresh input leaves its channel's output after the delay, one entry per
    channel and pass (the first due in list order). */
template <class Kind>
class VCTLDelayModule : public VCTLValueKindModule<Kind>
{
public:
    using Value = typename Kind::Value;

    ~VCTLDelayModule() override { VCTLDelayModule::VreleaseProcessControl(); }
    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;
    /** 2: the delay in ms (entries already scheduled keep their due times). */
    void VsetParameterValue (uint8_t channel, uint8_t aux, uint8_t parameter, const juce::String& text) override;

private:
    int vchannelCount() const;

    struct Channel
    {
        bool hasInput = false;
        Value lastInput {}, lastOutput {};
        std::deque<std::pair<int64_t, Value>> delayed;
    };
    std::vector<Channel> channels;
    int32_t delay = 0;
};

/** What both selectors share: the selector on input 0, 1-based, reported as an
    unsigned decimal when its truncation changes, and the passes built around it. */
template <class Kind>
class VCTLSelectorModule : public VCTLValueKindModule<Kind>
{
public:
    using Value = typename Kind::Value;

    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;

protected:
    struct Selection
    {
        bool present = false, changed = false;
        uint32_t index = 0; // 1-based; 0 selects nothing
    };
    /** Restores the selector's values at initialisation (under the lock). */
    virtual void vrestoreValues() = 0;
    virtual void vclearValues() = 0;
    /** One pass with the selector read; false when nothing was selected and the
        pending mark stays. */
    virtual bool vselect (VCTLIOBuffers& buffers, const Selection& selection,
                          juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts) = 0;

private:
    double lastSelector = 0.0;
};

/** Output 0 takes the input the selector names. */
template <class Kind>
class VCTLInputSelector : public VCTLSelectorModule<Kind>
{
public:
    using Value = typename Kind::Value;
    using Selection = typename VCTLSelectorModule<Kind>::Selection;

    ~VCTLInputSelector() override { VCTLInputSelector::VreleaseProcessControl(); }

protected:
    void vrestoreValues() override;
    void vclearValues() override;
    bool vselect (VCTLIOBuffers&, const Selection&, juce::Array<const juce::String*>&, juce::StringArray&) override;

private:
    std::vector<Value> lastInputs;
    Value lastOutput {};
};

/** The data input (1) goes to the output the selector names. */
template <class Kind>
class VCTLOutputSelector : public VCTLSelectorModule<Kind>
{
public:
    using Value = typename Kind::Value;
    using Selection = typename VCTLSelectorModule<Kind>::Selection;

    ~VCTLOutputSelector() override { VCTLOutputSelector::VreleaseProcessControl(); }

protected:
    void vrestoreValues() override;
    void vclearValues() override;
    bool vselect (VCTLIOBuffers&, const Selection&, juce::Array<const juce::String*>&, juce::StringArray&) override;

private:
    Value lastInput {};
    std::vector<Value> lastOutputs;
};

// Built once, in VCTLValueKindModules.cpp, for the kinds the named modules use.
extern template class VCTLQueueModule<VCTLNumber>;
extern template class VCTLQueueModule<VCTLByteStream>;
extern template class VCTLConstantModule<VCTLNumber>;
extern template class VCTLConstantModule<VCTLByteStream>;
extern template class VCTLBufferModule<VCTLNumber>;
extern template class VCTLBufferModule<VCTLByteStream>;
extern template class VCTLDelayModule<VCTLNumber>;
extern template class VCTLDelayModule<VCTLByteStream>;
extern template class VCTLSelectorModule<VCTLNumber>;
extern template class VCTLSelectorModule<VCTLByteStream>;
extern template class VCTLInputSelector<VCTLNumber>;
extern template class VCTLInputSelector<VCTLByteStream>;
extern template class VCTLOutputSelector<VCTLNumber>;
extern template class VCTLOutputSelector<VCTLByteStream>;
