#pragma once

#include "net/VListenerCalls.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

/**
    A list of Dante layer listeners. The message thread adds and removes entries
    while the Dante processing thread calls them, so the list has a lock of its
    own, which is never held during a call.

    Adding ignores null and entries already listed; removing takes the first match
    out. A call pass visits the entries from the last added to the first: it copies
    the list, and before each call checks under the lock that the entry is still
    listed. A listener removed during the pass (by itself or by another) is not
    called again, every entry still listed is reached, and no entry is called
    twice in one pass. Removing waits for a call to the listener in flight on
    another thread (not for one the remover is in), so its owner may delete it
    at once.
*/
template <typename ListenerType>
class VDanteListenerList
{
public:
    VDanteListenerList() = default;

    void Vadd (ListenerType* listener)
    {
        if (listener == nullptr)
            return;
        std::lock_guard<std::mutex> guard (lock);
        if (std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
            listeners.push_back (listener);
    }

    void Vremove (ListenerType* listener)
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            auto found = std::find (listeners.begin(), listeners.end(), listener);
            if (found == listeners.end())
                return;
            listeners.erase (found);
        }
        VUtility::ListenerCallRecord::VwaitForCalls (this, listener);
    }

    bool Vcontains (ListenerType* listener) const
    {
        std::lock_guard<std::mutex> guard (lock);
        return std::find (listeners.begin(), listeners.end(), listener) != listeners.end();
    }

    int Vsize() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return (int) listeners.size();
    }

    void Vclear()
    {
        std::lock_guard<std::mutex> guard (lock);
        listeners.clear();
    }

    /** Calls the function on every listener, newest first (see the class comment). */
    void Vcall (const std::function<void (ListenerType&)>& call) const
    {
        std::vector<ListenerType*> pass;
        {
            std::lock_guard<std::mutex> guard (lock);
            pass = listeners;
        }

        struct CallEnd
        {
            const void* list;
            const void* listener;
            ~CallEnd() { VUtility::ListenerCallRecord::VendCall (list, listener); }
        };
        for (auto it = pass.rbegin(); it != pass.rend(); ++it)
        {
            {
                // Found and recorded under one lock: a removal comes first or waits.
                std::lock_guard<std::mutex> guard (lock);
                if (std::find (listeners.begin(), listeners.end(), *it) == listeners.end())
                    continue;
                VUtility::ListenerCallRecord::VbeginCall (this, *it);
            }
            const CallEnd end { this, *it };
            call (**it);
        }
    }

private:
    mutable std::mutex lock;
    std::vector<ListenerType*> listeners;

    VDanteListenerList (const VDanteListenerList&) = delete;
    VDanteListenerList& operator= (const VDanteListenerList&) = delete;
};
