/*
 * Keeps per-slot magnitude and phase arrays with one entry per plot column, fills them from the
 * model's band values, adds the enabled slots into two summed arrays and draws those over a dB,
 * phase and frequency grid. Band values live in the model: a handle drag writes there, then the
 * curve is recomputed by reading them back. The order is compute, sum, place the thumbs, repaint,
 * because the sum reads the slot arrays and the thumbs read the model. The gain range is shared by
 * the clamp in the sum, the thumb positions, the drag conversion and the drawing, so a change of
 * range has to run the sum again. A change of plot width makes the arrays invalid.
 */
#include "ui/views/modules/VGUIControlGraphComponent.h"

#include "control/panel/VControlGraphComponent.h"
#include "texts/VTextTables.h"
#include "ui/views/modules/VGraphResponse.h"

#include <algorithm>
#include <cmath>

namespace
{
// Thumb type for each slot, indexed by slot. The type decides which values a drag changes and what
// the side handle stands for.
constexpr int graphThumbKinds[VGUIControlGraphComponent::numSlots] = { 3, 3, 3, 4, 5, 1, 1, 0, 1, 1 };
// Slightly above pi, so a phase of exactly plus or minus pi passes the clamp unchanged. The phase
// plot divides by 6.2832, twice this value.
const double graphClampPi = (double) 3.1416f;
const double logTwenty = std::log10 (20.0);
// Three decades, so a factor of ten in frequency covers a third of the plot width.
const double logSpan = std::log10 (20000.0) - std::log10 (20.0);

// Opaque ARGB values. Pink marks what belongs to the magnitude plot and yellow what belongs to the
// phase plot, in the grid as in the side panel.
constexpr juce::uint32 pink = 0xffffc0cb;
constexpr juce::uint32 yellow = 0xffffff00;
constexpr juce::uint32 white = 0xffffffff;
constexpr juce::uint32 red = 0xffff0000;
constexpr juce::uint32 lightGrey = 0xffd3d3d3;

/** Integer kinds of the band parameters: order, bypass, family and the FIR enables. */
bool isIntegerKind (int kind)
{
    // These kinds are read from the model's raw values, the others from its display values; see
    // `vbandValue`.
    return kind == 3 || kind == 5 || kind == 6 || kind == 7 || kind == 8;
}

// Thumb types whose height in the plot follows the band's gain. Other types sit on the zero line.
// `VgraphThumbMouseAction` tests the same three types, and the two must agree or a dragged thumb
// would not follow its gain.
bool usesGainPosition (int thumbKind)
{
    return thumbKind == 0 || thumbKind == 2 || thumbKind == 3;
}

// Clamps before the cast, since converting an out-of-range double to int is undefined. Needs low
// <= high.
int toPixel (double value, int low, int high)
{
    // Positive infinity goes to the high end; negative infinity and NaN go to the low end, as NaN
    // > 0 is false.
    if (! std::isfinite (value))
        return value > 0 ? high : low;
    return (int) juce::jlimit ((double) low, (double) high, value);
}
} // namespace

// The context must have been a `VComponent*` when it became a `void*`: the static cast neither
// checks nor adjusts the pointer.
VBaseObject* VcreateGUIControlGraphComponentObject (void* context)
{
    return new VGUIControlGraphComponent (static_cast<VComponent*> (context));
}

// A model of another class leaves `graphModel` null, and the graph methods then return early or
// fall back to the base.
VGUIControlGraphComponent::VGUIControlGraphComponent (VComponent* model)
    : VGUIControlComponent (model),
      graphModel (dynamic_cast<VControlGraphComponent*> (model))
{
    if (graphModel != nullptr)
        graphModel->VaddGraphListener (this);
    baseMinimumWidth = 200;
    baseMinimumHeight = 150;
    VsetMinimumSize (200, 150);
}

VGUIControlGraphComponent::~VGUIControlGraphComponent()
{
    // Uses the raw model pointer, so the model has to be alive still when the view is destroyed.
    if (graphModel != nullptr)
        graphModel->VremoveGraphListener (this);
    vreleaseCurves();
    for (int slot = 0; slot < numSlots; ++slot)
        for (int band = 0; band < maxThumbs; ++band)
            vdeleteThumb (slot, band);
    maximumBox.removeListener (this);
    minimumBox.removeListener (this);
    magnitudeButton.removeListener (this);
    phaseButton.removeListener (this);
}

VControlGraphComponent* VGUIControlGraphComponent::vgraph() const
{
    return graphModel;
}

