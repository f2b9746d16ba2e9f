#pragma once

#include <juce_core/juce_core.h>
#include <vector>

/*
    The rule for locks and threads in the network layer (and every service built on it):

    No thread is joined and no listener is called while a lock is held. Copy what is
    needed under the lock (the entries to stop, the reply to hand out), release it,
    then act. A listener may call back into the object that called it, from the same
    thread, and another thread may be waiting for the lock that a joined thread needs;
    either way a held lock turns the call or the join into a deadlock.

    The listener arrays themselves are locked only while they are copied or searched,
    never across a call (below).
*/
namespace VUtility
{
/** Calls `call (listener)` once for every listener in `listeners`, last registered
    first.

    The pass works on a copy of the array taken at its start, so a listener may add or
    remove listeners (itself included) while it is being called: a listener removed
    before its turn is skipped, one added during the pass waits for the next pass, and
    none is called twice. */
template <typename ListenerArray, typename Callback>
void VcallListenersNewestFirst (ListenerArray& listeners, Callback&& call)
{
    using Pointer = typename std::decay<decltype (listeners.getFirst())>::type;

    std::vector<Pointer> snapshot;
    {
        const typename ListenerArray::ScopedLockType sl (listeners.getLock());
        snapshot.assign (listeners.begin(), listeners.end());
    }

    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
        if (*it != nullptr && listeners.contains (*it))
            call (**it);
}

/** Registers `listener` once; a null listener is not registered. */
template <typename ListenerArray, typename Listener>
void VaddListenerOnce (ListenerArray& listeners, Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}
} // namespace VUtility
