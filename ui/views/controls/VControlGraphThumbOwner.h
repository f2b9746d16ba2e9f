#pragma once

/**
    What a graph thumb needs of the graph control view that holds it: the view turns
    a band handle's gestures into band values and sends them.

    Actions of `VgraphThumbMouseAction`: 0 a press on the centre handle (dx, dy carry
    the handle's centre in the graph: the drag origin; the band becomes the active
    one), 2 a coalesced drag of the centre (dx, dy: the distance from the press over
    the speed divisor), 1 the release (the origin is forgotten). A drag of a side
    handle instead reports its new side value (0 at the rest position, growing as the
    handle is pulled away from the centre, at most 100) through
    `VgraphThumbSideValueChanged`. Message thread only; the view owns its thumbs.
*/
class VControlGraphThumbOwner
{
public:
    virtual ~VControlGraphThumbOwner() = default;

    virtual void VgraphThumbMouseAction (int action, int thumbType, int curve, int band, double dx, double dy) = 0;
    virtual void VgraphThumbSideValueChanged (int thumbType, int curve, int band, double value) = 0;
};
