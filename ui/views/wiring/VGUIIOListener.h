#pragma once

class VGUIComponent;

/**
    How an IO point view reports to the view that owns it.

    An IO point view (`VGUIIO`) has no display listener of its own: its owner (a
    `VGUIConnectivityComponent`) registers as its only IO listener and forwards each
    call to its own display listeners. The order of declaration is the slot order
    (1 to 9) and must not change. The argument is the IO point view (slots 3 to 6,
    8, 9) or the link view (slot 7). Message thread only.
*/
class VGUIIOListener
{
public:
    virtual ~VGUIIOListener() = default;

    /** 1: sent before a selection request. */
    virtual void VguiIOBeginChangeHandler (VGUIComponent* ioView) = 0;
    /** 2: the point's object changed. */
    virtual void VguiIOComponentChangedHandler (VGUIComponent* ioView) = 0;
    /** 3 to 6: deselect, select, add to and toggle in the IO point selection. */
    virtual void VguiIODeSelectRequestHandler (VGUIComponent* ioView) = 0;
    virtual void VguiIOSelectRequestHandler (VGUIComponent* ioView) = 0;
    virtual void VguiIOMultipleSelectRequestHandler (VGUIComponent* ioView) = 0;
    virtual void VguiIOToggleSelectRequestHandler (VGUIComponent* ioView) = 0;
    /** 7: a link view at the point leaves the display. */
    virtual void VguiIOLinkRemovedHandler (VGUIComponent* linkView) = 0;
    /** 8: a notification with two numbers (IO point views do not send it). */
    virtual void VguiIONotifyHandler (VGUIComponent* ioView, int x, int y) = 0;
    /** 9: a query with two numbers, answered through `target` (IO point views do not send it). */
    virtual void VguiIOQueryHandler (VGUIComponent* ioView, int x, int y, VGUIComponent*& target) = 0;
};