//==============================================================================
void VGUIControlGraphComponent::VobjectInitialize()
{
    // A width of 0 makes the `resized` call below see a changed width, which sets up the arrays
    // and thumbs again even though the view's size is the same.
    plotWidth = plotHeight = 0;
    maximumGain = 40.0;
    minimumGain = -40.0;
    showMagnitude = showPhase = true;
    // With no slot enabled, the thumb rebuild reached through `resized` deletes thumbs left from
    // an earlier use, until the flags are copied from the model.
    curveEnabled.fill (false);
    zeroLine = 0;
    vreleaseCurves();
    VGUIControlComponent::VobjectInitialize();
    // Set again after the base initialisation, so that these values stand whatever the base
    // leaves.
    baseMinimumWidth = 200;
    baseMinimumHeight = 150;
    VsetMinimumSize (200, 150);
    // A view initialised again keeps its size, so setting the bounds does not lay it
    // out: derive the plot from the current size here.
    resized();
}

void VGUIControlGraphComponent::vfillBoxes()
{
    // A refresh may run more than once: start from empty boxes so item IDs stay unique.
    maximumBox.clear (juce::dontSendNotification);
    minimumBox.clear (juce::dontSendNotification);

    static const char* const maximumTexts[] = { "+80dB", "+70dB", "+60dB", "+50dB", "+40dB", "+30dB", "+20dB", "+10dB", "  0dB" };
    // The ID encodes the value: ID n is 80 - 10 * (n - 1) dB, so ID 5 is +40 dB. `vreadRangeBoxes`
    // relies on this, and the texts must keep the same order.
    for (int id = 1; id <= 9; ++id)
        maximumBox.addItem (maximumTexts[id - 1], id);
    for (int id = 1; id <= 8; ++id)
        minimumBox.addItem ("-" + juce::String (10 * id) + "dB", id);
    vselectRangeBoxes();
}

void VGUIControlGraphComponent::vselectRangeBoxes()
{
    // The boxes are empty until the first refresh; the view's range then stays as it is.
    if (maximumBox.getNumItems() == 0)
        return;
    // Ends on the last step that is not below the maximum: 35 dB passes for IDs 1 to 5 and selects
    // +40 dB. Above 80 dB no step passes and the ID stays 0.
    int maximumID = 0;
    for (int id = 1; id <= 9; ++id)
        if (80.0 - 10.0 * (id - 1) >= maximumGain)
            maximumID = id;
    // Ends on the last step that is not below the minimum: -35 dB passes for IDs 1 to 3 and
    // selects -30 dB, while -100 dB selects -80 dB.
    int minimumID = 0;
    for (int id = 1; id <= 8; ++id)
        if (-10.0 * id >= minimumGain)
            minimumID = id;
    // Selected without a notification: showing the view reads the module and must
    // not write it back (that marked the module modified by a mere look). The plot
    // takes the range the boxes show.
    maximumBox.setSelectedId (maximumID == 0 ? 4 : maximumID, juce::dontSendNotification);
    // The fallbacks for an unmatched range are ID 4 (+50 dB) above and ID 3 (-30 dB) here.
    minimumBox.setSelectedId (minimumID == 0 ? 3 : minimumID, juce::dontSendNotification);
    // Snaps the range to whole steps. The maximum is then at least 0 dB and the minimum at most
    // -10 dB, so the range is 10 dB or more and can be divided by.
    vreadRangeBoxes();
}

bool VGUIControlGraphComponent::vreadRangeBoxes()
{
    const double maximumBefore = maximumGain, minimumBefore = minimumGain;
    const int maximumID = maximumBox.getSelectedId();
    // ID 0 means that nothing is selected and leaves this end of the range alone.
    if (maximumID >= 1 && maximumID <= 9)
        maximumGain = 80.0 - 10.0 * (maximumID - 1);
    const int minimumID = minimumBox.getSelectedId();
    if (minimumID >= 1 && minimumID <= 8)
        minimumGain = -10.0 * minimumID;
    return maximumGain != maximumBefore || minimumGain != minimumBefore;
}

