#pragma once

#include "devices/frame/VDeviceProxy.h"

#include <juce_core/juce_core.h>

/**
    The two listener lists of a proxy manager (`VProxyListener`): those told of added
    and updated proxies, and those told of removed ones. Listeners are called newest
    first; a call from another thread than the message thread is made under the JUCE
    message-manager lock and skipped when it cannot be had (the thread is being
    stopped). The lists lock themselves: any thread may add, remove or call.
*/
class VProxyListenerLists
{
public:
    void VaddProxyListener (VProxyListener* listener);
    void VremoveProxyListener (VProxyListener* listener);
    void VaddProxyRemovalListener (VProxyListener* listener);
    void VremoveProxyRemovalListener (VProxyListener* listener);
    bool VhasProxyListener (VProxyListener* listener) const;
    bool VhasProxyRemovalListener (VProxyListener* listener) const;

    /** Whether listener calls take the message-manager lock (the default). A caller
        that is the only thread using the managers while the message thread waits for
        it (the fuzz driver) turns it off. */
    static void VsetListenerCallsLockMessageThread (bool lockMessageThread) noexcept;

protected:
    VProxyListenerLists() = default;
    ~VProxyListenerLists() = default;

    void vcallAdded (VDeviceProxy* proxy);
    void vcallUpdated (VDeviceProxy* proxy);
    void vcallRemoved (VDeviceProxy* proxy);
    /** Runs `call` under the message-manager lock (unless turned off); false when the
        lock was not gained. */
    static bool vunderMessageLock (const std::function<void()>& call);

private:
    juce::Array<VProxyListener*, juce::CriticalSection> proxyListeners;
    juce::Array<VProxyListener*, juce::CriticalSection> proxyRemovalListeners;

    JUCE_DECLARE_NON_COPYABLE (VProxyListenerLists)
};
