#pragma once

#include <cstdint>

class VControlGraphComponent;

/**
    Told by a graph control when the values of its curves change: its view registers
    with `VControlGraphComponent::VaddGraphListener`. A graph calls its listeners on
    the message thread, the last registered first; listeners are not owned.
*/
class VControlGraphComponentListener
{
public:
    virtual ~VControlGraphComponentListener() = default;

    /** The values of one curve (graph type 0 to 9) changed, or of every curve when
        `curve` is `VControlGraphComponent::allCurves`; then the band counts may have
        changed too. */
    virtual void VgraphCurveChanged (VControlGraphComponent* control, int32_t curve) = 0;
};