void VGUIControlGraphComponent::VrefreshFromDataModel()
{
    VGUIControlComponent::VrefreshFromDataModel();
    if (vgraph() == nullptr)
        return;

    vfillBoxes();
    magnitudeButton.setButtonText (VUtility::VgetCaptionText (318));
    magnitudeButton.setColour (juce::ToggleButton::textColourId, juce::Colour (pink));
    // Set without a notification, because `buttonClicked` would store the attributes in the model.
    magnitudeButton.setToggleState (showMagnitude, juce::dontSendNotification);
    phaseButton.setButtonText (VUtility::VgetCaptionText (319));
    phaseButton.setColour (juce::ToggleButton::textColourId, juce::Colour (yellow));
    phaseButton.setToggleState (showPhase, juce::dontSendNotification);
    // A refresh can run again; the listeners are added on the first one only.
    if (! listeningToWidgets)
    {
        maximumBox.addListener (this);
        minimumBox.addListener (this);
        magnitudeButton.addListener (this);
        phaseButton.addListener (this);
        listeningToWidgets = true;
    }
    addAndMakeVisible (magnitudeButton);
    addAndMakeVisible (maximumBox);
    addAndMakeVisible (minimumBox);
    addAndMakeVisible (phaseButton);
    VrefreshOnlineMode();

    // The flags and counts must be current before computing, as they select the slots and their
    // number of bands.
    vcopyFlagsFromModel();
    vcomputeEnabledCurves();
    vsumCurves();
}

void VGUIControlGraphComponent::vcopyFlagsFromModel()
{
    auto* graph = vgraph();
    if (graph == nullptr)
        return;
    // Zeroed, so an entry the model does not fill reads as disabled with no bands.
    uint8_t flags[numSlots] {};
    uint8_t counts[numSlots] {};
    graph->VgetCurveEnableFlags (flags);
    graph->VgetBandCounts (counts);
    for (int slot = 0; slot < numSlots; ++slot)
    {
        curveEnabled[(size_t) slot] = flags[slot] != 0;
        bandCounts[(size_t) slot] = counts[slot];
    }
}

void VGUIControlGraphComponent::VobtainDataFromModel()
{
    auto* graph = vgraph();
    if (graph == nullptr)
    {
        VGUIControlComponent::VobtainDataFromModel();
        return;
    }
    vcopyFlagsFromModel();

    // Start from the current range, so it survives if the model does not fill these in.
    double storedMaximum = maximumGain, storedMinimum = minimumGain;
    int32_t magnitudeMode = 0, phaseMode = 0;
    if (graph->VgetModuleGraphAttributes (storedMaximum, storedMinimum, magnitudeMode, phaseMode))
    {
        // A range read from a file must leave room to divide by; a broken one keeps the current range.
        if (std::isfinite (storedMaximum) && std::isfinite (storedMinimum) && storedMaximum > storedMinimum)
        {
            maximumGain = storedMaximum;
            minimumGain = storedMinimum;
        }
    }
    const auto anyOf = [this] (std::initializer_list<int> slots)
    {
        return std::any_of (slots.begin(), slots.end(), [this] (int s) { return curveEnabled[(size_t) s]; });
    };
    // Has to come before the curves are summed, since it may move the range they are clamped to.
    vselectRangeBoxes();
    // Mode 2 shows and mode 1 hides. Any other mode, such as the initial 0, shows the plot if a
    // listed slot is enabled: with only slot 3 enabled, phase shows and magnitude does not.
    showMagnitude = magnitudeMode == 2 || (magnitudeMode != 1 && anyOf ({ 0, 1, 2, 5, 6, 7, 8, 9 }));
    showPhase = phaseMode == 2 || (phaseMode != 1 && anyOf ({ 3, 4, 5, 6 }));

    VGUIControlComponent::VobtainDataFromModel();

    // The thumbs are created before they are placed, because `vplaceThumbs` skips bands without
    // one.
    vcomputeEnabledCurves();
    vsumCurves();
    vrebuildThumbs();
    vplaceThumbs();
    repaint();
}

//==============================================================================
double VGUIControlGraphComponent::vbandValue (int curve, int kind, int band) const
{
    auto* graph = vgraph();
    // A missing model, a band out of range and a missing value array all read as 0.
    if (graph == nullptr || ! juce::isPositiveAndBelow (band, maxThumbs))
        return 0.0;
    if (isIntegerKind (kind))
    {
        const auto* raw = graph->VgetBandRawValues (curve, kind);
        return raw != nullptr ? (double) raw[band] : 0.0;
    }
    const auto* display = graph->VgetBandDisplayValues (curve, kind);
    return display != nullptr ? display[band] : 0.0;
}

