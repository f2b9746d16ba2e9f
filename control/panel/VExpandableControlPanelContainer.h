#pragma once

#include "control/panel/VControlPanelContainer.h"
#include "model/object/VComponentDestroyedListener.h"

class VControlBaseComponent;
class VCompilableComponent;
class VExpandableComponent;

/**
    The control page of one kind of DSP module, loaded from a template resource
    (`EXPANABLE_PANEL`): its elements are templates for one channel, which
    `VexpandMultiChannelControlElements` repeats for the channels, outputs, bands or
    cards of the modules it controls (the `PER_*` settings of `VExpandableComponent`),
    binding each control to its module and channel.

    The copies carry the expansion-copy mark and live until the next expansion with
    other counts or names, which removes them (as undo steps) and builds new ones; an
    expansion with the counts and names of the last one changes nothing. The page
    keeps the module list of the last expansion (not owned; a module that is
    destroyed leaves it). Message thread only.
*/
class VExpandableControlPanelContainer : public VControlPanelContainer,
                                         private VComponentDestroyedListener
{
public:
    /** The most cells one template is repeated into; a larger grid is logged and the
        template left alone. */
    static constexpr int64_t maxCellsPerTemplate = 16384;

    VExpandableControlPanelContainer();
    ~VExpandableControlPanelContainer() override;

    /** Expands the templates for a module with `inputs` inputs, `outputs` outputs and
        `bands` bands, channel numbers starting at `channelOffset`, the names of the
        inputs and outputs (either may be null), the numbers of inputs and outputs
        in use (second-line copies beyond them are disabled online) and the modules
        the page controls. The page then takes the size of its content plus 10.
        Elements that cannot be made or expanded are logged and skipped; always true. */
    bool VexpandMultiChannelControlElements (int32_t inputs, int32_t outputs, int32_t bands, int32_t channelOffset,
                                             const juce::StringArray* inputNames, const juce::StringArray* outputNames,
                                             int32_t usedInputs, int32_t usedOutputs,
                                             const juce::Array<VCompilableComponent*>& modules);

    int32_t VgetExpandedInputs() const noexcept                    { return lastInputs; }
    int32_t VgetExpandedOutputs() const noexcept                   { return lastOutputs; }
    int32_t VgetExpandedBands() const noexcept                     { return lastBands; }
    const juce::StringArray& VgetExpandedInputNames() const noexcept  { return lastInputNames; }
    const juce::StringArray& VgetExpandedOutputNames() const noexcept { return lastOutputNames; }
    const juce::Array<VCompilableComponent*>& VgetExpandedModules() const noexcept { return expandedModules; }

private:
    struct Expansion;
    struct Binding;

    void VcomponentDestroyed (VComponent* component) override;
    void vtakeModules (const juce::Array<VCompilableComponent*>& modules);
    void vforgetModules();
    Binding vbindModule (VControlBaseComponent& control) const;
    void vexpandTemplate (VExpandableComponent& element, const Expansion& expansion);

    int32_t lastInputs = -1, lastOutputs = -1, lastBands = -1;
    juce::StringArray lastInputNames, lastOutputNames;
    juce::Array<VCompilableComponent*> expandedModules;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VExpandableControlPanelContainer)
};
