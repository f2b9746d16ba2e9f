#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/**
    What the schematic compiler asks of the device it compiles a schematic for: the
    sizes of its IO-buffer ranges, the processor that runs the modules and how many
    channels it can feed phantom power. Every device of a project implements it
    (`VBaseDevice`), so the compiler needs nothing of the device classes above it.
    Message thread only.
*/
class VCompileDevice
{
public:
    virtual ~VCompileDevice() = default;

    virtual uint16_t VgetMaxAudioIO() = 0;
    virtual uint16_t VgetMaxNetworkIO() = 0;
    virtual uint16_t VgetMaxLogicIO() = 0;
    virtual uint16_t VgetMaxControlIO() = 0;
    virtual uint16_t VgetMaxTriggerIO() = 0;
    virtual uint16_t VgetMaxReservedIO() = 0;
    virtual juce::String VgetProcessorName() = 0;

    /** The channels the device can feed phantom power; 0 (nothing to check) for a
        device without it. */
    virtual uint16_t VgetMaxPhantomChannels() const { return 0; }
};
