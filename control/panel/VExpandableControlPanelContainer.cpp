/*
 * Repeats the template elements of a panel page as grids of cells, following the input, output and
 * band counts, and binds their controls to the modules behind the page.
 * `VexpandMultiChannelControlElements` takes up the modules, removes the copies of the last run,
 * collects the remaining templates and passes each to `vexpandTemplate`, then fits the page to its
 * content. The template itself is the first cell of its grid; further cells are clones marked by
 * `expansionCopy`, the mark by which the next run finds them. Modules are held as plain pointers,
 * so the page listens for their destruction for as long as it keeps them.
 */
#include "control/panel/VExpandableControlPanelContainer.h"

#include "compiler/modules/VCompilableComponent.h"
#include "compiler/modules/VDSPModuleComponent.h"
#include "control/panel/VBandCountElement.h"
#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VDynamicLabelElement.h"
#include "core/VLog.h"
#include "model/connectivity/VExpandableComponent.h"
#include "model/params/VDSPPeloraParameterID.h"

namespace
{
const VControlPanelContainer::Kind expandablePageKind {
    "VExpandableControlPanelContainer", "EXPANABLE_PANEL", 0, 800, 600, &VControlPanelContainer::VgetStandardSizes,
    VControlPanelContainer::panelControlPalette, true, false, 0
};

// A single control with this channel ID is exempt from the used-outputs test at the end of
// `vexpandTemplate`.
constexpr uint8_t expansionAllChannels = 255;

/** The names a label or an element of a cell is given: absent lists count as empty. */
juce::StringArray expansionNamesOf (const juce::StringArray* names)
{
    return names != nullptr ? *names : juce::StringArray();
}

/** An element's dynamic names hold one entry per channel, 257 at most. */
juce::StringArray expansionDisplayNames (const juce::StringArray* names)
{
    auto list = expansionNamesOf (names);
    // The count may run past the end, where JUCE clips it: 300 names lose the 43 from index 257
    // on, a shorter list loses nothing.
    list.removeRange (VExpandableComponent::numDynamicNames, list.size());
    return list;
}
} // namespace

/** What one expansion was asked for. */
struct VExpandableControlPanelContainer::Expansion
{
    int32_t inputs, outputs, bands, channelOffset;
    // Both lists are borrowed from the caller for the length of one call and may be null.
    const juce::StringArray* inputNames;
    const juce::StringArray* outputNames;
    // A value below 1 switches the matching limit off.
    int32_t usedInputs, usedOutputs;
};

/** The module a template control is bound to, and what the control takes from it. */
struct VExpandableControlPanelContainer::Binding
{
    // Stays null when no module fits; the zero IDs and the empty name below are then written to
    // the cells all the same.
    VCompilableComponent* module = nullptr;
    uint16_t deviceID = 0;
    uint16_t moduleID = 0;
    juce::String moduleName;
    // Also 0 when no module was found, so the online test for type 0 covers unbound controls too.
    int32_t dspType = 0;
};

VExpandableControlPanelContainer::VExpandableControlPanelContainer()
    : VControlPanelContainer (expandablePageKind)
{
}

VExpandableControlPanelContainer::~VExpandableControlPanelContainer()
{
    // A module may outlive the page and must not call back into a destroyed listener.
    vforgetModules();
}

//==============================================================================
void VExpandableControlPanelContainer::VcomponentDestroyed (VComponent* component)
{
    // The module is being destroyed: its own class is gone already, so it is found by
    // its component address rather than cast back to a module.
    expandedModules.removeIf ([component] (VCompilableComponent* module) { return static_cast<VComponent*> (module) == component; });
}

void VExpandableControlPanelContainer::vforgetModules()
{
    for (auto* module : expandedModules)
        module->VremoveDestroyedListener (this);
    expandedModules.clear();
}

void VExpandableControlPanelContainer::vtakeModules (const juce::Array<VCompilableComponent*>& modules)
{
    // Old registrations go first, so a module that is in both the old and the new list ends up
    // registered once.
    vforgetModules();
    // Null entries and repeats are skipped: one registration per module matches the one removal in
    // `vforgetModules`.
    for (auto* module : modules)
        if (module != nullptr && ! expandedModules.contains (module))
        {
            expandedModules.add (module);
            module->VaddDestroyedListener (this);
        }
}

