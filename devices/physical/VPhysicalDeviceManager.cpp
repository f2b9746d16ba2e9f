#include "devices/physical/VPhysicalDeviceManager.h"

#include "core/VAddressUtil.h"
#include "core/VInstanceSlot.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VTextUtil.h"
#include "core/VXmlReader.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "devices/dante/VDanteDeviceProxy.h"
#include "devices/frame/VDeviceFamilies.h"
#include "devices/frame/VDeviceProxyManager.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/physical/VDantePhysicalDevice.h"
#include "model/devices/frame/VBoundDeviceIDs.h"
#include "model/identity/VDeviceID.h"

#include <cstring>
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

void physicalManagerCallUpdated (juce::Array<VPhysicalDeviceListener*>& list, VPhysicalDevice* device)
{
    physicalManagerCall (list, [device] (VPhysicalDeviceListener& l) { l.VphysicalDeviceUpdated (device); });
}

int64_t physicalManagerTextKey (const juce::String& text)
{
    return text.toUpperCase().hashCode64();
}

juce::String physicalManagerMacText (uint64_t mac)
{
    return VUtility::VgetMACAddressString (mac).toUpperCase();
}

/** Leaves the listener lists of every proxy manager that exists. */
void physicalManagerLeave (VProxyListener* listener)
{
    for (auto* family : VDeviceFamilies::VgetFamilies())
        if (auto* manager = family->VfindProxyManager())
        {
            manager->VremoveProxyListener (listener);
            manager->VremoveProxyRemovalListener (listener);
        }
}

/** A family's element tag in the device list. */
juce::String physicalManagerTagOf (const VDeviceFamilyEntry& family)
{
    return family.VnewIdentity()->VgetElementTag();
}

/** What the list of a family keeps across runs of its entries not heard in this run:
    four times what one run holds, of its answered devices and of those known only
    from datagrams (8,192 and 1,024 with the application's figures). */
