#pragma once

#include <cstdint>

/**
    A panel item that draws per-band curves (the graph control): an expandable page
    gives it the band count of the module it expands for. Message thread only.
*/
class VBandCountElement
{
public:
    virtual ~VBandCountElement() = default;

    /** Takes the number of bands the item shows. */
    virtual void VsetBandCount (int32_t count) = 0;
};