void VGUIControlGraphComponent::VcomputeCurve (int slot)
{
    auto* graph = vgraph();
    if (graph == nullptr || plotWidth < 1 || ! juce::isPositiveAndBelow (slot, numSlots))
        return;

    VGraphResponse::BandSet bands;
    for (int kind = 0; kind < VGraphResponse::numKinds; ++kind)
    {
        // Marks which kinds mean something for this slot; the values of the other kinds are copied
        // as well.
        bands.present[(size_t) kind] = VControlGraphComponent::VisKindUsed (slot, kind);
        // The block kind is not a single number per band, so it is handed over as a pointer below.
        if (kind != VControlGraphComponent::blockKind)
            for (int band = 0; band < maxThumbs; ++band)
                bands.values[(size_t) kind][(size_t) band] = vbandValue (slot, kind, band);
    }
    bands.block = graph->VgetBandBlockValues (slot, VControlGraphComponent::blockKind);

    auto& magnitude = magnitudes[(size_t) slot];
    auto& phase = phases[(size_t) slot];
    // Sized here too, so a slot whose arrays were released can be computed directly. The response
    // writes into them through raw pointers and needs one entry per column.
    magnitude.resize ((size_t) plotWidth);
    phase.resize ((size_t) plotWidth);
    VGraphResponse::VcomputeCurve (slot, bandCounts[(size_t) slot], bands, magnitude.data(), phase.data(), plotWidth);

    if (slot == 7)
    {
        // A count of 0 is treated as 10 and one of 40 as 31, which stays below `maxThumbs`. The
        // write-back is needed because `vplaceThumbs` takes the horizontal position from the
        // model's kind 1 values.
        const int count = juce::jlimit (10, 31, (int) bandCounts[7]);
        for (int band = 0; band < count; ++band)
            graph->VsetBandDisplayValue (7, 1, band, bands.values[1][(size_t) band]);
    }
}

void VGUIControlGraphComponent::vcomputeEnabledCurves()
{
    for (int slot = 0; slot < numSlots; ++slot)
        if (curveEnabled[(size_t) slot])
            VcomputeCurve (slot);
}

void VGUIControlGraphComponent::vsumCurves()
{
    if (plotWidth < 1)
        return;
    // Restarts from zero, as the stored sums are already clamped and could not be widened again
    // when the range grows.
    summedMagnitude.assign ((size_t) plotWidth, 0.0);
    summedPhase.assign ((size_t) plotWidth, 0.0);
    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto& m = magnitudes[(size_t) slot];
        const auto& p = phases[(size_t) slot];
        // Arrays of another length were not made for the current width, and reading them by column
        // could run past their end.
        if (! curveEnabled[(size_t) slot] || (int) m.size() != plotWidth || (int) p.size() != plotWidth)
            continue;
        for (int i = 0; i < plotWidth; ++i)
        {
            // Adding dB values multiplies the gains, as for filters in series; phases add in the
            // same way.
            summedMagnitude[(size_t) i] += m[(size_t) i];
            summedPhase[(size_t) i] += p[(size_t) i];
        }
    }
    for (int i = 0; i < plotWidth; ++i)
    {
        // Clamped after the whole sum, not per slot: +50 dB and -20 dB give +30 dB in a range of
        // +/-40, where clamping first would give +20.
        summedMagnitude[(size_t) i] = juce::jlimit (minimumGain, maximumGain, summedMagnitude[(size_t) i]);
        summedPhase[(size_t) i] = juce::jlimit (-graphClampPi, graphClampPi, summedPhase[(size_t) i]);
    }
}

void VGUIControlGraphComponent::vreleaseCurves()
{
    // Swapping with an empty vector gives the memory back, which `clear` would not do. The empty
    // sums also keep `vdrawCurves` from plotting.
    for (auto& m : magnitudes)
        std::vector<double>().swap (m);
    for (auto& p : phases)
        std::vector<double>().swap (p);
    std::vector<double>().swap (summedMagnitude);
    std::vector<double>().swap (summedPhase);
}

void VGUIControlGraphComponent::vallocateCurves()
{
    // Called with a plot width of at least 1; a negative width would turn into a huge size in the
    // cast.
    for (int slot = 0; slot < numSlots; ++slot)
        if (curveEnabled[(size_t) slot])
        {
            magnitudes[(size_t) slot].resize ((size_t) plotWidth);
            phases[(size_t) slot].resize ((size_t) plotWidth);
        }
    summedMagnitude.assign ((size_t) plotWidth, 0.0);
    summedPhase.assign ((size_t) plotWidth, 0.0);
}

//==============================================================================
VControlGraphThumb* VGUIControlGraphComponent::VgetThumb (int slot, int band) const
{
    if (! juce::isPositiveAndBelow (slot, numSlots) || ! juce::isPositiveAndBelow (band, maxThumbs))
        return nullptr;
    return thumbs[(size_t) slot][(size_t) band].get();
}

