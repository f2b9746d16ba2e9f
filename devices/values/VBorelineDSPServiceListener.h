#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

class VDSPPeloraParameterID;

/**
    What the second-line service hands the DSP proxy manager: parameter values that
    devices sent (single and multi-write frames) or that a read brought back.

    Called on the thread that received the frame or made the request, with no lock of
    the service held; the parameter ID lives for the call only (copy what is kept).
*/
class VBorelineDSPServiceListener
{
public:
    virtual ~VBorelineDSPServiceListener() = default;

    /** One value of one parameter of the device (its 64-bit ID, the MAC as a number). */
    virtual void VDSPBorelineDataUpdated (juce::int64 deviceID, VDSPPeloraParameterID* parameterID, int32_t value) = 0;

    /** Asked before the entries of a multi-write frame are decoded: set `monitored`
        when this listener watches values of the device; nothing is decoded otherwise. */
    virtual void VDSPBorelineDeviceMonitored (juce::int64 deviceID, bool& monitored) = 0;
};
