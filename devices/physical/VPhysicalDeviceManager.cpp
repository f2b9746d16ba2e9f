#include "devices/physical/VPhysicalDeviceManager.h"

#include "core/VAddressUtil.h"
#include "core/VInstanceSlot.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VTextUtil.h"
#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "devices/dante/VDanteDeviceProxy.h"
#include "devices/frame/VDeviceFamilies.h"
#include "devices/frame/VDeviceProxyManager.h"
#include "model/identity/VDeviceID.h"
#include "devices/physical/VDantePhysicalDevice.h"
#include "devices/grenmoor/VGrenmoorDSPDeviceProxy.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/marwen/VMarwenQDPIODeviceProxy.h"
#include "devices/marwen/VQDPDorinDeviceProxy.h"
#include "model/devices/frame/VBoundDeviceIDs.h"
#include "model/object/VXmlAttribute.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace
{
VInstanceSlot<VPhysicalDeviceManager>& physicalManagerSlot()
{
    static VInstanceSlot<VPhysicalDeviceManager> slot;
    return slot;
}


/** Dante product types of the Dante modules inside the maker's own devices. */
bool physicalManagerIsOwnModule (const juce::String& productType)
{
    return productType == "Marwen Module" || productType == "QDP2 Module" || productType == "Zuv Device"
           || productType == "Tovil Device";
}

/** Calls every listener of a list newest first on a copy; a listener removed meanwhile is skipped. */
template <typename Call>
void physicalManagerCall (juce::Array<VPhysicalDeviceListener*>& list, Call&& call)
{
    const auto snapshot = list;
    for (int i = snapshot.size(); --i >= 0;)
        if (list.contains (snapshot.getUnchecked (i)))
            call (*snapshot.getUnchecked (i));
}

/** Lines naming IDs listed twice, at most, in one read of the list. */
constexpr int maximumTwinLines = 16;

/** The element names of "Devices.xml" entries. */
bool physicalManagerIsEntry (const juce::XmlElement& element)
{
    return element.getTagName().startsWith ("DEVICE");
}

/** Whether an element anywhere below holds an element right after a text. The window
    library's one-line writer indents such an element and then writes a line break it
    does not have (a null text), so these entries take a writer with an empty one. */
bool physicalManagerHasElementAfterText (const juce::XmlElement& element)
{
    bool afterText = false;
    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
        {
            afterText = true;
            continue;
        }
        if (afterText || physicalManagerHasElementAfterText (*child))
            return true;
        afterText = false;
    }
    return false;
}

/** A kept entry on one line as it was read; see physicalManagerHasElementAfterText. */
juce::String physicalManagerKeptEntryText (const juce::XmlElement& entry)
{
    auto format = juce::XmlElement::TextFormat().singleLine().withoutHeader();
    if (physicalManagerHasElementAfterText (entry))
    {
        format.newLineChars = "";
        format.lineWrapLength = std::numeric_limits<int>::max();
    }
    return entry.toString (format);
}

/** Creates a physical device of the object type with the proxy as context. */
template <class Device>
Device* physicalManagerCreate (int32_t objectType, VDeviceProxy* proxy)
{
    auto* object = VBaseObject::VcreateObject (objectType, nullptr, proxy);
    auto* device = dynamic_cast<Device*> (object);
    if (device == nullptr)
        delete object;
    return device;
}
} // namespace

VPhysicalDeviceManager* VPhysicalDeviceManager::VgetInstance()
{
    return physicalManagerSlot().VobtainOrMake ([] { return new VPhysicalDeviceManager(); });
}

VPhysicalDeviceManager* VPhysicalDeviceManager::VfindInstance()
{
    return physicalManagerSlot().Vfind();
}

void VPhysicalDeviceManager::VdeleteInstance()
{
    auto* manager = physicalManagerSlot().Vtake();
    delete manager;
}

VPhysicalDeviceManager::VPhysicalDeviceManager()
    : serial ([] { static std::atomic<uint64_t> made { 0 }; return ++made; }())
{
    addActionListener (this);
    VPhysicalDeviceLookup::VinstallLookup (this);
}

VPhysicalDeviceManager::~VPhysicalDeviceManager()
{
    writeTimer.stopTimer();
    // The proxy managers outlive this one: a manager deleted while still registered
    // must not be called as their listener afterwards.
    vleaveProxyManagers();
    VflushDeviceList();
    VPhysicalDeviceLookup::VuninstallLookup (this);
    removeActionListener (this);

    std::vector<VPhysicalDevice*> owned;
    {
        const juce::ScopedLock sl (mapLock);
        for (auto& entry : devices)
            owned.push_back (entry.second);
        devices.clear();
        newDevices.clear();
    }
    for (auto* device : owned)
    {
        // The proxies outlive the manager: leave their broadcasters before going.
        if (auto* proxy = device->VgetDeviceProxy())
            proxy->removeActionListener (this);
        if (auto* dante = device->VgetDanteDeviceProxy())
            dante->removeActionListener (this);
        delete device;
    }

    const juce::ScopedLock sl (pendingLock);
    for (auto* table : { &pendingDanteByName, &pendingDanteByMac })
        for (auto& entry : *table)
            entry.second->removeActionListener (this);
}

