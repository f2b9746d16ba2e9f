#pragma once

#include "control/panel/VBandCountElement.h"
#include "control/panel/VControlBaseComponent.h"

#include <array>
#include <memory>
#include <unordered_set>
#include <vector>

class VControlGraphComponentListener;
class VDSPParameterDefinition;

/**
    The panel control that draws the response of a DSP module with bands (equalisers,
    filters) as up to ten curves, one per graph type 0 to 9, and lets the user move
    single band values.

    The control's first parameter ID names the device and module; each graph record
    (one per curve, kept by the base) names the module of its curve, one parameter
    number per band parameter kind (12 kinds: gain, frequency, bandwidth, slope,
    angle, bypass, filter type, four fixed numbers and a byte-block parameter) and
    the band count. From them the graph builds one own-processor parameter ID per
    curve, kind and band (channel 255, aux the band) and keeps the value of each: the
    raw value, the value scaled by the definition's precision, the rounded display
    value and the value text (byte blocks for the byte-block kind). Each graph type
    uses a fixed set of kinds and allows a range of band counts (`VsetBandCount`).

    Values: offline (bound to the DSP module) the band values live in the module's
    current-value list under the 32-bit hash of their IDs; online the graph takes one
    DSP proxy per band ID and follows their change messages, each value copied under
    its proxy's lock. Each band has the two sinks of a control (its proxy online, its
    value in the bound module offline); a user's band value goes through the one of
    the graph's mode. Views register as `VControlGraphComponentListener`s and learn
    which curve changed. The graph also keeps the display range and the magnitude and
    phase switches of its view in the module's editing attributes.

    Web export: the base's (the parameters are registered in the page map, nothing is
    written: the web pages draw no graphs).

    Owns its band IDs and values; definitions, the module, proxies (counted users)
    and listeners belong to others. Message thread only; proxy values are copied under
    each proxy's own lock. Failures are logged at level 1 with a false result.
*/
class VControlGraphComponent : public VControlBaseComponent,
                               public VBandCountElement
{
public:
    /** Curves (graph types 0 to 9); `allCurves` in a notification means every one. */
    static constexpr int numCurves = numGraphSlots;
    static constexpr int allCurves = numCurves;
    /** Band parameter kinds of a curve. */
    static constexpr int numKinds = 12;
    /** The kind whose values are byte blocks. */
    static constexpr int blockKind = 11;
    /** Most bands a curve holds. */
    static constexpr int maxBands = 32;
    /** Band values held in all: curves x kinds x bands. */
    static constexpr int numBandValues = numCurves * numKinds * maxBands;

    /** The flat index of a band value: (curve x 12 + kind) x 32 + band. */
    static constexpr int VgetBandIndex (int curve, int kind, int band) noexcept { return (curve * numKinds + kind) * maxBands + band; }
    /** Whether graph type t uses kind j. */
    static bool VisKindUsed (int graphType, int kind) noexcept;
    /** The band count limits of a graph type (1 and 1 outside 0 to 9). */
    static int VgetMostBands (int graphType) noexcept;
    static int VgetFewestBands (int graphType) noexcept;

    //==============================================================================
    // The scales the view draws

    /** The seventeen level labels, "+80dB" down to "-80dB" in steps of 10 dB. */
    static juce::StringArray VgetLevelLabels();
    /** The first nine labels ("+80dB" to "  0dB"), offered as the graph maximum. */
    static juce::StringArray VgetMaximumLevelLabels();
    /** The last eight labels ("-10dB" to "-80dB"), offered as the graph minimum. */
    static juce::StringArray VgetMinimumLevelLabels();
    /** The frequency axis runs from 20 Hz to 20000 Hz on a base-10 logarithmic scale. */
    static const double frequencyLogMaximum;   ///< log10 (20000)
    static const double frequencyLogMinimum;   ///< log10 (20)
    static const double frequencyLogRange;     ///< their difference (3 decades)
    /** Where a frequency lies on the axis, 0 at 20 Hz and 1 at 20000 Hz (0 for a value
        that is not a positive finite number). */
    static double VgetFrequencyAxisPosition (double frequency);

    VControlGraphComponent();
    /** Releases the band proxies; forgets the listeners. */
    ~VControlGraphComponent() override;

    //==============================================================================
    // Model object

    /** Band counts 0, every band cleared, the base initialisation, proxies not ready. */
    void VobjectInitialize() override;
    /** The base clone, then the band counts; with `deep` every curve of the target whose
        record has bands is expanded. Another class is refused with a log line. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** The base load, then every curve whose record has bands is expanded and the band
        proxies are taken. */
    bool VloadXML (const juce::XmlElement& element) override;

    //==============================================================================
    // Bands

    /** Rebuilds the band parameter IDs of every curve (`curve` -1) or of one from its
        record, after releasing the old ones' proxies and clearing their values. A
        record whose type is not its curve's is logged and its curve stays empty;
        without a first parameter ID nothing is built (logged). The definition of band
        0 of each kind is looked up as the control's parameter cache. */
    void vexpandDSPParameterBasedOnBand (int curve = -1);
    /** The band count of every curve with a record: `count` as an unsigned 8-bit
        number, held to the curve type's limits, also written into the record. Every
        curve is expanded again and a change message sent. */
    void VsetBandCount (int32_t count) override;

    /** A user's band value: stored and, unless it equals the stored one (and
        `forceValueSend` is clear), sent to the band's proxy online or stored in the
        module's current-value list offline. The graph's listeners are not told. False
        (logged) for a band outside the graph, without a module offline or in an
        invalid mode. */
    bool VupdateNetworkDSPValue (int curve, int kind, int band, int32_t value);
    using VControlBaseComponent::VupdateNetworkDSPValue;

    /** A displayed number as the raw value of a kind of a curve: with its definition
        floor (x x 10^precision + 0.5) held to the definition's range, without one x
        rounded half away from zero. */
    int32_t VconvertToParameterValue (double displayed, int curve, int kind) const;

    /** Stores the view's graph settings in the bound module's editing attributes
        (made when the module has none yet); the module is marked modified only when a
        value changed. Nothing without a module. */
    void VsetModuleGraphAttributes (int32_t showMagnitude, int32_t showPhase, double maximum, double minimum);
    /** Reads them; false (nothing written) without a module or attributes. */
    bool VgetModuleGraphAttributes (double& maximum, double& minimum, int32_t& showMagnitude, int32_t& showPhase) const;

    /** Entry t is 1 when curve t has a record. */
    void VgetCurveEnableFlags (uint8_t (&flags)[numCurves]) const;
    void VgetBandCounts (uint8_t (&counts)[numCurves]) const;
    uint8_t VgetBandCount (int curve) const noexcept;

    //==============================================================================
    // Band state (null or empty outside the graph)

    /** The 32 values of a curve and kind. */
    const int32_t* VgetBandRawValues (int curve, int kind) const noexcept;
    const juce::MemoryBlock* VgetBandBlockValues (int curve, int kind) const noexcept;
    const double* VgetBandRealValues (int curve, int kind) const noexcept;
    const double* VgetBandDisplayValues (int curve, int kind) const noexcept;
    juce::String VgetBandValueText (int curve, int kind, int band) const;
    int VgetNumBandParameters (int curve, int kind) const noexcept;
    /** Sets the shown value of one band (a view's display value; nothing is sent and
        no listener is told). Ignored outside the graph. */
    void VsetBandDisplayValue (int curve, int kind, int band, double value) noexcept;
    VDSPPeloraParameterID* VgetBandParameterID (int curve, int kind, int band) const noexcept;
    /** The proxies the band sinks of a curve and kind follow, band by band (for views
        and inspection); valid until the next call for the same curve and kind. */
    const std::vector<VDSPProxy*>& VgetBandProxies (int curve, int kind) const;
    VDSPParameterDefinition* VgetBandDefinition (int curve, int kind) const noexcept;
    /** The 32-bit hashes of a curve's band IDs. */
    const std::unordered_set<uint32_t>& VgetCurveKeys (int curve) const noexcept;

    //==============================================================================
    // Listeners

    /** Adds a view (not null, at most once). */
    void VaddGraphListener (VControlGraphComponentListener* listener);
    /** Removes the first occurrence. */
    void VremoveGraphListener (VControlGraphComponentListener* listener);

    //==============================================================================
    // Re-pointing: the base's, then the band IDs (and for the module ID the records)

    void VremapParameterDevices (const VDeviceMaps& maps) override;
    void VsetParameterDSPType (int32_t dspType) override;
    void VsetParameterDevicePermID (uint16_t permID) override;
    void VsetParameterModuleID (uint16_t moduleID) override;

    //==============================================================================
    // Binding: over the band proxies (the base's own proxies are not used)

    /** Takes every band proxy's value and tells the views once (all curves). */
    void VrefreshFromFirstProxy() override;
    /** Type 1: reads every band proxy that is online and has no value yet. */
    void VreadParameterValues() override;
    void VreleaseDSPProxies() override;
    /** Takes one proxy per band ID; false (logged) when one cannot be had, keeping
        those taken before. The usable state is every proxy online with a value. */
    bool vremapAllDSPProxy() override;
    /** Every band ID (and the control's own IDs) first takes the device. */
    bool vremapAllDSPProxyToNewDevice (uint64_t deviceID, const VDeviceGenericParameterID* keyAttributes) override;

    /** Offline: a module value under a band's hash (every band value with `force`). */
    void VcurrentValueUpdatedHandler (uint32_t key, bool force) override;
    /** The module's band count changed: every curve takes it and every value is read. */
    void VbandCountChangedHandler (int32_t bandCount) override;
    /** Online: a band proxy's change. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    struct BandValues;
    struct BandSinks;

    bool vhasBand (int curve, int kind, int band) const noexcept;
    /** Releases the proxies of one curve (or all, -1) and clears its band state. */
    void vclearCurves (int curve);
    void vreleaseCurveProxies (int curve);
    void vexpandCurve (int curve, VDSPParameterID& first);
    void vrebuildCurveKeys();
    /** Stores a value of a band; true when it changed. `compare` false stores an
        integer even when equal. A byte-block kind takes byte blocks only. */
    bool vstoreBandValue (int curve, int kind, int band, const juce::var& value, bool compare);
    /** Takes every band sink's value (the refresh) when `source` is null, else the
        value of the band whose sink follows it. */
    void vtakeProxyValues (juce::ChangeBroadcaster* source);
    /** Calls `function (curve, kind, band, sinks)` for every band of every curve. */
    template <typename Function>
    void vforEachBandSink (Function&& function) const;
    void vnotifyCurveChanged (int curve);

    template <typename Function>
    void vforEachBandID (Function&& function);

    std::array<uint8_t, numCurves> bandCounts {};
    std::unique_ptr<BandValues> values;
    std::array<std::array<std::vector<std::unique_ptr<VDSPPeloraParameterID>>, numKinds>, numCurves> bandParameterIDs;
    std::array<std::unordered_set<uint32_t>, numCurves> curveKeys;
    /** One per band ID, in the same lists. */
    std::array<std::array<std::vector<std::unique_ptr<BandSinks>>, numKinds>, numCurves> bandSinks;
    /** What `VgetBandProxies` last answered for each curve and kind. */
    mutable std::array<std::array<std::vector<VDSPProxy*>, numKinds>, numCurves> bandProxyViews;
    std::array<std::array<VDSPParameterDefinition*, numKinds>, numCurves> bandDefinitions {};
    juce::Array<VControlGraphComponentListener*> graphListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlGraphComponent)
};
