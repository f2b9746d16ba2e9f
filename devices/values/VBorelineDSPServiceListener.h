#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

class VDeviceID;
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

/**
    What the first-party value proxies and the DSP proxy manager need of the second
    product line's service: the listener list, the subscription of a device whose
    values its DSP listeners watch, reads and writes of a parameter's 32-bit value, and
    the request texts shown for a read and a write. The second-line service implements
    it; the value proxies find it through `VDSPPeloraProxy`.

    Called from proxy worker threads (reads, writes, subscriptions) and the message
    thread (listeners, texts), with no lock of the caller held. `device` is the
    identity of the device's proxy, used during the call only; a read writes the
    device's answer into the parameter it is given.
*/
class VBorelineDSPServiceInterface
{
public:
    virtual ~VBorelineDSPServiceInterface() = default;

    /** Null and duplicates are ignored on adding. */
    virtual void VaddDSPServiceListener (VBorelineDSPServiceListener* listener) = 0;
    virtual void VremoveDSPServiceListener (VBorelineDSPServiceListener* listener) = 0;
    virtual void VsubscribeDSPDevice (juce::int64 deviceID) = 0;
    virtual void VunsubscribeDSPDevice (juce::int64 deviceID) = 0;

    virtual bool VsendDSPWriteCommand (const VDeviceID* device, const VDSPPeloraParameterID* parameterID, int32_t value) = 0;
    virtual bool VsendDSPReadCommand (const VDeviceID* device, VDSPPeloraParameterID* parameterID, int32_t& value) = 0;
    virtual void VobtainDSPReadCommandString (const VDeviceID* device, const VDSPPeloraParameterID* parameterID,
                                              juce::String& text) = 0;
    virtual void VobtainDSPWriteCommandString (const VDeviceID* device, const VDSPPeloraParameterID* parameterID,
                                               int32_t value, juce::String& text) = 0;
};
