#pragma once

class VSelectableDisplay;

/**
    What a selectable display tells the workspace panel that hosts it. The display
    calls its listeners from the last registered to the first, on the message thread;
    a listener may remove itself during the call.
*/
class VSelectableDisplayListener
{
public:
    virtual ~VSelectableDisplayListener() = default;

    /** The selection of the display changed (also after a lasso that selected nothing). */
    virtual void VselectionChanged (VSelectableDisplay* display) = 0;
    /** Module presets of the selection were stored or removed under this index. */
    virtual void VpresetChanged (int presetIndex) = 0;
    /** A swipe on the background: 0 up, 1 down, 2 left, 3 right. */
    virtual void VswipeGesture (int direction) = 0;
    /** Ctrl with the mouse wheel: +0.01 or -0.01. */
    virtual void VzoomStep (float delta) = 0;
};
