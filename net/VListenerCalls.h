#pragma once

#include <juce_core/juce_core.h>
#include <algorithm>
#include <functional>
#include <iterator>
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

    A listener may be removed and deleted on one thread while another thread is
    calling it: `VremoveListener` takes it off the array and then waits until every
    call to it that began on another thread before the removal has returned, so its
    owner may delete it at once. A listener removing itself from within its own call
    does not wait for that call.
*/
namespace VUtility
{
namespace ListenerCallRecord
{
/** A call of `listener` from `list` begins on this thread; made under the array's lock
    after the listener was found in it. */
void VbeginCall (const void* list, const void* listener);
/** That call has returned. */
void VendCall (const void* list, const void* listener) noexcept;
/** Returns once no thread other than the caller's is inside a call of `listener`
    from `list`. */
void VwaitForCalls (const void* list, const void* listener);
/** How many threads are waiting in `VwaitForCalls` now (for tests that hold a call
    until its removal waits for it). */
int VcountWaitingRemovals();
} // namespace ListenerCallRecord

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

    // A few listeners, the usual case, are copied onto the stack: a service calls
    // its listeners for every message a busy site sends.
    constexpr size_t inlineCount = 8;
    Pointer inlineSnapshot[inlineCount];
    std::vector<Pointer> spilled;
    Pointer* first = inlineSnapshot;
    size_t count = 0;
    {
        const typename ListenerArray::ScopedLockType sl (listeners.getLock());
        count = (size_t) listeners.size();
        if (count <= inlineCount)
            std::copy (listeners.begin(), listeners.end(), inlineSnapshot);
        else
        {
            spilled.assign (listeners.begin(), listeners.end());
            first = spilled.data();
        }
    }

    struct CallEnd
    {
        const void* list;
        const void* listener;
        ~CallEnd() { ListenerCallRecord::VendCall (list, listener); }
    };

    for (auto it = std::make_reverse_iterator (first + count); it != std::make_reverse_iterator (first); ++it)
    {
        if (*it == nullptr)
            continue;
        {
            // Found and recorded under one lock, so a removal either comes first (and
            // the listener is skipped) or waits for this call.
            const typename ListenerArray::ScopedLockType sl (listeners.getLock());
            if (! listeners.contains (*it))
                continue;
            ListenerCallRecord::VbeginCall (&listeners, *it);
        }
        const CallEnd end { &listeners, *it };
        call (**it);
    }
}

/** Takes `listener` off `listeners` and waits for the calls to it in flight on other
    threads: once it returns, no thread calls the listener from this array.
    `waitForCalls` false is for an owner that stops the caller's threads itself before
    the listener goes, and may hold a lock such a call waits for. */
template <typename ListenerArray, typename Listener>
void VremoveListener (ListenerArray& listeners, Listener* listener, bool waitForCalls = true)
{
    if (listener == nullptr)
        return;
    listeners.removeAllInstancesOf (listener);
    if (waitForCalls)
        ListenerCallRecord::VwaitForCalls (&listeners, listener);
}

/** Runs `call` on this thread while holding the message thread's lock, as a service
    thread does for listeners that belong to the message thread; false (not run) when
    the lock was not gained: this thread was asked to exit, or the message thread is
    waiting in `VremoveListener` for a listener call, which may be this one. On the
    message thread itself `call` runs at once. */
bool VcallUnderMessageThreadLock (const std::function<void()>& call);

/** Registers `listener` once; a null listener is not registered. */
template <typename ListenerArray, typename Listener>
void VaddListenerOnce (ListenerArray& listeners, Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}
} // namespace VUtility
