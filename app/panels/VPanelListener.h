#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    What a workspace panel reports to its owner: the main component for the top-level
    panels, the parent editor panel for child panels. The panel passes itself as its
    `juce::Component` part. Called on the message thread, the last registered
    listener first; a listener may remove itself during the call.
*/
class VPanelListener
{
public:
    virtual ~VPanelListener() = default;

    /** The panel's save button was pressed. */
    virtual void VpanelSaveHandler (juce::Component* panel) = 0;
    /** The panel's close button was pressed. */
    virtual void VpanelCloseHandler (juce::Component* panel) = 0;
    /** The panel (or a panel nested in it) became the active one. */
    virtual void VpanelActivatedHandler (juce::Component* panel) = 0;
    /** Module presets were stored or removed under this preset index. */
    virtual void VpresetChangedHandler (int presetIndex) = 0;
};
