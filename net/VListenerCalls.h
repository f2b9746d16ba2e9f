#pragma once

#include <juce_core/juce_core.h>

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
