// A panel control as a control-panel page stores it: the `COMPONENT` element with
// its attributes, parameter-ID and graph children, read as the plain control, as a
// dial, a button, a meter, an LED and a graph (texts, remapping, picture bytes in
// base-64 text, segment counts, curve records and their band counts). The element is
// loaded, saved, and the saved text loaded again, which must save the same bytes.
#include "fuzz/VFuzzTarget.h"

#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VControlButtonComponent.h"
#include "control/panel/VControlDialComponent.h"
#include "control/panel/VControlGraphComponent.h"
#include "control/panel/VControlLedComponent.h"
#include "control/panel/VControlMeterComponent.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/frame/VProxyProcessorPool.h"

namespace
{
juce::MemoryBlock savedPanelControl (VControlBaseComponent& control)
{
    juce::MemoryOutputStream out;
    VFUZZ_CHECK (control.VsaveXML (out, 0, nullptr, VControlBaseComponent::VdefinitionNameContext()));
    return out.getMemoryBlock();
}

/** What the views and the page writer ask of a loaded control. */
void usePanelControl (VControlBaseComponent& control)
{
    control.VupdateNetworkDSPValue (7);
    control.VupdateNetworkDSPValue (juce::String ("text"));
    control.VconvertToRawValue (1.5);
    control.VconvertToRawValueUnclamped (-3.25);
    control.VconvertToDisplayValue (12);
    control.VgetOptionLabel (3);
    control.VgetCurrentValueText();

    juce::MemoryOutputStream html, script;
    VWebPageMap pages;
    int32_t page = 1, index = 0;
    control.VgenerateWebFiles (&html, &script, &pages, &page, &index);
}

/** What a graph's view asks of it: as many bands of every curve and kind as the
    curve's count says (which must lie within the values kept), a band value and new
    band counts. */
void useGraph (VControlBaseComponent& control)
{
    auto* graph = dynamic_cast<VControlGraphComponent*> (&control);
    if (graph == nullptr)
        return;
    for (int curve = 0; curve < VControlGraphComponent::numCurves; ++curve)
    {
        const int bands = graph->VgetBandCount (curve);
        VFUZZ_CHECK (bands <= VControlGraphComponent::maxBands);
        for (int kind = 0; kind < VControlGraphComponent::numKinds; ++kind)
        {
            VFUZZ_CHECK (graph->VgetNumBandParameters (curve, kind) <= bands);
            double sum = 0;
            for (int band = 0; band < bands; ++band)
                sum += graph->VgetBandDisplayValues (curve, kind)[band] + graph->VgetBandRawValues (curve, kind)[band];
            juce::ignoreUnused (sum, graph->VgetBandValueText (curve, kind, bands - 1));
            graph->VconvertToParameterValue (2.5, curve, kind);
        }
    }
    graph->VupdateNetworkDSPValue (0, 0, 0, 3);
    graph->VsetBandCount (40);
    graph->VsetBandCount (0);
}

/** Loads, saves and reloads the element as one kind; the controls are gone when it returns. */
template <class Control>
void roundTripPanelControl (const juce::XmlElement& element)
{
    Control control;
    control.VobjectInitialize();
    if (! control.VloadXML (element))
        return;
    usePanelControl (control);

    const auto saved = savedPanelControl (control);
    auto again = VFuzzTargets::VparseElement (static_cast<const uint8_t*> (saved.getData()), saved.getSize());
    VFUZZ_CHECK (again != nullptr);

    Control reloaded;
    reloaded.VobjectInitialize();
    VFUZZ_CHECK (reloaded.VloadXML (*again));
    VFUZZ_CHECK (savedPanelControl (reloaded) == saved);
    useGraph (reloaded);
}
} // namespace

VFUZZ_TARGET (panel_control) (const uint8_t* data, size_t size)
{
    auto element = VFuzzTargets::VparseElement (data, size);
    if (element == nullptr)
        return 0;
    roundTripPanelControl<VControlBaseComponent> (*element);
    roundTripPanelControl<VControlDialComponent> (*element);
    roundTripPanelControl<VControlButtonComponent> (*element);
    roundTripPanelControl<VControlMeterComponent> (*element);
    roundTripPanelControl<VControlLedComponent> (*element);
    roundTripPanelControl<VControlGraphComponent> (*element);
    // The proxies the controls took live in the manager, their writes run on the
    // pool's workers; no input leaves either behind.
    VProxyProcessorPool::VdeleteInstance();
    VDSPProxyManager::VdeleteInstance();
    return 0;
}
