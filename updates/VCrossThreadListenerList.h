#pragma once

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

/**
    The listener list of a worker thread whose listeners live on another thread (the
    download thread, the version checker, the software loader).

    Listeners are called newest first, never under a lock, so a listener may call
    back into its caller or change the list. A listener may remove itself during its
    own call. A removal from any other thread waits until a call in flight to that
    listener has returned, so once `Vremove` returns the listener is never called
    again and may be destroyed. A listener must therefore not wait for the thread
    that removes it (listeners post their work to the message thread, they never
    block on it).
*/
template <typename Listener>
class VCrossThreadListenerList
{
public:
    /** Appends the listener; a null pointer or one already listed is ignored. */
    void Vadd (Listener* listener)
    {
        if (listener == nullptr)
            return;
        const std::lock_guard<std::mutex> guard (lock);
        if (std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
            listeners.push_back (listener);
    }

    /** Removes the listener and waits for a call to it that runs on another thread. */
    void Vremove (Listener* listener)
    {
        std::unique_lock<std::mutex> guard (lock);
        listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
        const auto self = std::this_thread::get_id();
        idle.wait (guard, [&] {
            return std::none_of (inFlight.begin(), inFlight.end(), [&] (const Call& c) {
                return c.listener == listener && c.thread != self;
            });
        });
    }

    bool Vcontains (Listener* listener) const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return std::find (listeners.begin(), listeners.end(), listener) != listeners.end();
    }

    int Vsize() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return (int) listeners.size();
    }

    /** Calls `call (listener)` for every listener, last added first. A listener
        removed before its turn is skipped; one added during the pass waits for the
        next. An exception from a listener ends its call, not the pass, and is passed
        on once the pass is over. */
    template <typename Callback>
    void VcallNewestFirst (Callback&& call)
    {
        std::vector<Listener*> snapshot;
        {
            const std::lock_guard<std::mutex> guard (lock);
            snapshot = listeners;
        }

        const auto self = std::this_thread::get_id();
        std::exception_ptr failure;
        for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                if (std::find (listeners.begin(), listeners.end(), *it) == listeners.end())
                    continue;
                inFlight.push_back ({ *it, self });
            }

            try
            {
                call (**it);
            }
            catch (...)
            {
                if (failure == nullptr)
                    failure = std::current_exception();
            }

            {
                const std::lock_guard<std::mutex> guard (lock);
                const auto done = std::find_if (inFlight.begin(), inFlight.end(), [&] (const Call& c) {
                    return c.listener == *it && c.thread == self;
                });
                if (done != inFlight.end())
                    inFlight.erase (done);
            }
            idle.notify_all();
        }

        if (failure != nullptr)
            std::rethrow_exception (failure);
    }

private:
    struct Call
    {
        Listener* listener;
        std::thread::id thread;
    };

    mutable std::mutex lock;
    std::condition_variable idle;
    std::vector<Listener*> listeners;
    std::vector<Call> inFlight;
};
