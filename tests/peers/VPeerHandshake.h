#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

/**
    A stop, close or reset a test asks of a simulated peer whose own thread carries it
    out. The test's call returns only after that thread did it, so a connect or send
    right after the call sees the peer stopped; the descriptors stay that thread's
    alone, never closed under a poll of it.

    The test's thread sets what it asks for (under the peer's own lock) and then calls
    `Vask`; the peer's thread takes the requests made so far with `Vtake` before it
    reads what was asked, carries them out and confirms with `Vanswer`. When the peer's
    thread no longer runs (its lifetime passed, or it never started), `Vask` returns
    false and the caller carries the request out itself: nothing else uses the
    descriptors then.
*/
class VPeerHandshake
{
public:
    /** Waits until the peer's thread has carried out every request made so far; false
        at once when `peerRunning` says that thread has ended. */
    bool Vask (const std::function<bool()>& peerRunning)
    {
        std::unique_lock<std::mutex> guard (lock);
        const uint64_t mine = ++asked;
        while (answered < mine)
        {
            // The thread may end (its lifetime) between two looks: look again in a while.
            if (changed.wait_for (guard, std::chrono::milliseconds (5), [&] { return answered >= mine; }))
                break;
            guard.unlock();
            const bool running = peerRunning();
            guard.lock();
            if (! running && answered < mine)
                return false;
        }
        return true;
    }

    /** On the peer's thread: the requests made so far (0 when none is new). */
    uint64_t Vtake() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return asked > answered ? asked : 0;
    }

    /** On the peer's thread: the requests up to `taken` are carried out. */
    void Vanswer (uint64_t taken)
    {
        if (taken == 0)
            return;
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (taken > answered)
                answered = taken;
        }
        changed.notify_all();
    }

private:
    mutable std::mutex lock;
    std::condition_variable changed;
    uint64_t asked = 0, answered = 0;
};