//==============================================================================
void VPhysicalDeviceManager::VregisterWithProxyManagers()
{
    for (auto* family : VDeviceFamilies::VgetFamilies())
    {
        auto& manager = family->VobtainProxyManager();
        manager.VaddProxyListener (this);
        manager.VaddProxyRemovalListener (this);
    }
    vloadDeviceListXML();
}

void VPhysicalDeviceManager::VunregisterFromProxyManagers()
{
    {
        const juce::ScopedLock sl (mapLock);
        newDevices.clear();
    }
    vleaveProxyManagers();
    // Nothing changes the devices any more: the last change reaches the file now.
    VflushDeviceList();
}

void VPhysicalDeviceManager::vleaveProxyManagers()
{
    for (auto* family : VDeviceFamilies::VgetFamilies())
        if (auto* manager = family->VfindProxyManager())
        {
            manager->VremoveProxyListener (this);
            manager->VremoveProxyRemovalListener (this);
        }
}

//==============================================================================
int64_t VPhysicalDeviceManager::vtextKey (const juce::String& text)
{
    return text.toUpperCase().hashCode64();
}

juce::String VPhysicalDeviceManager::vmacText (uint64_t mac)
{
    return VUtility::VgetMACAddressString (mac).toUpperCase();
}

void VPhysicalDeviceManager::vcallUpdated (VPhysicalDevice* device)
{
    physicalManagerCall (deviceListeners, [device] (VPhysicalDeviceListener& l) { l.VphysicalDeviceUpdated (device); });
}

void VPhysicalDeviceManager::VproxyAddedHandler (VDeviceProxy* proxy)
{
    if (proxy == nullptr)
    {
        VUtility::VlogMessage (1, "VPhysicalDeviceManager::VproxyAddedHandler: Null Device Proxy object to add. Abort Adding Device!");
        return;
    }
    const auto key = proxy->VgetDeviceID();

    if (auto* dante = proxy->VasDanteProxy())
    {
        vaddDanteProxy (dante);
        return;
    }

    // The family table gives the physical device of each kind of proxy, the name its
    // missing-definition line gives and whether a waiting Dante interface may belong to it.
    const auto* kind = VDeviceFamilies::VfindKind (*proxy);
    if (kind == nullptr)
    {
        VUtility::VlogMessageString (1, "VPhysicalDeviceManager::VproxyAddedHandler: Unexpected Proxy Type \""
                                            + juce::String (proxy->VgetObjectTypeID()) + "\". Abort Adding Device!");
        return;
    }
    if (kind->needsDefinition && proxy->VgetDeviceDefinitionCache() == nullptr)
    {
        VUtility::VlogMessageString (1, "VPhysicalDeviceManager::VproxyAddedHandler: " + juce::String (kind->name)
                                            + " Device Definition is null. Abort Adding Device!");
        return;
    }
    auto* device = physicalManagerCreate<VPhysicalDevice> (kind->physicalDeviceType, proxy);
    if (device == nullptr)
        return;
    const bool bound = kind->VtakesDante() && vattachPendingDanteProxy (proxy, device);
    vaddDevice (device, proxy, key, bound);
}

void VPhysicalDeviceManager::vaddDevice (VPhysicalDevice* device, VDeviceProxy* proxy, uint64_t key, bool boundDante)
{
    proxy->addActionListener (this);

    bool added = false;
    {
        const juce::ScopedLock sl (mapLock);
        auto it = devices.find (key);
        if (it != devices.end())
        {
            if (it->second != device)
                VUtility::VlogMessage (1, "VPhysicalDeviceManager::VaddDevice: try to add in duplicate device");
        }
        else
        {
            devices[key] = device;
            newDevices.add (device);
            added = true;
        }
    }
    // While the list is read, the read itself tells which entry became the device.
    if (added && ! loadingList.load())
    {
        vtakeRememberedPassword (*proxy);
        vforgetKeptEntry (key);
    }

    if (! added)
    {
        // The pending Dante proxy bound to the refused copy waits again.
        if (auto* dante = device->VgetDanteDeviceProxy())
        {
            device->VsetDanteDeviceProxy (nullptr);
            vpendDante (dante);
        }
        delete device;
    }
    else
    {
        sendActionMessage (VProxyAction::VgetLetter (VProxyAction::devicesAdded));
        if (boundDante)
            vcallUpdated (device);
    }
    vdeviceListChanged();
}

