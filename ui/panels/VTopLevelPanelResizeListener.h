#pragma once

/**
    What a side panel tells the window or panel that places it when its wanted size
    changed: it collapsed, expanded or was given another width, so the owner lays its
    panels out again and reads the new state from the panel itself.

    The code names the sender: 0 the left side panel (palette), 1 the right side panel
    (property panel), 2 a page selector inside a multi-page editor panel. A receiver
    ignores codes it does not handle.

    Panels keep their listeners in an array (not owned, no duplicates) and call them
    from the last registered to the first on the message thread; a listener may
    remove itself during the call.
*/
class VTopLevelPanelResizeListener
{
public:
    /** Sender codes. */
    enum
    {
        leftSidePanel = 0,
        rightSidePanel = 1,
        pageSelector = 2
    };

    virtual ~VTopLevelPanelResizeListener() = default;

    virtual void VtopLevelPanelResizedHandler (int code) = 0;
};
