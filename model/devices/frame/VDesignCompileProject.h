#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

class VDSPMarwenNetlist;

/**
    What a first-line DSP device's compile reads of the project that holds it: the
    project ID text and power-on preset its compiled schematic carries, the presets
    its compiled preset set enables, and the project controller's netlist share. The project container implements it;
    a device finds it with `VComponent::VgetProjectContainer<VDesignCompileProject>()`.
    Message thread only.
*/
class VDesignCompileProject
{
public:
    virtual ~VDesignCompileProject() = default;

    /** False when the project keeps no preset list. */
    virtual bool VhasCompilePresetList() const = 0;
    /** `PROJECT_ID` as text. */
    virtual juce::String VgetCompileProjectID() const = 0;
    /** `POWERON_PRESET`. */
    virtual uint16_t VgetCompilePowerOnPreset() const = 0;
    /** True when preset `number` (0 to 199) has a non-empty name in the list and the
        project holds a preset of that number; its name and `NOMUTE` go out. */
    virtual bool VgetCompilePreset (int number, juce::String& name, bool& noMute) const = 0;

    /** The project controller's share of a processor that carries it, at compile:
        the control schematic's netlist parameters into the netlist. True (nothing
        written) without a control schematic; false with the level and a message line
        when the schematic cannot fit its parameters. */
    virtual bool VgenerateControlNetlistParameters (VDSPMarwenNetlist& netlist, int32_t& attention,
                                                    juce::String& message) = 0;
    /** The same at load: the generic protocols the control schematic's IO modules
        use, written to `protocolFile` and carried in the netlist's data block (emptied
        first), and the schematic's installed drivers as the netlist's key text. False
        (the netlist untouched) without a control schematic. */
    virtual bool VattachControlProtocols (VDSPMarwenNetlist& netlist, const juce::File& protocolFile) = 0;
};
