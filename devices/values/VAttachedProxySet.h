#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>
#include <unordered_set>

class VDSPParameterID;
class VDSPProxy;
class VDSPProxyManager;

/**
    The value proxies a device proxy made for its device's values, each holding one
    user count for it. The proxies belong to the DSP proxy manager; the set gives its
    users back when it is released. Any thread: the set has its own lock, held only
    for its own work.
*/
class VAttachedProxySet
{
public:
    VAttachedProxySet() = default;

    /** Whether the value has a proxy now: one that exists already (a panel's, or one
        attached before) or one made for it here and kept with its user count. The
        count is taken with the look-up, so no release pass can take the proxy before
        it is kept; a second count of a proxy kept already is given back. */
    bool VobtainFor (VDSPProxyManager& manager, uint64_t deviceID, VDSPParameterID& parameter);

    /** Gives back the user count of every proxy kept and forgets them. */
    void VreleaseAll();

    int Vsize() const;
    bool Vcontains (const VDSPProxy* proxy) const;

private:
    mutable juce::CriticalSection lock;
    std::unordered_set<VDSPProxy*> proxies;

    JUCE_DECLARE_NON_COPYABLE (VAttachedProxySet)
};
