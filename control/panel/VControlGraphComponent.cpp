/*
 * Keeps the parameter IDs, sinks and values of a graph control's bands, addressed by curve, kind
 * and band, and carries values between them and the DSP device or module. Expansion builds the
 * bands of a curve from the control's first parameter ID and that curve's record, so both must be
 * in place beforehand. Online, values arrive through proxy change messages; offline, through the
 * module's update handler; both paths end in one storing method and then tell the graph listeners.
 * The sinks refer to the band IDs, which is why sinks are released and destroyed before the IDs
 * they read.
 */
#include "control/panel/VControlGraphComponent.h"

#include "compiler/modules/VDSPComponentEditingAttributes.h"
#include "compiler/modules/VDSPModuleComponent.h"
#include "control/panel/VControlGraphComponentListener.h"
#include "core/VLog.h"
#include "compiler/modules/VModuleValueSink.h"
#include "devices/values/VDSPProxySink.h"
#include "model/definitions/VParameterDefinition.h"
#include "model/devices/frame/VDeviceMaps.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "model/params/VGraphControlParameter.h"
#include "model/params/VParameterValueFormat.h"
#include "net/VListenerCalls.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <set>

namespace
{
/** The kinds each graph type uses: gain, frequency, bandwidth, slope, angle, bypass,
    filter type, the four fixed numbers, the byte block. */
constexpr bool graphKindsUsed[VControlGraphComponent::numCurves][VControlGraphComponent::numKinds] = {
    { 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0 },
    { 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0 },
    { 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0 },
    { 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0 },
    { 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0 },
    { 0, 1, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0 },
    { 0, 1, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0 },
    { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0 },
    { 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0 },
    { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 },
};
// Upper limits per graph type, and the row below holds the lower ones. Where both are 1 the curve
// keeps a single band whatever count is asked for.
constexpr uint8_t graphMostBands[VControlGraphComponent::numCurves] = { 8, 1, 1, 1, 1, 1, 1, 31, 10, 10 };
// Graph type 7 is the one with a lower limit above 1: a request for 0 bands gives it 10 and gives
// the other types 1.
constexpr uint8_t graphFewestBands[VControlGraphComponent::numCurves] = { 1, 1, 1, 1, 1, 1, 1, 10, 1, 1 };

// The order matters: the maximum and minimum lists are cut from this one array by position, with
// the nine entries down to 0dB first and the eight negative ones after them.
const char* const graphLevelLabels[] = { "+80dB", "+70dB", "+60dB", "+50dB", "+40dB", "+30dB", "+20dB", "+10dB", "  0dB",
                                         "-10dB", "-20dB", "-30dB", "-40dB", "-50dB", "-60dB", "-70dB", "-80dB" };
constexpr int graphMaximumLabelCount = 9;

/** The record's parameter number of a kind; -1 when it names none. */
int graphParameterNumber (const VGraphControlParameter& record, int kind)
{
    switch (kind)
    {
        case 0:  return record.VgetGainParamID();
        case 1:  return record.VgetFreqParamID();
        case 2:  return record.VgetBandParamID();
        case 3:  return record.VgetSlopeParamID();
        case 4:  return record.VgetAngleParamID();
        case 5:  return record.VgetBypassParamID();
        case 6:  return record.VgetTypeParamID();
        // Kinds 7 to 11 ask the record for its fixed numbers 0 to 4, so the byte block, kind 11,
        // is fixed number 4.
        default: return record.VgetFixedParamID (kind - 7);
    }
}

/** A value from a proxy or the module as a raw integer; a number beyond 32 bits is
    held at the nearest end rather than converted out of range. */
int32_t graphRawValue (const juce::var& value)
{
    if (value.isDouble())
    {
        // NaN has to be caught before the limit, because its comparisons are all false and it
        // would reach the integer cast, which is undefined for it. Other numbers lose their
        // fraction towards zero: 3.9 becomes 3 and -3.9 becomes -3.
        const double d = value;
        if (std::isnan (d))
            return 0;
        return (int32_t) juce::jlimit (-2147483648.0, 2147483647.0, d);
    }
    if (value.isInt64())
        return VParameterValueFormat::VtoInt32 ((juce::int64) value);
    // Whatever is neither a double nor a 64-bit integer takes the variant's own conversion, so an
    // empty variant counts as 0.
    return (int) value;
}
} // namespace

/** The values of every band of every curve and kind, at the flat band index. */
struct VControlGraphComponent::BandValues
{
    // For the numeric kinds this is the value that changes are compared against; the real, display
    // and text entries are worked out from it when the kind has a definition.
    std::array<int32_t, numBandValues> raw {};
    std::array<juce::MemoryBlock, numBandValues> blocks;
    std::array<double, numBandValues> real {};
    std::array<double, numBandValues> display {};
    std::array<juce::String, numBandValues> texts;
};

const double VControlGraphComponent::frequencyLogMaximum = std::log10 (20000.0);
const double VControlGraphComponent::frequencyLogMinimum = std::log10 (20.0);
// Log10 of 20 is about 1.301 and of 20000 about 4.301, so the axis spans three decades.
const double VControlGraphComponent::frequencyLogRange = std::log10 (20000.0) - std::log10 (20.0);

