/*
 * Brings a platform DSP online and offline and keeps its control values in step with the device.
 * Command 6 leads through vgoOnline to vcheckDSPDeviceOnlineAction, which reads the control list,
 * makes value proxies from it, stores the text as the schematic and then reads the values, in that
 * order. The value proxies live in the DSP proxy manager and are found by device ID, while this
 * object holds only its attachments to them. The schematic pointer and the value pass have
 * separate locks, so a reader of the schematic does not wait for a network pass.
 */
#include "devices/grenmoor/VGrenmoorDSPDeviceProxy.h"

#include "core/VLog.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/frame/VDeviceDesignSteps.h"
#include "devices/grenmoor/VGrenmoorService.h"
#include "model/params/VDSPGrenmoorParameterID.h"
#include "model/params/VGrenmoorControlList.h"

#include <memory>
#include <vector>

VGrenmoorDSPDeviceProxy::VGrenmoorDSPDeviceProxy (VDeviceID* newIdentity)
    : VGrenmoorDeviceProxy (newIdentity)
{
    vsetClassKind (objectType, VDeviceFamily::none, VDeviceCapability::platformDSP | VDeviceCapability::danteInterface);
}

VGrenmoorDSPDeviceProxy::~VGrenmoorDSPDeviceProxy()
{
    attachedProxies.VreleaseAll();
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
            // Going offline only marks the value proxies: the attached set, the schematic cache
            // and the sync state are not touched here.
            VDSPProxyManager::VgetInstance()->VsetDeviceProxiesOnline (VgetDeviceID(), false);
            return true;
        }
    }
    return VGrenmoorDeviceProxy::VperformRemoteCommand (command, arguments);
}

bool VGrenmoorDSPDeviceProxy::vgoOnline()
{
    // The mark comes before the first attempt and does not depend on how the check turns out.
    VDSPProxyManager::VgetInstance()->VsetDeviceProxiesOnline (VgetDeviceID(), true);
    // The pauses between attempts hold no worker: a device that does not answer
    // keeps no thread from the devices that do.
    return VDeviceDesignSteps::VcheckOnlineAttempt (*this, "VGrenmoorDSPDeviceProxy", 1,
                                                    VDeviceDesignSteps::onlineCheckAttempts,
                                                    VDeviceDesignSteps::onlineRetryWaitMs, vgetWaitClock(),
                                                    [this]
                                                    {
                                                        if (! vcheckDSPDeviceOnlineAction())
                                                            return false;
                                                        // Set only once the whole check has passed; a failed
                                                        // attempt leaves the sync state as it was.
                                                        VsetSyncState (1);
                                                        return true;
                                                    });
}

bool VGrenmoorDSPDeviceProxy::vcheckDSPDeviceOnlineAction()
{
    juce::String controlList;
    juce::var json;
    // A failed read returns before anything is changed, so the proxies and the schematic of an
    // earlier check stay in use.
    if (! VgetService().VreadModuleControlList (identity.get(), controlList, json))
    {
        VUtility::VlogMessage (1, "VGrenmoorDSPDeviceProxy->vcheckDSPDeviceOnlineAction: error reading control list from device.!");
        return false;
    }
    // Has to run before the value read below, which asks only for parameters the manager lists as
    // used: a control without a proxy would not be read.
    vapplyControlList (controlList);

    // The control list stands for the device's design: it is kept as its schematic.
    VDSPPeloraSchematic::Ptr schematic (new VDSPPeloraSchematic());
    schematic->VsetSchematicInfo (VgetDeviceID(), {}, VDSPPeloraSchematic::defaultSchematicNumber);
    // The size is in UTF-8 bytes without the closing zero, not in characters: a list of 100
    // characters with one two-byte letter gives 101.
    schematic->VsetData (controlList.toRawUTF8(), (uint32_t) controlList.getNumBytesAsUTF8());
    schematic->VwriteToCacheFile();
    {
        // The schematic is filled and written to its file before the lock is taken, so readers get
        // either the old one or the finished new one and do not wait for the disk.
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
    VGrenmoorControlList::VderiveParameterIDs (controlList, deviceKey, [&] (VDSPGrenmoorParameterID& parameter)
    {
        // A value that has a proxy already (a panel made it) is the panel's.
        attachedProxies.VobtainFor (*manager, deviceKey, parameter);
    });
    return true;
}

bool VGrenmoorDSPDeviceProxy::VupdateAllDSPValueFromNetwork()
{
    // exchange sets the flag and returns its former value in one step, so of two threads arriving
    // together only one goes on to read.
    if (valueReadBusy.exchange (true))
        return true;
    {
        const juce::ScopedLock sl (updateLock);
        std::vector<std::unique_ptr<VDSPParameterID>> parameters;
        auto* manager = VDSPProxyManager::VgetInstance();
        // The list is fetched once and owned by this pass; a value that comes into use later waits
        // for another pass.
        manager->VgetUsedParameterIDs (VgetDeviceID(), parameters);

        auto& service = VgetService();
        int unanswered = 0;
        for (auto& parameter : parameters)
        {
            // Only platform parameters have the control path needed for the read; others are
            // passed over and do not affect the unanswered count.
            auto* platform = dynamic_cast<VDSPGrenmoorParameterID*> (parameter.get());
            if (platform == nullptr)
                continue;
            // A shut-down does not wait for the rest of a long pass.
            if (juce::Thread::currentThreadShouldExit())
                break;
            juce::String text;
            int status = 0;
            // The text is applied only when the read succeeded, and a value counts as good only
            // when both steps did.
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
    // Both breaks out of the loop lead here too, so a pass cut short still lets the next one in.
    valueReadBusy = false;
    return true;
}

//==============================================================================
VDSPPeloraSchematic::Ptr VGrenmoorDSPDeviceProxy::VgetSchematicCache() const
{
    const juce::ScopedLock sl (schematicLock);
    // The copy is made while the lock is held, so the caller keeps its schematic even if a check
    // replaces the cached one right after.
    return schematicCache;
}

void VGrenmoorDSPDeviceProxy::VsetSchematicCache (VDSPPeloraSchematic::Ptr schematic)
{
    const juce::ScopedLock sl (schematicLock);
    schematicCache = std::move (schematic);
}

int VGrenmoorDSPDeviceProxy::VgetAttachedProxyCount() const
{
    return attachedProxies.Vsize();
}

bool VGrenmoorDSPDeviceProxy::VisAttached (const VDSPProxy* proxy) const
{
    return attachedProxies.Vcontains (proxy);
}