void VPhysicalDeviceManager::vbindDante (VPhysicalDevice* device, VDanteDeviceProxy* dante)
{
    device->VsetDanteDeviceProxy (dante);
    dante->addActionListener (this);
    // A bound Dante interface is part of its device, as one found on the network is
    // (the read of the list lets go of their entries once it has read them all).
    if (! loadingList.load())
        vforgetKeptEntry (dante->VgetDeviceID());
}

void VPhysicalDeviceManager::vforgetKeptEntry (uint64_t deviceID, bool twinsToo)
{
    const juce::ScopedLock sl (mapLock);
    if (const auto record = setAsideOf.find (deviceID); record != setAsideOf.end())
    {
        setAsideBySequence[record->second.first].erase (record->second.second);
        setAsideOf.erase (record);
    }
    auto found = keptEntries.find (deviceID);
    if (found == keptEntries.end())
        return;
    auto& entries = found->second;
    entries.erase (std::remove_if (entries.begin(), entries.end(),
                                   [twinsToo] (const KeptEntry& entry) { return twinsToo || ! entry.twin; }),
                   entries.end());
    if (entries.empty())
        keptEntries.erase (found);
}

int VPhysicalDeviceManager::VgetKeptEntryCount() const
{
    const juce::ScopedLock sl (mapLock);
    size_t count = 0;
    for (auto& entry : keptEntries)
        count += entry.second.size();
    return (int) count;
}

void VPhysicalDeviceManager::VforgetKeptEntries()
{
    {
        const juce::ScopedLock sl (mapLock);
        if (keptEntries.empty())
            return;
        keptEntries.clear();
        setAsideBySequence.clear();
        setAsideOf.clear();
    }
    vdeviceListChanged();
}

void VPhysicalDeviceManager::vkeepRemovedIdentity (const VDeviceProxy& proxy)
{
    const auto* identity = proxy.VgetIdentity();
    if (identity == nullptr)
        return;
    juce::MemoryOutputStream text;
    if (! proxy.VwriteIdentityXML (text))
        return;
    const juce::ScopedLock sl (mapLock);
    auto& entries = keptEntries[proxy.VgetDeviceID()];
    entries.erase (std::remove_if (entries.begin(), entries.end(), [] (const KeptEntry& entry) { return ! entry.twin; }),
                   entries.end());
    entries.insert (entries.begin(), { identity->VgetElementTag(), text.toString().trimStart(), false, -1 });
}

void VPhysicalDeviceManager::vboundSetAsideEntries (uint64_t deviceID, int family, int cap)
{
    const juce::ScopedLock sl (mapLock);
    if (const auto record = setAsideOf.find (deviceID); record != setAsideOf.end())
    {
        setAsideBySequence[record->second.first].erase (record->second.second);
        setAsideOf.erase (record);
    }
    auto& order = setAsideBySequence[family];
    order.emplace (++setAsideSequence, deviceID);
    setAsideOf[deviceID] = { family, setAsideSequence };
    while (order.size() > (size_t) juce::jmax (1, cap))
        vforgetKeptEntry (order.begin()->second);   // drops its record too
}

void VPhysicalDeviceManager::vtakeRememberedPassword (VDeviceProxy& proxy)
{
    auto* line = dynamic_cast<VBorelineDeviceProxy*> (&proxy);
    const auto* identity = proxy.VgetIdentity();
    if (line == nullptr || identity == nullptr || line->VgetLocalPassword().isNotEmpty())
        return;
    juce::String text;
    {
        const juce::ScopedLock sl (mapLock);
        const auto found = keptEntries.find (proxy.VgetDeviceID());
        if (found == keptEntries.end())
            return;
        for (auto& entry : found->second)
            if (! entry.twin && entry.tag == identity->VgetElementTag())
                text = entry.text;
    }
    if (const auto element = text.isNotEmpty() ? VUtility::VparseXml (text) : nullptr)
        if (const auto password = element->getStringAttribute ("LOCAL_PASS"); password.isNotEmpty())
            line->VsetLocalPassword (password, true);
}

