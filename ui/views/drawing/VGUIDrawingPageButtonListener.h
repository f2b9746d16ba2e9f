#pragma once

#include <juce_core/juce_core.h>

/** What the page and logout button views ask of the control display that shows
    them, on the release that follows a press there. */
class VGUIDrawingPageButtonListener
{
public:
    virtual ~VGUIDrawingPageButtonListener() = default;
    virtual void VpageButtonClicked (const juce::String& pageName) = 0;
    virtual void VpageLogoutClicked() = 0;
    virtual void VpanelLogoutClicked() = 0;
};
