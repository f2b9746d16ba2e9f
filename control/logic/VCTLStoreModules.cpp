/*
 * Passes each store channel's changed input on to its output cell and reports it as the stored
 * value.
 */
#include "control/logic/VCTLStoreModules.h"

VCTLStoreModule::~VCTLStoreModule()
{
    // Qualified, since virtual dispatch inside a destructor cannot reach a derived override.
    VCTLStoreModule::VreleaseProcessControl();
}

void VCTLStoreModule::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                             juce::Array<const juce::String*>& changedPaths,
                                             juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());
    for (int n = 0; n < (int) channels.size(); ++n)
    {
        // Any result but `changed` leaves the stored value, its report and the output cell as they
        // were.
        if (vtakeInput (buffers, n, changedPaths, changedTexts) != Input::changed)
            continue;
        auto& channel = channels[(size_t) n];
        channel.value = channel.lastInput;
        vreportValue (channel.valuePath, vtextOf (kind, channel.value), changedPaths, changedTexts);
        buffers.VwriteValue (vgetOutputBuffer (n), channel.value);
    }
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}