//==============================================================================
bool VControlGraphComponent::VisKindUsed (int graphType, int kind) noexcept
{
    // The bounds are tested before the table is read, so a graph type or kind outside the table
    // answers false instead of reading past it.
    return juce::isPositiveAndBelow (graphType, numCurves) && juce::isPositiveAndBelow (kind, numKinds) && graphKindsUsed[graphType][kind];
}

int VControlGraphComponent::VgetMostBands (int graphType) noexcept
{
    return juce::isPositiveAndBelow (graphType, numCurves) ? graphMostBands[graphType] : 1;
}

int VControlGraphComponent::VgetFewestBands (int graphType) noexcept
{
    return juce::isPositiveAndBelow (graphType, numCurves) ? graphFewestBands[graphType] : 1;
}

juce::StringArray VControlGraphComponent::VgetLevelLabels()
{
    return juce::StringArray (graphLevelLabels, (int) std::size (graphLevelLabels));
}

juce::StringArray VControlGraphComponent::VgetMaximumLevelLabels()
{
    return juce::StringArray (graphLevelLabels, graphMaximumLabelCount);
}

juce::StringArray VControlGraphComponent::VgetMinimumLevelLabels()
{
    // Starts right after the 0dB entry, at -10dB, and takes the remaining 17 - 9 = 8 labels.
    return juce::StringArray (graphLevelLabels + graphMaximumLabelCount, (int) std::size (graphLevelLabels) - graphMaximumLabelCount);
}

double VControlGraphComponent::VgetFrequencyAxisPosition (double frequency)
{
    // No logarithm for a value that is no frequency: such a band sits at the start.
    if (! (frequency > 0.0) || ! std::isfinite (frequency))
        return 0.0;
    // The position is a fraction of the axis: 20 gives 0, 200 gives (2.301 - 1.301) / 3 = 1/3 and
    // 20000 gives 1. It is not limited, so 2 gives -1/3 and 200000 gives 4/3; a caller that needs
    // a point on the axis has to clip.
    return (std::log10 (frequency) - frequencyLogMinimum) / frequencyLogRange;
}

//==============================================================================
/** One band's sinks, reading its band ID (which outlives them). */
struct VControlGraphComponent::BandSinks
{
    // The module is looked up through the graph when the value sink asks for it, not captured
    // here, so the sink does not hold on to a module pointer from the time of construction. The
    // graph itself is captured by reference and has to outlive its band sinks.
    BandSinks (VControlGraphComponent& graph, VDSPPeloraParameterID& band)
        : parameter (band),
          sinks (VDSPProxySink::VmakeViewed (graph, graph, proxies),
                 std::make_unique<VModuleValueSink> (band, [&graph]() -> VCompilableComponent* { return graph.VgetDSPModule(); }))
    {
    }

    // A reference to the ID the graph owns: when a re-pointing method changes that ID in place,
    // the change is seen here without building the sinks again.
    VDSPPeloraParameterID& parameter;
    // Must stay declared before `sinks`. Members are initialized in declaration order, so the null
    // is written first and the factory call then fills the pointer in; with the order swapped,
    // this initializer would wipe it again.
    VDSPProxySink* proxies = nullptr;
    VParameterSinks sinks;
};

// Visits the bands that have been built, in the order curve, kind, band. Curves without bands and
// kinds they do not use have empty lists and are passed over.
template <typename Function>
void VControlGraphComponent::vforEachBandSink (Function&& function) const
{
    for (int curve = 0; curve < numCurves; ++curve)
        for (int kind = 0; kind < numKinds; ++kind)
        {
            const auto& list = bandSinks[(size_t) curve][(size_t) kind];
            for (int band = 0; band < (int) list.size(); ++band)
                function (curve, kind, band, list[(size_t) band]->sinks);
        }
}

//==============================================================================
VControlGraphComponent::VControlGraphComponent() : values (std::make_unique<BandValues>())
{
}

VControlGraphComponent::~VControlGraphComponent()
{
    // The base's destructor no longer reaches this class's release.
    VControlGraphComponent::VreleaseDSPProxies();
    graphListeners.clear();
}

void VControlGraphComponent::VobjectInitialize()
{
    bandCounts.fill (0);
    // Clears every curve, since a negative number selects them all. The counts are reset
    // separately above because clearing leaves them alone.
    vclearCurves (-1);
    VControlBaseComponent::VobjectInitialize();
    // A graph shows nothing before its proxies have brought values.
    vsetProxiesReady (false);
}

void VControlGraphComponent::VobjectClone (VBaseObject* target, bool deep)
{
    // Has to come first: the expansion below works from the target's own records and first
    // parameter ID, not from those of this object.
    VControlBaseComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VControlGraphComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VControlGraphComponent::VobjectClone: Invalid object type!");
        return;
    }
    // A shallow copy also gets the counts, but not the IDs and sinks, which are built for a deep
    // copy only.
    other->bandCounts = bandCounts;
    if (! deep)
        return;
    // Band values are not copied. Expansion sets them to zero, and the copy gets its own when its
    // sinks are next read.
    for (int curve = 0; curve < numCurves; ++curve)
        if (auto* record = other->VgetGraphControl (curve); record != nullptr && record->VgetNumBands() != 0)
            other->vexpandDSPParameterBasedOnBand (curve);
}

