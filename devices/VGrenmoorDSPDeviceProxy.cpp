/*
 * Brings a DSP device online by mirroring its values in parameter proxies. Remote command 6 leads
 * through vgoOnline to vcheckDSPDeviceOnlineAction, which reads the control list, attaches a proxy
 * for each value that has none, caches the list as the schematic and then reads the current
 * values. Command 7 marks the device's parameter proxies offline. The set of attached proxies and
 * the cached schematic have separate locks, and a busy flag keeps two value passes from
 * overlapping.
 */
#include "devices/VGrenmoorDSPDeviceProxy.h"

#include "core/VLog.h"
#include "devices/VDSPProxyManager.h"
#include "devices/VGrenmoorService.h"
#include "model/params/VDSPGrenmoorParameterID.h"
#include "model/params/VGrenmoorControlList.h"

#include <memory>
#include <vector>

VGrenmoorDSPDeviceProxy::VGrenmoorDSPDeviceProxy (VDeviceID* newIdentity)
    : VGrenmoorDeviceProxy (newIdentity)
{
}

VGrenmoorDSPDeviceProxy::~VGrenmoorDSPDeviceProxy()
{
    // Each entry in the set stands for exactly one counted user, so one release per entry balances
    // what vapplyControlList acquired.
    const juce::ScopedLock sl (listLock);
    for (auto* proxy : attachedProxies)
        proxy->VremoveProxyUser();
    attachedProxies.clear();
}

//==============================================================================
bool VGrenmoorDSPDeviceProxy::VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments)
{
    if (arguments.isEmpty())
    {
        if (command == 6)
            return vgoOnline();
        if (command == 7)
        {
            VDSPProxyManager::VgetInstance()->VsetDeviceProxiesOnline (VgetDeviceID(), false);
            return true;
        }
    }
    // Commands 6 and 7 also end up here when they carry arguments, since only their empty form is
    // handled above.
    return VGrenmoorDeviceProxy::VperformRemoteCommand (command, arguments);
}

bool VGrenmoorDSPDeviceProxy::vgoOnline()
{
    // The parameter proxies are marked online before the first check, not after it succeeds; the
    // sync state becomes 1 only once a whole check has passed.
    VDSPProxyManager::VgetInstance()->VsetDeviceProxiesOnline (VgetDeviceID(), true);
    for (int attempt = 0; attempt < onlineCheckAttempts; ++attempt)
    {
        if (vcheckDSPDeviceOnlineAction())
        {
            VsetSyncState (1);
            return true;
        }
        // The pause follows every failed attempt, the last one included. A false result means the
        // worker is being stopped, so the remaining attempts are dropped.
        if (! vwait (onlineRetryWaitMs))
        {
            VUtility::VlogMessage (1, "VGrenmoorDSPDeviceProxy->VperformRemoteCommand: Online check stopped, worker stopping");
            return false;
        }
    }
    VUtility::VlogMessage (1, "VGrenmoorDSPDeviceProxy->VperformRemoteCommand: Online Full Read action failed after all retry.");
    return false;
}

bool VGrenmoorDSPDeviceProxy::vcheckDSPDeviceOnlineAction()
{
    juce::String controlList;
    juce::var json;
    if (! VgetService().VreadModuleControlList (identity.get(), controlList, json))
    {
        VUtility::VlogMessage (1, "VGrenmoorDSPDeviceProxy->vcheckDSPDeviceOnlineAction: error reading control list from device.!");
        return false;
    }
    // Attaching must come before the value read below, because that read covers only the
    // parameters the manager lists as used.
    vapplyControlList (controlList);

    // The control list stands for the device's design: it is kept as its schematic.
    VDSPPeloraSchematic::Ptr schematic (new VDSPPeloraSchematic());
    schematic->VsetSchematicInfo (VgetDeviceID(), {}, VDSPPeloraSchematic::defaultSchematicNumber);
    // The size is counted in UTF-8 bytes, not characters: a text holding the single letter "é" has
    // length 1 but needs 2 bytes.
    schematic->VsetData (controlList.toRawUTF8(), (uint32_t) controlList.getNumBytesAsUTF8());
    schematic->VwriteToCacheFile();
    {
        // The schematic is filled and written to disk before the lock is taken, so readers of the
        // cache wait only for a pointer change and never see a half-filled object.
        const juce::ScopedLock sl (schematicLock);
        schematicCache = schematic;
    }

    if (! VupdateAllDSPValueFromNetwork())
    {
        VUtility::VlogMessage (1, "VGrenmoorDSPDeviceProxy->vcheckDSPDeviceOnlineAction: error reading or applying Current Value from Device!");
        return false;
    }
    return true;
}

