#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

class VPhysicalDevice;

/**
    Where the device blocks find the physical devices they offer for mapping and
    design import: by model name and by 64-bit device ID.

    The one in use is the physical device manager's (`VPhysicalDeviceManager`)
    unless another was installed; tests install their own set of devices. Blocks
    keep only IDs between a menu and its action and look the device up again, so a
    device that went meanwhile is simply not found. Message thread only.
*/
class VPhysicalDeviceDirectory
{
public:
    virtual ~VPhysicalDeviceDirectory() = default;

    /** Appends the IDs of the devices of that model name; true when any was found. */
    virtual bool VgetDeviceIDsByModelName (const juce::String& modelName, juce::Array<uint64_t>& ids) = 0;
    /** The device with that ID, or null. */
    virtual VPhysicalDevice* VgetPhysicalDevice (uint64_t deviceID) = 0;
    /** Appends the IDs of the Dante devices of that Dante manufacturer and model
        identifier; true when any was found. The manager's answer unless overridden. */
    virtual bool VgetDanteDeviceIDs (uint64_t manufacturerID, uint64_t modelID, juce::Array<uint64_t>& ids);
    /** Appends the IDs of every Dante device; true when any was found. */
    virtual bool VgetAllDanteDeviceIDs (juce::Array<uint64_t>& ids);

    /** The installed directory, else the one backed by the physical device manager. */
    static VPhysicalDeviceDirectory& get();
    /** Installs a directory (null: back to the manager's); the caller keeps it alive
        while installed. */
    static void Vinstall (VPhysicalDeviceDirectory* directory);
};
