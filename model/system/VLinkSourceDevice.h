#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/**
    What a system-view cable reads of the device its source point sits on: the
    device's mapped 64-bit ID and the Dante name its physical device reports. Every
    device of a project implements it (`VBaseDevice`); a cable finds it as the parent
    of its source point. Message thread only.
*/
class VLinkSourceDevice
{
public:
    virtual ~VLinkSourceDevice() = default;

    virtual uint64_t VgetMappedDeviceID() const noexcept = 0;
    /** Empty without a bound physical device. */
    virtual juce::String VgetDanteDeviceName() const = 0;
};