int VGUIControlGraphComponent::VgetThumbCount (int slot) const
{
    int count = 0;
    for (int band = 0; band < maxThumbs; ++band)
        count += VgetThumb (slot, band) != nullptr ? 1 : 0;
    return count;
}

void VGUIControlGraphComponent::vdeleteThumb (int slot, int band)
{
    auto& thumb = thumbs[(size_t) slot][(size_t) band];
    if (thumb != nullptr)
    {
        removeChildComponent (thumb.get());
        thumb.reset();
    }
}

void VGUIControlGraphComponent::vrebuildThumbs()
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        // Slots 8 and 9 get no handles, though their curves still count in the sum.
        const bool wanted = curveEnabled[(size_t) slot] && slot < 8;
        for (int band = 0; band < maxThumbs; ++band)
        {
            // Existing thumbs are kept, so an active one stays active. When a count drops from 5
            // to 3, only bands 3 and 4 are deleted.
            if (! wanted || band >= bandCounts[(size_t) slot])
                vdeleteThumb (slot, band);
            else if (thumbs[(size_t) slot][(size_t) band] == nullptr)
            {
                auto thumb = std::make_unique<VControlGraphThumb> (graphThumbKinds[slot], this, nonControllable, slot, (juce::uint8) band);
                addAndMakeVisible (thumb.get());
                // The array owns the thumb; adding it as a child component passes no ownership.
                thumbs[(size_t) slot][(size_t) band] = std::move (thumb);
            }
        }
    }
}

double VGUIControlGraphComponent::xOfFrequency (double frequency) const
{
    // Written as a negated comparison so that NaN is caught too. Such a frequency is placed at the
    // left edge.
    if (! (frequency > 0.0) || ! std::isfinite (frequency))
        frequency = 20.0;
    // With 600 columns, 200 Hz is one decade above 20 Hz and lands at 600 / 3 + 30 = 230.
    // Frequencies outside 20 Hz to 20 kHz fall outside the plot.
    return (std::log10 (frequency) - logTwenty) * plotWidth / logSpan + plotLeft;
}

double VGUIControlGraphComponent::vsideValueOf (int thumbType, int curve, int band) const
{
    // The inverse of the scaling in `VgraphThumbSideValueChanged`; change both together. A value
    // of 2.005 gives 0.5.
    if (thumbType == 3 || thumbType == 5)
        return (vbandValue (curve, 2, band) - 0.01) / 3.99;
    if (thumbType == 4)
        return vbandValue (curve, 4, band) / 179.9;
    return 0.0;
}

void VGUIControlGraphComponent::vplaceThumbs()
{
    auto* graph = vgraph();
    if (graph == nullptr)
        return;
    const double range = maximumGain - minimumGain;
    for (int slot = 0; slot < numSlots; ++slot)
    {
        if (! curveEnabled[(size_t) slot])
            continue;
        for (int band = 0; band < std::min<int> (bandCounts[(size_t) slot], maxThumbs); ++band)
        {
            auto* thumb = thumbs[(size_t) slot][(size_t) band].get();
            if (thumb == nullptr)
                continue;
            const int kind = thumb->VgetThumbType();
            double y = zeroLine + plotTop;
            if (usesGainPosition (kind))
            {
                // Has to precede the horizontal position below, which reads the corrected
                // frequency.
                if (vbandValue (slot, 1, band) < 20.0)
                    graph->VsetBandDisplayValue (slot, 1, band, 20.0);
                // With a range of +/-40 dB and a height of 400, +20 dB lies at 20 * 400 / 80 + 20
                // = 120.
                y = range > 0.0 ? (maximumGain - vbandValue (slot, 0, band)) * plotHeight / range + plotTop : plotTop;
                y = std::isfinite (y) ? (double) (int) juce::jlimit (-1.0e6, 1.0e6, y) : plotTop;
            }
            const double x = xOfFrequency (vbandValue (slot, 1, band));
            // Inactive thumbs are left out here; `VsetActiveThumb` refreshes the side value when
            // one becomes active.
            if (thumb->VisActive())
                thumb->VsetSideValue (vsideValueOf (kind, slot, band));
            // Keeps the thumb on the plot's edge when its gain or frequency lies outside. The max
            // with 0 keeps the limits in order while the view is smaller than its margins.
            thumb->VsetCentre (toPixel (x, plotLeft, plotLeft + std::max (0, plotWidth)),
                               toPixel (y, plotTop, plotTop + std::max (0, plotHeight)));
        }
    }
}

