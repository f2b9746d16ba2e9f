#pragma once

#include <juce_core/juce_core.h>

class VControlBaseComponent;
class VControlComponentListener;

/**
    The views of one panel control, told when the control becomes usable or not and
    when its value changes: the last registered first, and a view that leaves while
    being told is not called again. A view is held once; none is owned. Message
    thread only.
*/
class VControlListenerList
{
public:
    /** Adds a view (null and one held already change nothing). */
    void Vadd (VControlComponentListener* listener);
    /** Removes a view where it is held. */
    void Vremove (VControlComponentListener* listener);

    void VnotifyOnlineState (VControlBaseComponent& control, bool usable);
    void VnotifyValueChanged (VControlBaseComponent& control);

private:
    juce::Array<VControlComponentListener*> listeners;
};
