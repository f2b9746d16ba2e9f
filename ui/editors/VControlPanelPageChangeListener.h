#pragma once

#include <juce_core/juce_core.h>

/**
    What a control display asks of the panel that hosts it when one of its page
    buttons is pressed: show another page, or log the operator out of the page or
    of the whole panel. The hosting panel decides what a request means (a page that
    does not exist, a panel without a password).

    Registered with `VControlDisplay::VaddPageChangeListener`; not owned by the
    display, which must be told with `VremovePageChangeListener` before the listener
    goes. Message thread only.
*/
class VControlPanelPageChangeListener
{
public:
    virtual ~VControlPanelPageChangeListener() = default;

    /** A page button asks for the page of that name. */
    virtual void VcontrolPanelPageChangeRequest (const juce::String& pageName) = 0;
    /** A page-logout button was pressed. */
    virtual void VpageLogoutRequest() = 0;
    /** A panel-logout button was pressed. */
    virtual void VpanelLogoutRequest() = 0;
};