void VGUIControlGraphComponent::VsetActiveThumb (int curve, int band)
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        if (! curveEnabled[(size_t) slot])
            continue;
        for (int b = 0; b < maxThumbs; ++b)
        {
            auto* thumb = thumbs[(size_t) slot][(size_t) b].get();
            if (thumb == nullptr)
                continue;
            if (slot == curve && b == band)
            {
                // Refreshed even if the thumb is active already, and before activation, so it does
                // not become active with an old side value.
                thumb->VsetSideValue (vsideValueOf (thumb->VgetThumbType(), slot, b));
                if (! thumb->VisActive())
                    thumb->VsetActive (true);
            }
            else if (thumb->VisActive())
                thumb->VsetActive (false);
        }
    }
}

//==============================================================================
void VGUIControlGraphComponent::VgraphCurveChanged (VControlGraphComponent* control, int32_t curve)
{
    // The second test matters when both pointers are null and therefore equal.
    if (control != vgraph() || vgraph() == nullptr)
        return;
    if (curve == VControlGraphComponent::allCurves)
    {
        uint8_t counts[numSlots] {};
        vgraph()->VgetBandCounts (counts);
        for (int slot = 0; slot < numSlots; ++slot)
            bandCounts[(size_t) slot] = counts[slot];
        vcomputeEnabledCurves();
    }
    else if (juce::isPositiveAndBelow (curve, numSlots))
        VcomputeCurve (curve);
    else
        return;
    vsumCurves();
    vplaceThumbs();
    repaint();
}

void VGUIControlGraphComponent::vsendBandValue (int curve, int kind, int band, double value)
{
    // Converts from display units to the parameter's own value first. The view keeps no copy of
    // it.
    if (auto* graph = vgraph())
        graph->VupdateNetworkDSPValue (curve, kind, band, graph->VconvertToParameterValue (value, curve, kind));
}

void VGUIControlGraphComponent::VgraphThumbMouseAction (int action, int thumbType, int curve, int band, double dx, double dy)
{
    if (vgraph() == nullptr)
        return;
    // Action 0 starts a drag and passes the thumb's position, action 2 passes the offset from
    // there, and action 1 ends the drag.
    if (action == 0)
    {
        VsetActiveThumb (curve, band);
        dragOriginX = dx;
        dragOriginY = dy;
        return;
    }
    if (action == 1)
    {
        dragOriginX = dragOriginY = 0.0;
        return;
    }
    // Both plot sizes are divisors below.
    if (action != 2 || plotWidth < 1 || plotHeight < 1 || ! juce::isPositiveAndBelow (curve, numSlots))
        return;

    const bool changesGain = thumbType == 0 || thumbType == 2 || thumbType == 3;
    // Type 0 moves gain only, types 1, 4 and 5 frequency only, and types 2 and 3 both.
    const bool changesFrequency = thumbType >= 1 && thumbType <= 5;
    if (! changesGain && ! changesFrequency)
        return;
    if (changesGain)
    {
        // Continuing the example of +20 dB at 120: a drag 50 pixels down gives y = 150 and sends
        // 40 - 80 * 150 / 400 = 10 dB. The clamp keeps the gain within the shown range.
        const double y = juce::jlimit (0.0, (double) plotHeight, dragOriginY + dy - plotTop);
        vsendBandValue (curve, 0, band, maximumGain - (maximumGain - minimumGain) * y / plotHeight);
    }
    if (changesFrequency)
    {
        // From 230 with 600 columns, a drag of 200 to the right gives x = 400 and 10^(3 * 400 /
        // 600 + 1.301), about 2000 Hz. The clamp limits the result to 20 Hz to 20 kHz.
        const double x = juce::jlimit (0.0, (double) plotWidth, dragOriginX + dx - plotLeft);
        vsendBandValue (curve, 1, band, std::pow (10.0, logSpan * x / plotWidth + logTwenty));
    }
    VcomputeCurve (curve);
    vsumCurves();
    vplaceThumbs();
    repaint();
}

void VGUIControlGraphComponent::VgraphThumbSideValueChanged (int thumbType, int curve, int band, double value)
{
    if (vgraph() == nullptr || ! juce::isPositiveAndBelow (curve, numSlots))
        return;
    // The thumb reports how far its handle was pulled, which can exceed the scale: hold it to 0..1.
    value = std::isfinite (value) ? juce::jlimit (0.0, 1.0, value) : 0.0;
    // The 0..1 scale covers 0.01 to 4.00 for kind 2 and 0 to 179.9 for kind 4.
    if (thumbType == 3 || thumbType == 5)
        vsendBandValue (curve, 2, band, value * 3.99 + 0.01);
    else if (thumbType == 4)
        vsendBandValue (curve, 4, band, value * 179.9);
    else
        return;
    VcomputeCurve (curve);
    vsumCurves();
    vplaceThumbs();
    repaint();
}

