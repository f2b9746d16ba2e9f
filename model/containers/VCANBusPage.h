#pragma once

#include <cstdint>

/**
    A control panel page of a panel on a DSP device's CAN bus: the CAN panel pages
    implement it, so that a container can tell which bus IDs its pages already use
    (`VBaseContainer::VisCANBusIDFree`). Message thread only.
*/
class VCANBusPage
{
public:
    virtual ~VCANBusPage() = default;

    /** The page's CAN bus ID (0 to 15 in use). */
    virtual uint8_t VgetCANBusID() const = 0;
};
