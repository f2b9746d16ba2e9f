// The device list "Devices.xml" of the data folder: every remembered device is handed
// to its proxy manager and comes back as an offline device; the list the manager then
// writes must bring back the same devices when it is read in turn.
#include "fuzz/VFuzzTarget.h"
#include "core/VXmlEnvelope.h"

#include "core/VSystemSettings.h"
#include "devices/boreline/VBorelineDeviceProxyManager.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/dante/VDanteDeviceProxyManager.h"
#include "devices/grenmoor/VGrenmoorDeviceProxyManager.h"
#include "devices/ip232/VIP232DeviceProxyManager.h"
#include "devices/marwen/VMarwenDeviceProxyManager.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/definitions/VDefinitionLibraryManager.h"

namespace
{
/** Reads the list into fresh managers; the number of devices it made. */
int deviceListLoad()
{
    auto* manager = VPhysicalDeviceManager::VgetInstance();
    manager->VregisterWithProxyManagers();
    const int count = manager->VgetDeviceCount();

    VPhysicalDeviceManager::VdeleteInstance();
    VProxyProcessorPool::VdeleteInstance();
    VMarwenDeviceProxyManager::VdeleteInstance();
    VBorelineDeviceProxyManager::VdeleteInstance();
    VIP232DeviceProxyManager::VdeleteInstance();
    VDanteDeviceProxyManager::VdeleteInstance();
    VGrenmoorDeviceProxyManager::VdeleteInstance();
    VDSPProxyManager::VdeleteInstance();
    return count;
}
} // namespace

VFUZZ_TARGET (device_list) (const uint8_t* data, size_t size)
{
    auto& definitions = VDefinitionLibraryManager::VgetInstance();
    if (definitions.VgetSharedDefinition ("MDSP-816") == nullptr)
        VFUZZ_CHECK (definitions.VloadAllDefinitions());

    const auto folder = VSystemSettings::get().VgetApplicationDataFolder();
    folder.deleteRecursively();
    VFUZZ_CHECK (folder.createDirectory());
    const auto file = folder.getChildFile ("Devices.xml");
    VUtility::VwriteDataToFile (file, data, size, VUtility::VFileAccess::ownerOnly);

    // The input runs on a thread of its own while the message thread waits for it.
    struct Unlocked
    {
        Unlocked()  { VDeviceProxyManager::VsetListenerCallsLockMessageThread (false); }
        ~Unlocked() { VDeviceProxyManager::VsetListenerCallsLockMessageThread (true); }
    } unlocked;
    const int first = deviceListLoad();
    const int second = deviceListLoad();
    VFUZZ_CHECK (first == second);

    folder.deleteRecursively();
    return 0;
}