VExpandableControlPanelContainer::Binding VExpandableControlPanelContainer::vbindModule (VControlBaseComponent& control) const
{
    Binding binding;
    // A single module is taken without comparing names. Among several, the first whose definition
    // name equals that of the control's first parameter wins; a control without parameters
    // searches for an empty name.
    if (expandedModules.size() == 1)
        binding.module = expandedModules.getFirst();
    else
    {
        auto* first = control.VgetFirstParameterID();
        const auto wanted = first != nullptr ? first->VgetModuleDefinitionName() : juce::String();
        for (auto* module : expandedModules)
            if (module->VgetDefinitionName() == wanted)
            {
                binding.module = module;
                break;
            }
    }
    if (binding.module != nullptr)
    {
        binding.deviceID = (uint16_t) binding.module->VgetOwnerDeviceID();
        binding.moduleID = binding.module->VgetObjectID();
        binding.moduleName = binding.module->VgetName();
        binding.dspType = binding.module->VgetDSPType();
    }
    return binding;
}

//==============================================================================
bool VExpandableControlPanelContainer::VexpandMultiChannelControlElements (
    int32_t inputs, int32_t outputs, int32_t bands, int32_t channelOffset, const juce::StringArray* inputNames,
    const juce::StringArray* outputNames, int32_t usedInputs, int32_t usedOutputs,
    const juce::Array<VCompilableComponent*>& modules)
{
    // Comes before the test for an unchanged layout, so the page follows the modules of the latest
    // call even when the grid is left alone.
    vtakeModules (modules);

    const auto inNames = expansionNamesOf (inputNames);
    const auto outNames = expansionNamesOf (outputNames);
    // Names are compared by content, and a null list equals an empty one. A call that differs only
    // in the channel offset, the used counts or the modules returns here without touching the
    // cells.
    if (inputs == lastInputs && outputs == lastOutputs && bands == lastBands && inNames == lastInputNames
        && outNames == lastOutputNames)
        return true;

    // The copies of the last expansion go; what is left are the templates.
    juce::Array<VBaseObject*> snapshot;
    // Works from a snapshot because removing a child while counting through the indexes would
    // shift the ones behind it.
    for (int i = 0; i < VgetChildCount(); ++i)
        snapshot.add (VgetChild (i));
    for (auto* child : snapshot)
        if (auto* element = dynamic_cast<VExpandableComponent*> (child); element != nullptr && element->expansionCopy != 0)
            VremoveChild (child);
    VnormalizeDisplayOrder();

    // Collected in full before the first expansion: `vexpandTemplate` adds children, and a live
    // loop would take the new copies for templates.
    juce::Array<VExpandableComponent*> templates;
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* element = dynamic_cast<VExpandableComponent*> (VgetChild (i)))
            templates.add (element);

    const Expansion expansion { inputs, outputs, bands, channelOffset, inputNames, outputNames, usedInputs, usedOutputs };
    for (auto* element : templates)
        vexpandTemplate (*element, expansion);

    lastInputs = inputs;
    lastOutputs = outputs;
    lastBands = bands;
    lastInputNames = inNames;
    lastOutputNames = outNames;

    int right = 0, bottom = 0;
    VgetChildrenExtent (right, bottom);
    // Leaves a margin of 10 on the right and at the bottom: an extent of 630 by 410 gives a page
    // of 640 by 420.
    VsetContainerSize (right + 10, bottom + 10);
    return true;
}

