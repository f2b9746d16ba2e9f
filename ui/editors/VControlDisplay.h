#pragma once

#include "ui/editors/VControlPanelBackground.h"
#include "ui/editors/VControlPanelPageChangeListener.h"
#include "ui/editors/VPollingEditor.h"
#include "ui/editors/VSelectableDisplay.h"
#include "ui/views/drawing/VGUIDrawingPageButtonListener.h"

class VControlPanelContainer;

/** Creator of the run-time display: the context is the page as a `VBaseContainer*`. */
VBaseObject* VcreateControlDisplayObject (void* context);

/**
    The run-time display of a control panel page, where pages are operated rather
    than edited. It is in run mode (online mode 1) from construction to destruction:
    every view it takes is shown in run mode and binds its own control. The page's
    picture is rescaled to the page size and painted over the whole component, also
    when the hosting panel gives the component another size.

    The page and logout buttons of the page report to the display, which passes
    each request on to its page-change listeners (the panels that host it), the last
    registered first; a listener may remove itself or another during the call.

    Listeners are not owned. The display joins the page-button views it takes and
    leaves them before it lets them go, and before it is destroyed, so no view ever
    keeps it. Message thread only.
*/
class VControlDisplay : public VSelectableDisplay,
                        public VGUIDrawingPageButtonListener,
                        public VPollingEditor
{
public:
    explicit VControlDisplay (VBaseContainer* container);
    ~VControlDisplay() override;

    //==============================================================================
    // Display operations

    /** The display's; every view is shown in run mode, a page button also reports
        here (once). */
    void VaddChild (VBaseObject* child) override;
    /** A page button stops reporting here first; then the display's. */
    void VremoveChild (VBaseObject* child) override;
    /** Does nothing: the display stays in run mode. */
    void VsetOnlineMode (int) override {}

    void VbackgroundChanged (const juce::String& colourText, const juce::String& imageName) override;
    /** Reloads the picture and derives the fill from the colour text, then repaints. */
    void VcontainerChangedHandler (const juce::String& colourText);

    //==============================================================================
    // Page-change listeners

    /** Adds the listener once; null is ignored. */
    void VaddPageChangeListener (VControlPanelPageChangeListener* listener)     { pageChangeListeners.Vadd (listener); }
    void VremovePageChangeListener (VControlPanelPageChangeListener* listener)  { pageChangeListeners.Vremove (listener); }
    int VgetPageChangeListenerCount() const noexcept                            { return pageChangeListeners.Vsize(); }

    //==============================================================================
    // VGUIDrawingPageButtonListener

    void VpageButtonClicked (const juce::String& pageName) override;
    void VpageLogoutClicked() override;
    void VpanelLogoutClicked() override;

    //==============================================================================
    // State and juce::Component

    VControlPanelContainer* VgetPage() const noexcept        { return page; }
    bool VisMeterReading() const noexcept                   { return meterReading; }
    const VControlPanelBackground& VgetBackground() const noexcept { return background; }

    /** The picture over the clip area (scaled when the component's size is not the
        picture's), then the display's painting. */
    void paint (juce::Graphics& g) override;

protected:
    void vpollingActiveChanged (bool active) override;

private:
    void applyBackground (const juce::String& colourText);
    void leavePageButtons();

    VControlPanelContainer* page = nullptr;
    VControlPanelBackground background;
    bool meterReading = false;
    VListenerArray<VControlPanelPageChangeListener> pageChangeListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlDisplay)
};
