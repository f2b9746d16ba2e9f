#pragma once

namespace juce { class Component; }

/**
    What a display needs to tell IO point views and link views apart from the other
    views, and to handle them, without knowing their classes.

    The IO point view class derives from `VGUIIOFace`, the link view class from
    `VGUILinkFace`, and the connectivity view class (the views that own IO points)
    from `VGUIConnectivityFace`, each besides `VGUIComponent`. A display finds them
    with a cast from the `VGUIComponent` a request names. Message thread only.
*/
class VGUIIOFace
{
public:
    virtual ~VGUIIOFace() = default;
};

/** A link view: its drawable component and the marking of its whole route. */
class VGUILinkFace
{
public:
    virtual ~VGUILinkFace() = default;

    /** The link's component (the drawn path), placed on the display by the display. */
    virtual juce::Component& VgetLinkComponent() = 0;

    /** Marks every bend and both ends selected; the link reports its ends to its
        listeners through `VguiLinkStartEndSelectRequestHandler`. */
    virtual void VselectWholeLink() = 0;
};

/** A view that owns IO point views and with them the link views that start there. */
class VGUIConnectivityFace
{
public:
    virtual ~VGUIConnectivityFace() = default;

    /** Re-attaches the link views of the view's IO points after the views were made;
        false when a link could not be attached. */
    virtual bool VreAttachGUILinks() = 0;
};
