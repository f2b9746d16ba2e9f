/*
 * Registers listeners as plain pointers in one array and forwards both notifications through the
 * shared newest-first helper.
 */
#include "control/panel/VControlListenerList.h"

#include "control/panel/VControlComponentListener.h"
#include "net/VListenerCalls.h"

void VControlListenerList::Vadd (VControlComponentListener* listener)
{
    // Repeated registration leaves one entry.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void VControlListenerList::Vremove (VControlComponentListener* listener)
{
    VUtility::VremoveListener (listeners, listener);
}

void VControlListenerList::VnotifyOnlineState (VControlBaseComponent& control, bool usable)
{
    // The state is captured by value, so one round reports the same state throughout, even if a
    // listener changes the control meanwhile.
    VUtility::VcallListenersNewestFirst (listeners, [&control, usable] (VControlComponentListener& l) { l.VcontrolOnlineStateChanged (&control, usable); });
}

void VControlListenerList::VnotifyValueChanged (VControlBaseComponent& control)
{
    VUtility::VcallListenersNewestFirst (listeners, [&control] (VControlComponentListener& l) { l.VcontrolValueChanged (&control); });
}