bool VControlGraphComponent::VloadXML (const juce::XmlElement& element)
{
    // Bands of an earlier load would be remapped by the base's load.
    vclearCurves (-1);
    // When this fails the curves stay empty, as they were cleared before the attempt.
    if (! VControlBaseComponent::VloadXML (element))
        return false;

    for (int curve = 0; curve < numCurves; ++curve)
    {
        auto* record = VgetGraphControl (curve);
        if (record == nullptr || record->VgetNumBands() == 0)
            continue;
        // A view draws as many bands as the count says from the 32 kept per kind: a
        // file never raises it above what the curve type holds. The record keeps the
        // file's count.
        bandCounts[(size_t) curve] = (uint8_t) juce::jmin ((int) record->VgetNumBands(), VgetMostBands (curve));
        // Expansion reads the count from the record again and applies the same upper limit, so the
        // number of bands built agrees with the count stored above.
        vexpandDSPParameterBasedOnBand (curve);
    }
    // Needs the bands of all curves, so it follows the loop. Its result is not used: a project
    // still loads when a band cannot obtain its proxy.
    vremapAllDSPProxy();
    return true;
}

//==============================================================================
// Bands

bool VControlGraphComponent::vhasBand (int curve, int kind, int band) const noexcept
{
    // Tests against the storage kept per kind, not against the bands that exist. A band can pass
    // here and have a value slot but no ID or sinks, so code that reaches into those lists checks
    // their size too.
    return juce::isPositiveAndBelow (curve, numCurves) && juce::isPositiveAndBelow (kind, numKinds) && juce::isPositiveAndBelow (band, maxBands);
}

void VControlGraphComponent::vreleaseCurveProxies (int curve)
{
    // Lets go of the proxies but keeps the bands, their IDs and their values, so vremapAllDSPProxy
    // can bind the same sinks again.
    for (auto& list : bandSinks[(size_t) curve])
        for (auto& band : list)
            band->sinks.VgetOnline().Vrelease();
}

void VControlGraphComponent::vclearCurves (int curve)
{
    // A negative curve stands for all of them. Otherwise the caller must pass one below numCurves,
    // as the arrays are indexed without a further test.
    const int first = curve < 0 ? 0 : curve;
    const int last = curve < 0 ? numCurves - 1 : curve;
    for (int t = first; t <= last; ++t)
    {
        // The proxies are let go while the sinks still exist; destroying the lists comes after
        // that.
        vreleaseCurveProxies (t);
        // The sinks read the IDs: they go first.
        for (auto& list : bandSinks[(size_t) t])
            list.clear();
        for (auto& list : bandParameterIDs[(size_t) t])
            list.clear();
        bandDefinitions[(size_t) t].fill (nullptr);
        curveKeys[(size_t) t].clear();
        // The slots of one curve lie side by side, so its range ends where the next curve's would
        // begin. For the last curve that is one past the end, which is used only as the loop's
        // limit.
        const auto begin = (size_t) VgetBandIndex (t, 0, 0);
        const auto end = (size_t) VgetBandIndex (t + 1, 0, 0);
        for (auto i = begin; i < end; ++i)
        {
            values->raw[i] = 0;
            values->blocks[i].reset();
            values->real[i] = 0;
            values->display[i] = 0;
            values->texts[i].clear();
        }
    }
}

void VControlGraphComponent::vexpandDSPParameterBasedOnBand (int curve)
{
    // Tested before anything is cleared: without a parameter ID to copy from, the bands that
    // already exist stay as they are.
    auto* first = VgetFirstParameterID();
    if (first == nullptr)
    {
        VUtility::VlogMessage (1, "VControlGraphComponent::vexpandDSPParameterBasedOnBand: NO Control Parameter detected! ignore controlling of graph");
        return;
    }
    // Only the upper end is refused, because a negative curve is the request to rebuild them all.
    if (curve >= numCurves)
        return;

    vclearCurves (curve);
    const int firstCurve = curve < 0 ? 0 : curve;
    const int lastCurve = curve < 0 ? numCurves - 1 : curve;
    for (int t = firstCurve; t <= lastCurve; ++t)
        vexpandCurve (t, *first);
}

