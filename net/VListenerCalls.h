#pragma once

#include <juce_core/juce_core.h>

/*
    The rule for locks and threads in the network layer (and every service built on it):

    No thread is joined and no listener is called while a lock is held. Copy what is
    needed under the lock (the entries to stop, the reply to hand out), release it,
    then act. A listener may call back into the object that called it, from the same
    thread, and another thread may be waiting for the lock that a joined thread needs;
    either way a held lock turns the call or the join into a deadlock.

    The listener arrays themselves are locked only while their size is read or an
    entry is fetched, never across a call (below).
*/
namespace VUtility
{
/** Calls `call (listener)` for every listener in `listeners`, last registered first.
    The index is clamped before every call because a listener may remove itself or
    others while it is being called; an entry gone by then is skipped. */
template <typename ListenerArray, typename Callback>
void VcallListenersNewestFirst (ListenerArray& listeners, Callback&& call)
{
    for (int i = listeners.size() - 1; i >= 0; --i)
    {
        i = juce::jmin (i, listeners.size() - 1);
        if (i < 0)
            break;
        if (auto* listener = listeners[i])
            call (*listener);
    }
}
} // namespace VUtility