bool VGrenmoorDSPDeviceProxy::vapplyControlList (const juce::String& controlList)
{
    auto* manager = VDSPProxyManager::VgetInstance();
    const auto deviceKey = VgetDeviceID();
    // The callback runs for each parameter derived from the list. After a failed attempt the same
    // list is applied again, and values that already have their proxies are passed over.
    VGrenmoorControlList::VderiveParameterIDs (controlList, deviceKey, [&] (VDSPGrenmoorParameterID& parameter)
    {
        // A value that has a proxy already (a panel made it) is the panel's.
        if (manager->VhasDSPProxy (deviceKey, parameter))
            return;
        // The user is counted with the look-up, so no release pass can take the proxy
        // before it is attached.
        auto* proxy = manager->VacquireDSPProxy (deviceKey, parameter);
        if (proxy == nullptr)
            return;
        const juce::ScopedLock sl (listLock);
        // If the proxy is already in the set, the user just acquired is surplus and is given back,
        // which keeps one count per entry for the destructor.
        if (! attachedProxies.insert (proxy).second)
            proxy->VremoveProxyUser();
    });
    return true;
}

bool VGrenmoorDSPDeviceProxy::VupdateAllDSPValueFromNetwork()
{
    // The exchange tests and sets the flag in one step. A caller that meets a running pass returns
    // true at once without waiting, so true does not promise that its values were just read.
    if (valueReadBusy.exchange (true))
        return true;
    {
        const juce::ScopedLock sl (updateLock);
        std::vector<std::unique_ptr<VDSPParameterID>> parameters;
        auto* manager = VDSPProxyManager::VgetInstance();
        // The pass works on its own list of IDs and reaches the proxies through the manager by ID,
        // not by stored pointers.
        manager->VgetUsedParameterIDs (VgetDeviceID(), parameters);

        auto& service = VgetService();
        int unanswered = 0;
        for (auto& parameter : parameters)
        {
            auto* platform = dynamic_cast<VDSPGrenmoorParameterID*> (parameter.get());
            if (platform == nullptr)
                continue;
            // A shut-down does not wait for the rest of a long pass.
            if (juce::Thread::currentThreadShouldExit())
                break;
            juce::String text;
            // Reset for each value, so that the status of an earlier answer cannot be taken for
            // this one's.
            int status = 0;
            if (service.VreadDSPValue (identity.get(), platform->VgetControlPath(), text, status)
                && manager->VupdateProxyValueFromText (*platform, text))
            {
                unanswered = 0;
                continue;
            }
            VUtility::VlogMessageString (1, "VGrenmoorDSPDeviceProxy->VupdateAllDSPValueFromNetwork: error reading or applying Target : "
                                                + platform->VgetControlPath());
            // A device that stopped answering would hold the worker for a time-out
            // per value: the rest of the pass is left for the next check.
            unanswered = status == 0 ? unanswered + 1 : 0;
            if (unanswered >= unansweredReadLimit)
            {
                VUtility::VlogMessage (1, "VGrenmoorDSPDeviceProxy->VupdateAllDSPValueFromNetwork: device does not answer, remaining values not read");
                break;
            }
        }
    }
    // Cleared after the inner scope has released updateLock, so the next pass to get through the
    // flag does not find this one still holding the lock.
    valueReadBusy = false;
    return true;
}

//==============================================================================
VDSPPeloraSchematic::Ptr VGrenmoorDSPDeviceProxy::VgetSchematicCache() const
{
    const juce::ScopedLock sl (schematicLock);
    // The caller gets its own reference, so a later change of the cache does not take the
    // schematic away from it.
    return schematicCache;
}

void VGrenmoorDSPDeviceProxy::VsetSchematicCache (VDSPPeloraSchematic::Ptr schematic)
{
    const juce::ScopedLock sl (schematicLock);
    schematicCache = std::move (schematic);
}

int VGrenmoorDSPDeviceProxy::VgetAttachedProxyCount() const
{
    const juce::ScopedLock sl (listLock);
    return (int) attachedProxies.size();
}

bool VGrenmoorDSPDeviceProxy::VisAttached (const VDSPProxy* proxy) const
{
    const juce::ScopedLock sl (listLock);
    // The cast only matches the set's key type. The pointer is compared and never followed.
    return attachedProxies.count (const_cast<VDSPProxy*> (proxy)) != 0;
}