bool VPhysicalDeviceManager::vrestoreKeptDevice (uint64_t deviceID)
{
    juce::String tag, text;
    {
        const juce::ScopedLock sl (mapLock);
        const auto found = keptEntries.find (deviceID);
        if (found == keptEntries.end())
            return false;
        for (auto& entry : found->second)
            if (! entry.twin)
            {
                tag = entry.tag;
                text = entry.text;
                break;
            }
    }
    if (text.isEmpty())
        return false;
    // A proxy of the ID without a device (its kind has none) makes no second one.
    for (auto* family : VDeviceFamilies::VgetFamilies())
        if (auto* manager = family->VfindProxyManager(); manager != nullptr && manager->VfindDeviceProxy (deviceID) != nullptr)
            return false;
    const auto element = VUtility::VparseXml (text);
    if (element == nullptr)
        return false;
    for (auto* family : VDeviceFamilies::VgetFamilies())
    {
        if (tag != family->VnewIdentity()->VgetElementTag())
            continue;
        // Bound while it is handed on: a device a project uses never waits for a place
        // among the devices known only from datagrams.
        VBoundDeviceIDs::Vadd (deviceID);
        uint64_t read = 0;
        const bool handed = family->VaddKnownDevice (*element, read);
        VBoundDeviceIDs::Vremove (deviceID);
        family->VobtainProxyManager().VgetAdmission().VtakeRefusedKnownDevice (read);
        return handed;
    }
    return false;
}

void VPhysicalDeviceManager::vaddDanteProxy (VDanteDeviceProxy* dante)
{
    const auto nameText = dante->VgetDeviceName().toUpperCase();
    const auto danteMac = dante->VgetDeviceMac();
    const auto macText = vmacText (danteMac);
    const bool module = physicalManagerIsOwnModule (dante->VgetDanteProductType());

    VPhysicalDevice* found = nullptr;
    if (module)
    {
        const juce::ScopedLock sl (mapLock);
        if (danteMac != 0)
            for (auto& entry : devices)
                if (auto* own = entry.second->VgetDeviceProxy())
                    if (own->VgetDanteMac1() != 0 && vmacText (own->VgetDanteMac1()) == macText)
                        found = entry.second;
    }
    else if (! VUtility::VisMACAddressText (nameText))
    {
        if (auto* device = physicalManagerCreate<VPhysicalDevice> (320007, dante))
            vaddDevice (device, dante, dante->VgetDeviceID(), false);
        return;
    }
    else
    {
        const juce::ScopedLock sl (mapLock);
        for (auto& entry : devices)
            if (auto* own = entry.second->VgetDeviceProxy())
                if (own->VgetFamily() != VDeviceFamily::dante && vmacText (own->VgetDeviceMac()) == nameText)
                    found = entry.second;
    }

    if (found != nullptr)
    {
        vbindDante (found, dante);
        vcallUpdated (found);
    }
    else
    {
        vpendDante (dante);
    }
    vdeviceListChanged();
}

void VPhysicalDeviceManager::vpendDante (VDanteDeviceProxy* dante)
{
    const bool module = physicalManagerIsOwnModule (dante->VgetDanteProductType());
    const juce::ScopedLock sl (pendingLock);
    if (module)
        pendingDanteByMac.emplace (vtextKey (vmacText (dante->VgetDeviceMac())), dante);
    else
        pendingDanteByName.emplace (vtextKey (dante->VgetDeviceName()), dante);
}

bool VPhysicalDeviceManager::vattachPendingDanteProxy (VDeviceProxy* proxy, VPhysicalDevice* device)
{
    VDanteDeviceProxy* dante = nullptr;
    {
        const juce::ScopedLock sl (pendingLock);
        auto take = [&] (std::map<int64_t, VDanteDeviceProxy*>& table, int64_t key)
        {
            auto it = table.find (key);
            if (it == table.end())
                return;
            dante = it->second;
            table.erase (it);
        };
        if (proxy->VhasCapability (VDeviceCapability::firstLineDSP))
        {
            if (proxy->VgetDanteMac1() != 0)
                take (pendingDanteByMac, vtextKey (vmacText (proxy->VgetDanteMac1())));
        }
        else if (proxy->VhasCapability (VDeviceCapability::lineProtocol))
        {
            take (pendingDanteByName, vtextKey (vmacText (proxy->VgetDeviceMac())));
        }
    }
    if (dante == nullptr)
        return false;
    vbindDante (device, dante);
    return true;
}

void VPhysicalDeviceManager::VproxyUpdatedHandler (VDeviceProxy* proxy)
{
    VPhysicalDevice* device = nullptr;
    if (proxy != nullptr)
    {
        const juce::ScopedLock sl (mapLock);
        auto it = devices.find (proxy->VgetDeviceID());
        if (it != devices.end())
            device = it->second;
    }
    if (device == nullptr)
    {
        VUtility::VlogMessage (1, "VPhysicalDeviceManager::VproxyUpdatedHandler: Null Device Proxy object to update. Abort operation!");
        return;
    }
    if (device->VgetDanteDeviceProxy() == nullptr && vattachPendingDanteProxy (proxy, device))
        vcallUpdated (device);
    vdeviceListChanged();
}

