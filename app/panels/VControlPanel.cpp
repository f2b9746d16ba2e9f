/*
 * Shows one control display in a titled, scrollable panel and keeps its device binding, live
 * reading, preset marks and zoom in step with the panel's state. `VsetEditor` swaps displays
 * through `vdetachDisplay`, which also ends the life of an owned one. Most updates walk the
 * display's control views with `forEachControlView`. Live reading has to stop before the controls
 * are bound to another device and may start again only afterwards.
 */
#include "app/panels/VControlPanel.h"

#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VExpandableControlPanelContainer.h"
#include "model/connectivity/VComponentEditingAttributes.h"
#include "ui/editors/VBaseEditor.h"
#include "ui/editors/VPollingEditor.h"
#include "ui/editors/VSelectableDisplay.h"
#include "ui/views/controls/VGUIControlComponent.h"

#include <cmath>

namespace
{
/** Calls `visit` with every control view of the display and its control model. */
template <typename Visit>
void forEachControlView (VSelectableDisplay& display, Visit&& visit)
{
    // Children that are no control views, and views without a control model, are skipped, so
    // `visit` can use both references without a check.
    for (int i = 0; i < display.VgetChildCount(); ++i)
        if (auto* view = dynamic_cast<VGUIControlComponent*> (display.VgetChild (i)))
            if (auto* control = view->VgetControlModel())
                visit (*view, *control);
}
} // namespace

VControlPanel::VControlPanel (VBaseTitleBarPanel* parentPanel)
    : VBaseTitleBarPanel (parentPanel, plainTitleBar)
{
}

VControlPanel::~VControlPanel()
{
    // The display has to leave the content component and drop this panel from its listeners while
    // both objects still exist.
    vdetachDisplay();
}

//==============================================================================
void VControlPanel::vsetDisplayPolling (VSelectableDisplay* display, bool showing, bool online)
{
    // The cast gives null for a null display as well as for one that does not poll, so callers
    // pass `controlDisplay` unchecked.
    if (auto* polling = dynamic_cast<VPollingEditor*> (display))
        polling->VsetPollingActive (online, showing);
}

void VControlPanel::VupdatePolling()
{
    vsetDisplayPolling (controlDisplay, VisPanelShowing(), VgetOnlineState() == 1);
}

void VControlPanel::VshowPanel()
{
    VBaseTitleBarPanel::VshowPanel();
    // Polling depends on `VisPanelShowing`, so it is worked out after the base class has handled
    // the change; `VhidePanel` follows the same order.
    VupdatePolling();
}

void VControlPanel::VhidePanel()
{
    VBaseTitleBarPanel::VhidePanel();
    VupdatePolling();
}

void VControlPanel::VpanelActivatedHandler (VBaseTitleBarPanel* panel)
{
    VBaseTitleBarPanel::VpanelActivatedHandler (panel);
    if (panel != this && controlDisplay != nullptr)
        controlDisplay->VresetSelectionLists();
}

//==============================================================================
void VControlPanel::vdetachDisplay()
{
    // Counting down keeps the remaining indexes valid while children are removed.
    if (auto* content = VgetContent())
        for (int i = content->getNumChildComponents(); --i >= 0;)
            content->removeChildComponent (i);
    if (controlDisplay == nullptr)
        return;
    vsetDisplayPolling (controlDisplay, false, false);
    controlDisplay->removeChangeListener (this);
    controlDisplay->VremoveSelectableDisplayListener (this);
    // The member is cleared before the deletion, so anything that runs from the display's
    // destructor finds no display here. `ownsDisplay` counts as it stands now, not as it stood
    // when the display was attached.
    auto* old = controlDisplay;
    controlDisplay = nullptr;
    if (ownsDisplay)
        delete old;
}

void VControlPanel::VsetEditor (VSelectableDisplay* display)
{
    // Without this test, setting the same display again would delete it when owned and then attach
    // a dead pointer. Null goes on, because it means detach.
    if (display == controlDisplay && display != nullptr)
        return;
    vdetachDisplay();
    controlDisplay = display;
    if (display == nullptr)
        return;

    if (VgetScrollWindow() != nullptr)
    {
        display->addChangeListener (this);
        display->VaddSelectableDisplayListener (this);
        if (auto* bar = VgetTitleBar())
        {
            // Only a `VBaseEditor` that says it is not zoomable loses the slider; a display of
            // another kind gets it.
            auto* zoomFlag = dynamic_cast<VBaseEditor*> (display);
            if (zoomFlag == nullptr || zoomFlag->VisZoomable())
                bar->VshowZoomSlider();
            else
                bar->VhideZoomSlider();
        }
        if (auto* content = VgetContent())
        {
            content->addAndMakeVisible (*display);
            if (auto* shown = display->VgetContainer())
                content->setSize (shown->VgetContainerWidth(), shown->VgetContainerHeight());
        }
    }
    if (ownsDisplay)
        display->VinstantiateContainerGUIComponent();
    VapplyStoredZoom();
}

