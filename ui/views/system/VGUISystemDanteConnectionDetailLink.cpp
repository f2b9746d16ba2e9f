/*
 * Draws a Dante subscription as a small square where its transmit column crosses its receive row,
 * and turns a left-button release on it into an unsubscribe request. mouseUp sets the model's
 * removalPending flag and sends a change message; the view recolours itself later, when
 * VupdateBounds finds the flag differs from the shown state. Hovering goes through the model link
 * to light the channels at both ends. The square can be placed once both end views are known and
 * give a position for their point.
 */
#include "ui/views/system/VGUISystemDanteConnectionDetailLink.h"

#include "core/VLog.h"
#include "model/connectivity/VIO.h"
#include "model/devices/frame/VBaseDevice.h"
#include "model/system/VSystemIO.h"
#include "model/system/VSystemLink.h"
#include "ui/views/core/VGUIConnectivityComponent.h"
#include "ui/views/system/VGUISystemDanteConnectionDetailIO.h"

namespace
{
/** The model link's receive point: the destination component's input at its index. */
VSystemDanteConnectionDetailIO* danteLinkReceivePoint (VLink* link)
{
    // Accepts null, so mouseUp can look up the receive point before it checks the model.
    return link != nullptr ? dynamic_cast<VSystemDanteConnectionDetailIO*> (link->VgetDestinationIO()) : nullptr;
}
} // namespace

VGUISystemDanteConnectionDetailLink::VGUISystemDanteConnectionDetailLink (VComponent* model)
    : VGUISystemLink (model)
{
}

VSystemDanteConnectionDetailLink* VGUISystemDanteConnectionDetailLink::VgetDanteLinkModel() const
{
    return dynamic_cast<VSystemDanteConnectionDetailLink*> (VgetModelObject());
}

void VGUISystemDanteConnectionDetailLink::vapplyFill()
{
    // The drawn state is remembered in shownRemovalPending, so VupdateBounds can compare it with
    // the model and refill on a change alone.
    auto* model = VgetDanteLinkModel();
    shownRemovalPending = model != nullptr && model->removalPending;
    setFill (juce::FillType (juce::Colour (shownRemovalPending ? removalColour : subscribedColour)));
}

void VGUISystemDanteConnectionDetailLink::VobjectInitialize()
{
    VGUISystemLink::VobjectInitialize();
    vapplyFill();
    setStrokeThickness (1.0f);
    setInterceptsMouseClicks (true, false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // VrefreshFromDataModel computes a route for a link whose shape is routeNone; this link sets a
    // shape of its own and has no bends.
    routeShape = danteRouteShape;
    routePointCount = 0;
}

void VGUISystemDanteConnectionDetailLink::VupdatePathPosition()
{
    auto* source = sourceView.getComponent();
    auto* destination = destinationView.getComponent();
    if (source == nullptr || destination == nullptr)
        return;

    // The x comes from the source and the y from the destination: a source point at (100, 20) and
    // a destination point at (10, 60) put the square's top left corner at (100, 60). If either
    // position is unavailable the old path stays.
    int sx = 0, sy = 0, dx = 0, dy = 0;
    if (! source->VgetOutputPointContainerStartPosition (VgetSourceIOIndex(), sx, sy))
        return;
    if (! destination->VgetInputPointContainerStartPosition (VgetDestinationIOIndex(), dx, dy))
        return;

    juce::Path square;
    square.addRectangle ((float) sx, (float) dy, (float) squareSize, (float) squareSize);
    setPath (square.createPathWithRoundedCorners (4.0f));
}

void VGUISystemDanteConnectionDetailLink::VupdateBounds()
{
    auto* model = VgetDanteLinkModel();
    if (model != nullptr && model->removalPending != shownRemovalPending)
        vapplyFill();
    VGUILink::VupdateBounds();
}

void VGUISystemDanteConnectionDetailLink::vsetThumbVisible (bool visible)
{
    if (visible == VisThumbVisible())
        return;
    // The base applies its own wire colour and width first, so the stroke of the square has to be
    // set after it.
    VGUISystemLink::vsetThumbVisible (visible);
    setStrokeFill (juce::FillType (juce::Colour (visible ? selectedStrokeColour : strokeColour)));
    setStrokeThickness (visible ? 4.0f : 1.0f);
}

bool VGUISystemDanteConnectionDetailLink::VreConnectGUILinks()
{
    if (! VGUILink::VreConnectGUILinks())
        return false;
    // Reached after a successful connection, so the pending marker stays on the receive point
    // while the link is not yet attached.
    if (auto* destination = destinationView.getComponent())
        if (auto* point = dynamic_cast<VGUISystemDanteConnectionDetailIO*> (destination->VgetInputPoint (VgetDestinationIOIndex())))
            point->VclearPendingConnection();
    return true;
}

void VGUISystemDanteConnectionDetailLink::vhighlightEnds (bool on)
{
    auto* link = dynamic_cast<VLink*> (VgetModelObject());
    if (link == nullptr)
        return;
    // The two ends are looked up separately, so one that is missing does not keep the other from
    // lighting.
    if (auto* source = dynamic_cast<VSystemDanteConnectionDetailIO*> (link->VgetSourceIO()))
        source->VsetHighlight (on);
    if (auto* receive = danteLinkReceivePoint (link))
        receive->VsetHighlight (on);
}

void VGUISystemDanteConnectionDetailLink::mouseEnter (const juce::MouseEvent&)
{
    vhighlightEnds (true);
}

void VGUISystemDanteConnectionDetailLink::mouseExit (const juce::MouseEvent&)
{
    vhighlightEnds (false);
}

// The empty press and drag handlers keep the base class's handling from running; the square acts
// on release.
void VGUISystemDanteConnectionDetailLink::mouseDown (const juce::MouseEvent&)
{
}

void VGUISystemDanteConnectionDetailLink::mouseDrag (const juce::MouseEvent&)
{
}

void VGUISystemDanteConnectionDetailLink::mouseUp (const juce::MouseEvent& event)
{
    if (! event.mods.isLeftButtonDown())
        return;

    auto* model = VgetDanteLinkModel();
    auto* receive = danteLinkReceivePoint (model);
    auto* device = VGUISystemDanteConnectionDetailIO::VgetDetailDeviceOf (receive);
    if (model == nullptr || device == nullptr)
    {
        VUtility::VlogMessage (1, "VGUISystemDanteConnectionDetailLink::mouseUp: Cannot obtain dante information to "
                                  "remove link. Abort!");
        return;
    }
    // Only a Dante-capable physical device is sent the request; either way the square
    // shows the removal until the model link goes.
    device->VconfigClearDeviceReceiveChannel (model->VgetDestinationIndex());
    // The flag is set before the message goes out, so whoever reacts to the message reads the new
    // state.
    model->removalPending = true;
    model->VsendChangeMessage();
}

bool VGUISystemDanteConnectionDetailLink::hitTest (int, int)
{
    // The whole bounding rectangle takes the mouse, the cut-off corners included.
    return true;
}

juce::Rectangle<float> VGUISystemDanteConnectionDetailLink::getDrawableBounds() const
{
    // Names the toolkit's class directly, so an override in a class between is passed over.
    return juce::DrawablePath::getDrawableBounds();
}
