#pragma once

#include <algorithm>
#include <vector>

/**
    The ordered listener list of the user-interface building blocks: no null entries,
    no duplicates, listeners not owned.

    `VcallNewestFirst` calls the listeners from the most recently added to the first.
    It works on a copy taken before the first call, so a listener may add or remove
    listeners (itself included) while it is called: a removed listener that has not
    been called yet is skipped, no listener is called twice, and listeners added
    during the round are not called in it. Message thread only, like its owners.
*/
template <typename ListenerType>
class VListenerArray
{
public:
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
        for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
            if (Vcontains (*it))
                call (**it);
    }

private:
    std::vector<ListenerType*> listeners;
};
