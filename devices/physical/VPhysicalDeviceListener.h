#pragma once

class VPhysicalDevice;

/**
    Told by `VPhysicalDeviceManager` of physical devices added (on the message thread,
    for every device added since the last notice), removed, and updated (a Dante proxy
    was bound to the device). The network view and the Dante connection view
    implement it. Every operation is empty here.
*/
class VPhysicalDeviceListener
{
public:
    virtual ~VPhysicalDeviceListener() = default;

    virtual void VphysicalDeviceAdded (VPhysicalDevice*) {}
    virtual void VphysicalDeviceRemoved (VPhysicalDevice*) {}
    virtual void VphysicalDeviceUpdated (VPhysicalDevice*) {}
};
