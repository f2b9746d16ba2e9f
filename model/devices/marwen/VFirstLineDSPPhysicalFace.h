#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/**
    What a first-line DSP device of the project asks of the physical device it is
    bound to when it compiles and loads its design: the design the device reports in
    its first-line identity, the sampling rate it runs at, and the design load.

    The first-line DSP physical devices (above the model) implement it beside
    `VPhysicalDeviceFace`; the model finds it with a `dynamic_cast` from that face.
    Message thread only; the load itself runs on a proxy processor thread.
*/
class VFirstLineDSPPhysicalFace
{
public:
    /** What the device reports of its design; empty texts and false flags without a
        proxy or a first-line identity. */
    struct ReportedDesign
    {
        juce::String netlistHash, schematicHash;
        juce::String touchConfigHash;           ///< `QB_HASH`
        bool scheduler = false, controller = false;
        juce::String schedulerHash, controllerHash;
        juce::StringArray presetHashes;         ///< by preset number, 0 to 199
    };

    virtual ~VFirstLineDSPPhysicalFace() = default;

    /** False (the record left empty) without a proxy or a first-line identity. */
    virtual bool VgetReportedDesign (ReportedDesign& design) const = 0;
    /** The sampling rate the device reports; 0 without a proxy. */
    virtual int32_t VgetDeviceCardSetting() const = 0;
    /** The type ID of the card the device reports in slot 0..23; 0 for another slot,
        without a card or here. */
    virtual int32_t VgetCardType (int slot) const { juce::ignoreUnused (slot); return 0; }
    /** The board type the device's Dante slot maps to; 0 without a card or here. */
    virtual int32_t VgetMasterCardID() const { return 0; }
    /** Hands the four compiled objects (reference counted, in generic values) to the
        proxy: remote command 14 with `loadOption`, 13 without, on a worker; the
        project ID text travels as the backup marker. False when the command is
        refused or there is no first-line DSP proxy. */
    virtual bool VloadDesignToDevice (const juce::var& netlist, const juce::var& presets, const juce::var& schematic,
                                      const juce::var& thirdParty, bool linkedControllers, const juce::String& name,
                                      const juce::String& projectID, bool loadOption) = 0;
    /** Recalls preset `preset` (0 to 199) on the running unit: remote command 21 on
        a worker. False when the command is refused or there is no first-line DSP
        proxy; a face that cannot recall refuses. */
    virtual bool VrecallPreset (int32_t preset) { juce::ignoreUnused (preset); return false; }
};
