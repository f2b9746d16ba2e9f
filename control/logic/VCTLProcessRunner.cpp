#include "control/logic/VCTLProcessRunner.h"

#include "control/logic/VCTLClock.h"
#include "control/logic/VCTLCompilableComponent.h"
#include "control/logic/VCTLFeedbackModuleComponent.h"
#include "control/logic/VCTLIOModuleComponent.h"
#include "control/logic/VCTLParameterProxy.h"
#include "model/params/VDSPParameterID.h"

#include <algorithm>

namespace
{
/** The largest buffer ID a module records in its tables. */
int largestRecordedBuffer (const VCTLModuleComponent* module)
{
    int largest = 0;
    if (auto* compilable = dynamic_cast<const VCTLCompilableComponent*> (module))
        for (int i = 0; i < VCTLCompilableComponent::maxBufferPoints; ++i)
            largest = std::max ({ largest, (int) compilable->VgetInputBufferID (i), (int) compilable->VgetOutputBufferID (i) });
    return largest;
}

/** No module can name more buffers than 16-bit IDs reach. */
constexpr int maxBufferCells = 0x10000;

/** Appends what one module reported; the two lists go in step, and a module that
    breaks that loses the unmatched tail. */
void runnerCollectChanges (const juce::Array<const juce::String*>& paths, const juce::StringArray& texts,
                           juce::Array<VCTLProcessRunner::Change>& changes)
{
    const int count = std::min (paths.size(), texts.size());
    for (int i = 0; i < count; ++i)
        if (paths.getUnchecked (i) != nullptr)
            changes.add ({ *paths.getUnchecked (i), texts[i] });
}
} // namespace

/** An IO module of the run and the proxy it is bound to (its user count given back
    when the binding goes). */
struct VCTLProcessRunner::Binding
{
    VCTLIOModuleComponent* module;
    std::unique_ptr<VCTLParameterProxy> proxy;
};

VCTLProcessRunner::VCTLProcessRunner (std::shared_ptr<VCTLClock> clockToUse, VCTLProxyBinder* binder)
    : clock (clockToUse != nullptr ? std::move (clockToUse) : VCTLClock::VgetSystemClock()),
      givenBinder (binder)
{
}

VCTLProcessRunner::~VCTLProcessRunner()
{
    Vstop();
}

void VCTLProcessRunner::Vstart (const juce::Array<VCTLModuleComponent*>& modules, int maxIOBuffer)
{
    Vstop();

    order.clear();
    int largest = std::max (0, maxIOBuffer);
    for (auto* module : modules)
    {
        if (module == nullptr || order.contains (module))
            continue;
        order.add (module);
        largest = std::max (largest, largestRecordedBuffer (module));
    }
    std::stable_sort (order.begin(), order.end(), [] (const VCTLModuleComponent* a, const VCTLModuleComponent* b)
                      { return a->VgetModuleID() < b->VgetModuleID(); });

    // Buffer 0 (the empty input) and 1 (the empty output) exist even for an empty run;
    // a recorded ID beyond the 16-bit range (a damaged file) sizes nothing.
    buffers.Vresize (std::max (2, std::min (maxBufferCells - 1, largest) + 1));
    dataPending = false;
    lastProcessed = 0;
    running = true;

    feedbackModules.clearQuick();
    for (auto* module : order)
    {
        module->VsetClock (clock);
        module->VaddModuleListener (this);
        if (auto* feedback = dynamic_cast<VCTLFeedbackModuleComponent*> (module))
            feedbackModules.add (feedback);
    }
    vbindProxies();
    for (auto* module : order)
        module->VinitializeProcessControl();
}

void VCTLProcessRunner::vbindProxies()
{
    auto* binder = givenBinder != nullptr ? givenBinder : VCTLProxyBinder::VgetInstalledBinder();
    if (binder == nullptr)
        return;
    for (auto* module : order)
    {
        auto* io = dynamic_cast<VCTLIOModuleComponent*> (module);
        auto* reference = io != nullptr ? io->VgetParameterReference() : nullptr;
        if (reference == nullptr)
            continue;
        auto proxy = binder->VbindParameterProxy (*reference);
        if (proxy == nullptr)
            continue;
        io->VsetBoundProxy (proxy.get());
        bindings.push_back (std::make_unique<Binding> (Binding { io, std::move (proxy) }));
    }
}

void VCTLProcessRunner::vunbindProxies()
{
    // Each module lets go of its proxy (under its lock) before the user count goes.
    for (auto& binding : bindings)
        binding->module->VsetBoundProxy (nullptr);
    bindings.clear();
}

void VCTLProcessRunner::Vstop()
{
    if (! running)
        return;
    running = false;
    for (auto* module : order)
    {
        module->VreleaseProcessControl();
        module->VremoveModuleListener (this);
    }
    vunbindProxies();
    order.clear();
    feedbackModules.clear();
}

juce::Array<VCTLProcessRunner::Change> VCTLProcessRunner::VrunCycle()
{
    juce::Array<Change> changes;
    lastProcessed = 0;
    if (! running)
        return changes;

    dataPending = false;
    juce::Array<const juce::String*> paths;
    juce::StringArray texts;
    for (auto* module : order)
    {
        // A feedback module answers false but writes what it latched in every pass.
        const bool feedback = dynamic_cast<VCTLFeedbackModuleComponent*> (module) != nullptr;
        if (! feedback && ! module->VisProcessRequired (buffers))
            continue;
        ++lastProcessed;
        paths.clearQuick();
        texts.clearQuick();
        module->VprocessControlModule (buffers, 0, paths, texts);
        runnerCollectChanges (paths, texts, changes);
    }
    // The inputs updated in this pass reach the feedback outputs in the next one.
    for (auto* feedback : feedbackModules)
    {
        paths.clearQuick();
        texts.clearQuick();
        feedback->VlatchFeedbackInputs (buffers, 0, paths, texts);
        runnerCollectChanges (paths, texts, changes);
    }
    buffers.VclearUpdated();
    return changes;
}

bool VCTLProcessRunner::VsetInputValue (int bufferID, const juce::var& value)
{
    return buffers.VwriteValue (bufferID, value);
}

bool VCTLProcessRunner::VsetParameterValue (VCTLModuleComponent* module, uint8_t channel, uint8_t aux,
                                            uint8_t parameter, const juce::String& text)
{
    if (module == nullptr || ! order.contains (module))
        return false;
    module->VsetParameterValue (channel, aux, parameter, text);
    return true;
}

void VCTLProcessRunner::VmoduleDataPending (VCTLModuleComponent&)
{
    dataPending = true;
}