void VControlGraphComponent::vexpandCurve (int curve, VDSPParameterID& first)
{
    const auto* record = VgetGraphControl (curve);
    if (record == nullptr)
        return;
    // The record's type has to match its slot, since the slot number picks the row of used kinds
    // and the band limit. On a mismatch the curve stays empty, having been cleared by the caller.
    if (record->VgetGraphType() != curve)
    {
        VUtility::VlogMessageString (1, "VControlGraphComponent->vexpandDSPParameterBasedOnBand: Invalid mismatch graphType:"
                                            + juce::String (record->VgetGraphType()));
        return;
    }
    const int bands = juce::jmin ((int) record->VgetNumBands(), VgetMostBands (curve));
    // From here on there is at least one band, which the use of the list's front element at the
    // end of each kind relies on.
    if (bands == 0)
        return;

    const auto* own = dynamic_cast<const VDSPPeloraParameterID*> (&first);
    // On curves 8 and 9 the bands of a kind all get aux 0 and therefore the same parameter
    // address. On the other curves aux is the band number, so band 3 gets aux 3.
    const bool sharedAux = curve == 8 || curve == 9;
    for (int kind = 0; kind < numKinds; ++kind)
    {
        const auto number = graphParameterNumber (*record, kind);
        // A kind left out here keeps an empty list and a null definition; later code has to cope
        // with both.
        if (! graphKindsUsed[curve][kind] || number == -1)
            continue;

        auto& list = bandParameterIDs[(size_t) curve][(size_t) kind];
        for (int band = 0; band < bands; ++band)
        {
            auto parameter = std::make_unique<VDSPPeloraParameterID>();
            parameter->VsetDeviceID (first.VgetDevicePhysicalID());
            parameter->VsetDevicePermID (first.VgetDevicePermID());
            parameter->VsetModuleID (record->VgetModuleID());
            parameter->VsetModuleDefinitionName (record->VgetModuleDefinitionName());
            parameter->VsetModuleType (first.VgetModuleType());
            parameter->VsetChannelID (255);
            parameter->VsetAuxID ((uint8_t) (sharedAux ? 0 : band));
            parameter->VsetParamID ((uint8_t) number);
            // The DSP and processor types can be copied only when the control's first ID is of the
            // Pelora kind; otherwise the new ID keeps its defaults.
            if (own != nullptr)
            {
                parameter->VsetDSPType (own->VgetDSPType());
                parameter->VsetProcessorType (own->VgetProcessorType());
            }
            // Comes after the fields are set and before the hash is put in the curve's key set; a
            // field changed later needs the key computed again.
            parameter->VcomputeParameterKey();
            curveKeys[(size_t) curve].insert ((uint32_t) parameter->VgetParameterHash());
            // The sinks keep a reference to the ID object. Moving the unique_ptr into the list on
            // the next line moves only the pointer, so the object stays at its address and the
            // reference holds.
            bandSinks[(size_t) curve][(size_t) kind].push_back (std::make_unique<BandSinks> (*this, *parameter));
            list.push_back (std::move (parameter));
        }

        // Band 0 stands for the kind: its definition converts every band's values.
        bandDefinitions[(size_t) curve][(size_t) kind]
            = dynamic_cast<VDSPParameterDefinition*> (vobtainDSPParameterCache (list.front().get()));
    }
}

void VControlGraphComponent::VsetBandCount (int32_t count)
{
    // Only the low eight bits count, so a request for 260 asks for 4 bands.
    const auto requested = (int) (uint8_t) count;
    for (int curve = 0; curve < numCurves; ++curve)
    {
        auto* record = vgetGraphControlRecord (curve);
        if (record == nullptr)
            continue;
        // One request gives different counts per curve. With 16, curve 0 gets 8, curve 7 gets 16,
        // curves 8 and 9 get 10 and the rest 1; with 5, curve 7 is raised to 10 while curves 0, 8
        // and 9 get 5.
        const auto bands = (uint8_t) juce::jlimit (VgetFewestBands (curve), VgetMostBands (curve), requested);
        bandCounts[(size_t) curve] = bands;
        record->VsetNumBands (bands);
    }
    // Follows the loop because expansion takes its counts from the records written there. The
    // rebuilt bands start with zero values until they are read again.
    vexpandDSPParameterBasedOnBand();
    VsendChangeMessage();
}

void VControlGraphComponent::vrebuildCurveKeys()
{
    for (int curve = 0; curve < numCurves; ++curve)
    {
        // The set is filled anew rather than edited, because several bands can share one hash and
        // removing it for one would lose it for the others. Offline updates are dropped for a
        // curve whose set lacks their key, so the set has to follow changes of the hashes.
        curveKeys[(size_t) curve].clear();
        for (auto& list : bandParameterIDs[(size_t) curve])
            for (auto& parameter : list)
                curveKeys[(size_t) curve].insert ((uint32_t) parameter->VgetParameterHash());
    }
}

template <typename Function>
void VControlGraphComponent::vforEachBandID (Function&& function)
{
    // The IDs are handed out for change in place. They are not replaced, so the sinks' references
    // to them stay valid.
    for (auto& curve : bandParameterIDs)
        for (auto& list : curve)
            for (auto& parameter : list)
                function (*parameter);
}

//==============================================================================
// Values

bool VControlGraphComponent::vstoreBandValue (int curve, int kind, int band, const juce::var& value, bool compare)
{
    // There is no bounds test here; callers pass positions they have checked or taken from the
    // band lists.
    const auto i = (size_t) VgetBandIndex (curve, kind, band);
    auto* definition = bandDefinitions[(size_t) curve][(size_t) kind];
    if (kind == blockKind)
    {
        // A variant without binary data is refused and leaves the old block in place. Equal
        // contents also count as no change, whatever `compare` says.
        const auto* block = value.getBinaryData();
        if (block == nullptr || *block == values->blocks[i])
            return false;
        values->blocks[i] = *block;
        if (definition != nullptr)
        {
            values->real[i] = values->display[i] = 0;
            values->texts[i].clear();
        }
        return true;
    }

    const auto raw = graphRawValue (value);
    // With `compare` an equal value is reported as no change, which spares the listeners a call.
    // Without it the value is stored and its derived forms are worked out again in any case.
    if (compare && raw == values->raw[i])
        return false;
    values->raw[i] = raw;
    // A kind without a definition keeps just the raw number; its real, display and text entries
    // are not touched.
    if (definition != nullptr)
    {
        values->real[i] = definition->VgetRealValue (raw);
        values->display[i] = definition->VgetRoundedRealValue (raw);
        values->texts[i] = definition->VgetMappedString (raw) + definition->VgetUnit();
    }
    return true;
}

