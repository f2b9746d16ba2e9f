#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/**
    What a second-line DSP device of the project (and the console device's DSP part)
    asks of the physical device it is bound to when it compiles and loads its design:
    the design hashes the device reports in its second-line identity, the design load
    and the preset recall.

    The second-line DSP physical device (above the model) implements it beside
    `VPhysicalDeviceFace`; the model finds it with a `dynamic_cast` from that face.
    Queries and commands reach the device through its second-line DSP proxy only:
    without one the texts are empty and the commands refused. Message thread only;
    the commands themselves run on a proxy processor thread.
*/
class VSecondLineDSPPhysicalFace
{
public:
    virtual ~VSecondLineDSPPhysicalFace() = default;

    /** The netlist and schematic hashes of the device's second-line identity; empty
        without a second-line DSP proxy or identity. */
    virtual juce::String VgetDeviceNetlistHash() const = 0;
    virtual juce::String VgetDeviceSchematicHash() const = 0;
    /** The hash the device reports for a preset (0 to 69); empty without a
        second-line DSP proxy or identity. */
    virtual juce::String VgetDevicePresetHash (int presetNumber) const = 0;

    /** Hands the four compiled objects (reference counted, in generic values) and
        the device name to the second-line DSP proxy: remote command 14 with
        `loadOption`, 13 without, in this order: netlist, schematic, presets,
        third-party configuration, name. On acceptance the device's data is marked
        changed. False when there is no such proxy or it refuses the command. */
    virtual bool VloadDesignToDevice (const juce::var& netlist, const juce::var& presets, const juce::var& schematic,
                                      const juce::var& thirdParty, const juce::String& name, bool loadOption) = 0;

    /** Remote command 21 with the preset number's low 16 bits; false when there is
        no second-line DSP proxy or it refuses. */
    virtual bool VrecallDevicePreset (int32_t preset) = 0;
};
