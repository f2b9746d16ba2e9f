/*
 * Holds at most one user count per proxy, taken through the manager and kept until the set is
 * released; a value that already had a proxy is accepted without taking a count.
 */
#include "devices/values/VAttachedProxySet.h"

#include "devices/values/VDSPProxyManager.h"

bool VAttachedProxySet::VobtainFor (VDSPProxyManager& manager, uint64_t deviceID, VDSPParameterID& parameter)
{
    if (manager.VhasDSPProxy (deviceID, parameter))
        return true;
    auto* proxy = manager.VacquireDSPProxy (deviceID, parameter);
    if (proxy == nullptr)
        return false;
    const juce::ScopedLock sl (lock);
    if (! proxies.insert (proxy).second)
        proxy->VremoveProxyUser();
    return true;
}

void VAttachedProxySet::VreleaseAll()
{
    const juce::ScopedLock sl (lock);
    for (auto* proxy : proxies)
        proxy->VremoveProxyUser();
    // Forgetting the proxies keeps a second release from giving the same counts back twice.
    proxies.clear();
}

int VAttachedProxySet::Vsize() const
{
    const juce::ScopedLock sl (lock);
    return (int) proxies.size();
}

bool VAttachedProxySet::Vcontains (const VDSPProxy* proxy) const
{
    const juce::ScopedLock sl (lock);
    return proxies.count (const_cast<VDSPProxy*> (proxy)) != 0;
}