bool VControlGraphComponent::VupdateNetworkDSPValue (int curve, int kind, int band, int32_t value)
{
    if (! vhasBand (curve, kind, band))
    {
        VUtility::VlogMessageString (1, "VControlGraphComponent->VupdateNetworkDSPValue: Invalid band " + juce::String (curve) + ":"
                                            + juce::String (kind) + ":" + juce::String (band));
        return false;
    }
    const auto i = (size_t) VgetBandIndex (curve, kind, band);
    const bool force = VgetForceValueSend() != 0;
    // A value that is already stored counts as a success without being sent, unless the control is
    // set to force its sends.
    if (value == values->raw[i] && ! force)
        return true;

    // Stored before sending, and not taken back if the send fails: the graph then shows the new
    // value although false is returned.
    vstoreBandValue (curve, kind, band, juce::var (value), false);
    VBoundValue sent;
    sent.current = value;
    sent.var = value;
    VSendOptions options;
    options.force = force;
    const auto& list = bandSinks[(size_t) curve][(size_t) kind];
    const auto mode = VgetOnlineMode();
    // Online a band without a proxy takes nothing and the send still succeeds. Offline
    // the module tells its listeners (this graph too, which then finds the value
    // already stored) and marks itself modified when its list changed.
    auto result = VParameterSinks::Sent::refused;
    if (juce::isPositiveAndBelow (band, (int) list.size()))
        result = list[(size_t) band]->sinks.Vsend (mode, sent, options);
    else if (mode == VParameterSinks::onlineMode)
        result = VParameterSinks::Sent::delivered;
    else if (mode != VParameterSinks::offlineMode)
        result = VParameterSinks::Sent::noSink;

    // Only a delivered value is a success; the other results differ just in the message logged.
    // Offline, a band without sinks ends up here as refused.
    if (result == VParameterSinks::Sent::delivered)
        return true;
    VUtility::VlogMessage (1, result == VParameterSinks::Sent::noSink
                                  ? "VControlGraphComponent->VupdateNetworkDSPValue: Invalid Data Value Mode"
                                  : "VControlGraphComponent->VupdateNetworkDSPValue: Error DSP module object null under offline edit mode");
    return false;
}

int32_t VControlGraphComponent::VconvertToParameterValue (double displayed, int curve, int kind) const
{
    const auto* definition = VgetBandDefinition (curve, kind);
    if (definition == nullptr)
    {
        if (std::isnan (displayed))
            return 0;
        // Rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3. The limit keeps the
        // cast within 32 bits.
        return (int32_t) juce::jlimit (-2147483648.0, 2147483647.0, std::round (displayed));
    }
    // Scales the shown number to raw steps: 1.2 with a scale of 10 gives 12. Rounding matters
    // because 0.29 * 100 is slightly below 29 in binary and cutting it off would give 28. The
    // result is limited to the definition's range while still 64 bits wide.
    const auto raw = VParameterValueFormat::VroundHalfUp (displayed * (double) definition->VgetPrecisionScale());
    // A definition with its range upside down must not make the limit undefined.
    return (int32_t) std::max<int64_t> (definition->VgetMinimum(), std::min<int64_t> (definition->VgetMaximum(), raw));
}

void VControlGraphComponent::VsetModuleGraphAttributes (int32_t showMagnitude, int32_t showPhase, double maximum, double minimum)
{
    auto* module = VgetDSPModule();
    if (module == nullptr)
        return;
    auto* attributes = dynamic_cast<VDSPComponentEditingAttributes*> (module->VgetEditingAttributes());
    // The obtaining call is used only when the module has no fitting attributes yet; the reading
    // counterpart below does not use it and reports false instead.
    if (attributes == nullptr)
        attributes = dynamic_cast<VDSPComponentEditingAttributes*> (module->VobtainEditingAttributes());
    if (attributes == nullptr)
        return;
    // The module is marked modified only when a setting really changed, so applying the same
    // settings twice leaves it as it was. Mind the order of the arguments: the range goes first
    // here, while this method takes the two flags first.
    if (attributes->VsetGraphAttributes (maximum, minimum, showMagnitude, showPhase))
        module->VsetModified (true);
}

bool VControlGraphComponent::VgetModuleGraphAttributes (double& maximum, double& minimum, int32_t& showMagnitude,
                                                        int32_t& showPhase) const
{
    auto* module = VgetDSPModule();
    auto* attributes = module != nullptr ? dynamic_cast<VDSPComponentEditingAttributes*> (module->VgetEditingAttributes()) : nullptr;
    // The four outputs are left untouched in this case, so a caller must look at the result before
    // using them.
    if (attributes == nullptr)
        return false;
    attributes->VgetGraphAttributes (maximum, minimum, showMagnitude, showPhase);
    return true;
}