void VControlPanel::VapplyStoredZoom()
{
    // While online the stored zoom is not applied, so the display keeps the scale it has.
    if (VgetOnlineState() == 1 || controlDisplay == nullptr)
        return;
    if (auto* attributes = VgetEditingAttributes())
        vscaleDisplay (*controlDisplay, (float) attributes->scale);
}

//==============================================================================
void VControlPanel::vremapDisplay (VSelectableDisplay& display, uint64_t deviceKey, VDeviceGenericParameterID* record)
{
    forEachControlView (display, [deviceKey, record] (VGUIControlComponent& view, VControlBaseComponent&) {
        // Key 0 stands for no device, so the controls are unbound.
        if (deviceKey != 0)
            view.VremapControlToNewDevice (deviceKey, record);
        else
            view.VunmapControlFromDevice();
    });
}

void VControlPanel::VsetOnlineState (int online, uint64_t deviceKey, VDeviceGenericParameterID* deviceRecord)
{
    // Both conditions are needed: online with key 0 is not live. Reading stops before the base
    // class stores the new state and the controls are re-bound, and starts again as the last step,
    // so no poll runs against a half-changed binding.
    const bool live = online == 1 && deviceKey != 0;
    if (! live)
        vsetDisplayPolling (controlDisplay, VisPanelShowing(), false);

    VBaseTitleBarPanel::VsetOnlineState (online, deviceKey, deviceRecord);

    if (controlDisplay != nullptr)
        vremapDisplay (*controlDisplay, online == 1 ? deviceKey : 0, deviceRecord);

    if (live)
        vsetDisplayPolling (controlDisplay, VisPanelShowing(), true);
}

//==============================================================================
void VControlPanel::VshowPresetMembership (int presetIndex)
{
    if (controlDisplay == nullptr)
        return;
    // Only the low 16 bits count, so 65736 (65536 + 200) clears the marks just as 200 does.
    const int index = presetIndex & 0xffff;
    forEachControlView (*controlDisplay, [index] (VGUIControlComponent& view, VControlBaseComponent& control) {
        // The order matters: the control is asked for a preset value only when the index is a real
        // one and the control is controllable.
        const bool mark = index != noPresetIndex && control.VisControllable() && control.VhasPresetValue (index);
        view.VsetPresetMemberMark (mark);
    });
}

void VControlPanel::VupdatePresetIndicators()
{
    if (controlDisplay == nullptr)
        return;
    forEachControlView (*controlDisplay, [] (VGUIControlComponent& view, VControlBaseComponent& control) {
        view.VsetPresetDataMark (control.VhasParameter3rdPartyName());
    });
}

void VControlPanel::VmarkLayoutModified()
{
    auto* page = controlDisplay != nullptr ? dynamic_cast<VExpandableControlPanelContainer*> (controlDisplay->VgetContainer())
                                           : nullptr;
    if (page == nullptr)
        return;
    for (int i = 0; i < page->VgetChildCount(); ++i)
        if (auto* element = dynamic_cast<VComponent*> (page->VgetChild (i)))
            element->VsetModified (true);
}

//==============================================================================
void VControlPanel::vscaleDisplay (VSelectableDisplay& display, float zoom)
{
    // NaN, infinity, zero and negative factors are refused, since they would give a transform or a
    // content size that cannot be used.
    if (! std::isfinite (zoom) || zoom <= 0.0f)
        return;
    auto* shown = display.VgetContainer();
    if (shown == nullptr)
        return;
    const int w = shown->VgetContainerWidth();
    const int h = shown->VgetContainerHeight();
    // The transform does the scaling, so the bounds stay unscaled while the content takes the
    // scaled size. An 800 by 600 container at zoom 0.5 keeps 800 by 600 bounds inside a 400 by 300
    // content.
    display.setTransform (juce::AffineTransform::scale (zoom));
    display.setBounds (0, 0, w, h);
    if (auto* content = display.getParentComponent())
        content->setSize ((int) ((float) w * zoom), (int) ((float) h * zoom));
}

void VControlPanel::VsetZoomFactor (float zoom)
{
    auto* window = VgetScrollWindow();
    if (controlDisplay != nullptr && window != nullptr)
    {
        // The old factor is read before the base class stores the new one at the end. If it is
        // unusable, 1.0 stands in, which also avoids a division by zero.
        const float before = std::isfinite (VgetZoomFactor()) && VgetZoomFactor() > 0.0f ? VgetZoomFactor() : 1.0f;
        const auto position = window->getViewPosition();
        vscaleDisplay (*controlDisplay, zoom);
        // The scroll offset grows with the content, so the same spot stays at the top left: offset
        // 100 at zoom 0.5 becomes 200 at zoom 1.0. The content is resized first, because the view
        // cannot scroll past its present size.
        if (std::isfinite (zoom) && zoom > 0.0f)
            window->setViewPosition ((int) ((float) position.x * zoom / before), (int) ((float) position.y * zoom / before));
    }
    VBaseTitleBarPanel::VsetZoomFactor (zoom);
}