void VPhysicalDeviceManager::vforgetDanteProxy (const VDeviceProxy* dante)
{
    {
        const juce::ScopedLock sl (pendingLock);
        for (auto* table : { &pendingDanteByName, &pendingDanteByMac })
            for (auto it = table->begin(); it != table->end();)
                it = it->second == dante ? table->erase (it) : std::next (it);
    }
    std::vector<VPhysicalDevice*> attached;
    {
        const juce::ScopedLock sl (mapLock);
        for (auto& entry : devices)
            if (entry.second->VgetDanteDeviceProxy() == dante)
                attached.push_back (entry.second);
    }
    for (auto* device : attached)
        device->VsetDanteDeviceProxy (nullptr);
}

void VPhysicalDeviceManager::VproxyRemovedHandler (VDeviceProxy* proxy)
{
    if (proxy == nullptr)
        return;

    // A Dante proxy about to be deleted leaves nothing behind that points at it.
    if (proxy->VgetFamily() == VDeviceFamily::dante)
        vforgetDanteProxy (proxy);
    // A device the user removes is no longer remembered, also where only its entry was
    // kept. One remembered from the list whose proxy goes otherwise (a newcomer took its
    // place), or a confirmed one that gave its place in its family's total to one that
    // answers now, goes back to its entry; one only heard of in this run is forgotten,
    // or a flood of invented devices would grow the list without end.
    const auto deviceID = proxy->VgetDeviceID();
    const auto* family = VDeviceFamilies::VfindFamily (proxy->VgetFamily());
    auto* familyManager = family != nullptr ? family->VfindProxyManager() : nullptr;
    const bool setAside = familyManager != nullptr && familyManager->VgetAdmission().VtakeSetAside (deviceID);
    bool byUser = false, remembered = false;
    {
        const juce::ScopedLock sl (mapLock);
        byUser = userRemovals.count (deviceID) != 0;
        if (byUser)
            rememberedIDs.erase (deviceID);
        remembered = rememberedIDs.count (deviceID) != 0;
    }
    if (byUser)
        vforgetKeptEntry (deviceID, true);
    else if (remembered || setAside)
    {
        vkeepRemovedIdentity (*proxy);
        if (! remembered && familyManager != nullptr)
            vboundSetAsideEntries (deviceID, (int) proxy->VgetFamily(), familyManager->VgetAdmission().VgetAnsweredTotal());
    }

    VPhysicalDevice* device = nullptr;
    {
        const juce::ScopedLock sl (mapLock);
        auto it = devices.find (proxy->VgetDeviceID());
        if (it != devices.end() && it->second->VgetDeviceProxy() == proxy)
        {
            device = it->second;
            devices.erase (it);
            newDevices.removeFirstMatchingValue (device);
        }
    }

    if (device != nullptr)
    {
        physicalManagerCall (removalListeners, [device] (VPhysicalDeviceListener& l) { l.VphysicalDeviceRemoved (device); });
        if (auto* dante = device->VgetDanteDeviceProxy())
        {
            // The Dante interface of a removed device waits for its device again.
            device->VsetDanteDeviceProxy (nullptr);
            vpendDante (dante);
        }
        delete device;
    }
    else
    {
        VUtility::VlogMessage (1, "VPhysicalDeviceManager::vremoveDevice: cannot find device to remove");
    }
    proxy->removeActionListener (this);
    vdeviceListChanged();
}

//==============================================================================
void VPhysicalDeviceManager::actionListenerCallback (const juce::String& message)
{
    if (message == "P")
    {
        juce::Array<VPhysicalDevice*> added;
        {
            const juce::ScopedLock sl (mapLock);
            added.swapWith (newDevices);
        }
        for (auto* device : added)
        {
            {
                // A device removed since it was added is no longer told of.
                const juce::ScopedLock sl (mapLock);
                auto it = devices.find (device->VgetDeviceID());
                if (it == devices.end() || it->second != device)
                    continue;
            }
            physicalManagerCall (deviceListeners, [device] (VPhysicalDeviceListener& l) { l.VphysicalDeviceAdded (device); });
        }
    }
    else if (message == "a" || message == "d" || message == "i" || message == "j" || message == "k")
    {
        vdeviceListChanged();
    }
}

//==============================================================================
VPhysicalDevice* VPhysicalDeviceManager::VgetPhysicalDevice (uint64_t deviceID) const
{
    const juce::ScopedLock sl (mapLock);
    auto it = devices.find (deviceID);
    return it != devices.end() ? it->second : nullptr;
}

VPhysicalDeviceFace* VPhysicalDeviceManager::VfindPhysicalDevice (uint64_t deviceID)
{
    // A project binds the device: one the list keeps without a device comes back now.
    if (auto* device = VgetPhysicalDevice (deviceID))
        return device;
    return vrestoreKeptDevice (deviceID) ? VgetPhysicalDevice (deviceID) : nullptr;
}

