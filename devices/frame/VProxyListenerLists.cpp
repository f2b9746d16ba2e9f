/*
 * Keeps bare listener pointers in two separate lists and passes proxy events on to them. Added and
 * updated events walk one list and removals the other, so an object that wants all three has to be
 * registered in both. Each event goes through vunderMessageLock, which makes the call directly or
 * under the message thread's lock, depending on one shared switch.
 */
#include "devices/frame/VProxyListenerLists.h"

#include "net/VListenerCalls.h"

#include <atomic>

namespace
{
// One switch for the whole process, shared by all instances; atomic because it is read and written
// without a lock.
std::atomic<bool> listenerCallsLockMessageThread { true };
} // namespace

void VProxyListenerLists::VaddProxyListener (VProxyListener* listener)
{
    // Null is ignored and a second registration changes nothing, so a listener is stored once
    // however often it is added.
    if (listener != nullptr)
        proxyListeners.addIfNotAlreadyThere (listener);
}

void VProxyListenerLists::VremoveProxyListener (VProxyListener* listener)
{
    VUtility::VremoveListener (proxyListeners, listener);
}

void VProxyListenerLists::VaddProxyRemovalListener (VProxyListener* listener)
{
    if (listener != nullptr)
        proxyRemovalListeners.addIfNotAlreadyThere (listener);
}

void VProxyListenerLists::VremoveProxyRemovalListener (VProxyListener* listener)
{
    VUtility::VremoveListener (proxyRemovalListeners, listener);
}

bool VProxyListenerLists::VhasProxyListener (VProxyListener* listener) const
{
    return proxyListeners.contains (listener);
}

bool VProxyListenerLists::VhasProxyRemovalListener (VProxyListener* listener) const
{
    return proxyRemovalListeners.contains (listener);
}

void VProxyListenerLists::VsetListenerCallsLockMessageThread (bool lockMessageThread) noexcept
{
    listenerCallsLockMessageThread = lockMessageThread;
}

bool VProxyListenerLists::vunderMessageLock (const std::function<void()>& call)
{
    if (! listenerCallsLockMessageThread.load())
    {
        call();
        return true;
    }
    return VUtility::VcallUnderMessageThreadLock (call);
}

void VProxyListenerLists::vcallAdded (VDeviceProxy* proxy)
{
    // The result is not looked at: an event whose lock was not gained is not repeated later.
    vunderMessageLock ([&]
    {
        VUtility::VcallListenersNewestFirst (proxyListeners, [proxy] (VProxyListener& l) { l.VproxyAddedHandler (proxy); });
    });
}

void VProxyListenerLists::vcallUpdated (VDeviceProxy* proxy)
{
    vunderMessageLock ([&]
    {
        VUtility::VcallListenersNewestFirst (proxyListeners, [proxy] (VProxyListener& l) { l.VproxyUpdatedHandler (proxy); });
    });
}

void VProxyListenerLists::vcallRemoved (VDeviceProxy* proxy)
{
    vunderMessageLock ([&]
    {
        VUtility::VcallListenersNewestFirst (proxyRemovalListeners,
                                             [proxy] (VProxyListener& l) { l.VproxyRemovedHandler (proxy); });
    });
}
