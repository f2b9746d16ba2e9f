#include "devices/grenmoor/VGrenmoorDeviceProxyManager.h"

#include "core/VLog.h"
#include "devices/grenmoor/VGrenmoorDSPDeviceProxy.h"
#include "devices/grenmoor/VGrenmoorService.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/identity/VGrenmoorDeviceID.h"

VGrenmoorDeviceProxyManager::VGrenmoorDeviceProxyManager()
    : VServedProxyManager ("VGrenmoorDeviceProxyManager", true, VDeviceFamily::platform)
{
}

//==============================================================================
VDeviceProxy* VGrenmoorDeviceProxyManager::vcreateProxy (const VDeviceID& identity)
{
    auto shared = vfindDeviceDefinition (identity.VgetModelName());
    const auto* definition = vdeviceDefinitionOf (shared, identity);
    if (definition == nullptr)
        return nullptr;

    if (definition->VgetProxyID() != VGrenmoorDSPDeviceProxy::objectType)
    {
        // A model whose definition names a proxy of another family: the platform
        // service could not talk to it.
        VUtility::VlogMessageString (1, className + "::VDeviceInfoReceived: Model \"" + identity.VgetModelName()
                                            + "\" is no Grenmoor device. Proxy object NOT created!");
        return nullptr;
    }

    // The Dante interfaces come along: nothing on the network tells a platform device's
    // interfaces again, so a proxy without them would write its entry without them.
    auto* newIdentity = new VGrenmoorDeviceID();
    newIdentity->VcopyWhole (identity);
    auto* proxy = vcreateProxyObject (definition->VgetProxyID(), newIdentity);
    if (proxy != nullptr)
    {
        // The service and clock go in before anything can start a request.
        proxy->VsetService (vchosenService());
        proxy->VsetWaitClock (vwaitClock());
        proxy->VsetDeviceDefinitionCache (shared);
    }
    return proxy;
}

void VGrenmoorDeviceProxyManager::VDeviceInfoReceived (juce::int64 deviceID, VGrenmoorDeviceID& identity, bool online)
{
    InfoSteps steps;
    steps.tellUpdated = true;
    vreceiveDeviceInfo ((uint64_t) deviceID, identity, online, steps);
}

void VGrenmoorDeviceProxyManager::VaddKnownDevice (uint64_t deviceID, VGrenmoorDeviceID& identity)
{
    VDeviceInfoReceived ((juce::int64) deviceID, identity, false);
}

bool VGrenmoorDeviceProxyManager::VfindDeviceOnline (uint64_t deviceID, bool& online) const
{
    const juce::ScopedLock sl (lock);
    auto it = proxyTable.find (deviceID);
    if (it == proxyTable.end())
        return false;
    online = it->second->VisProxyOnline();
    return true;
}

void VGrenmoorDeviceProxyManager::VisDeviceUnknown (juce::int64 deviceID, bool& unknown)
{
    if (VfindDeviceProxy ((uint64_t) deviceID) == nullptr)
        unknown = true;
}

void VGrenmoorDeviceProxyManager::VDeviceFound (juce::int64 deviceID, const juce::String& name,
                                                const juce::String& ipAddress, const juce::String& gateway,
                                                const juce::String& subnetMask, bool dhcp)
{
    if (name.isEmpty())
        return;
    VGrenmoorDeviceID identity;
    identity.VsetDeviceName (name);
    // Until the device tells more, its first name is the model it was looked for as.
    identity.VsetModelName (name);
    vfillHeardIdentity (identity, (uint64_t) deviceID, ipAddress, gateway, subnetMask, dhcp);
    VDeviceInfoReceived (deviceID, identity, false);
}

void VGrenmoorDeviceProxyManager::VDeviceStatusReceived (juce::int64 deviceID, uint32_t stateWord)
{
    vstatusReceived ((uint64_t) deviceID, stateWord);
}