void VControlGraphComponent::VgetCurveEnableFlags (uint8_t (&flags)[numCurves]) const
{
    for (int curve = 0; curve < numCurves; ++curve)
        flags[curve] = VgetGraphControl (curve) != nullptr ? 1 : 0;
}

void VControlGraphComponent::VgetBandCounts (uint8_t (&counts)[numCurves]) const
{
    std::copy (bandCounts.begin(), bandCounts.end(), counts);
}

uint8_t VControlGraphComponent::VgetBandCount (int curve) const noexcept
{
    return juce::isPositiveAndBelow (curve, numCurves) ? bandCounts[(size_t) curve] : 0;
}

//==============================================================================
// Band state

const int32_t* VControlGraphComponent::VgetBandRawValues (int curve, int kind) const noexcept
{
    // Points at band 0 of the kind, with its further bands following directly. The arrays keep
    // their place through an expansion, but their contents are set to zero by it. This holds for
    // the block, real and display versions below as well.
    return vhasBand (curve, kind, 0) ? values->raw.data() + VgetBandIndex (curve, kind, 0) : nullptr;
}

const juce::MemoryBlock* VControlGraphComponent::VgetBandBlockValues (int curve, int kind) const noexcept
{
    return vhasBand (curve, kind, 0) ? values->blocks.data() + VgetBandIndex (curve, kind, 0) : nullptr;
}

const double* VControlGraphComponent::VgetBandRealValues (int curve, int kind) const noexcept
{
    return vhasBand (curve, kind, 0) ? values->real.data() + VgetBandIndex (curve, kind, 0) : nullptr;
}

const double* VControlGraphComponent::VgetBandDisplayValues (int curve, int kind) const noexcept
{
    return vhasBand (curve, kind, 0) ? values->display.data() + VgetBandIndex (curve, kind, 0) : nullptr;
}

void VControlGraphComponent::VsetBandDisplayValue (int curve, int kind, int band, double value) noexcept
{
    // Changes only the displayed number; the raw value, real value and text stay. The next value
    // stored for this band overwrites it when the kind has a definition.
    if (vhasBand (curve, kind, band))
        values->display[(size_t) VgetBandIndex (curve, kind, band)] = value;
}

juce::String VControlGraphComponent::VgetBandValueText (int curve, int kind, int band) const
{
    return vhasBand (curve, kind, band) ? values->texts[(size_t) VgetBandIndex (curve, kind, band)] : juce::String();
}

int VControlGraphComponent::VgetNumBandParameters (int curve, int kind) const noexcept
{
    // Counts the bands really built, which is 0 for a kind the curve does not use even when the
    // curve's band count is not.
    return vhasBand (curve, kind, 0) ? (int) bandParameterIDs[(size_t) curve][(size_t) kind].size() : 0;
}

VDSPPeloraParameterID* VControlGraphComponent::VgetBandParameterID (int curve, int kind, int band) const noexcept
{
    if (! vhasBand (curve, kind, band))
        return nullptr;
    const auto& list = bandParameterIDs[(size_t) curve][(size_t) kind];
    return band < (int) list.size() ? list[(size_t) band].get() : nullptr;
}

const std::vector<VDSPProxy*>& VControlGraphComponent::VgetBandProxies (int curve, int kind) const
{
    // An empty list with static lifetime, so that a reference can be returned for an invalid
    // position.
    static const std::vector<VDSPProxy*> none;
    if (! vhasBand (curve, kind, 0))
        return none;
    // The list is refilled on every call and shared by all callers asking for this curve and kind,
    // so a reference kept from earlier changes with it. Bands without a proxy are left out: an
    // entry's place in the list is not necessarily its band number.
    auto& view = bandProxyViews[(size_t) curve][(size_t) kind];
    view.clear();
    for (auto& band : bandSinks[(size_t) curve][(size_t) kind])
        if (auto* proxy = band->proxies->VgetFirstProxy())
            view.push_back (proxy);
    return view;
}

VDSPParameterDefinition* VControlGraphComponent::VgetBandDefinition (int curve, int kind) const noexcept
{
    return vhasBand (curve, kind, 0) ? bandDefinitions[(size_t) curve][(size_t) kind] : nullptr;
}

const std::unordered_set<uint32_t>& VControlGraphComponent::VgetCurveKeys (int curve) const noexcept
{
    static const std::unordered_set<uint32_t> none;
    return juce::isPositiveAndBelow (curve, numCurves) ? curveKeys[(size_t) curve] : none;
}

//==============================================================================
// Listeners

void VControlGraphComponent::VaddGraphListener (VControlGraphComponentListener* listener)
{
    // A listener added twice is kept once and so gets one call per change.
    if (listener != nullptr)
        graphListeners.addIfNotAlreadyThere (listener);
}

void VControlGraphComponent::VremoveGraphListener (VControlGraphComponentListener* listener)
{
    VUtility::VremoveListener (graphListeners, listener);
}

void VControlGraphComponent::vnotifyCurveChanged (int curve)
{
    VUtility::VcallListenersNewestFirst (graphListeners,
                                         [this, curve] (VControlGraphComponentListener& l) { l.VgraphCurveChanged (this, curve); });
}

