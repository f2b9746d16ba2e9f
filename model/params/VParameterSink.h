#pragma once

#include "model/params/VParameterBinding.h"

/** How a value is to be delivered: forced even when unchanged, after a send delay
    (-1: the sink's own), and (where the sink stores values) as the control's integer. */
struct VSendOptions
{
    bool force = false;
    int64_t delayMs = -1;
    bool storeAsInteger = false;
};

/**
    Where a control's values go and come from, so that the control does not know
    whether it talks to a device or edits a design: online, one proxy per parameter;
    offline, the current values of the DSP module the control is bound to. The
    control picks one when it goes online or offline and sends only through it.
    Message thread only.
*/
class VParameterSink
{
public:
    virtual ~VParameterSink() = default;

    /** Delivers a value to every parameter; false when there is nowhere to deliver it. */
    virtual bool Vsend (const VBoundValue& value, const VSendOptions& options) = 0;
    /** The value held for the first parameter; false (value untouched) when none is held. */
    virtual bool VreadCurrent (juce::var& value) const = 0;
};
