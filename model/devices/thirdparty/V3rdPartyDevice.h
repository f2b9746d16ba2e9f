#pragma once

#include "model/devices/frame/VMarwenBaseDevice.h"

/**
    A device of another maker placed in the system view (object type 701005): a
    first-line base device written as a `THIRD_PARTY_DEVICE` element, 250 x 120 when
    new. Message thread only.
*/
class V3rdPartyDevice : public VMarwenBaseDevice
{
public:
    explicit V3rdPartyDevice (VPhysicalDeviceFace* physicalDevice = nullptr);
    ~V3rdPartyDevice() override;

    /** "\n<THIRD_PARTY_DEVICE", the card component's content, "\n</THIRD_PARTY_DEVICE>";
        false at the first failed write. */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V3rdPartyDevice)
};