//==============================================================================
// Re-pointing

void VControlGraphComponent::VremapParameterDevices (const VDeviceMaps& maps)
{
    VControlBaseComponent::VremapParameterDevices (maps);
    vforEachBandID ([&maps] (VDSPPeloraParameterID& parameter)
                    {
                        const auto permID = parameter.VgetDevicePermID();
                        // A permanent ID of 0 cannot be looked up, so such a band keeps its device
                        // address and key.
                        if (permID == 0)
                            return;
                        const auto device = maps.deviceAddresses.find (permID);
                        // A permanent ID that the map does not know sets the address to 0 instead
                        // of leaving the old device in place.
                        parameter.VsetDeviceID (device != maps.deviceAddresses.end() ? device->second : 0);
                        parameter.VcomputeParameterKey();
                    });
}

void VControlGraphComponent::VsetParameterDSPType (int32_t dspType)
{
    VControlBaseComponent::VsetParameterDSPType (dspType);
    vforEachBandID ([dspType] (VDSPPeloraParameterID& parameter) { parameter.VsetDSPType (dspType); }); // recomputes the key
    vrebuildCurveKeys();
}

void VControlGraphComponent::VsetParameterDevicePermID (uint16_t permID)
{
    VControlBaseComponent::VsetParameterDevicePermID (permID);
    vforEachBandID ([permID] (VDSPPeloraParameterID& parameter) { parameter.VsetDevicePermID (permID); });
}

void VControlGraphComponent::VsetParameterModuleID (uint16_t moduleID)
{
    VControlBaseComponent::VsetParameterModuleID (moduleID);
    vforEachBandID ([moduleID] (VDSPPeloraParameterID& parameter)
                    {
                        parameter.VsetModuleID (moduleID);
                        parameter.VcomputeParameterKey();
                    });
    // Expansion takes the module ID from the record, not from the control's first ID. Without this
    // step the next change of the band count would bring the old module back.
    for (int curve = 0; curve < numCurves; ++curve)
        if (auto* record = vgetGraphControlRecord (curve))
            record->VsetModuleID (moduleID);
    vrebuildCurveKeys();
}

//==============================================================================
// Binding

void VControlGraphComponent::VreleaseDSPProxies()
{
    for (int curve = 0; curve < numCurves; ++curve)
        vreleaseCurveProxies (curve);
}

bool VControlGraphComponent::vremapAllDSPProxy()
{
    // Old bindings are dropped for all bands before the first new one is made.
    VreleaseDSPProxies();
    bool ready = true;
    for (auto& curve : bandSinks)
        for (auto& list : curve)
            for (auto& band : list)
            {
                auto& online = band->sinks.VgetOnline();
                // The first band that finds no proxy ends the pass: bands before it stay bound,
                // those after it are not, and the values and the ready flag are not refreshed.
                if (! online.Vfollow (band->parameter))
                {
                    VUtility::VlogMessage (1, "VControlGraphComponent::vremapAllDSPProxy: Cannot obtain DSP Proxy");
                    return false;
                }
                VSourceState state;
                online.VgetSourceState (online.VgetFirstSource(), state);
                // One source that is offline or still waiting for its device value is enough to
                // make the whole graph not ready.
                ready = ready && state.online && state.holdsDeviceValue;
            }

    // The values are taken before the ready state is set and announced, so a listener that reacts
    // to it already finds them in the graph.
    VrefreshFromFirstProxy();
    vsetProxiesReady (ready);
    vgetListeners().VnotifyOnlineState (*this, ready);
    return true;
}

bool VControlGraphComponent::vremapAllDSPProxyToNewDevice (uint64_t deviceID, const VDeviceGenericParameterID*)
{
    // The control's own IDs follow too: a later expansion builds the bands from them.
    for (int i = 0; i < VgetNumParameterIDs(); ++i)
        if (auto* parameter = VgetParameterID (i))
        {
            parameter->VsetDeviceID (deviceID);
            parameter->VcomputeParameterKey();
        }
    VrebuildParameterKeys();
    vforEachBandID ([deviceID] (VDSPPeloraParameterID& parameter)
                    {
                        parameter.VsetDeviceID (deviceID);
                        parameter.VcomputeParameterKey();
                    });
    // The sinks still follow proxies for the old address, and changing the IDs does not move them;
    // they have to be bound again.
    return vremapAllDSPProxy();
}

void VControlGraphComponent::VrefreshFromFirstProxy()
{
    // The same path as a proxy's change message, for every band proxy at once.
    changeListenerCallback (nullptr);
}

void VControlGraphComponent::VreadParameterValues()
{
    if (VgetControlType() != dspControl)
        return;
    // Bands sharing a parameter share its proxy, which is asked once.
    std::set<juce::ChangeBroadcaster*> asked;
    vforEachBandSink ([&asked] (int, int, int, const VParameterSinks& sinks)
                      {
                          auto& online = sinks.VgetOnline();
                          auto* source = online.VgetFirstSource();
                          VSourceState state;
                          // Asks only for what is missing: the source must be online and not yet
                          // hold a device value. The insert is tested last, so a source is noted
                          // only when it is really asked. Ten bands of curve 8 that share one
                          // proxy thus cause one read.
                          if (online.VgetSourceState (source, state) && state.online && ! state.holdsDeviceValue
                              && asked.insert (source).second)
                              online.VreadFromDevice();
                      });
}

