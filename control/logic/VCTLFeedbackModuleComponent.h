#pragma once

#include "control/logic/VCTLValueModule.h"

/**
    The base of the feedback modules of the control schematic (LFB, NFB, BFB): the
    points where a loop of the schematic is cut, so a link that closes a loop
    through one is accepted (`VcheckFeedbackLoop` is true).

    A feedback module is processed at its place in every pass; it answers
    `VisProcessRequired` with false and the runner calls it regardless. After the
    whole pass the runner calls `VlatchFeedbackInputs`, which takes each channel's
    updated input (reported under (9, n, 0, 0) when it changed) and marks it fresh;
    the next pass writes a fresh input to its output. So a value leaves one pass
    after it arrived, also when it equals the last one. Until a channel's output has
    been written once, the pass writes the channel's initial value (0, n, 0, 2;
    parameter 2) instead.

    A byte-stream input of another value kind is skipped and leaves the channel
    stale. Parameter 2 with a channel below the output count sets that channel's
    initial value (channel 255 is ignored). All run-time state lives under the
    module lock.
*/
class VCTLFeedbackModuleComponent : public VCTLKindChannelModule
{
public:
    ~VCTLFeedbackModuleComponent() override;

    /** Always false: the runner processes feedback modules in every pass. */
    bool VisProcessRequired (const VCTLIOBuffers& buffers) override;
    void VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra, juce::Array<const juce::String*>& changedPaths,
                                juce::StringArray& changedTexts) override;

    /** Takes the inputs updated in the pass that just ended (see the class comment);
        the same arguments as a pass. */
    virtual void VlatchFeedbackInputs (VCTLIOBuffers& buffers, int32_t extra,
                                       juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts);

    /** A loop through a feedback module is no loop of one pass. */
    bool VcheckFeedbackLoop (VConnectivityComponent* origin, int flag, int32_t stamp) override;

protected:
    explicit VCTLFeedbackModuleComponent (ValueKind kind) noexcept : VCTLKindChannelModule (kind, settingModuleType) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VCTLFeedbackModuleComponent)
};

class VCTLLFB____CComponent : public VCTLFeedbackModuleComponent
{
public:
    VCTLLFB____CComponent() noexcept : VCTLFeedbackModuleComponent (ValueKind::logic) {}
};

class VCTLNFB____CComponent : public VCTLFeedbackModuleComponent
{
public:
    VCTLNFB____CComponent() noexcept : VCTLFeedbackModuleComponent (ValueKind::number) {}
};

class VCTLBFB____CComponent : public VCTLFeedbackModuleComponent
{
public:
    VCTLBFB____CComponent() noexcept : VCTLFeedbackModuleComponent (ValueKind::bytes) {}
};