void VGUIControlGraphComponent::vstoreGraphAttributes()
{
    // Writes an explicit 2 or 1 for both plots, so after any such change `VobtainDataFromModel` no
    // longer picks the visible plots from the enabled slots.
    if (auto* graph = vgraph())
        graph->VsetModuleGraphAttributes (showMagnitude ? 2 : 1, showPhase ? 2 : 1, maximumGain, minimumGain);
}

void VGUIControlGraphComponent::buttonClicked (juce::Button* button)
{
    if (button == &magnitudeButton)
        showMagnitude = magnitudeButton.getToggleState();
    else if (button == &phaseButton)
        showPhase = phaseButton.getToggleState();
    else
        return;
    vstoreGraphAttributes();
    vplaceThumbs();
    repaint();
}

void VGUIControlGraphComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &maximumBox && box != &minimumBox)
        return;
    vreadRangeBoxes();
    // The module's attributes do not come back to this view as a change: clamp the
    // summed curves to the new range here.
    vsumCurves();
    vplaceThumbs();
    repaint();
    vstoreGraphAttributes();
}

//==============================================================================
void VGUIControlGraphComponent::resized()
{
    VGUIControlComponent::resized();
    // Goes negative in a view narrower than the side panel, which is why the plot code tests for a
    // width below 1.
    const int newWidth = getWidth() - sidePanelWidth;
    // Only the width counts, as the arrays hold one entry per column. The height is applied while
    // drawing.
    if (newWidth != plotWidth)
    {
        plotWidth = newWidth;
        vreleaseCurves();
        if (plotWidth >= 1)
        {
            vallocateCurves();
            vrebuildThumbs();
        }
    }
    plotHeight = getHeight() - bottomMargin;

    // The plot ends at plotWidth + 30 and the phase labels take the space up to plotWidth + 65, so
    // the panel starts just after them.
    const int x0 = plotWidth + 70;
    magnitudeButton.setBounds (x0, 30, 70, 20);
    maximumBox.setBounds (x0, 70, 70, 20);
    minimumBox.setBounds (x0, 110, 70, 20);
    phaseButton.setBounds (x0, 145, 70, 20);
    vplaceThumbs();
    repaint();
}

void VGUIControlGraphComponent::mouseDown (const juce::MouseEvent& event)
{
    // No slot has the index `numSlots`, so a click on the background deactivates the active thumb.
    if (event.mods.isLeftButtonDown())
        VsetActiveThumb (numSlots, 0);
    // Calls `VGUISizableComponent` directly and only with Ctrl held, so a plain click does not
    // reach its handling.
    if (event.mods.isCtrlDown())
        VGUISizableComponent::mouseDown (event);
}

void VGUIControlGraphComponent::paint (juce::Graphics& g)
{
    VGUIControlComponent::paint (g);
    const int x0 = plotWidth + 70;
    g.setColour (juce::Colour (pink));
    g.drawRoundedRectangle ((float) (x0 - 5), 25.0f, 80.0f, 110.0f, 5.0f, 1.0f);
    g.setColour (juce::Colour (yellow));
    g.drawRoundedRectangle ((float) (x0 - 5), 140.0f, 80.0f, 30.0f, 5.0f, 1.0f);
    g.setColour (juce::Colour (lightGrey));
    g.drawText (VUtility::VgetCaptionText (320), x0, 50, 70, 20, juce::Justification::centredLeft);
    g.drawText (VUtility::VgetCaptionText (321), x0, 90, 70, 20, juce::Justification::centredLeft);

    lastPlottedColumns = 0;
    // The grid comes first: it sets `zeroLine`, which the curves use as their base, and the curves
    // are painted over it.
    vdrawGrid (g);
    vdrawCurves (g);
    // Placed again because the grid may just have moved `zeroLine`, on which thumbs without a gain
    // sit.
    vplaceThumbs();
}

