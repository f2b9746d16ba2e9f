/*
 * Turns each admitted announcement into a new or updated bridge proxy. Live announcements pass the
 * admission rules set in the constructor; remembered bridges take the same path marked offline and
 * skip that check.
 */
#include "devices/ip232/VIP232DeviceProxyManager.h"

#include "devices/ip232/VIP232DeviceProxy.h"
#include "model/identity/VIP232DeviceID.h"

VIP232DeviceProxyManager::VIP232DeviceProxyManager()
    : VFamilyProxyManager ("VIP232DeviceProxyManager", false, VDeviceFamily::serialBridge)
{
    VIdentityAdmission::Rules rules;
    rules.quietMs = quietMs;
    rules.perAddress = maximumAdaptersPerSender;
    VgetAdmission().VuseRules (rules);
}

VIP232DeviceProxyManager::~VIP232DeviceProxyManager() = default;

VDeviceProxy* VIP232DeviceProxyManager::vcreateProxy (const VDeviceID& identity)
{
    auto* newIdentity = new VIP232DeviceID();
    // The proxy gets a copy of its own, because the announced identity lives only for the listener
    // call.
    newIdentity->VcopyFrom (identity, false);
    return vcreateProxyObject (proxyObjectType, newIdentity);
}

void VIP232DeviceProxyManager::VDeviceInfoReceived (juce::int64 deviceID, VIP232DeviceID& identity, bool online,
                                                   uint32_t sender)
{
    // An adapter only announces itself: it holds one of the capped places for as
    // long as it is heard.
    const auto id = (uint64_t) deviceID;
    // Checked before any proxy is made, so a sender over its limit of 8 adapters adds nothing. The
    // offline case is left out, as a remembered bridge has no sender to count against.
    if (online && vcheckRecord (id, sender).skip)
        return;
    InfoSteps steps;
    steps.alwaysKeep = true;
    steps.afterOnline = [online] (VDeviceProxy& proxy) { proxy.VsetSyncState (online ? 1 : 0); };
    vreceiveDeviceInfo (id, identity, online, steps);
}

void VIP232DeviceProxyManager::VaddKnownDevice (uint64_t deviceID, VIP232DeviceID& identity)
{
    VDeviceInfoReceived ((juce::int64) deviceID, identity, false);
}
