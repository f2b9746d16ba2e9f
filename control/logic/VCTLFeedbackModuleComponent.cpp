#include "control/logic/VCTLFeedbackModuleComponent.h"

VCTLFeedbackModuleComponent::~VCTLFeedbackModuleComponent()
{
    VCTLFeedbackModuleComponent::VreleaseProcessControl();
}

void VCTLFeedbackModuleComponent::VinitializeProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    VCTLFeedbackModuleComponent::VreleaseProcessControl();
    const int count = juce::jmin (VgetInputTotal(), VgetOutputTotal());
    channels.resize ((size_t) count);
    for (int n = 0; n < count; ++n)
    {
        auto& channel = channels[(size_t) n];
        channel.inputPath = vbuildValuePath (stateModuleType, (uint8_t) n, 0, 0);
        channel.lastInput = vreadSettingOfKind (kind, stateModuleType, (uint8_t) n, 0, false);
        channel.initial = vreadSettingOfKind (kind, settingModuleType, (uint8_t) n, 2, true);
        channel.fresh = false;
    }
    vsetPending (true);
}

void VCTLFeedbackModuleComponent::VreleaseProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    channels.clear();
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
        if (! buffers.VisValid (id) && ! channel.fresh)
        {
            buffers.VwriteValue (id, channel.initial);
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
        const int id = vgetInputBuffer (n);
        juce::var value;
        if (! buffers.VisFresh (id) || ! vreadValueOfKind (kind, buffers.VgetValue (id), value))
            continue;
        auto& channel = channels[(size_t) n];
        if (! vsameValueOfKind (kind, value, channel.lastInput))
        {
            channel.lastInput = value;
            vreportValue (channel.inputPath, vtextOf (kind, value), changedPaths, changedTexts);
        }
        channel.fresh = true;
    }
}

void VCTLFeedbackModuleComponent::VsetParameterValue (uint8_t channel, uint8_t, uint8_t parameter,
                                                      const juce::String& text)
{
    const juce::ScopedLock sl (VgetModuleLock());
    if (parameter != 2 || channel >= channels.size() || (int) channel >= VgetOutputTotal())
        return;
    channels[channel].initial = vsettingFromText (kind, text);
    vsetPending (true);
}

bool VCTLFeedbackModuleComponent::VcheckFeedbackLoop (VConnectivityComponent*, int, int32_t)
{
    return true;
}
