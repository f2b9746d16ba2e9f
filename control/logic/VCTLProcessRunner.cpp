#include "control/logic/VCTLProcessRunner.h"

#include "control/logic/VCTLClock.h"
#include "control/logic/VCTLCompilableComponent.h"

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
} // namespace

VCTLProcessRunner::VCTLProcessRunner (std::shared_ptr<VCTLClock> clockToUse)
    : clock (clockToUse != nullptr ? std::move (clockToUse) : VCTLClock::VgetSystemClock())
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

    for (auto* module : order)
    {
        module->VsetClock (clock);
        module->VaddModuleListener (this);
    }
    for (auto* module : order)
        module->VinitializeProcessControl();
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
    order.clear();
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
        if (! module->VisProcessRequired (buffers))
            continue;
        ++lastProcessed;
        paths.clearQuick();
        texts.clearQuick();
        module->VprocessControlModule (buffers, 0, paths, texts);
        // The two lists go in step; a module that breaks that loses the unmatched tail.
        const int count = std::min (paths.size(), texts.size());
        for (int i = 0; i < count; ++i)
            if (paths.getUnchecked (i) != nullptr)
                changes.add ({ *paths.getUnchecked (i), texts[i] });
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