bool VPhysicalDeviceManager::VgetDeviceIDsByModelName (const juce::String& modelName, juce::Array<uint64_t>& ids) const
{
    const juce::ScopedLock sl (mapLock);
    bool any = false;
    for (auto& entry : devices)
        if (auto* proxy = entry.second->VgetDeviceProxy())
            if (proxy->VDeviceProxy::VgetDeviceModelName() == modelName)
            {
                ids.add (entry.first);
                any = true;
            }
    return any;
}

bool VPhysicalDeviceManager::VgetDanteDeviceIDsByChannelCount (int32_t inputs, int32_t outputs, juce::Array<uint64_t>& ids) const
{
    const juce::ScopedLock sl (mapLock);
    bool any = false;
    for (auto& entry : devices)
        if (entry.second->VisDantePhysicalDevice())
            if (entry.second->VgetDanteNumberOfInputs() == inputs && entry.second->VgetDanteNumberOfOutputs() == outputs)
            {
                ids.add (entry.first);
                any = true;
            }
    return any;
}

bool VPhysicalDeviceManager::VgetDanteDeviceIDs (uint64_t manufacturerID, uint64_t modelID, juce::Array<uint64_t>& ids) const
{
    if (manufacturerID == 0 || modelID == 0)
        return false;
    const juce::ScopedLock sl (mapLock);
    bool any = false;
    for (auto& entry : devices)
        if (entry.second->VisDantePhysicalDevice())
            if (entry.second->VgetDanteManufacturerID() == manufacturerID && entry.second->VgetDanteModelID() == modelID)
                {
                    ids.add (entry.first);
                    any = true;
                }
    return any;
}

bool VPhysicalDeviceManager::VgetAllDanteDeviceIDs (juce::Array<uint64_t>& ids) const
{
    const juce::ScopedLock sl (mapLock);
    bool any = false;
    for (auto& entry : devices)
        if (entry.second->VisDantePhysicalDevice())
        {
            ids.add (entry.first);
            any = true;
        }
    return any;
}

bool VPhysicalDeviceManager::VisDeviceNameUnique (const juce::String& name) const
{
    const juce::ScopedLock sl (mapLock);
    for (auto& entry : devices)
        if (auto* proxy = entry.second->VgetDeviceProxy())
            if (proxy->VgetIdentity() != nullptr && proxy->VgetDeviceName() == name)
                return false;
    return true;
}

bool VPhysicalDeviceManager::VremoveOfflineProxy (uint64_t deviceID)
{
    {
        const juce::ScopedLock sl (mapLock);
        userRemovals.insert (deviceID);
    }
    bool removed = false;
    // A manager not made yet holds no device.
    for (auto* family : VDeviceFamilies::VgetFamilies())
        if (auto* manager = family->VfindProxyManager())
            if (manager->VfindDeviceProxy (deviceID) != nullptr && manager->VremoveOfflineProxy (deviceID))
            {
                removed = true;
                break;
            }
    const juce::ScopedLock sl (mapLock);
    userRemovals.erase (deviceID);
    return removed;
}

int VPhysicalDeviceManager::VgetDeviceCount() const
{
    const juce::ScopedLock sl (mapLock);
    return (int) devices.size();
}

int VPhysicalDeviceManager::VgetPendingDanteCount() const
{
    const juce::ScopedLock sl (pendingLock);
    return (int) (pendingDanteByName.size() + pendingDanteByMac.size());
}

void VPhysicalDeviceManager::VaddPhysicalDeviceListener (VPhysicalDeviceListener* l)
{
    if (l != nullptr)
        deviceListeners.addIfNotAlreadyThere (l);
}

void VPhysicalDeviceManager::VremovePhysicalDeviceListener (VPhysicalDeviceListener* l)
{
    deviceListeners.removeFirstMatchingValue (l);
}

void VPhysicalDeviceManager::VaddPhysicalDeviceRemovalListener (VPhysicalDeviceListener* l)
{
    if (l != nullptr)
        removalListeners.addIfNotAlreadyThere (l);
}

void VPhysicalDeviceManager::VremovePhysicalDeviceRemovalListener (VPhysicalDeviceListener* l)
{
    removalListeners.removeFirstMatchingValue (l);
}

//==============================================================================
juce::File VPhysicalDeviceManager::VgetDeviceListFile() const
{
    return VSystemSettings::get().VgetApplicationDataFolder().getChildFile (deviceListName);
}

void VPhysicalDeviceManager::VsetClock (std::shared_ptr<VNetworkClock> newClock)
{
    clock = newClock != nullptr ? std::move (newClock) : VNetworkClock::VgetSharedSystemClock();
}

