/*
 * Turns a panel page into a live, operable display by combining three flows. Child views enter
 * through the add path, which puts them in mode 1 and hooks up page buttons; the remove path and
 * the destructor undo the hook. Button clicks come back as listener calls and are fanned out to
 * the page-change listeners. Background changes reload the picture, derive the fill from it and
 * repaint, and painting maps the picture onto the component's current size.
 */
#include "ui/editors/VControlDisplay.h"

#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VControlPanelContainer.h"
#include "ui/views/controls/VGUIControlComponent.h"
#include "ui/views/drawing/VGUIDrawingPageButtonComponent.h"

VBaseObject* VcreateControlDisplayObject (void* context)
{
    // The cast from `void*` is unchecked and adjusts nothing, so the context must have been
    // converted to `VBaseContainer*` before it was passed as `void*`.
    return static_cast<VComponent*> (new VControlDisplay (static_cast<VBaseContainer*> (context)));
}

VControlDisplay::VControlDisplay (VBaseContainer* shownContainer)
    : VSelectableDisplay (shownContainer),
      page (dynamic_cast<VControlPanelContainer*> (shownContainer))
{
    // The page is null when the container is null or of another type; no picture is loaded then.
    if (page != nullptr)
    {
        background.Vreload (*page, { page->VgetContainerWidth(), page->VgetContainerHeight() });
        applyBackground (page->VgetBackgroundColour());
        repaint();
    }
    // Called by its qualified name because this class's own override does nothing.
    VSelectableDisplay::VsetOnlineMode (1);
}

VControlDisplay::~VControlDisplay()
{
    // The views outlive this part of the display a little: none may report here.
    leavePageButtons();
    background.Vrelease();
}

void VControlDisplay::leavePageButtons()
{
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* button = dynamic_cast<VGUIDrawingPageButtonComponent*> (VgetChild (i)))
            button->VremovePageButtonListener (this);
}

//==============================================================================
void VControlDisplay::VaddChild (VBaseObject* child)
{
    VSelectableDisplay::VaddChild (child);
    if (auto* view = dynamic_cast<VGUIComponent*> (child))
        view->VsetDisplayMode (1, false);
    if (auto* button = dynamic_cast<VGUIDrawingPageButtonComponent*> (child))
        button->VaddPageButtonListener (this);
}

void VControlDisplay::VremoveChild (VBaseObject* child)
{
    if (auto* button = dynamic_cast<VGUIDrawingPageButtonComponent*> (child))
        button->VremovePageButtonListener (this);
    VSelectableDisplay::VremoveChild (child);
}

void VControlDisplay::vpollingActiveChanged (bool active)
{
    meterReading = active;
    // Only views in display mode 1 that have a control model are switched; the others are passed
    // over.
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* view = dynamic_cast<VGUIControlComponent*> (VgetChild (i)); view != nullptr && view->VgetDisplayMode() == 1)
            if (auto* control = view->VgetControlModel())
                control->VenableProxyMeterReading (active);
}

//==============================================================================
void VControlDisplay::VpageButtonClicked (const juce::String& pageName)
{
    pageChangeListeners.VcallNewestFirst ([&pageName] (VControlPanelPageChangeListener& l) { l.VcontrolPanelPageChangeRequest (pageName); });
}

void VControlDisplay::VpageLogoutClicked()
{
    pageChangeListeners.VcallNewestFirst ([] (VControlPanelPageChangeListener& l) { l.VpageLogoutRequest(); });
}

void VControlDisplay::VpanelLogoutClicked()
{
    pageChangeListeners.VcallNewestFirst ([] (VControlPanelPageChangeListener& l) { l.VpanelLogoutRequest(); });
}

//==============================================================================
void VControlDisplay::VbackgroundChanged (const juce::String& colourText, const juce::String&)
{
    VcontainerChangedHandler (colourText);
}

void VControlDisplay::VcontainerChangedHandler (const juce::String& colourText)
{
    // The picture must be reloaded before the fill is derived, because the fill depends on whether
    // a picture is loaded. Without a page only the fill changes.
    if (page != nullptr)
        background.Vreload (*page, { page->VgetContainerWidth(), page->VgetContainerHeight() });
    applyBackground (colourText);
    repaint();
}

void VControlDisplay::applyBackground (const juce::String& colourText)
{
    // The display never shows the grid, so the tile is left alone.
    const auto fill = VControlPanelBackground::VderiveFill (colourText, background.VisLoaded());
    if (fill.colourSet)
        VsetBackgroundColour (fill.colour);
    else
        VclearBackgroundColour();
}

void VControlDisplay::paint (juce::Graphics& g)
{
    // The size checks also keep the scale divisions below from dividing by zero.
    if (background.VisLoaded() && getWidth() > 0 && getHeight() > 0)
    {
        const auto clip = g.getClipBounds();
        auto source = clip;
        const int imageWidth = background.VgetWidth(), imageHeight = background.VgetHeight();
        if (imageWidth != getWidth() || imageHeight != getHeight())
        {
            // Maps the clip from component to picture coordinates, truncating to whole pixels. An
            // 800 x 600 picture in a 400 x 300 component gives a scale of 2, so the clip (10, 20,
            // 100, 50) reads the source (20, 40, 200, 100).
            const double sx = (double) imageWidth / getWidth(), sy = (double) imageHeight / getHeight();
            source = { (int) (clip.getX() * sx), (int) (clip.getY() * sy), (int) (clip.getWidth() * sx), (int) (clip.getHeight() * sy) };
        }
        g.drawImage (background.VgetImage(), clip.getX(), clip.getY(), clip.getWidth(), clip.getHeight(),
                     source.getX(), source.getY(), source.getWidth(), source.getHeight());
    }
    // Runs last, so whatever the base paints lands on top of the picture.
    VSelectableDisplay::paint (g);
}