VRememberedDevices::Bounds physicalManagerBoundsOf (const juce::String& tag)
{
    for (auto* family : VDeviceFamilies::VgetFamilies())
        if (physicalManagerTagOf (*family) == tag)
        {
            const auto& gate = family->VobtainProxyManager().VgetAdmission();
            return { 4 * gate.VgetAnsweredTotal(), 4 * gate.VgetHeardOnlyCap() };
        }
    return {};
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
    : remembered ([] { return VSystemSettings::get().VgetApplicationDataFolder().getChildFile (deviceListName); }),
      serial ([] { static std::atomic<uint64_t> made { 0 }; return ++made; }())
{
    addActionListener (this);
    VPhysicalDeviceLookup::VinstallLookup (this);
    // A write's copy: a copy of the identity of every device that has one, in ID
    // order, whose element the file thread writes.
    remembered.VsetDeviceSource ([this] (std::vector<VRememberedDevices::Device>& out)
    {
        // The family of each device written: the ranks of the confirmed ones are their
        // gates', asked once `mapLock` is let go.
        std::vector<const VDeviceFamilyEntry*> families;
        {
            const juce::ScopedLock sl (mapLock);
            out.reserve (devices.size());
            families.reserve (devices.size());
            for (auto& [id, device] : devices)
            {
                auto* proxy = device->VgetDeviceProxy();
                const auto* family = proxy != nullptr ? VDeviceFamilies::VfindFamily (proxy->VgetFamily()) : nullptr;
                std::shared_ptr<VDeviceID> identity (family != nullptr ? family->VnewIdentity().release() : nullptr);
                const auto* own = proxy != nullptr ? proxy->VgetIdentity() : nullptr;
                if (own == nullptr)
                    continue;
                // An identity of another kind than its family's is written as it stands.
                if (identity == nullptr || std::strcmp (identity->VgetElementTag(), own->VgetElementTag()) != 0
                    || ! proxy->VcopyIdentityTo (*identity, true))
                {
                    juce::MemoryOutputStream text;
                    if (proxy->VwriteIdentityXML (text))
                    {
                        out.push_back ({ id, own->VgetElementTag(), text.toString().trimStart(), proxy->VisConfirmed(), proxy->VisProxyOnline(), {} });
                        out.back().anchor = proxy->VgetAnchorAddress();
                        families.push_back (family);
                    }
                    continue;
                }
                const bool confirmed = proxy->VisConfirmed();
                out.push_back ({ id, identity->VgetElementTag(), {}, confirmed, proxy->VisProxyOnline(), [identity, confirmed]
                                 {
                                     juce::MemoryOutputStream text;
                                     const bool written = confirmed ? identity->VwriteXMLWithFlag (text, VDeviceProxy::confirmedAttribute)
                                                                    : identity->VwriteXML (text);
                                     return written ? text.toString().trimStart() : juce::String();
                                 } });
                out.back().anchor = proxy->VgetAnchorAddress();
                families.push_back (family);
            }
        }
        for (size_t n = 0; n < out.size(); ++n)
            if (auto* manager = families[n] != nullptr ? families[n]->VfindProxyManager() : nullptr)
                out[n].rank = manager->VgetAdmission().VgetRank (out[n].id);
    });
}

VPhysicalDeviceManager::~VPhysicalDeviceManager()
{
    // The proxy managers outlive this one: a manager deleted while still registered
    // must not be called as their listener afterwards.
    physicalManagerLeave (this);
    VflushDeviceList();
    remembered.VsetDeviceSource (nullptr);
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
void VPhysicalDeviceManager::VregisterWithProxyManagers (std::function<void (const juce::File& movedAside)> whenRead)
{
    for (auto* family : VDeviceFamilies::VgetFamilies())
    {
        auto& manager = family->VobtainProxyManager();
        manager.VaddProxyListener (this);
        manager.VaddProxyRemovalListener (this);
    }
    const auto openGates = []
    {
        for (auto* family : VDeviceFamilies::VgetFamilies())
            if (auto* manager = family->VfindProxyManager())
                manager->VgetAdmission().VawaitRemembered (false);
    };
    // A list up to `readInPlaceBytes` is read where it is asked for (a few
    // milliseconds); a larger one on the file thread.
    if (! whenRead || remembered.VgetFile().getSize() <= remembered.VgetReadInPlaceBytes())
    {
        auto read = remembered.VreadFile();
        const auto movedAside = read.movedAside;
        vloadDeviceListXML (&read);
        if (whenRead)
        {
            openGates();
            whenRead (movedAside);
        }
        return;
    }
    // The gates take no announcement until the remembered devices have reached them:
    // a unit heard meanwhile is met as remembered once the list is handed back.
    readingList = true;
    for (auto* family : VDeviceFamilies::VgetFamilies())
        family->VobtainProxyManager().VgetAdmission().VawaitRemembered (true);
    remembered.VreadOnFileThread ([this, whenRead, openGates] (VRememberedDevices::Read& read)
    {
        const auto movedAside = read.movedAside;
        vloadDeviceListXML (&read);
        openGates();
        readingList = false;
        whenRead (movedAside);
    });
}

void VPhysicalDeviceManager::VunregisterFromProxyManagers()
{
    {
        const juce::ScopedLock sl (mapLock);
        newDevices.clear();
    }
    physicalManagerLeave (this);
    // Nothing changes the devices any more: the last change reaches the file now.
    VflushDeviceList();
}

//==============================================================================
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
    // A device left out at start and heard now keeps the password the user entered
    // for it, which no announcement carries.
    if (added && proxy->VgetIdentity() != nullptr)
    {
        const auto password = remembered.VdeviceKnown (key, proxy->VgetIdentity()->VgetElementTag(), proxy->VisConfirmed());
        if (auto* line = proxy->VasLineProxy(); line != nullptr && password.isNotEmpty() && line->VgetLocalPassword().isEmpty())
            line->VsetLocalPassword (password, true);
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
            physicalManagerCallUpdated (deviceListeners, device);
    }
    remembered.VnoteChange();
}

void VPhysicalDeviceManager::vbindDante (VPhysicalDevice* device, VDanteDeviceProxy* dante)
{
    device->VsetDanteDeviceProxy (dante);
    dante->addActionListener (this);
    // A bound Dante interface is part of its device, as one found on the network is
    // (the hand-back of the list lets go of their entries once it has read them all).
    if (dante->VgetIdentity() != nullptr)
        remembered.VdeviceKnown (dante->VgetDeviceID(), dante->VgetIdentity()->VgetElementTag(), false);
}

void VPhysicalDeviceManager::vaddDanteProxy (VDanteDeviceProxy* dante)
{
    const auto nameText = dante->VgetDeviceName().toUpperCase();
    const auto danteMac = dante->VgetDeviceMac();
    const auto macText = physicalManagerMacText (danteMac);
    const bool module = physicalManagerIsOwnModule (dante->VgetDanteProductType());

    VPhysicalDevice* found = nullptr;
    if (module)
    {
        const juce::ScopedLock sl (mapLock);
        if (danteMac != 0)
            for (auto& entry : devices)
                if (auto* own = entry.second->VgetDeviceProxy())
                    if (own->VgetDanteMac1() != 0 && physicalManagerMacText (own->VgetDanteMac1()) == macText)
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
                if (own->VgetFamily() != VDeviceFamily::dante && physicalManagerMacText (own->VgetDeviceMac()) == nameText)
                    found = entry.second;
    }

    if (found != nullptr)
    {
        vbindDante (found, dante);
        physicalManagerCallUpdated (deviceListeners, found);
    }
    else
    {
        vpendDante (dante);
    }
    remembered.VnoteChange();
}

void VPhysicalDeviceManager::vpendDante (VDanteDeviceProxy* dante)
{
    const bool module = physicalManagerIsOwnModule (dante->VgetDanteProductType());
    const juce::ScopedLock sl (pendingLock);
    if (module)
        pendingDanteByMac.emplace (physicalManagerTextKey (physicalManagerMacText (dante->VgetDeviceMac())), dante);
    else
        pendingDanteByName.emplace (physicalManagerTextKey (dante->VgetDeviceName()), dante);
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
                take (pendingDanteByMac, physicalManagerTextKey (physicalManagerMacText (proxy->VgetDanteMac1())));
        }
        else if (proxy->VhasCapability (VDeviceCapability::lineProtocol))
        {
            take (pendingDanteByName, physicalManagerTextKey (physicalManagerMacText (proxy->VgetDeviceMac())));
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
        physicalManagerCallUpdated (deviceListeners, device);
    remembered.VnoteChange();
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
    // The list decides what the device's entry becomes: the user's removal forgets it,
    // a remembered device or one that gave its place in its family's total goes back
    // to its entry, one only heard of in this run is forgotten.
    const auto deviceID = proxy->VgetDeviceID();
    const auto* family = VDeviceFamilies::VfindFamily (proxy->VgetFamily());
    auto* familyManager = family != nullptr ? family->VfindProxyManager() : nullptr;
    const bool setAside = familyManager != nullptr && familyManager->VgetAdmission().VtakeSetAside (deviceID);
    if (const auto* identity = proxy->VgetIdentity())
    {
        juce::MemoryOutputStream text;
        proxy->VwriteIdentityXML (text);
        VRememberedDevices::Device gone { deviceID, identity->VgetElementTag(), text.toString(), proxy->VisConfirmed(), false, {} };
        gone.anchor = proxy->VgetAnchorAddress();
        // One that gave its place keeps its rank with its mark.
        if (familyManager != nullptr)
            gone.rank = familyManager->VgetAdmission().VgetRank (deviceID);
        remembered.VdeviceGone (gone, setAside, familyManager != nullptr ? familyManager->VgetAdmission().VgetAnsweredTotal() : 1);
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
    remembered.VnoteChange();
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
        remembered.VnoteChange();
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
    // A project binds the device: the user acted on it, and one the list keeps without
    // a device comes back now.
    auto* device = VgetPhysicalDevice (deviceID);
    VRememberedDevices::Entry entry;
    if (device == nullptr && remembered.VgetKeptEntry (deviceID, entry))
    {
        // A proxy of the ID without a device (its kind has none) makes no second one.
        bool proxied = false;
        for (auto* family : VDeviceFamilies::VgetFamilies())
            if (auto* manager = family->VfindProxyManager(); manager != nullptr && manager->VfindDeviceProxy (deviceID) != nullptr)
                proxied = true;
        const auto element = proxied ? nullptr : VUtility::VparseXml (entry.text);
        for (auto* family : VDeviceFamilies::VgetFamilies())
            if (element != nullptr && entry.tag == physicalManagerTagOf (*family))
            {
                // Bound while it is handed on: a device a project uses never waits for
                // a place among the devices known only from datagrams.
                VBoundDeviceIDs::Vadd (deviceID);
                uint64_t read = 0;
                family->VaddKnownDevice (*element, entry, read);
                VBoundDeviceIDs::Vremove (deviceID);
                family->VobtainProxyManager().VgetAdmission().VtakeRefusedKnownDevice (read);
                break;
            }
        device = VgetPhysicalDevice (deviceID);
    }
    if (device != nullptr)
        remembered.VuserActed (deviceID);
    return device;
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
    remembered.VbeginUserRemoval (deviceID);
    bool removed = false;
    // A manager not made yet holds no device.
    for (auto* family : VDeviceFamilies::VgetFamilies())
        if (auto* manager = family->VfindProxyManager())
            if (manager->VfindDeviceProxy (deviceID) != nullptr && manager->VremoveOfflineProxy (deviceID))
            {
                removed = true;
                break;
            }
    remembered.VendUserRemoval (deviceID);
    return removed;
}

void VPhysicalDeviceManager::VforgetKeptEntries()
{
    remembered.VforgetKeptEntries ([] (const VRememberedDevices::Entry& entry) { return VBoundDeviceIDs::VisBound (entry.id); });
}

int VPhysicalDeviceManager::VgetKeptEntryCount() const
{
    return remembered.VgetKeptEntryCount();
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
    return remembered.VgetFile();
}

void VPhysicalDeviceManager::VsetClock (std::shared_ptr<VNetworkClock> newClock)
{
    remembered.VsetClock (std::move (newClock));
}

void VPhysicalDeviceManager::VnoteDevice (uint64_t deviceID, DeviceNote note)
{
    if (auto* manager = VfindInstance())
    {
        if (note == DeviceNote::heard)
            manager->remembered.Vheard (deviceID);
        else
            manager->remembered.VuserActed (deviceID);
    }
}

VPhysicalDeviceManager::DeviceListWriteHold::DeviceListWriteHold()
    : manager (VPhysicalDeviceManager::VfindInstance())
{
    if (manager != nullptr)
    {
        managerSerial = manager->serial;
        manager->remembered.VbeginHold();
    }
}

VPhysicalDeviceManager::DeviceListWriteHold::~DeviceListWriteHold()
{
    auto* now = VPhysicalDeviceManager::VfindInstance();
    if (manager != nullptr && now == manager && now->serial == managerSerial)
        now->remembered.VendHold();
}

bool VPhysicalDeviceManager::VflushDeviceList()
{
    return remembered.Vflush();
}

bool VPhysicalDeviceManager::vupdateDeviceListXML()
{
    return remembered.VwriteNow();
}

bool VPhysicalDeviceManager::vloadDeviceListXML (VRememberedDevices::Read* given)
{
    auto read = given != nullptr ? std::move (*given) : remembered.VreadFile();
    remembered.VtakeRead (read, physicalManagerBoundsOf);
    // The devices confirmed in this run rank after every one the list remembers.
    for (auto* family : VDeviceFamilies::VgetFamilies())
        family->VobtainProxyManager().VgetAdmission().VrankAfter (remembered.VgetHighestRank());

    // Family by family, in the table's order: a remembered Dante interface finds the
    // device it belongs to. One ID is one device: the first entry that brings it back
    // becomes the device's own, any other entry of the ID (under another family, or
    // again under the same) is kept beside it and not brought back. The gate decides
    // first, so an entry it refuses costs no parse.
    remembered.VsetHandingBack (true);
    std::map<uint64_t, juce::String> broughtBack;
    juce::StringArray leftOut;
    int leftOutCount = 0;
    for (auto* family : VDeviceFamilies::VgetFamilies())
    {
        const auto tag = physicalManagerTagOf (*family);
        auto& manager = family->VobtainProxyManager();
        auto& gate = manager.VgetAdmission();
        int refused = 0;
        for (const auto& entry : remembered.VgetEntriesToHandBack (tag))
        {
            if (broughtBack.count (entry.id) != 0)
                continue;
            // A device known only from datagrams, past the cap of such devices, stays
            // an entry of the list until it is heard or bound.
            if (gate.VtakeRemembered (entry.id, entry) == VProxyAdmission::Remembered::refused)
            {
                gate.VtakeRefusedKnownDevice (entry.id);
                ++refused;
                continue;
            }
            const auto element = VUtility::VparseXml (entry.text);
            uint64_t deviceID = 0;
            if (element == nullptr || ! family->VaddKnownDevice (*element, entry, deviceID) || manager.VfindDeviceProxy (deviceID) == nullptr)
                continue;
            broughtBack[deviceID] = tag;
            bool deviceMade = false;
            {
                const juce::ScopedLock sl (mapLock);
                deviceMade = devices.count (deviceID) != 0;
            }
            remembered.VbroughtBack (deviceID, entry.order, deviceMade);
        }
        if (refused > 0)
            leftOut.add (juce::String (family->VgetName()) + " " + juce::String (refused) + " past " + juce::String (gate.VgetHeardOnlyCap()));
        leftOutCount += refused;
    }
    remembered.VsetHandingBack (false);
    std::vector<std::pair<uint64_t, juce::String>> boundDante;
    {
        const juce::ScopedLock sl (mapLock);
        for (auto& device : devices)
            if (auto* dante = device.second->VgetDanteDeviceProxy(); dante != nullptr && dante->VgetIdentity() != nullptr)
                boundDante.emplace_back (dante->VgetDeviceID(), dante->VgetIdentity()->VgetElementTag());
    }
    for (const auto& [id, tag] : boundDante)
        remembered.VdeviceKnown (id, tag, false);

    remembered.VlogTwins (broughtBack);
    if (leftOutCount > 0)
        VUtility::VlogMessageString (1, "VPhysicalDeviceManager::vloadDeviceListXML: " + juce::String (leftOutCount)
                                            + " remembered devices never confirmed were left out ("
                                            + leftOut.joinIntoString (", ")
                                            + "); the list keeps them, and each comes back when heard or bound");
    return true;
}
