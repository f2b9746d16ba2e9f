// The device list "Devices.xml" of the data folder: every remembered device is handed
// to its proxy manager and comes back as an offline device; the list the manager then
// writes must bring back the same devices when it is read in turn. Then the list alone
// is read again with the reader's limit lowered to the file's size: each write leaves
// entries out to stay within it, never an ID the user acted on, and forgets none.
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
#include "devices/physical/VRememberedDevices.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/definitions/VDefinitionLibraryManager.h"

#include <limits>
#include <set>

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

/** An entry's ID as the list reads it: 1 to 20 decimal digits that fit (0: none). */
uint64_t deviceListID (const juce::String& text)
{
    if (text.isEmpty() || text.length() > 20 || ! text.containsOnly ("0123456789"))
        return 0;
    uint64_t value = 0;
    for (auto c : text)
    {
        const auto digit = (uint64_t) (c - '0');
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

/** The list on its own, read again with the reader's limit lowered to the file's size:
    every write stays within its bounds by leaving entries out, never an ID the user
    acted on, and leaving out forgets nothing. */
void deviceListUnderItsBudget (const juce::File& file)
{
    VRememberedDevices list ([file] { return file; });
    auto read = list.VreadFile();
    std::set<uint64_t> acted;
    for (const auto& entry : read.entries)
        if (entry.acted)
            acted.insert (entry.id);
    list.VtakeRead (read, [] (const juce::String&) { return VRememberedDevices::Bounds { 2, 2 }; });
    const int kept = list.VgetKeptEntryCount();
    list.VsetReadLimit ((size_t) juce::jmax ((juce::int64) 1024, file.getSize()));
    for (int write = 0; write < 2; ++write)
    {
        if (! list.VwriteNow() || ! list.Vflush())
            return;   // a list that can be neither read nor moved aside is not written
        const auto root = juce::parseXML (file);
        VFUZZ_CHECK (root != nullptr);
        std::set<uint64_t> written;
        for (auto* devices : root->getChildWithTagNameIterator ("DEVICES"))
            for (auto* entry : devices->getChildIterator())
                written.insert (deviceListID (entry->getStringAttribute ("ID").trim()));
        for (const auto id : acted)
            VFUZZ_CHECK (written.count (id) != 0);
        VFUZZ_CHECK (list.VgetKeptEntryCount() == kept);
    }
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
    VUtility::VwriteDataToFile (file, data, size, VUtility::VFileAccess::ownerOnly);
    deviceListUnderItsBudget (file);

    folder.deleteRecursively();
    return 0;
}
