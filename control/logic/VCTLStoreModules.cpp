#include "control/logic/VCTLStoreModules.h"

VCTLStoreModule::~VCTLStoreModule()
{
    VCTLStoreModule::VreleaseProcessControl();
}

void VCTLStoreModule::VinitializeProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    VCTLStoreModule::VreleaseProcessControl();
    const int count = juce::jmin (VgetInputTotal(), VgetOutputTotal());
    channels.resize ((size_t) count);
    for (int n = 0; n < count; ++n)
    {
        auto& channel = channels[(size_t) n];
        channel.inputPath = vbuildValuePath (stateModuleType, (uint8_t) n, 0, 0);
        channel.storedPath = vbuildValuePath (keptStateModuleType, (uint8_t) n, 0, 2);
        channel.lastInput = vreadSettingOfKind (kind, stateModuleType, (uint8_t) n, 0, false);
        channel.stored = vreadSettingOfKind (kind, keptStateModuleType, (uint8_t) n, 2, true);
    }
    vsetPending (true);
}

void VCTLStoreModule::VreleaseProcessControl()
{
    const juce::ScopedLock sl (VgetModuleLock());
    channels.clear();
}

void VCTLStoreModule::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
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
        if (vsameValueOfKind (kind, value, channel.lastInput))
            continue;
        const auto text = vtextOf (kind, value);
        channel.lastInput = value;
        vreportValue (channel.inputPath, text, changedPaths, changedTexts);
        channel.stored = value;
        vreportValue (channel.storedPath, text, changedPaths, changedTexts);
        buffers.VwriteValue (vgetOutputBuffer (n), value);
    }
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

void VCTLStoreModule::VsetParameterValue (uint8_t channel, uint8_t, uint8_t parameter, const juce::String& text)
{
    const juce::ScopedLock sl (VgetModuleLock());
    if (parameter != 2 || channel >= channels.size() || (int) channel >= VgetOutputTotal())
        return;
    channels[channel].stored = vsettingFromText (kind, text);
    vsetPending (true);
}