void VControlGraphComponent::VcurrentValueUpdatedHandler (uint32_t key, bool force)
{
    auto* module = VgetDSPModule();
    // Runs only in offline mode, where the module holds the values; online they come through the
    // proxies' change messages.
    if (VgetOnlineMode() != 0 || module == nullptr)
    {
        VUtility::VlogMessage (1, "VControlGraphComponent::VcurrentValueUpdatedHandler: Received data update while NOT in offline mode!");
        return;
    }

    for (int curve = 0; curve < numCurves; ++curve)
    {
        // The key set lets a whole curve be skipped without walking its bands. A forced update
        // ignores keys and reads them all.
        if (VgetGraphControl (curve) == nullptr || (! force && curveKeys[(size_t) curve].count (key) == 0))
            continue;
        for (int kind = 0; kind < numKinds; ++kind)
        {
            const auto& list = bandSinks[(size_t) curve][(size_t) kind];
            for (int band = 0; band < (int) list.size(); ++band)
            {
                auto& sinks = list[(size_t) band]->sinks;
                if (! force && (uint32_t) list[(size_t) band]->parameter.VgetParameterHash() != key)
                    continue;
                juce::var value;
                // Storing is skipped when the module has no value to give, so the band keeps its
                // old one.
                const bool changed = sinks.VgetOffline().VreadCurrent (value) && vstoreBandValue (curve, kind, band, value, true);
                // Without force, the first band with this key ends the search whether or not its
                // value changed, and its curve is announced only on a change.
                if (! force)
                {
                    if (changed)
                        vnotifyCurveChanged (curve);
                    return;
                }
            }
        }
    }
    // A forced refresh makes one announcement for all curves, even if no value turned out to be
    // different.
    if (force)
        vnotifyCurveChanged (allCurves);
}

void VControlGraphComponent::VbandCountChangedHandler (int32_t bandCount)
{
    // The count goes first, as it rebuilds the bands with zero values; the forced read then fills
    // them from the module. The key 0 plays no part in a forced read.
    VsetBandCount (bandCount);
    VcurrentValueUpdatedHandler (0, true);
}

void VControlGraphComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (VgetOnlineMode() == 0)
    {
        VUtility::VlogMessage (1, "VControlGraphComponent::changeListenerCallback: Received DSP proxy update while NOT in online mode!");
        return;
    }
    vtakeProxyValues (source);
}

void VControlGraphComponent::vtakeProxyValues (juce::ChangeBroadcaster* source)
{
    // No source means a full refresh: every band that can be read takes its value, followed by a
    // single announcement for all curves, also when nothing changed.
    if (source == nullptr)
    {
        vforEachBandSink ([this] (int curve, int kind, int band, const VParameterSinks& sinks)
                          {
                              juce::var value;
                              if (sinks.VgetOnline().VreadCurrent (value))
                                  vstoreBandValue (curve, kind, band, value, true);
                          });
        vnotifyCurveChanged (allCurves);
        return;
    }

    // The control's own online sink tells about any proxy, also one no band follows.
    auto& any = vgetSinks().VgetOnline();
    VSourceState state;
    // A source that the control's own sink does not know is ignored before any state is touched.
    if (! any.VgetSourceState (source, state))
        return;
    bool ready = state.online && state.holdsDeviceValue;
    // One source's message can take the ready state away, but to gain it all bands must hold
    // device values. With three bands on separate proxies, the first two messages leave the graph
    // not ready and the third makes it ready. Once ready, the bands are not asked again.
    if (ready && ! VisProxiesReady())
        vforEachBandSink ([&ready] (int, int, int, const VParameterSinks& sinks)
                          { ready = ready && sinks.VgetOnline().VholdAllDeviceValues(); });
    // Listeners hear only about a change of the ready state, not about every message that confirms
    // it.
    if (ready != VisProxiesReady())
    {
        vsetProxiesReady (ready);
        vgetListeners().VnotifyOnlineState (*this, ready);
    }

    // The proxy's processor threads write its value under its lock: the copy is taken
    // under that lock. The value belongs to the band whose proxy this is (a hash alone
    // is the parameter's address and may be shared by a curve of another module).
    juce::var value;
    any.VreadSourceValue (source, value);
    for (int curve = 0; curve < numCurves; ++curve)
    {
        if (VgetGraphControl (curve) == nullptr)
            continue;
        for (int kind = 0; kind < numKinds; ++kind)
        {
            const auto& list = bandSinks[(size_t) curve][(size_t) kind];
            // The place in the list is the band number, because expansion adds the bands in order;
            // the distance from the start is used as such below.
            const auto found = std::find_if (list.begin(), list.end(),
                                             [source] (const auto& band) { return band->sinks.VgetOnline().VfollowsSource (source); });
            if (found == list.end())
                continue;
            // The first band found to follow this source takes the value and ends the search, and
            // its curve is announced only if the value differs from the stored one.
            if (vstoreBandValue (curve, kind, (int) std::distance (list.begin(), found), value, true))
                vnotifyCurveChanged (curve);
            return;
        }
    }
}
