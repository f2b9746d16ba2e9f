#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** One value a DSP proxy's cached presets hold for one parameter of its cached
    netlist: the preset, the parameter's address in a schematic, and the value. */
struct VCachedPresetValue
{
    int preset = 0;
    uint16_t moduleID = 0;
    uint8_t moduleType = 0;
    uint8_t channelID = 0;
    uint8_t auxID = 0;
    uint8_t paramID = 0;
    int32_t value = 0;
};

/** What a DSP proxy holds of the unit's design, copied in one piece under its design
    lock: the schematic's bytes and project ID text, and every preset value. */
struct VCachedDesignCopy
{
    juce::MemoryBlock schematic;
    juce::String schematicText;
    std::vector<VCachedPresetValue> presetValues;
};
