#pragma once

#include "model/devices/VBorelineDevice.h"

/**
    A site-manager unit of the second product line (element
    `BORELINE_SITE_MASTER_DEVICE`): a card-based device without a DSP schematic whose
    children are its web server, scheduler and third-party control containers. A
    project that holds one runs its scheduler there, so no first-line DSP device may
    take the schedule option. This class carries the element and the accepted
    children; the web-server file set is built on top of it. Message thread only.
*/
class VBorelineSMDevice : public VBorelineDevice
{
public:
    explicit VBorelineSMDevice (VPhysicalDeviceFace* physicalDevice = nullptr);
    ~VBorelineSMDevice() override;

    /** "\n<BORELINE_SITE_MASTER_DEVICE", the device's content, the end tag; false at
        the first failed write. */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelineSMDevice)
};
