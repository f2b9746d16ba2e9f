#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

class VBorelineMiniPanelConfig;

/**
    A control of a second-line mini panel. When the mini panel page compiles itself,
    each such control writes its records into the page's configuration after its
    parameters were pointed at the project's devices. Message thread only.
*/
class VMiniPanelControl
{
public:
    virtual ~VMiniPanelControl() = default;

    /** Appends the control's 64-byte records at the configuration's fill count while
        it is below the area size (a control sent to all devices writes one set per
        device of `deviceIDs`, the project's DSP devices). False when a record did
        not fit. */
    virtual bool VwriteMiniPanelRecord (const juce::Array<uint64_t>& deviceIDs, VBorelineMiniPanelConfig& buffer) = 0;
};