void VExpandableControlPanelContainer::vexpandTemplate (VExpandableComponent& element, const Expansion& e)
{
    const int32_t I = e.inputs, O = e.outputs, F = e.bands;
    auto* control = dynamic_cast<VControlBaseComponent*> (&element);

    Binding binding;
    if (control != nullptr)
    {
        binding = vbindModule (*control);
        control->VsetParameterDSPType (binding.dspType);
    }

    const bool perInput = element.VisPerInput() && I >= 1;
    // Inputs alone are enough here, because the grid below falls back to the input count when
    // there are no outputs.
    const bool perOutput = element.VisPerOutput() && (I >= 1 || O >= 1);
    const bool perBand = element.VisPerFrequency() && F >= 1;
    const bool perCard = element.VisPerCard();
    const bool useAux = control != nullptr && control->VgetUseAux() && (I >= 1 || O >= 1 || F >= 1);
    // Says that the cells are placed and numbered, not that there are several: per card alone
    // still gives a grid of one.
    const bool repeated = perInput || perOutput || perBand || perCard;

    // The range a control offers and the names an element shows follow the counts.
    const auto setMaximum = [&] (int32_t count)
    {
        // The maximum is the last zero-based index plus the element's offset: 8 channels with an
        // offset of 0 give 7, with an offset of 1 they give 8.
        if (control != nullptr)
            control->VsetControlMaxValue (count - 1 + element.dynamicMaximumOffset);
    };
    // The first case that applies wins, in the order inputs, outputs, bands; an input maximum
    // without inputs falls through to the next. This changes the template before any copy is
    // cloned from it.
    if (element.VisDynamicInputMaximum() && I >= 1)
    {
        setMaximum (I);
        if (element.VisDynamicInputLabel())
            element.VsetDynamicDisplayNames (true, expansionDisplayNames (e.inputNames));
    }
    else if (element.VisDynamicOutputMaximum() && O >= 1)
    {
        setMaximum (O);
        if (element.VisDynamicOutputLabel())
            element.VsetDynamicDisplayNames (true, expansionDisplayNames (e.outputNames));
    }
    else if (element.VisDynamicFrequencyMaximum() && F >= 1)
        setMaximum (F);

    // The grid: outer cells by inner cells, laid out along x and y or swapped.
    int32_t outer = 1, inner = 1;
    bool swapped = false;
    const bool vertical = element.VisVertical();
    // Inputs form the outer loop, so 4 inputs by 3 outputs give 12 cells. Outputs take precedence
    // over bands for the inner loop.
    if (perInput)
    {
        outer = I;
        inner = perOutput ? O : (perBand ? F : 1);
        swapped = vertical;
    }
    else
    {
        inner = perOutput ? (O != 0 ? O : I) : (perBand ? F : 1);
        // Without inputs there is one outer cell and only the inner index moves. Swapping puts
        // that index on x, so a row that is not vertical runs to the right and a vertical one runs
        // down.
        swapped = (perOutput || perBand) ? ! vertical : vertical;
        // Per card turns the direction round once more.
        if (perCard)
            swapped = ! swapped;
    }
    // A negative count becomes 0: the loops do not run and no cell is placed.
    outer = juce::jmax (0, outer);
    inner = juce::jmax (0, inner);
    // Multiplied in 64 bits, since the product of two 32-bit counts could overflow before the
    // comparison.
    if ((int64_t) outer * inner > maxCellsPerTemplate)
    {
        vlogError ("VExpandableControlPanelContainer->VexpandMultiChannelControlElements: Too many copies ("
                   + juce::String ((juce::int64) outer * inner) + "), skipping this object");
        return;
    }

    // Read once before the loop; every cell is placed from this origin, not from its neighbour.
    const int32_t x = element.VgetX(), y = element.VgetY(), w = element.VgetWidth(), h = element.VgetHeight();
    const bool severalParameters = control != nullptr && control->VgetNumParameterIDs() > 1;
    const auto cannotExpand = []
    {
        vlogError ("VExpandableControlPanelContainer->VexpandMultiChannelControlElements: Cannot expand object with more than 1 DSP parameters");
    };

    for (int32_t o = 0; o < outer; ++o)
        for (int32_t i = 0; i < inner; ++i)
        {
            const bool first = o == 0 && i == 0;
            // A template of several parameters stays single: no copy is even made.
            if (! first && repeated && severalParameters)
            {
                cannotExpand();
                continue;
            }

            // Cell (0, 0) is the template itself, and `created` stays empty for it.
            VExpandableComponent* cell = &element;
            std::unique_ptr<VBaseObject> created;
            if (! first)
            {
                // The pointer owns the copy until it is added to the page, so leaving the round
                // early frees it.
                created.reset (vcreateObject (element.VgetObjectTypeID(), element.VgetParent()));
                cell = dynamic_cast<VExpandableComponent*> (created.get());
                if (cell == nullptr)
                {
                    vlogError ("VExpandableControlPanelContainer->VexpandMultiChannelControlElements: Error creating object, skipping this object");
                    continue;
                }
                element.VobjectClone (cell, true);
                // The copy gets neither the template's display order nor its object ID, and the
                // mark set last lets the next expansion remove it.
                cell->VsetDisplayOrder (-1);
                cell->VsetObjectID (0);
                cell->expansionCopy = 1;
            }

            // The outer index is passed as the input and the inner one as the output, so in a grid
            // without per-input repetition the input index stays 0.
            if (auto* label = dynamic_cast<VDynamicLabelElement*> (cell))
                label->VexpandDynamicLabelText (inner, o, i, e.inputNames, e.outputNames);
            if (auto* graph = dynamic_cast<VBandCountElement*> (cell))
                graph->VsetBandCount (F);

            auto* cellControl = dynamic_cast<VControlBaseComponent*> (cell);
            if (cellControl != nullptr)
            {
                cellControl->VsetParameterModuleID (binding.moduleID);
                cellControl->VsetParameterDevicePermID (binding.deviceID);
                cellControl->VsetPlatformParameterModuleName (binding.moduleName);
            }

            // With 8 inputs of which 4 are in use, the cells of outer index 0 to 3 stay usable
            // online and 4 to 7 are disabled. Outputs are tested the same way by the inner index,
            // and a cell must pass both.
            if (repeated)
            {
                // Second-line copies beyond the channels in use cannot be used online.
                if (binding.dspType == 0 && cellControl != nullptr)
                    cellControl->VsetOnlineDisabled (! ((e.usedInputs < 1 || I == e.usedInputs || o < e.usedInputs)
                                                        && (e.usedOutputs < 1 || O == e.usedOutputs || i < e.usedOutputs)));
                // Only the template gets this far with several parameters. It keeps its place and
                // channel, and the module assignment at the end of the round is skipped.
                if (severalParameters)
                {
                    cannotExpand();
                    continue;
                }

                // `p` counts steps along x and `q` along y.
                const int32_t p = swapped ? i : o;
                const int32_t q = swapped ? o : i;
                // With a template at x 20, 50 wide and an x offset of 10, the cell at `p` = 2
                // lands at 60 * 2 + 20 = 140.
                cell->VsetPosition ((w + element.multipleXOffset) * p + x, (h + element.multipleYOffset) * q + y);

                if (cellControl != nullptr)
                {
                    // Numbers the cells row by row: with 3 inner cells, outer 1 and inner 2 give
                    // 5, plus the channel offset. The cases with an aux ID do not use it.
                    const int32_t linear = inner * o + i + e.channelOffset;
                    if (! useAux)
                    {
                        // The channel ID keeps the low 8 bits while the platform offset keeps the
                        // whole number: 260 gives channel 4 and offset 260.
                        cellControl->VsetDSPParameterChannelID ((uint8_t) (linear & 0xFF));
                        cellControl->VsetPlatformParameterOffset (linear);
                    }
                    else if (perInput)
                    {
                        cellControl->VsetDSPParameterChannelID ((uint8_t) o);
                        cellControl->VsetDSPParameterAuxID ((uint8_t) i);
                        cellControl->VsetPlatformParameterOffset (o);
                    }
                    else if (perOutput && ! perBand)
                        cellControl->VsetDSPParameterAuxID ((uint8_t) i);
                    else if (perBand && ! perOutput)
                    {
                        // The channel ID is not set here, so the cell keeps the one it already
                        // had.
                        cellControl->VsetDSPParameterAuxID ((uint8_t) i);
                        cellControl->VsetPlatformParameterOffset (i);
                    }
                    else if (perBand && perOutput)
                    {
                        // Without per-input repetition the outer index is 0, so channel and offset
                        // are 0 and only the aux ID counts up.
                        cellControl->VsetDSPParameterChannelID ((uint8_t) o);
                        cellControl->VsetDSPParameterAuxID ((uint8_t) i);
                        cellControl->VsetPlatformParameterOffset (o);
                    }
                    else
                    {
                        // Left for elements repeated per card alone, which have a single cell.
                        cellControl->VsetDSPParameterChannelID (0);
                        cellControl->VsetDSPParameterAuxID (0);
                        cellControl->VsetPlatformParameterOffset (0);
                    }
                    // Runs after the module, channel, aux and offset values are set, so that the
                    // keys are rebuilt from the final ones.
                    cellControl->VrebuildParameterKeys();
                }
                // The template is on the page already; only a copy is handed over.
                if (created != nullptr)
                    VaddChild (created.release());
            }
            else if (cellControl != nullptr && cellControl->VgetControlType() == VControlBaseComponent::dspControl
                     && e.usedOutputs >= 1)
            {
                auto* own = dynamic_cast<VDSPPeloraParameterID*> (cellControl->VgetFirstParameterID());
                if (own != nullptr && own->VgetDSPType() == 0)
                {
                    const auto channel = own->VgetChannelID();
                    // With 8 outputs of which 4 are in use, a control on channel 3 stays usable
                    // and one on channel 4 is disabled; when all outputs are in use none is.
                    cellControl->VsetOnlineDisabled (O != e.usedOutputs && channel != expansionAllChannels
                                                     && channel >= e.usedOutputs);
                }
            }

            // Only a DSP module keeps the values a control edits offline.
            if (cellControl != nullptr)
                cellControl->VassignDSPModuleObject (dynamic_cast<VDSPModuleComponent*> (binding.module));
        }
}
