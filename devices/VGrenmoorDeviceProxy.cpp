/*
 * Gives the Grenmoor proxies their common online handling and the service, definition and clock
 * they work with. A change of online status is turned into remote command 6 or 7, which a derived
 * class carries out, and the online flag decides whether the proxy listens to the network timer.
 * The proxy manager installs the service, clock and definition right after creating a proxy.
 */
#include "devices/VGrenmoorDeviceProxy.h"

#include "devices/VGrenmoorService.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "net/VNetworkClock.h"
#include "net/VNetworkTimerManager.h"

VGrenmoorDeviceProxy::VGrenmoorDeviceProxy (VDeviceID* newIdentity)
    : VDeviceProxy (newIdentity)
{
}

VGrenmoorDeviceProxy::~VGrenmoorDeviceProxy() = default;

void VGrenmoorDeviceProxy::VobjectInitialize()
{
    VDeviceProxy::VobjectInitialize();
}

bool VGrenmoorDeviceProxy::VsetProxyOnlineFlag (bool newOnline)
{
    // False means the flag did not change; stopping here keeps the message and the timer
    // registration to one per change.
    if (! VDeviceProxy::VsetProxyOnlineFlag (newOnline))
        return false;
    VsendProxyActionMessage (VProxyAction::onlineChanged);
    if (newOnline)
    {
        if (auto* timer = VNetworkTimerManager::VgetInstance())
            timer->VaddTimerListener (this);
    }
    else if (auto* timer = VNetworkTimerManager::VfindInstance())
    {
        timer->VremoveTimerListener (this);
    }
    return true;
}

void VGrenmoorDeviceProxy::VsetDeviceOnlineStatus (bool newOnline)
{
    const bool before = VisProxyOnline();
    VDeviceProxy::VsetDeviceOnlineStatus (newOnline);
    // The flag is compared before and after, so repeated reports of the same status start nothing.
    // Two online reports in a row send command 6 once.
    if (VisProxyOnline() != before)
        VprocessRemoteCommand (0, newOnline ? 6 : 7);
}

void VGrenmoorDeviceProxy::VsetDeviceDefinitionCache (VSharedDefinition newDefinition)
{
    const juce::ScopedLock sl (definitionLock);
    definition = std::move (newDefinition);
}

std::shared_ptr<const VMarwenDeviceDefinition> VGrenmoorDeviceProxy::VgetDeviceDefinitionCache() const
{
    const juce::ScopedLock sl (definitionLock);
    // Gives null both when no definition is set and when the stored one is of another kind.
    return std::dynamic_pointer_cast<const VMarwenDeviceDefinition> (definition);
}

VGrenmoorService& VGrenmoorDeviceProxy::VgetService() const
{
    // Loaded once into a local, so the test and the use see the same pointer.
    auto* chosen = service.load();
    return chosen != nullptr ? *chosen : VGrenmoorService::VgetInstance();
}

void VGrenmoorDeviceProxy::VsetWaitClock (std::shared_ptr<VNetworkClock> clock)
{
    // Set without a lock while vwait reads it, so it has to be in place before a worker can start
    // waiting.
    waitClock = std::move (clock);
}

bool VGrenmoorDeviceProxy::vwait (int milliseconds)
{
    // A pause on a worker ends as soon as its thread is asked to exit (a shut-down
    // deleting the proxy pool must not sit out a retry pause).
    return VUtility::VsleepUnlessExitAsked (waitClock != nullptr ? *waitClock : VNetworkClock::VgetSystemClock(),
                                            milliseconds);
}