void VPhysicalDeviceManager::vdeviceListChanged()
{
    deviceListDirty = true;
    if (! writeTimer.isTimerRunning())
        writeTimer.startTimer (deviceListWriteGapMs / 4);
}

void VPhysicalDeviceManager::WriteTimer::timerCallback()
{
    manager.VwriteDeviceListIfDue();
    if (! manager.deviceListDirty.load())
        stopTimer();
}

bool VPhysicalDeviceManager::VwriteDeviceListIfDue()
{
    if (! deviceListDirty.load() || deviceListWriteHolds.load() > 0
        || clock->VgetMilliseconds() - lastDeviceListWrite.load() < deviceListWriteGapMs)
        return false;
    return vwriteChangedDeviceList();
}

VPhysicalDeviceManager::DeviceListWriteHold::DeviceListWriteHold()
    : manager (VPhysicalDeviceManager::VfindInstance())
{
    if (manager != nullptr)
    {
        managerSerial = manager->serial;
        ++manager->deviceListWriteHolds;
    }
}

VPhysicalDeviceManager::DeviceListWriteHold::~DeviceListWriteHold()
{
    auto* now = VPhysicalDeviceManager::VfindInstance();
    if (manager == nullptr || now != manager || now->serial != managerSerial)
        return;
    if (--now->deviceListWriteHolds == 0)
        now->VwriteDeviceListIfDue();
}

bool VPhysicalDeviceManager::VflushDeviceList()
{
    return deviceListDirty.load() && vwriteChangedDeviceList();
}

bool VPhysicalDeviceManager::vwriteChangedDeviceList()
{
    // A change made while the file is written marks it again for the next write.
    if (! deviceListDirty.exchange (false))
        return false;
    vupdateDeviceListXML();
    return true;
}

bool VPhysicalDeviceManager::vupdateDeviceListXML()
{
    const juce::ScopedLock writing (writeLock);
    lastDeviceListWrite = clock->VgetMilliseconds();
    ++deviceListWrites;
    const auto target = VgetDeviceListFile();
    target.getParentDirectory().createDirectory();

    bool headerFailed = false, footerFailed = false;
    const bool written = VUtility::VwriteFileThroughTemp (target, [&] (juce::OutputStream& stream)
    {
        if (! VUtility::VwriteXMLHeader (stream, deviceListXMLType) || ! VUtility::VwriteToStream (stream, "\n<DEVICES>"))
        {
            headerFailed = true;
            return false;
        }
        {
            // The known devices and the kept entries of the file, together in ID order.
            const juce::ScopedLock sl (mapLock);
            // An ID's kept entries follow its device's own one.
            auto device = devices.begin();
            auto kept = keptEntries.begin();
            while (device != devices.end() || kept != keptEntries.end())
            {
                if (kept == keptEntries.end() || (device != devices.end() && device->first <= kept->first))
                {
                    if (auto* proxy = device->second->VgetDeviceProxy())
                        if (proxy->VgetIdentity() != nullptr && ! proxy->VwriteIdentityXML (stream))
                            return false;
                    // Beside a known device: the other entries of its ID.
                    if (kept != keptEntries.end() && kept->first == device->first)
                    {
                        for (auto& entry : kept->second)
                            if (! VUtility::VwriteToStream (stream, "\n" + entry.text))
                                return false;
                        ++kept;
                    }
                    ++device;
                }
                else
                {
                    for (auto& entry : kept->second)
                        if (! VUtility::VwriteToStream (stream, "\n" + entry.text))
                            return false;
                    ++kept;
                }
            }
        }
        if (! VUtility::VwriteToStream (stream, "\n</DEVICES>") || ! VUtility::VwriteXMLFooter (stream))
        {
            footerFailed = true;
            return false;
        }
        return true;
    }, VUtility::VFileAccess::ownerOnly);

    if (written)
        return true;
    if (headerFailed)
        VUtility::VlogMessage (3, "VPhysicalDeviceManager::vupdateDeviceListXML: Error writing header");
    else if (footerFailed)
        VUtility::VlogMessage (3, "VPhysicalDeviceManager::vupdateDeviceListXML: Error writing footer");
    else
        VUtility::VlogMessage (1, "VPhysicalDeviceManager->vupdateDeviceListXML: Cannot open device list file");
    return false;
}

