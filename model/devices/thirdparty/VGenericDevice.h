#pragma once

#include "model/devices/frame/VMarwenBaseDevice.h"

/**
    A first-line card-based device without a design of its own (`GENERIC_DEVICE`,
    object types 701004, 701006, 701007 and 701036): a user-defined device, an
    Ethernet-to-serial converter, an Ethernet switch, a loudspeaker model. It shows in
    the system view with its cards and points, 250 x 120 when new, and carries the
    control pages of the third-party control screen file its definition names
    (`CHILD`); a missing or unfit file simply gives no pages. It has no run-time
    control panel of its own. Message thread only.
*/
class VGenericDevice : public VMarwenBaseDevice
{
public:
    explicit VGenericDevice (VPhysicalDeviceFace* physicalDevice = nullptr);
    ~VGenericDevice() override;

    /** "\n<GENERIC_DEVICE", the card device's content, "\n</GENERIC_DEVICE>"; false at
        the first failed write. */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;

    /** Creates nothing; true. */
    bool VcreateObjectControlPanel (VBaseObject* panelParent, juce::Array<VBaseObject*>& panels,
                                    juce::StringArray& names) override;
    /** One page per `MARWEN_PANEL` of the screen file; true when a page was added. */
    bool VcreateDefaultChild() override;
    /** Its editor is the panel of its control pages. */
    bool VsuppliesControlPages() const override { return true; }
    /** Only first-line panel pages are children of the device: another object is
        logged and deleted (see `VDevicePanelPages::VacceptPageChild`). */
    void VaddChild (VBaseObject* child) override;
    /** Always 410000. */
    int32_t VgetNetworkViewGUIObjectID() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGenericDevice)
};
