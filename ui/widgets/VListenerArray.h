#pragma once

#include <algorithm>
#include <memory>
#include <vector>

/**
    The ordered listener list of the user-interface building blocks: no null entries,
    no duplicates, listeners not owned.

    `VcallNewestFirst` calls the listeners from the most recently added to the first.
    It works on a copy taken before the first call, so a listener may add or remove
    listeners (itself included) while it is called: a removed listener that has not
    been called yet is skipped, no listener is called twice, and listeners added
    during the round are not called in it. A listener may also delete the array's
    owner (the item it was told about, say): the round then ends without touching the
    array again, and the owner must not touch itself after the call. Message thread
    only, like its owners.
*/
template <typename ListenerType>
class VListenerArray
{
public:
    VListenerArray() = default;
    /** A copy has the listeners and a life of its own. */
    VListenerArray (const VListenerArray& other) : listeners (other.listeners) {}
    VListenerArray& operator= (const VListenerArray& other)
    {
        listeners = other.listeners;
        return *this;
    }
    ~VListenerArray() { *alive = false; }

    /** Appends the listener; null and listeners already present are ignored. */
    void Vadd (ListenerType* listener)
    {
        if (listener != nullptr && ! Vcontains (listener))
            listeners.push_back (listener);
    }

    /** Removes the listener, keeping the order of the others. */
    void Vremove (ListenerType* listener)
    {
        listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
    }

    bool Vcontains (const ListenerType* listener) const
    {
        return std::find (listeners.begin(), listeners.end(), listener) != listeners.end();
    }

    int Vsize() const noexcept { return (int) listeners.size(); }

    template <typename Callback>
    void VcallNewestFirst (Callback&& call)
    {
        const auto snapshot = listeners;
        const auto stillAlive = alive;   // outlives the array when a listener deletes its owner
        for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
        {
            if (! *stillAlive)
                return;
            if (Vcontains (*it))
                call (**it);
        }
    }

private:
    std::vector<ListenerType*> listeners;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
