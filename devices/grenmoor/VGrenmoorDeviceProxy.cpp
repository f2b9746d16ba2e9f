/*
 * Holds what a platform device's proxy needs to work with its device: the model definition, the
 * chosen service and the wait clock. Online changes go straight to the base class, while the
 * definition is guarded by its own lock.
 */
#include "devices/grenmoor/VGrenmoorDeviceProxy.h"

#include "devices/grenmoor/VGrenmoorService.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "net/VNetworkClock.h"

VGrenmoorDeviceProxy::VGrenmoorDeviceProxy (VDeviceID* newIdentity)
    : VDeviceProxy (newIdentity)
{
    vsetClassKind (0, VDeviceFamily::platform, 0);
}

VGrenmoorDeviceProxy::~VGrenmoorDeviceProxy() = default;

void VGrenmoorDeviceProxy::VobjectInitialize()
{
    VDeviceProxy::VobjectInitialize();
}

bool VGrenmoorDeviceProxy::VsetProxyOnlineFlag (bool newOnline)
{
    return vchangeOnlineFlag (newOnline, VProxyAction::onlineChanged, true);
}

void VGrenmoorDeviceProxy::VsetDeviceOnlineStatus (bool newOnline)
{
    vsetOnlineStatusWithCommand (newOnline);
}

void VGrenmoorDeviceProxy::VsetDeviceDefinitionCache (VSharedDefinition newDefinition)
{
    const juce::ScopedLock sl (definitionLock);
    definition = std::move (newDefinition);
}

std::shared_ptr<const VMarwenDeviceDefinition> VGrenmoorDeviceProxy::VgetDeviceDefinitionCache() const
{
    const juce::ScopedLock sl (definitionLock);
    // Null comes back when no definition is set or the held one is of another type; the shared
    // pointer keeps the definition alive after the lock is released.
    return std::dynamic_pointer_cast<const VMarwenDeviceDefinition> (definition);
}

VGrenmoorService& VGrenmoorDeviceProxy::VgetService() const
{
    // Loaded once, so the null test and the use see the same pointer even if the service is
    // changed meanwhile.
    auto* chosen = service.load();
    return chosen != nullptr ? *chosen : VGrenmoorService::VgetInstance();
}

void VGrenmoorDeviceProxy::VsetWaitClock (std::shared_ptr<VNetworkClock> clock)
{
    waitClock = std::move (clock);
}
