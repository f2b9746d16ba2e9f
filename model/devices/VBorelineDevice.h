#pragma once

#include "model/devices/VMarwenBaseDevice.h"

/**
    The card-based device of the maker's own product lines: a first-line base device
    with the maker's size (250 x 120) and name. It is the base of the second line's
    DSP, panel and site-master devices and of the first line's DSP device family; the
    factory never creates it by itself. Its XML is the first-line base device's; each
    subclass wraps it in its own element. Message thread only.
*/
class VBorelineDevice : public VMarwenBaseDevice
{
public:
    static constexpr int32_t borelineWidth = 250, borelineHeight = 120;

    explicit VBorelineDevice (VPhysicalDeviceFace* physicalDevice = nullptr);
    ~VBorelineDevice() override;

    /** The first-line definition's `MANUFACTURER`; "Pelora" with any other definition. */
    juce::String VgetManufacturer() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelineDevice)
};
