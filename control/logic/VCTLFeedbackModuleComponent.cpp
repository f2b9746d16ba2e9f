/*
 * Delays each channel's value by one pass, using a fresh flag to carry it from the latch step to
 * the next processing step. The latch has to follow the pass: run earlier, it would let a value
 * through in the pass in which it arrived. Both steps hold the module lock.
 */
#include "control/logic/VCTLFeedbackModuleComponent.h"

VCTLFeedbackModuleComponent::~VCTLFeedbackModuleComponent()
{
    VCTLFeedbackModuleComponent::VreleaseProcessControl();
}

bool VCTLFeedbackModuleComponent::VisProcessRequired (const VCTLIOBuffers&)
{
    return false;
}

void VCTLFeedbackModuleComponent::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                         juce::Array<const juce::String*>& changedPaths,
                                                         juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());
    for (int n = 0; n < (int) channels.size(); ++n)
    {
        auto& channel = channels[(size_t) n];
        const int id = vgetOutputBuffer (n);
        // A fresh input wins even if the output is still invalid. With nothing fresh, an invalid
        // output gets the initial value and a valid one is left as it stands.
        if (! buffers.VisValid (id) && ! channel.fresh)
        {
            buffers.VwriteValue (id, channel.value);
        }
        else if (channel.fresh)
        {
            buffers.VwriteValue (id, channel.lastInput);
            channel.fresh = false;
        }
    }
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

void VCTLFeedbackModuleComponent::VlatchFeedbackInputs (VCTLIOBuffers& buffers, int32_t,
                                                        juce::Array<const juce::String*>& changedPaths,
                                                        juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());
    for (int n = 0; n < (int) channels.size(); ++n)
    {
        // An input equal to the last one also counts.
        if (vtakeInput (buffers, n, changedPaths, changedTexts) != Input::none)
            channels[(size_t) n].fresh = true;
    }
}

bool VCTLFeedbackModuleComponent::VcheckFeedbackLoop (VConnectivityComponent*, int, int32_t)
{
    return true;
}
