/*
 * Passes the device blocks' lookups on to the physical device manager's instance, unless another
 * directory is installed, which get() then returns instead. The two Dante lookups have bodies in
 * the base class, so an installed directory that doesn't override them still answers from the
 * manager.
 */
#include "ui/views/devices/VPhysicalDeviceDirectory.h"

#include "devices/physical/VPhysicalDeviceManager.h"

namespace
{
class ManagerDirectory : public VPhysicalDeviceDirectory
{
public:
    bool VgetDeviceIDsByModelName (const juce::String& modelName, juce::Array<uint64_t>& ids) override
    {
        return VPhysicalDeviceManager::VgetInstance()->VgetDeviceIDsByModelName (modelName, ids);
    }

    VPhysicalDevice* VgetPhysicalDevice (uint64_t deviceID) override
    {
        return VPhysicalDeviceManager::VgetInstance()->VgetPhysicalDevice (deviceID);
    }
};

VPhysicalDeviceDirectory* installedDirectory = nullptr;
} // namespace

bool VPhysicalDeviceDirectory::VgetDanteDeviceIDs (uint64_t manufacturerID, uint64_t modelID, juce::Array<uint64_t>& ids)
{
    return VPhysicalDeviceManager::VgetInstance()->VgetDanteDeviceIDs (manufacturerID, modelID, ids);
}

bool VPhysicalDeviceDirectory::VgetAllDanteDeviceIDs (juce::Array<uint64_t>& ids)
{
    return VPhysicalDeviceManager::VgetInstance()->VgetAllDanteDeviceIDs (ids);
}

VPhysicalDeviceDirectory& VPhysicalDeviceDirectory::get()
{
    // Built on the first call and kept from then on. The installed pointer is read on every call,
    // so an install counts from the next get().
    static ManagerDirectory managerDirectory;
    return installedDirectory != nullptr ? *installedDirectory : managerDirectory;
}

void VPhysicalDeviceDirectory::Vinstall (VPhysicalDeviceDirectory* directory)
{
    installedDirectory = directory;
}
