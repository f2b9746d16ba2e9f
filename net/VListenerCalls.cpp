#include "net/VListenerCalls.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace
{
struct ListenerCallEntry
{
    const void* list;
    const void* listener;
    juce::Thread::ThreadID thread;
};

/** The listener calls in flight on every thread, and the message-thread locks that
    service threads are waiting for. */
struct ListenerCallTable
{
    std::mutex mutex;
    std::condition_variable callEnded;
    std::vector<ListenerCallEntry> calls;
    int messageThreadWaits = 0;
    int waitingRemovals = 0;
    std::vector<const juce::MessageManager::Lock*> messageLockWaits;
};

ListenerCallTable& listenerCallTable()
{
    // Never destroyed: threads may still end calls while static objects go.
    static auto* table = new ListenerCallTable();
    return *table;
}

/** Makes a thread's wait for the message-thread lock end when the thread is asked to exit. */
struct MessageLockExitAbort : juce::Thread::Listener
{
    explicit MessageLockExitAbort (const juce::MessageManager::Lock& l) : lock (l) {}
    void exitSignalSent() override { lock.abort(); }
    const juce::MessageManager::Lock& lock;
};
} // namespace

namespace VUtility
{
namespace ListenerCallRecord
{
void VbeginCall (const void* list, const void* listener)
{
    auto& table = listenerCallTable();
    const std::lock_guard<std::mutex> guard (table.mutex);
    table.calls.push_back ({ list, listener, juce::Thread::getCurrentThreadId() });
}

void VendCall (const void* list, const void* listener) noexcept
{
    auto& table = listenerCallTable();
    {
        const std::lock_guard<std::mutex> guard (table.mutex);
        const auto self = juce::Thread::getCurrentThreadId();
        // The newest matching entry: a listener may be called again from within its call.
        for (auto it = table.calls.rbegin(); it != table.calls.rend(); ++it)
            if (it->list == list && it->listener == listener && it->thread == self)
            {
                table.calls.erase (std::next (it).base());
                break;
            }
    }
    table.callEnded.notify_all();
}

void VwaitForCalls (const void* list, const void* listener)
{
    auto& table = listenerCallTable();
    const auto self = juce::Thread::getCurrentThreadId();
    const auto inFlight = [&]
    {
        return std::any_of (table.calls.begin(), table.calls.end(), [&] (const ListenerCallEntry& entry)
                            { return entry.list == list && entry.listener == listener && entry.thread != self; });
    };

    std::unique_lock<std::mutex> guard (table.mutex);
    if (! inFlight())
        return;
    ++table.waitingRemovals;
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        table.callEnded.wait (guard, [&] { return ! inFlight(); });
        --table.waitingRemovals;
        return;
    }
    // The call may be waiting for the message thread, which waits here: its wait for
    // the message-thread lock is given up, and no new one starts until this returns.
    ++table.messageThreadWaits;
    while (inFlight())
    {
        for (auto* lock : table.messageLockWaits)
            lock->abort();
        table.callEnded.wait_for (guard, std::chrono::milliseconds (5));
    }
    --table.messageThreadWaits;
    --table.waitingRemovals;
}

int VcountWaitingRemovals()
{
    auto& table = listenerCallTable();
    const std::lock_guard<std::mutex> guard (table.mutex);
    return table.waitingRemovals;
}
} // namespace ListenerCallRecord

bool VcallUnderMessageThreadLock (const std::function<void()>& call)
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr)
        return false;
    if (manager->isThisTheMessageThread() || manager->currentThreadHasLockedMessageManager())
    {
        call();
        return true;
    }

    auto& table = listenerCallTable();
    const juce::MessageManager::Lock lock;
    {
        const std::lock_guard<std::mutex> guard (table.mutex);
        if (table.messageThreadWaits > 0)
            return false;
        table.messageLockWaits.push_back (&lock);
    }
    auto* thread = juce::Thread::getCurrentThread();
    MessageLockExitAbort exitAbort (lock);
    if (thread != nullptr)
        thread->addListener (&exitAbort);
    const bool gained = (thread == nullptr || ! thread->threadShouldExit()) && lock.tryEnter();
    if (thread != nullptr)
        thread->removeListener (&exitAbort);
    {
        const std::lock_guard<std::mutex> guard (table.mutex);
        table.messageLockWaits.erase (std::remove (table.messageLockWaits.begin(), table.messageLockWaits.end(), &lock),
                                      table.messageLockWaits.end());
    }
    if (! gained)
        return false;

    struct Release
    {
        const juce::MessageManager::Lock& lock;
        ~Release() { lock.exit(); }
    } release { lock };
    call();
    return true;
}
} // namespace VUtility