bool VPhysicalDeviceManager::vloadDeviceListXML()
{
    const auto file = VgetDeviceListFile();
    if (! file.existsAsFile() || file.getSize() == 0)
        return true;

    // The whole file is read before any remembered device is handed on: each
    // addition rewrites the file.
    auto root = VUtility::VparseXmlFile (file);
    if (root == nullptr)
    {
        VUtility::VlogMessage (2, "VPhysicalDeviceManager::vloadDeviceListXML: Cannot read device list file");
        return true;
    }

    // Every entry is kept as its text until a device of its ID is known; the others
    // are written back.
    std::map<const juce::XmlElement*, int> orderOf;
    {
        const juce::ScopedLock sl (mapLock);
        int order = 0;
        for (auto* list : root->getChildWithTagNameIterator ("DEVICES"))
            for (auto* element : list->getChildIterator())
            {
                if (! physicalManagerIsEntry (*element))
                    continue;
                const auto id = VXmlAttribute::VreadUInt64 (*element, "ID");
                if (id == 0)
                    continue;
                keptEntries[id].push_back ({ element->getTagName(), physicalManagerKeptEntryText (*element), false, order });
                orderOf[element] = order++;
                rememberedIDs.insert (id);
            }
    }

    // Family by family, in the table's order: a remembered Dante interface finds the
    // device it belongs to. One ID is one device: the first entry that brings it back
    // becomes the device's own, any other entry of the ID (under another family, or
    // again under the same) is kept beside it and not brought back.
    loadingList = true;
    std::map<uint64_t, juce::String> broughtBack;
    juce::StringArray leftOut;
    int leftOutCount = 0;
    for (auto* family : VDeviceFamilies::VgetFamilies())
    {
        const auto tagged = family->VnewIdentity();
        auto& manager = family->VobtainProxyManager();
        int refused = 0;
        for (auto* list : root->getChildWithTagNameIterator ("DEVICES"))
            for (auto* element : list->getChildWithTagNameIterator (tagged->VgetElementTag()))
            {
                const auto order = orderOf.find (element);
                if (order == orderOf.end() || broughtBack.count (VXmlAttribute::VreadUInt64 (*element, "ID")) != 0)
                    continue;
                uint64_t deviceID = 0;
                if (! family->VaddKnownDevice (*element, deviceID))
                    continue;
                // A device known only from datagrams, past the cap of such devices,
                // stays an entry of the list until it is heard or bound.
                if (manager.VgetAdmission().VtakeRefusedKnownDevice (deviceID))
                {
                    ++refused;
                    continue;
                }
                if (manager.VfindDeviceProxy (deviceID) == nullptr)
                    continue;
                broughtBack[deviceID] = element->getTagName();
                const juce::ScopedLock sl (mapLock);
                const auto kept = keptEntries.find (deviceID);
                if (kept == keptEntries.end())
                    continue;
                // The entry is the device's own once a device writes it; a proxy of a
                // kind without one keeps its entry.
                auto& entries = kept->second;
                const bool ownEntryWritten = devices.count (deviceID) != 0;
                for (auto& entry : entries)
                    entry.twin = entry.order != order->second;
                if (ownEntryWritten)
                    entries.erase (std::remove_if (entries.begin(), entries.end(), [] (const KeptEntry& entry) { return ! entry.twin; }),
                                   entries.end());
                if (entries.empty())
                    keptEntries.erase (kept);
            }
        if (refused > 0)
            leftOut.add (juce::String (family->VgetName()) + " " + juce::String (refused) + " past "
                         + juce::String (manager.VgetAdmission().VgetHeardOnlyCap()));
        leftOutCount += refused;
    }
    loadingList = false;
    std::vector<uint64_t> boundDante;
    {
        const juce::ScopedLock sl (mapLock);
        for (auto& device : devices)
            if (auto* dante = device.second->VgetDanteDeviceProxy())
                boundDante.push_back (dante->VgetDeviceID());
    }
    for (const auto id : boundDante)
        vforgetKeptEntry (id);

    juce::StringArray twinLines;
    int twinCount = 0;
    {
        const juce::ScopedLock sl (mapLock);
        for (auto& device : broughtBack)
            if (const auto kept = keptEntries.find (device.first); kept != keptEntries.end())
                for (auto& entry : kept->second)
                    if (entry.twin && ++twinCount <= maximumTwinLines)
                        twinLines.add ("device ID " + juce::String (device.first) + " is listed again as " + entry.tag
                                       + " beside " + device.second);
    }
    for (const auto& line : twinLines)
        VUtility::VlogMessageString (1, "VPhysicalDeviceManager::vloadDeviceListXML: " + line
                                            + "; that entry is kept in the list but not brought back");
    if (twinCount > twinLines.size())
        VUtility::VlogMessageString (1, "VPhysicalDeviceManager::vloadDeviceListXML: " + juce::String (twinCount - twinLines.size())
                                            + " further entries of IDs listed again are kept but not brought back");
    if (leftOutCount > 0)
        VUtility::VlogMessageString (1, "VPhysicalDeviceManager::vloadDeviceListXML: " + juce::String (leftOutCount)
                                            + " remembered devices never confirmed were left out ("
                                            + leftOut.joinIntoString (", ")
                                            + "); the list keeps them, and each comes back when heard or bound");
    return true;
}