void VGUIControlGraphComponent::vdrawGrid (juce::Graphics& g)
{
    if (plotWidth < 1 || plotHeight < 1)
        return;
    g.setFont (15.0f);
    g.setColour (juce::Colour (white));
    g.drawRect (plotLeft, plotTop, plotWidth, plotHeight, 1);

    const double range = maximumGain - minimumGain;
    if (showMagnitude && range > 0.0)
    {
        // Pixels per 10 dB: a height of 400 over a range of 80 dB gives 50.
        const int step = (int) (plotHeight * 10 / range);
        g.setColour (juce::Colour (pink));
        int value = (int) maximumGain;
        // A step of 0, in a very low plot, draws no lines, and the line count bounds the loop.
        for (int y = plotTop, lines = 0; step > 0 && value >= minimumGain && lines < 64; y += step, value -= 10, ++lines)
        {
            g.fillRect (plotLeft, y, plotWidth, 1);
            g.drawText (juce::String (value), 5, y - 10, 23, 20, juce::Justification::centredRight);
        }
    }
    if (showPhase)
    {
        static const char* const labels[] = { "180", "90", "0", "-90", "-180" };
        // A quarter of the height, so the five lines run from 180 degrees at the top to -180 at
        // the bottom.
        const int step = plotHeight * 90 / 360;
        g.setColour (juce::Colour (yellow));
        for (int i = 0; i < 5; ++i)
        {
            const int y = plotTop + i * step;
            g.fillRect (plotLeft, y, plotWidth, 1);
            g.drawText (labels[i], plotWidth + 35, y - 10, 30, 20, juce::Justification::centredLeft);
        }
    }
    // Measured from the plot's top, so users add `plotTop`. A height of 400 with +80 and -40 dB
    // gives 400 - 40 * 400 / 120, cut to 266. The magnitude scale decides when both plots show.
    if (showMagnitude && range > 0.0)
        zeroLine = (int) (plotHeight - (0.0 - minimumGain) * plotHeight / range);
    else if (showPhase)
        zeroLine = plotHeight - plotHeight * 180 / 360;
    else
        zeroLine = plotHeight / 2;

    g.setColour (juce::Colour (white));
    for (int f = 20; f <= 20000; f *= 10)
    {
        const int x = (int) xOfFrequency (f);
        g.fillRect (x, plotTop, 1, plotHeight);
        g.drawText (juce::String (f), x - 20, plotTop + plotHeight, 40, 20, juce::Justification::centred);
        // Nine lines per decade: from 20 Hz in steps of 10 up to 100, from 200 Hz in steps of 100
        // up to 1000. The last decade mark gets none, as the plot ends there.
        if (f < 20000)
            for (int line = f, stepHz = f / 20 * 10, i = 0; i < 9; line += stepHz, ++i)
                g.fillRect ((int) xOfFrequency (line), plotTop, 1, plotHeight);
    }
}

void VGUIControlGraphComponent::vdrawCurves (juce::Graphics& g)
{
    // The loops index the sums by column, so nothing is drawn until they match the current width.
    if (plotWidth < 1 || plotHeight < 1 || (int) summedMagnitude.size() != plotWidth || (int) summedPhase.size() != plotWidth)
        return;
    const double range = maximumGain - minimumGain;
    if (showMagnitude && range > 0.0)
    {
        juce::Path path;
        // The path starts and ends on the zero line, so the fill covers the area between the curve
        // and 0 dB.
        path.startNewSubPath ((float) plotLeft, (float) (zeroLine + plotTop));
        for (int i = 0; i < plotWidth; ++i)
            path.lineTo ((float) (i + plotLeft), (float) ((maximumGain - summedMagnitude[(size_t) i]) * plotHeight / range + plotTop));
        path.lineTo ((float) (plotWidth + plotLeft - 1), (float) (zeroLine + plotTop));
        path.closeSubPath();
        g.setColour (juce::Colour (pink).withAlpha (0.5f));
        g.fillPath (path);
        g.setColour (juce::Colour (red));
        g.strokePath (path, juce::PathStrokeType (1.0f));
        lastPlottedColumns = plotWidth;
    }
    if (showPhase)
    {
        juce::Path path;
        // Zero phase is always at half height here, whatever `zeroLine` holds for the magnitude
        // scale.
        path.startNewSubPath ((float) plotLeft, (float) (plotHeight / 2 + plotTop));
        for (int i = 0; i < plotWidth; ++i)
            path.lineTo ((float) (i + plotLeft), (float) ((graphClampPi - summedPhase[(size_t) i]) * plotHeight / 6.2832 + plotTop));
        path.lineTo ((float) (plotWidth + plotLeft - 1), (float) (plotHeight / 2 + plotTop));
        path.closeSubPath();
        // The cast picks the overload taking 0 to 255; 128 is about the same half transparency as
        // the magnitude fill.
        g.setColour (juce::Colour (yellow).withAlpha ((juce::uint8) 0x80));
        g.fillPath (path);
        g.setColour (juce::Colour (white));
        g.strokePath (path, juce::PathStrokeType (1.0f));
        lastPlottedColumns = plotWidth;
    }
}
