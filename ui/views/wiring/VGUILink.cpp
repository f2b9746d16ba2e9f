/*
 * Shows one model link as a wire of horizontal and vertical segments on a grid of ten, or as two
 * short stubs with name tags. The route lives in plain fields: it is read from the model, computed
 * from the positions of both end views when there is none, turned into a path, and written back.
 * Ends are found by component ID and must be connected before a route can be computed. Mouse
 * presses and drags do not move bends directly: they ask the listeners to move the selection, and
 * a move then needs a begin call, size calls and a closing call in that order. Two gesture flags
 * are shared by all link views.
 */
#include "ui/views/wiring/VGUILink.h"

#include "core/VLog.h"
#include "ui/widgets/VPopupMenuPlacement.h"
#include "model/connectivity/VIO.h"
#include "model/connectivity/VLink.h"
#include "model/containers/VBaseContainer.h"
#include "model/object/VObjectTypeTable.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/views/core/VGUIConnectivityComponent.h"
#include "ui/views/core/VGUIEditorHost.h"
#include "ui/views/core/VViewMath.h"
#include "ui/views/wiring/VGUIIO.h"

// The static_cast checks nothing, so the context must have been a VComponent pointer when it
// became a void pointer; a pointer to another base of the same object could hold a different
// address. The caller receives a plain new object.
VBaseObject* VcreateGUILinkObject (void* context)
{
    return new VGUILink (static_cast<VComponent*> (context));
}

namespace
{
/** Far beyond any display, and far enough from the int range that no sum of two
    positions and a distance overflows. */
constexpr int maxCoordinateLink = 1 << 24;

/** Positions come from files and from views placed by files. */
int limitCoordinateLink (int value)
{
    return juce::jlimit (-maxCoordinateLink, maxCoordinateLink, value);
}

/** Down to the grid, as integer division does (toward zero). */
int truncateToGridLink (int value)
{
    // The limit is applied first, then the last digit is dropped toward zero: 137 gives 130 and
    // -137 gives -130.
    return limitCoordinateLink (value) / 10 * 10;
}

/** To the nearest grid line, as (v + 5) / 10 x 10 with integer division. */
int roundToGridLink (int value)
{
    // For positions from zero up, 34 gives 39 / 10 = 3 and so 30, while 35 gives 40; a value
    // already on the grid, such as 40, stays.
    return (value + 5) / 10 * 10;
}

/** The one bend gesture the mouse can make at a time, shared by all link views. */
struct VLinkGestureFlags
{
    bool pointMove = false;      // a drag moves link bends through the display
    bool pointPressed = false;   // the mouse went down on a bend
};

VLinkGestureFlags& linkGestureFlags()
{
    // Built on first use and kept for the life of the process, so a press handled by one link view
    // is also seen when another view redraws itself during the same move.
    static VLinkGestureFlags flags;
    return flags;
}

// The limits may come in either order and do not count themselves; when both are equal nothing
// lies between them. Bend insertion relies on this to refuse a position exactly on a corner.
bool strictlyBetweenLink (int value, int a, int b)
{
    return value > juce::jmin (a, b) && value < juce::jmax (a, b);
}

bool betweenLink (int value, int a, int b)
{
    return value >= juce::jmin (a, b) && value <= juce::jmax (a, b);
}

bool withinLink (juce::Point<int> a, juce::Point<int> b, int distance)
{
    // Each axis is tested by itself, so the reach is a square: with a distance of 5, an offset of
    // (5, 5) still counts.
    return std::abs (a.x - b.x) <= distance && std::abs (a.y - b.y) <= distance;
}

/** Where a straight wire from a to b crosses the vertical line at x, between top and bottom. */
bool lineCrossesSideLink (juce::Point<int> a, juce::Point<int> b, int x, int top, int bottom)
{
    // A vertical wire is settled first because the interpolation below divides by the difference
    // in x. It counts when it lies on x and its span touches the range from top to bottom.
    if (a.x == b.x)
        return a.x == x && juce::jmax (a.y, b.y) >= top && juce::jmin (a.y, b.y) <= bottom;
    if (! betweenLink (x, a.x, b.x))
        return false;
    // Linear interpolation in doubles, so the product cannot overflow an int. From (0, 0) to (100,
    // 50) the wire meets x = 40 at y = 0 + 50 * 40 / 100 = 20.
    const double y = a.y + (double) (b.y - a.y) * (double) (x - a.x) / (double) (b.x - a.x);
    return y >= (double) top && y <= (double) bottom;
}

// Subtracted from a bend's position on both axes to place its thumb: a bend at (120, 80) has its
// thumb at (116, 76).
constexpr int thumbOffsetLink = 4;
const juce::Colour linkThumbColour (0xffff0000u);
const juce::Colour tagSelectedColour (0xffff0000u);
const juce::Colour tagUnselectedColour (0xffb22222u);

// The first three numbers are looked up with VgetMessageText and the last three with
// VgetCaptionText, so a number must be used with the table it belongs to.
enum LinkTexts
{
    tagPromptMessage = 430,
    tagTitleMessage = 431,
    tagTakenMessage = 432,
    breakIntoTagCaption = 887,
    resumeWireCaption = 888,
    deleteCaption = 89
};
} // namespace

VGUILink::VGUILink (VComponent* modelObject)
    : VGUIComponent (modelObject)
{
    // A drawable takes no clicks of its own; the wire does.
    setInterceptsMouseClicks (true, false);
}

VGUILink::~VGUILink()
{
    // No end point may keep this view after it is gone.
    vleaveEnds();
    // Tag labels have this view as a mouse listener and thumbs were given it when made, so both go
    // while the view is still whole.
    vdeleteTagLabels();
    vdeleteThumbs();
}

VLink* VGUILink::vgetLinkModel() const
{
    // The cast gives null both without a model and for a model that is no VLink, which is why the
    // methods here test the result before using it.
    return dynamic_cast<VLink*> (VgetModelObject());
}

//==============================================================================
void VGUILink::VobjectInitialize()
{
    // The fill is fully transparent so that only the stroke shows; an opaque fill would paint the
    // area that a bent wire encloses.
    setFill (juce::FillType (juce::Colour (0x00000000u)));
    setStrokeFill (juce::FillType (juce::Colour (0xff000000u)));
    setStrokeThickness (1.0f);
    highlighted = false;

    wholeLinkSelected = false;
    sourceEndSelected = destinationEndSelected = false;
    routePointSelected.fill (false);
    sourceX = sourceY = destinationX = destinationY = 0;
    routeX.fill (0);
    routeY.fill (0);
    routeShape = routeNone;
    routePointCount = 0;
    sourceKind = 0;
    originX = originY = 0;
    wireTag = false;
    tagText = {};
    rememberedRoute = {};
    routeComputed = false;
    vdeleteTagLabels();
    vdeleteThumbs();
    moveStart = {};
    anchorX = anchorY = 0;
    moveBase = {};
    // VreConnectGUILinks looks these views up again. Until then the position readers answer false
    // and vcomputeRoute returns without touching the route.
    sourceView = destinationView = nullptr;
    destinationPoint = nullptr;
    cachedEditor = nullptr;

    sourceComponentID = destinationComponentID = 0;
    sourceIOIndex = destinationIOIndex = 0;
    if (auto* link = vgetLinkModel())
    {
        sourceComponentID = link->VgetSourceID();
        destinationComponentID = link->VgetDestinationID();
        sourceIOIndex = link->VgetSourceIndex();
        destinationIOIndex = link->VgetDestinationIndex();
    }

    VGUIComponent::VobjectInitialize();
}

void VGUILink::VobjectClone (VBaseObject*, bool)
{
    VUtility::VlogMessage (1, "VGUILink::VobjectClone: Does NOT support object clone for GUI Link!");
}

//==============================================================================
// Requests

void VGUILink::VtriggerContainerAutoSelectNewComponent (bool)
{
    VUtility::VlogMessage (1, "VGUILink::VtriggerContainerAutoSelectNewComponent: Should not be called. Programming error!");
}

void VGUILink::VtriggerContainerMultiObjectUndo (bool)
{
    VUtility::VlogMessage (1, "VGUILink::VtriggerContainerMultiObjectUndo: Should not be called. Programming error!");
}

// The bends are marked before the listeners are called, because vsetThumbVisible, which a display
// may call in answer, reads these marks to decide which thumbs show. The request itself stands
// between the begin notification and the changed notification.
void VGUILink::VrequestSelect()
{
    VsetAllPointsSelected (true);
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiComponentNotificationHandler (this); });
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiLinkSelectRequestHandler (this); });
    vcallListeners ([this] (VGUIComponentListener& l) { l.VcomponentChangedHandler (this); });
}

void VGUILink::VrequestToggleSelect()
{
    // The new bend marks are the opposite of the current selected mark: a selected link loses
    // them, an unselected one gets them on every slot.
    VsetAllPointsSelected (! VisThumbVisible());
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiComponentNotificationHandler (this); });
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiLinkToggleSelectRequestHandler (this); });
    vcallListeners ([this] (VGUIComponentListener& l) { l.VcomponentChangedHandler (this); });
}

void VGUILink::VnotifyBeginChange()
{
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiComponentNotificationHandler (this); });
}

// Sends the bare request and leaves the bend marks as they are. A caller that needs the
// notifications around it can send them with VnotifyBeginChange and VnotifyComponentChanged.
void VGUILink::VrequestMultipleSelect()
{
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiLinkMultipleSelectRequestHandler (this); });
}

void VGUILink::VnotifyComponentChanged()
{
    vcallListeners ([this] (VGUIComponentListener& l) { l.VcomponentChangedHandler (this); });
}

void VGUILink::VrequestDeSelect()
{
    VsetAllPointsSelected (false);
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiComponentNotificationHandler (this); });
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiLinkDeSelectRequestHandler (this); });
    vcallListeners ([this] (VGUIComponentListener& l) { l.VcomponentChangedHandler (this); });
}

//==============================================================================
// Model, display and marks

void VGUILink::VrefreshFromDataModel()
{
    // A route stored in the model is kept as it is; one is computed only when the model says there
    // is none. Reading must come first, since it sets the shape that is tested here.
    VobtainDataFromModel();
    if (routeShape == routeNone)
        vcomputeRoute();
    VupdatePathPosition();
}

void VGUILink::VdetachFromDisplay()
{
    vdeleteThumbs();
}

void VGUILink::VupdateBounds()
{
    // Both results are taken before the test so that a source that was read does not keep the
    // destination from being updated. A successful update already redraws the path and writes the
    // model, so the extra redraw is for the case where neither end could be read.
    const bool sourceRead = VupdateSourcePosition();
    const bool destinationRead = VupdateDestinationPosition();
    if (! sourceRead && ! destinationRead)
        VupdatePathPosition();
}

VComponent* VGUILink::VgetParentComponent()
{
    // The parent is the point view that owns this link, and its answer is the display of the
    // point's owner. A null answer is not kept as final: the next call asks again.
    if (cachedEditor == nullptr)
        if (auto* point = dynamic_cast<VGUIComponent*> (VgetParent()))
            cachedEditor = point->VgetParentComponent();
    return cachedEditor;
}

void VGUILink::vsetThumbVisible (bool visible)
{
    // An unchanged mark does nothing, not even a thumb rebuild. That is why mouseDown calls
    // vrebuildThumbs itself when a link that was already selected changes its marked bends.
    if (visible == VisThumbVisible())
        return;
    VGUIComponent::vsetThumbVisible (visible);
    if (visible)
    {
        // The link counts as wholly selected when each bend in use is marked. A straight link has
        // no bends, so the loop does not run and the answer stays true.
        wholeLinkSelected = true;
        for (int n = 0; n < routePointCount; ++n)
            wholeLinkSelected = wholeLinkSelected && routePointSelected[(size_t) n];
    }
    else
    {
        wholeLinkSelected = false;
        routePointSelected.fill (false);
    }
    vrebuildThumbs (visible);
    repaint();
}

// Sets both end marks directly and sends one request; going through VsetSourceEndSelected and
// VsetDestinationEndSelected would send two. Slots beyond the route are marked too, which does no
// harm because readers stop at routePointCount.
void VGUILink::VselectWholeLink()
{
    wholeLinkSelected = true;
    routePointSelected.fill (true);
    sourceEndSelected = destinationEndSelected = true;
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiLinkStartEndSelectRequestHandler (this); });
}

void VGUILink::VsetSourceEndSelected (bool selected)
{
    sourceEndSelected = selected;
    // The deselect request is sent only once neither end is marked. If the source mark goes while
    // the destination mark stays, the listeners get the select request again.
    if (! sourceEndSelected && ! destinationEndSelected)
        vcallListeners ([this] (VGUIComponentListener& l) { l.VguiLinkStartEndDeSelectRequestHandler (this); });
    else
        vcallListeners ([this] (VGUIComponentListener& l) { l.VguiLinkStartEndSelectRequestHandler (this); });
}

void VGUILink::VsetDestinationEndSelected (bool selected)
{
    destinationEndSelected = selected;
    if (! sourceEndSelected && ! destinationEndSelected)
        vcallListeners ([this] (VGUIComponentListener& l) { l.VguiLinkStartEndDeSelectRequestHandler (this); });
    else
        vcallListeners ([this] (VGUIComponentListener& l) { l.VguiLinkStartEndSelectRequestHandler (this); });
}

void VGUILink::VsetHighlighted (bool on)
{
    highlighted = on;
    const juce::Colour colour (on ? 0xffff0000u : 0xff000000u);
    // The old colour is compared before it is replaced. Colour and thickness change together, red
    // at 4 or black at 1, so the colour alone tells whether a repaint is needed.
    const bool colourChanged = getStrokeFill().colour != colour;
    setStrokeFill (juce::FillType (colour));
    setStrokeThickness (on ? 4.0f : 1.0f);
    if (colourChanged)
        repaint();
}

//==============================================================================
// Ends

uint16_t VGUILink::VgetSourceComponentID()
{
    // The model's answer wins and is kept for the time when there is no model. An ID that
    // VdisconnectGUILinks set to 0 therefore comes back with the next call while the model link
    // still exists. The three getters that follow work the same way.
    if (auto* link = vgetLinkModel())
        sourceComponentID = link->VgetSourceID();
    return sourceComponentID;
}

uint16_t VGUILink::VgetDestinationComponentID()
{
    if (auto* link = vgetLinkModel())
        destinationComponentID = link->VgetDestinationID();
    return destinationComponentID;
}

int VGUILink::VgetSourceIOIndex()
{
    if (auto* link = vgetLinkModel())
        sourceIOIndex = link->VgetSourceIndex();
    return sourceIOIndex;
}

int VGUILink::VgetDestinationIOIndex()
{
    if (auto* link = vgetLinkModel())
        destinationIOIndex = link->VgetDestinationIndex();
    return destinationIOIndex;
}

VGUIConnectivityComponent* VGUILink::VgetSourceView() const noexcept
{
    return sourceView.getComponent();
}

VGUIConnectivityComponent* VGUILink::VgetDestinationView() const noexcept
{
    return destinationView.getComponent();
}

VGUIIO* VGUILink::VgetDestinationPoint() const noexcept
{
    return destinationPoint.getComponent();
}

juce::Point<int> VGUILink::VgetRoutePoint (int n) const noexcept
{
    // The bound is the number of slots, not the number of bends in use, so an unused slot answers
    // with whatever it holds. Outside the slots the answer is (0, 0).
    if (n < 0 || n >= maxRoutePoints)
        return {};
    return { routeX[(size_t) n], routeY[(size_t) n] };
}

juce::Label* VGUILink::VgetTagLabel (int end) const
{
    return (end == 0 || end == 1) ? tagLabels[(size_t) end].get() : nullptr;
}

void VGUILink::vforgetEnd (VGUIIO* point)
{
    // Only the point the link currently ends at can make it forget its end; a late call from a
    // point it has already left changes nothing. The point is not called back, since it is the one
    // that is letting go.
    if (point == nullptr || point != destinationPoint.getComponent())
        return;
    destinationPoint = nullptr;
    destinationView = nullptr;
}

void VGUILink::vsetDestinationPoint (VGUIIO* point)
{
    // A link ends at one point: the one it leaves lets go of it.
    auto* previous = destinationPoint.getComponent();
    // Attaching again to the same point must not take this branch, or that point would drop a link
    // that still ends there.
    if (previous != nullptr && previous != point)
        previous->VforgetLink (this);
    destinationPoint = point;
}

void VGUILink::vleaveEnds()
{
    // Quiet: used when the view goes, whatever the points hold.
    if (destinationPoint != nullptr)
        destinationPoint->VforgetLink (this);
    // The parent is the point that owns this view. Taking the view out of the owner's sets here
    // keeps the owner from deleting it a second time.
    if (auto* owner = dynamic_cast<VGUIIO*> (VgetParent()))
        owner->VforgetLink (this);
    destinationPoint = nullptr;
    destinationView = sourceView = nullptr;
}

void VGUILink::VdisconnectGUILinks()
{
    // The end views are asked to disconnect by index, so each index is set to 0 only after its
    // call. Once both view pointers are cleared, a second call does nothing.
    if (destinationView != nullptr)
    {
        if (sourceKind == 1)
            destinationView->VdisconnectInOutDestPoint (destinationIOIndex, this);
        else
            destinationView->VdisconnectInputPoint (destinationIOIndex, this);
        destinationComponentID = 0;
        destinationIOIndex = 0;
        destinationView = nullptr;
        destinationPoint = nullptr;
    }
    if (sourceView != nullptr)
    {
        if (sourceKind == 1)
            sourceView->VdisconnectInOutSourcePoint (sourceIOIndex, this);
        else
            sourceView->VdisconnectOutputPoint (sourceIOIndex, this);
        sourceComponentID = 0;
        sourceIOIndex = 0;
        sourceView = nullptr;
    }
}

void VGUILink::VdeleteModelLink()
{
    if (sourceView == nullptr)
        return;
    // An in/out source sits among its owner's input points, so kind 1 looks there and kind 0 among
    // the output points.
    auto* point = sourceKind == 1 ? sourceView->VgetInputPoint (sourceIOIndex) : sourceView->VgetOutputPoint (sourceIOIndex);
    if (point == nullptr)
        return;
    // The point passes the request to the model. When the model deletes the link, the point
    // removes and deletes this view, so no member may be touched after either call.
    if (sourceKind == 1)
        point->VdeleteInputAndOutputSourceLink (VgetModelObject());
    else
        point->VdeleteOutputLink (VgetModelObject());
}

bool VGUILink::vreadSourcePosition (int& px, int& py)
{
    if (sourceView == nullptr)
        return false;
    // An in/out source is placed on its owner's input side, hence the input position for kind 1.
    // The callers pass local variables, so the fields keep their last values when a read fails.
    const bool read = sourceKind == 1 ? sourceView->VgetInputPointContainerPosition (sourceIOIndex, px, py)
                                      : sourceView->VgetOutputPointContainerPosition (sourceIOIndex, px, py);
    if (! read)
        return false;
    // Point positions need not lie on the grid but wires do: a point at (137, 52) gives a wire end
    // at (130, 50).
    px = truncateToGridLink (px);
    py = truncateToGridLink (py);
    return true;
}

bool VGUILink::vreadDestinationPosition (int& px, int& py)
{
    if (destinationView == nullptr || ! destinationView->VgetInputPointContainerPosition (destinationIOIndex, px, py))
        return false;
    px = truncateToGridLink (px);
    py = truncateToGridLink (py);
    return true;
}

bool VGUILink::VupdateSourcePosition()
{
    int px = 0, py = 0;
    if (! vreadSourcePosition (px, py))
        return false;
    sourceX = px;
    sourceY = py;
    // The first bend takes the source's height so that the first segment stays horizontal. If the
    // source moves from y = 40 to y = 70, bend 0 moves to 70 and keeps its x. This happens before
    // the shape check, which may store the route for later.
    if (routePointCount > 0)
        routeY[0] = sourceY;
    if (vcheckStraightRoute())
        vcomputeRoute();
    VupdatePathPosition();
    VupdateSizePositionToDataModel();
    return true;
}

bool VGUILink::VupdateDestinationPosition()
{
    int px = 0, py = 0;
    if (! vreadDestinationPosition (px, py))
        return false;
    destinationX = px;
    destinationY = py;
    // The last bend follows the destination's height in the same way as the first follows the
    // source, so the segment into the destination stays horizontal.
    if (routePointCount > 0)
        routeY[(size_t) routePointCount - 1] = destinationY;
    if (vcheckStraightRoute())
        vcomputeRoute();
    VupdatePathPosition();
    VupdateSizePositionToDataModel();
    return true;
}

//==============================================================================
// Route

void VGUILink::vsetRouteShape (int shape)
{
    // Each two further segments need two more bends: three segments have 2, five have 4, seven
    // have 6. A straight or absent route has none. The coordinates are left for the caller to
    // fill.
    routeShape = shape;
    routePointCount = shape == routeThreeSegments ? 2 : shape == routeFiveSegments ? 4 : shape == routeSevenSegments ? 6 : 0;
}

bool VGUILink::vcheckStraightRoute()
{
    // Answers whether the route must change its shape: a straight one when the ends are no longer
    // level, a three segment one when they have become level. Longer routes keep their shape. The
    // test has a side effect, as it stores a three segment route before giving it up.
    const bool level = sourceY == destinationY;
    if (routeShape == routeStraight)
        return ! level;
    if (routeShape == routeThreeSegments)
    {
        if (! level)
            return false;
        // Kept so that the wire can return to its old lane. With a lane at x = 200 and both ends
        // at y = 80, the wire becomes straight; when the source then moves to y = 120,
        // vcomputeRoute brings back the bends as (200, 120) and (200, 80).
        rememberedRoute.valid = true;
        rememberedRoute.shape = routeShape;
        rememberedRoute.count = routePointCount;
        rememberedRoute.x = routeX;
        rememberedRoute.y = routeY;
        rememberedRoute.selected = routePointSelected;
        return true;
    }
    return false;
}

void VGUILink::vcomputeRoute()
{
    if (sourceView == nullptr || destinationView == nullptr)
        return;

    int dx = 0, dy = 0, sx = 0, sy = 0;
    // Both ends are read into local variables first, so a failure at either one leaves the fields
    // and the route untouched.
    if (! vreadDestinationPosition (dx, dy) || ! vreadSourcePosition (sx, sy))
        return;
    sourceX = sx;
    sourceY = sy;
    destinationX = dx;
    destinationY = dy;

    // This must follow the four assignments above, because vcheckStraightRoute compares the
    // fields. A route that was computed and still suits its ends skips the whole choice below and
    // is only rounded and written to the model.
    const bool keepRoute = routeComputed && ! vcheckStraightRoute();
    if (! keepRoute)
    {
        // Level ends alone are not enough for a straight wire: the destination must also lie to
        // the right. Otherwise a route remembered a moment ago is taken straight back.
        if (dy == sy && sx < dx)
        {
            vsetRouteShape (routeStraight);
        }
        else if (rememberedRoute.valid)
        {
            routeShape = rememberedRoute.shape;
            routePointCount = rememberedRoute.count;
            routeX = rememberedRoute.x;
            routeY = rememberedRoute.y;
            routePointSelected = rememberedRoute.selected;
            if (routePointCount > 0)
            {
                // The remembered bends keep their x, but the ends may have moved since, so the
                // outer bends take the current heights.
                routeY[0] = sy;
                routeY[(size_t) routePointCount - 1] = dy;
            }
            rememberedRoute = {};
        }
        else
        {
            auto* source = sourceView.getComponent();
            auto* destination = destinationView.getComponent();
            // One vertical lane between the ends is enough here. With the source at (100, 40), the
            // destination at (300, 90) and a lane found at 130, the bends are (130, 40) and (130,
            // 90).
            if (sx < dx || sourceKind == 1)
            {
                int lane = 0;
                if (sx < dx)
                {
                    lane = sourceKind == 0 ? source->VfindOutputLaneRightOf (sx + 20) : source->VfindInputLaneFrom (sx - 20);
                    // The source proposes a lane and the destination says whether one of its own
                    // wires already uses it; a refused lane is the start of the next search. The
                    // number of tries is bounded, and when it runs out the last lane is taken even
                    // if it is used.
                    for (int tries = 0; tries < VGUIConnectivityComponent::maxLaneTries && destination->VisInputVerticalLaneUsed (lane); ++tries)
                        lane = sourceKind == 0 ? source->VfindOutputLaneRightOf (lane) : source->VfindInputLaneFrom (lane);
                }
                else
                {
                    // An in/out source that is not left of its destination swaps the roles: the
                    // destination proposes lanes, starting 20 left of the source, and the source
                    // says which are used.
                    lane = destination->VfindInputLaneFrom (sx - 20);
                    for (int tries = 0; tries < VGUIConnectivityComponent::maxLaneTries && source->VisInputVerticalLaneUsed (lane); ++tries)
                        lane = destination->VfindInputLaneFrom (lane);
                }
                vsetRouteShape (routeThreeSegments);
                routeX[0] = lane; routeY[0] = sy;
                routeX[1] = lane; routeY[1] = dy;
            }
            else
            {
                // A wire looping back: right of the source, around it, into the
                // destination from its left.
                const int xs = source->VfindOutputLaneRight (sx + 20);
                // The wire passes above the source only when the destination lies higher; for
                // level ends it goes below.
                const bool above = dy < sy;
                int yh = above ? source->VfindLaneAbove (-1) : source->VfindLaneBelow (-1);
                for (int tries = 0; tries < VGUIConnectivityComponent::maxLaneTries && destination->VisInputHorizontalLaneUsed (yh); ++tries)
                    yh = above ? source->VfindLaneAbove (yh) : source->VfindLaneBelow (yh);
                // Whether the horizontal lane runs between the heights of the two ends decides
                // which of the destination's two lane searches is used for the last vertical
                // segment.
                const bool between = (yh > sy && yh < dy) || (yh > dy && yh < sy);
                int xt = between ? destination->VfindInputLaneLeft() : destination->VfindInputLaneLeftDescending();
                // The lane may not go past the left edge of the display, where x is 0.
                xt = juce::jmax (xt, 0);

                vsetRouteShape (routeFiveSegments);
                // With the source at (400, 100), the destination at (200, 60) and lanes at x =
                // 430, y = 30 and x = 170, the bends are (430, 100), (430, 30), (170, 30) and
                // (170, 60).
                routeX[0] = xs; routeY[0] = sy;
                routeX[1] = xs; routeY[1] = yh;
                routeX[2] = xt; routeY[2] = yh;
                routeX[3] = xt; routeY[3] = dy;
            }
        }
        // Also written to the model as its has-bends flag, from which VobtainDataFromModel sets
        // this field again, so a later refresh keeps the route.
        routeComputed = true;
    }

    // Runs for kept and remembered routes as well, so a bend that came from the model off the grid
    // is moved onto it: x = 137 becomes 140.
    for (int n = 0; n < maxRoutePoints; ++n)
    {
        routeX[(size_t) n] = roundToGridLink (routeX[(size_t) n]);
        routeY[(size_t) n] = roundToGridLink (routeY[(size_t) n]);
    }
    VupdateSizePositionToDataModel();
}

//==============================================================================
// Drawing

void VGUILink::vrecomputeOrigin()
{
    // The smallest x and the smallest y are taken separately and may come from different vertices:
    // a source at (100, 80) and a destination at (300, 40) give (100, 40).
    originX = juce::jmin (sourceX, destinationX);
    originY = juce::jmin (sourceY, destinationY);
    for (int n = 0; n < routePointCount && n < maxRoutePoints; ++n)
    {
        originX = juce::jmin (originX, routeX[(size_t) n]);
        originY = juce::jmin (originY, routeY[(size_t) n]);
    }
}

void VGUILink::vdeleteTagLabels()
{
    // A juce component leaves its parent when it is deleted, so resetting the pointer also takes
    // the label off the editor.
    for (auto& label : tagLabels)
        label.reset();
}

void VGUILink::VupdatePathPosition()
{
    originX = juce::jmin (sourceX, destinationX);
    originY = juce::jmin (sourceY, destinationY);

    auto* host = dynamic_cast<VGUIEditorHost*> (VgetParentComponent());
    auto* editorComponent = host != nullptr ? host->VgetEditorComponent() : nullptr;
    // The labels need the editor's component as their parent. Without one the old path stays,
    // although the origin has already been set.
    if (editorComponent == nullptr)
    {
        VUtility::VlogMessage (1, "VGUILink->VupdatePathPosition : Null container to show label");
        return;
    }

    juce::Path path;
    if (wireTag)
    {
        // Two separate sub-paths, one stub at each end, with no line between them. The bends are
        // not drawn, but their coordinates stay in the fields.
        path.startNewSubPath ((float) sourceX, (float) sourceY);
        path.lineTo ((float) (sourceX + tagStubLength), (float) sourceY);
        path.startNewSubPath ((float) (destinationX - tagStubLength), (float) destinationY);
        path.lineTo ((float) destinationX, (float) destinationY);

        for (auto& label : tagLabels)
            if (label == nullptr)
            {
                label = std::make_unique<juce::Label> (juce::String(), juce::String());
                label->setColour (juce::Label::backgroundColourId, juce::Colour (0xffff0000u));
                label->setColour (juce::Label::textColourId, juce::Colour (0xffffffffu));
                label->setText (tagText, juce::dontSendNotification);
                label->setTooltip (tagText);
                label->setJustificationType (juce::Justification::centred);
                // A press on a tag is a press on the wire (the label keeps its tooltip).
                label->addMouseListener (this, false);
                label->setVisible (true);
                // The editor's component becomes the parent but not the owner: the unique_ptr in
                // this view still decides how long the label lives. An existing label is used
                // again and only moved below.
                editorComponent->addAndMakeVisible (*label);
            }
        // The source tag begins where its stub ends and runs right; the destination tag ends where
        // its stub begins, so each tag sits on the outer side of its end point.
        tagLabels[0]->setBounds (sourceX + tagStubLength, sourceY - 5, tagLabelWidth, tagLabelHeight);
        tagLabels[1]->setBounds (destinationX - tagStubLength - tagLabelWidth, destinationY - 5, tagLabelWidth, tagLabelHeight);
    }
    else
    {
        path.startNewSubPath ((float) sourceX, (float) sourceY);
        for (int n = 0; n < routePointCount && n < maxRoutePoints; ++n)
        {
            path.lineTo ((float) routeX[(size_t) n], (float) routeY[(size_t) n]);
            originX = juce::jmin (originX, routeX[(size_t) n]);
            originY = juce::jmin (originY, routeY[(size_t) n]);
        }
        path.lineTo ((float) destinationX, (float) destinationY);
        vdeleteTagLabels();
    }

    // Only the drawn path has rounded corners. The bends in the fields stay sharp, and hit testing
    // works on the fields, not on this path.
    setPath (path.createPathWithRoundedCorners (10.0f));

    const auto& flags = linkGestureFlags();
    // Outside a bend gesture the thumbs are placed by vrebuildThumbs or at the end of a move, so
    // an ordinary redraw leaves them alone.
    if (flags.pointMove || flags.pointPressed)
        VplaceThumbs();
}

//==============================================================================
// Re-connection

bool VGUILink::VreConnectGUILinks()
{
    auto* display = VgetParentComponent();
    auto* container = dynamic_cast<VBaseContainer*> (display);
    // The display must be both: the container in which the end views are found by ID, and an
    // editor.
    if (container == nullptr || dynamic_cast<VGUIEditorHost*> (display) == nullptr)
    {
        VUtility::VlogMessage (1, "VGUILink::VreConnectGUILinks: Error connecting GUI link. No editor found!");
        return false;
    }

    const auto sourceID = VgetSourceComponentID();
    // An ID of 0 or a lookup that finds nothing keeps the view known so far. A different view than
    // before is accepted, but logged.
    if (sourceID != 0)
        if (auto* found = dynamic_cast<VGUIConnectivityComponent*> (container->VgetChildByCompID (sourceID)))
        {
            if (sourceView != nullptr && sourceView.getComponent() != found)
                VUtility::VlogMessage (2, "VGUILink::VreConnectGUILinks: Reconnecting with a different source object");
            sourceView = found;
        }

    const auto destinationID = VgetDestinationComponentID();
    const int destinationIndex = VgetDestinationIOIndex();
    // Called for its effect alone: it copies the current source index from the model into the
    // field that the position readers use.
    VgetSourceIOIndex();
    VGUIConnectivityComponent* destination = destinationView.getComponent();
    if (destinationID != 0)
        if (auto* found = dynamic_cast<VGUIConnectivityComponent*> (container->VgetChildByCompID (destinationID)))
        {
            if (destination != nullptr && destination != found)
                VUtility::VlogMessage (2, "VGUILink::VreConnectGUILinks: Reconnecting with a different destination object");
            destination = found;
        }

    const juce::String idText (destinationID);
    // In/out points are found among the input points too, so one lookup serves both kinds of
    // destination.
    auto* point = destination != nullptr ? destination->VgetInputPoint (destinationIndex) : nullptr;
    if (point == nullptr)
    {
        VUtility::VlogMessageString (1, "VGUILink::VreConnectGUILinks: Input point index Not found for ID :" + idText);
        return false;
    }

    // The point's behaviour decides how it holds the link: an in/out point can take several links
    // that end there, an input has room for one. An output cannot be a destination and is refused.
    const int pointBehaviour = point->VgetIOBehaviour();
    if (pointBehaviour == VGUIIO::inOutBehaviour)
    {
        if (! destination->VconnectInOutDestPoint (destinationIndex, this))
        {
            VUtility::VlogMessageString (1, "VGUILink::VreConnectGUILinks: Error connecting inout for destination object :" + idText);
            return false;
        }
    }
    else if (pointBehaviour != VGUIIO::inputBehaviour)
    {
        VUtility::VlogMessageString (1, "VGUILink::VreConnectGUILinks: Invlid type. Error connecting inputs for destination ID :" + idText);
        return false;
    }
    else if (! destination->VconnectInputPoint (destinationIndex, this))
    {
        VUtility::VlogMessageString (1, "VGUILink::VreConnectGUILinks: Error connecting inputs for destination object :" + idText);
        return false;
    }

    // Set only after the point has accepted the link, so a failed connection leaves the earlier
    // destination view in place.
    destinationView = destination;
    return true;
}

//==============================================================================
// Model transfer

void VGUILink::VobtainDataFromModel()
{
    auto* link = vgetLinkModel();
    if (link != nullptr)
    {
        sourceComponentID = link->VgetSourceID();
        destinationComponentID = link->VgetDestinationID();
        sourceIOIndex = link->VgetSourceIndex();
        destinationIOIndex = link->VgetDestinationIndex();
        sourceKind = link->VisInOut() ? 1 : 0;
        routeShape = link->VgetRouteType();
        // The count comes from stored data and is used to index the arrays, so it is limited to
        // the slots there are; a negative count becomes 0.
        routePointCount = juce::jlimit (0, (int) maxRoutePoints, (int) link->VgetBendCount());
        const auto start = link->VgetStartPosition();
        const auto end = link->VgetEndPosition();
        sourceX = limitCoordinateLink (start.x);
        sourceY = limitCoordinateLink (start.y);
        destinationX = limitCoordinateLink (end.x);
        destinationY = limitCoordinateLink (end.y);
        // Stored bends count as a computed route, which lets vcomputeRoute keep them instead of
        // choosing new lanes.
        routeComputed = link->VhasBends();
        for (int n = 0; n < maxRoutePoints; ++n)
        {
            const auto bend = link->VgetBendPoint (n);
            routeX[(size_t) n] = limitCoordinateLink (bend.x);
            routeY[(size_t) n] = limitCoordinateLink (bend.y);
        }
        wireTag = link->VisTagged();
        tagText = link->VgetTagName();
        if (wireTag)
            for (auto& label : tagLabels)
                if (label != nullptr)
                {
                    label->setText (tagText, juce::dontSendNotification);
                    label->setTooltip (tagText);
                }
    }
    vrecomputeOrigin();
    // The bends may have changed in number or place, so the thumbs are made anew for the current
    // selection. Without a model the fields keep their values and this step still runs.
    vrebuildThumbs (VisThumbVisible());
}

void VGUILink::VupdateSizePositionToDataModel()
{
    // Copies the route without calling VsetModified. The edits do that themselves, in
    // VmarkModelChangedIfMoved and in the tag methods.
    auto* link = vgetLinkModel();
    if (link == nullptr)
        return;
    link->VsetStartPosition (sourceX, sourceY);
    link->VsetEndPosition (destinationX, destinationY);
    link->VsetRouteType (routeShape);
    link->VsetInOut (sourceKind == 1);
    link->VsetHasBends (routeComputed);
    // Slots the route no longer uses are cleared, so no file keeps a bend it lost.
    for (int n = 0; n < maxRoutePoints; ++n)
    {
        const bool used = n < routePointCount;
        link->VsetBendPoint (n, used ? routeX[(size_t) n] : 0, used ? routeY[(size_t) n] : 0);
    }
}

//==============================================================================
// Editing: marks, thumbs and the shared gesture flags

bool VGUILink::VisPointMoveActive()     { return linkGestureFlags().pointMove; }
bool VGUILink::VisPointPressed()        { return linkGestureFlags().pointPressed; }

void VGUILink::VresetPointGesture()
{
    // Clears both flags for all link views at once. No listener is told, so a move already begun
    // gets no end call from here.
    linkGestureFlags() = {};
}

void VGUILink::VsetAllPointsSelected (bool selected)
{
    // Changes the marks only. The thumbs follow with the next vrebuildThumbs, VplaceThumbs or
    // VshowSelectedThumbs.
    routePointSelected.fill (selected);
}

bool VGUILink::VisRoutePointSelected (int n) const noexcept
{
    return n >= 0 && n < routePointCount && n < maxRoutePoints && routePointSelected[(size_t) n];
}

VGUIThumb* VGUILink::VgetThumb (int n) const
{
    return n >= 0 && n < maxRoutePoints ? thumbs[(size_t) n].get() : nullptr;
}

juce::Component* VGUILink::vgetEditorComponent()
{
    auto* host = dynamic_cast<VGUIEditorHost*> (VgetParentComponent());
    return host != nullptr ? host->VgetEditorComponent() : nullptr;
}

int VGUILink::vgetSelectedLinkCount()
{
    auto* host = dynamic_cast<VGUIEditorHost*> (VgetParentComponent());
    // Without an editor the answer is 0, so the tests for exactly one selected link fail and
    // neither bends nor tags are offered.
    return host != nullptr ? host->VgetSelectedLinkCount() : 0;
}

void VGUILink::vdeleteThumbs()
{
    // A thumb leaves the editor's component as it is deleted.
    for (auto& thumb : thumbs)
        thumb.reset();
}

void VGUILink::vrebuildThumbs (bool show)
{
    auto* editorComponent = vgetEditorComponent();
    // The old thumbs go even when there is no editor to hold new ones. Only a request to show
    // thumbs is worth a log entry in that case, since hiding has nothing left to do.
    vdeleteThumbs();
    if (editorComponent == nullptr)
    {
        if (show)
            VUtility::VlogMessage (1, "VGUILink->vsetThumbVisible : Null container to show Thumb");
        return;
    }

    // A tagged wire has no thumbs: its labels show the selection by their background, brighter
    // when selected.
    if (wireTag)
    {
        for (auto& label : tagLabels)
            if (label != nullptr)
                label->setColour (juce::Label::backgroundColourId, show ? tagSelectedColour : tagUnselectedColour);
        return;
    }
    if (! show)
        return;

    // Each bend in use gets a thumb, also an unmarked one, which stays hidden. VplaceThumbs and
    // VshowSelectedThumbs can then show it later without making anything.
    for (int n = 0; n < routePointCount && n < maxRoutePoints; ++n)
    {
        auto& thumb = thumbs[(size_t) n];
        thumb = std::make_unique<VGUIThumb> (VGUIThumb::linkMove, linkThumbColour, this);
        thumb->VsetThumbIndex (n);
        thumb->VsetThumbPosition (routeX[(size_t) n] - thumbOffsetLink, routeY[(size_t) n] - thumbOffsetLink);
        editorComponent->addChildComponent (*thumb);
        thumb->setVisible (routePointSelected[(size_t) n]);
    }
}

void VGUILink::VplaceThumbs()
{
    // Makes no thumbs; it moves those that exist. The walk covers all slots because a route that
    // has just become shorter may still have thumbs for bends it lost, and these are hidden.
    for (int n = 0; n < maxRoutePoints; ++n)
    {
        auto* thumb = thumbs[(size_t) n].get();
        if (thumb == nullptr)
            continue;
        if (n < routePointCount)
        {
            thumb->setVisible (routePointSelected[(size_t) n]);
            thumb->VsetThumbPosition (routeX[(size_t) n] - thumbOffsetLink, routeY[(size_t) n] - thumbOffsetLink);
        }
        else
        {
            thumb->setVisible (false);
        }
    }
}

void VGUILink::VshowSelectedThumbs (bool show)
{
    for (int n = 0; n < maxRoutePoints; ++n)
        if (auto* thumb = thumbs[(size_t) n].get())
            thumb->setVisible (show && n < routePointCount && routePointSelected[(size_t) n]);
}

juce::Point<int> VGUILink::vvertex (int n) const noexcept
{
    // Numbers the whole wire: vertex 0 is the source, 1 to routePointCount are the bends, and
    // anything above is the destination. With two bends the vertices are 0 to 3 and segment s
    // joins s and s + 1, so there is one segment more than there are bends.
    if (n <= 0)
        return { sourceX, sourceY };
    if (n > routePointCount)
        return { destinationX, destinationY };
    return { routeX[(size_t) n - 1], routeY[(size_t) n - 1] };
}

//==============================================================================
// Editing: bounds, lasso and moves

void VGUILink::VextendBoundingBox (int* minX, int* minY, int* maxX, int* maxY, int*, int*, int*, int*)
{
    // Each of the four limits may be null, in which case that side is not reported.
    auto lower = [minX, minY] (int px, int py) {
        if (minX != nullptr) *minX = juce::jmin (*minX, px);
        if (minY != nullptr) *minY = juce::jmin (*minY, py);
    };
    auto raise = [maxX, maxY] (int px, int py) {
        if (maxX != nullptr) *maxX = juce::jmax (*maxX, px);
        if (maxY != nullptr) *maxY = juce::jmax (*maxY, py);
    };

    if (sourceEndSelected)
        lower (sourceX, sourceY);
    if (destinationEndSelected)
        raise (destinationX, destinationY);
    for (int n = 0; n < routePointCount && n < maxRoutePoints; ++n)
        if (routePointSelected[(size_t) n])
        {
            lower (routeX[(size_t) n], routeY[(size_t) n]);
            raise (routeX[(size_t) n], routeY[(size_t) n]);
        }
}

// The lasso test also changes the link: bends inside the area become marked and the others lose
// their mark. With fullyInsideOnly the test for segments that merely cross the area is left out.
bool VGUILink::VisInsideArea (int left, int top, int right, int bottom, bool fullyInsideOnly)
{
    auto inside = [=] (juce::Point<int> p) { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; };
    const int count = juce::jmin (routePointCount, (int) maxRoutePoints);
    bool taken = false;

    if (count > 0)
    {
        for (int n = 0; n < maxRoutePoints; ++n)
        {
            routePointSelected[(size_t) n] = n < count && inside (vvertex (n + 1));
            taken = taken || routePointSelected[(size_t) n];
        }

        if (! taken && ! fullyInsideOnly)
        {
            // Segment s joins vertex s and s + 1: even segments run horizontally (the
            // first and the last included), odd ones vertically.
            for (int segment = 0; segment <= count && ! taken; ++segment)
            {
                // A horizontal segment crosses when its height lies in the area and the left or
                // right side falls within its span. For an area of x 100 to 200 and y 50 to 150, a
                // segment from (40, 80) to (300, 80) is taken, since 100 lies between 40 and 300.
                const auto a = vvertex (segment), b = vvertex (segment + 1);
                if (segment % 2 == 0)
                    taken = betweenLink (a.y, top, bottom) && (betweenLink (left, a.x, b.x) || betweenLink (right, a.x, b.x));
                else
                    taken = betweenLink (a.x, left, right) && (betweenLink (top, a.y, b.y) || betweenLink (bottom, a.y, b.y));
            }
            if (taken)
                VsetAllPointsSelected (true);
        }
    }
    else
    {
        // Without bends vertex 1 is the destination. A straight route runs level, so it can enter
        // the area only through the left or right side, and testing these two is enough.
        const auto a = vvertex (0), b = vvertex (1);
        taken = (inside (a) && inside (b))
             || (! fullyInsideOnly && (lineCrossesSideLink (a, b, left, top, bottom) || lineCrossesSideLink (a, b, right, top, bottom)));
    }

    if (taken)
        vcallListeners ([this] (VGUIComponentListener& l) { l.VguiLinkMultipleSelectRequestHandler (this); });
    return taken;
}

void VGUILink::VbeginSizePositionChange()
{
    // Thumbs are hidden while the move lasts and return in VmarkModelChangedIfMoved. The positions
    // stored here are what each later step is added to.
    VshowSelectedThumbs (false);
    moveStart.recorded = true;
    moveStart.sourceIOIndex = sourceIOIndex;
    moveStart.destinationIOIndex = destinationIOIndex;
    moveStart.sourceX = sourceX;
    moveStart.sourceY = sourceY;
    moveStart.destinationX = destinationX;
    moveStart.destinationY = destinationY;
    moveStart.x = routeX;
    moveStart.y = routeY;
}

void VGUILink::VsetComponentSizeAndPosition (int dx, int dy, int, int, bool apply)
{
    // Without a recorded start there is nothing to add the distance to, so a call outside a begun
    // move is ignored.
    if (! moveStart.recorded)
        return;

    const int count = juce::jmin (routePointCount, (int) maxRoutePoints);
    auto selected = [this] (int n) { return routePointSelected[(size_t) n]; };
    bool moved = false;
    for (int i = 0; i < count; ++i)
    {
        if (! selected (i))
            continue;
        moved = true;

        // Bends 0 and 1 share a vertical segment, 1 and 2 a horizontal one, and so on.
        const int xPartner = i % 2 == 0 ? i + 1 : i - 1;
        // The distance is counted from the start of the move, not from the last step, so repeated
        // calls do not add up. An unmarked neighbour on the same segment is taken along to keep it
        // straight; a marked one moves in its own turn.
        routeX[(size_t) i] = moveStart.x[(size_t) i] + dx;
        if (xPartner >= 0 && xPartner < count && ! selected (xPartner))
            routeX[(size_t) xPartner] = moveStart.x[(size_t) xPartner] + dx;

        if (i == 0 || i == count - 1)
            continue;   // the first and last bends stay at their ends' heights
        const int yPartner = i % 2 == 1 ? i + 1 : i - 1;
        // With four bends and only bend 2 marked at (170, 30), a move by (10, -10) puts it at
        // (180, 20). Bend 3 follows to x = 180, because they share a vertical segment, and bend 1
        // to y = 20, because they share a horizontal one.
        routeY[(size_t) i] = moveStart.y[(size_t) i] + dy;
        if (yPartner > 0 && yPartner < count - 1 && ! selected (yPartner))
            routeY[(size_t) yPartner] = moveStart.y[(size_t) yPartner] + dy;
    }

    if (moved && apply)
        VupdatePathPosition();
}

void VGUILink::VmarkModelChangedIfMoved()
{
    if (moveStart.recorded)
    {
        // Compared before vsimplifyRoute runs, since that shifts and clears slots. A press and
        // release without movement therefore does not mark the model as modified.
        bool changed = moveStart.sourceX != sourceX || moveStart.sourceY != sourceY
                    || moveStart.destinationX != destinationX || moveStart.destinationY != destinationY;
        for (int n = 0; n < maxRoutePoints && ! changed; ++n)
            changed = moveStart.x[(size_t) n] != routeX[(size_t) n] || moveStart.y[(size_t) n] != routeY[(size_t) n];
        if (changed)
        {
            if (auto* link = vgetLinkModel())
                link->VsetModified (true);
        }
    }

    // Simplified before the model is written, so the model receives the shortened route. The start
    // record is dropped last, which ends the move.
    if (vsimplifyRoute())
        VupdatePathPosition();
    VupdateSizePositionToDataModel();
    VshowSelectedThumbs (true);
    VplaceThumbs();
    moveStart = {};
}

void VGUILink::VperformThumbAction (int, int action, double dx, double dy, int)
{
    switch (action)
    {
        case 0:
            // A thumb does not move its bend by itself. The display is asked to move the whole
            // selection, so other selected views go along; action 0 begins the move, 1 ends it and
            // 2 carries the distance.
            vcallListeners ([] (VGUIComponentListener& l) { l.VbeginMoveSelection(); });
            return;
        case 1:
            vcallListeners ([] (VGUIComponentListener& l) { l.VendMoveSelection(); });
            return;
        case 2:
        {
            // The cast drops the fraction toward zero: 12.7 becomes 12 and -12.7 becomes -12.
            const int moveX = (int) dx, moveY = (int) dy;
            vcallListeners ([=] (VGUIComponentListener& l) { l.VmoveSelectionRequestHandler (moveX, moveY, 0, 0); });
            return;
        }
        default:
            VUtility::VlogMessageString (1, "VGUILink->VperformThumbAction : Invalid Thumb action:" + juce::String (action));
            return;
    }
}

//==============================================================================
// Editing: route edits

bool VGUILink::vsimplifyRoute()
{
    if (routeShape == routeStraight || routePointCount <= 0)
        return false;

    const int count = juce::jmin (routePointCount, (int) maxRoutePoints);
    // When both ends and every bend lie at one height, the bends have no effect on the wire and
    // all go at once.
    bool allLevel = sourceY == destinationY;
    for (int n = 0; n < count && allLevel; ++n)
        allLevel = routeY[(size_t) n] == sourceY;

    auto clearFrom = [this] (int first) {
        // Slots no longer in use are set to zero and lose their mark, so a bend inserted later
        // does not inherit either.
        for (int n = first; n < maxRoutePoints; ++n)
        {
            routeX[(size_t) n] = routeY[(size_t) n] = 0;
            routePointSelected[(size_t) n] = false;
        }
    };

    if (allLevel)
    {
        clearFrom (0);
        routePointCount = 0;
        routeShape = routeStraight;
        return true;
    }

    bool removed = false;
    for (int i = 1; i < routePointCount;)
    {
        // Bends go in pairs, which keeps horizontal and vertical segments alternating. With (150,
        // 40), (150, 70), (150, 70) and (150, 90) the two in the middle meet; (150, 90) moves down
        // to slot 1 and two bends remain.
        if (routeX[(size_t) i - 1] != routeX[(size_t) i] || routeY[(size_t) i - 1] != routeY[(size_t) i])
        {
            ++i;
            continue;
        }
        // Two bends that met: the later ones move down by two, marks and all.
        for (int n = i - 1; n + 2 < routePointCount; ++n)
        {
            routeX[(size_t) n] = routeX[(size_t) n + 2];
            routeY[(size_t) n] = routeY[(size_t) n + 2];
            routePointSelected[(size_t) n] = routePointSelected[(size_t) n + 2];
        }
        routePointCount -= 2;
        clearFrom (routePointCount);
        removed = true;
        // The shift may have brought two other equal bends together, so the search starts again
        // from the front.
        i = 1;
    }

    if (removed)
        routeShape = routePointCount == 0 ? routeStraight : routePointCount == 2 ? routeThreeSegments
                   : routePointCount == 4 ? routeFiveSegments : routeSevenSegments;
    return removed;
}

bool VGUILink::vinsertBend (int ax, int ay, int nx, int ny)
{
    // Each insertion adds two bends, so a route that already has seven segments, or too few free
    // slots, is refused before anything is changed.
    if (routeShape == routeNone || routeShape == routeSevenSegments || routePointCount + 2 > maxRoutePoints)
        return false;

    if (routeShape == routeStraight || routePointCount == 0)
    {
        if (routeShape != routeStraight || ay != sourceY || ! strictlyBetweenLink (ax, sourceX, destinationX))
            return false;
        // Pulling a straight wire makes four bends at once. From (100, 80) to (400, 80), with the
        // anchor at (200, 80) and the mouse at (230, 120), they are (200, 80), (200, 120), (230,
        // 120) and (230, 80). The third lies under the mouse and is the one marked to go on
        // moving.
        routeX = { ax, ax, nx, nx, 0, 0 };
        routeY = { sourceY, ny, ny, destinationY, 0, 0 };
        routePointSelected = { false, false, true, false, false, false };
        routePointCount = 4;
        routeShape = routeFiveSegments;
        wholeLinkSelected = false;
        return true;
    }

    enum class Segment { first, last, horizontal, vertical };
    const int count = routePointCount;
    int index = -1;
    Segment segment = Segment::first;
    // Finds the segment that holds the anchor. The index becomes the slot of the first new bend: 0
    // before all bends, count after them, and k between bends k - 1 and k. The limits are strict,
    // so a corner belongs to no segment.
    if (ay == sourceY && strictlyBetweenLink (ax, sourceX, routeX[0]))
    {
        index = 0;
        segment = Segment::first;
    }
    else if (ay == destinationY && strictlyBetweenLink (ax, routeX[(size_t) count - 1], destinationX))
    {
        index = count;
        segment = Segment::last;
    }
    else
    {
        for (int k = 1; k < count && index < 0; ++k)
        {
            const auto a = vvertex (k), b = vvertex (k + 1);
            if (a.y == b.y && ay == a.y && strictlyBetweenLink (ax, a.x, b.x))
                index = k, segment = Segment::horizontal;
            else if (a.x == b.x && ax == a.x && strictlyBetweenLink (ay, a.y, b.y))
                index = k, segment = Segment::vertical;
        }
    }
    if (index < 0)
        return false;

    // Room for two bends at the index.
    for (int n = count - 1; n >= index; --n)
    {
        routeX[(size_t) n + 2] = routeX[(size_t) n];
        routeY[(size_t) n + 2] = routeY[(size_t) n];
    }
    const auto i = (size_t) index;
    switch (segment)
    {
        case Segment::first:
            // With the source at (100, 40), bends (200, 40) and (200, 120), the anchor at (150,
            // 40) and ny = 70, the route becomes (150, 40), (150, 70), (200, 70) and (200, 120):
            // the old first bend drops to the new height.
            routeX[i] = ax;     routeY[i] = sourceY;
            routeX[i + 1] = ax; routeY[i + 1] = ny;
            routeY[i + 2] = ny;
            break;
        case Segment::last:
            // The mirror of the first segment: the old last bend moves to the new height and the
            // wire returns to the destination's height at the anchor's x.
            routeX[i] = ax;     routeY[i] = ny;
            routeX[i + 1] = ax; routeY[i + 1] = destinationY;
            routeY[i - 1] = ny;
            break;
        case Segment::horizontal:
            // The part before the anchor stays; the part after it moves to the new height,
            // together with the bend that ended the segment.
            routeX[i] = ax;     routeY[i] = ay;
            routeX[i + 1] = ax; routeY[i + 1] = ny;
            routeY[i + 2] = ny;
            break;
        case Segment::vertical:
            // The part after the anchor moves sideways. With bends (200, 40) and (200, 120), the
            // anchor at (200, 80) and nx = 240, the route becomes (200, 40), (200, 80), (240, 80)
            // and (240, 120).
            routeX[i] = ax;     routeY[i] = ay;
            routeX[i + 1] = nx; routeY[i + 1] = ay;
            routeX[i + 2] = nx;
            break;
    }

    // The corner the mouse goes on moving is the one that keeps the wire's course.
    auto sameWay = [] (int drag, int course) { return (drag > 0 && course > 0) || (drag < 0 && course < 0); };
    // On the first segment the new bend 0 is held at the source's height, so the second one must
    // follow the mouse. On the last segment the second is held at the destination's height, so the
    // first one follows.
    bool second = segment == Segment::first;
    if (segment == Segment::vertical)
        second = sameWay (nx - ax, destinationX - sourceX);
    else if (segment == Segment::horizontal)
        second = sameWay (ny - ay, destinationY - sourceY);

    routePointSelected.fill (false);
    routePointSelected[second ? i + 1 : i] = true;
    routePointCount += 2;
    // Relies on the shapes for three, five and seven segments having consecutive numbers.
    routeShape += 1;
    wholeLinkSelected = false;
    return true;
}

bool VGUILink::vcanInsertBendAt (juce::Point<int> anchor)
{
    // A bend can be added only to the single selected link, and only away from its ends and
    // present bends: a press that close to a bend moves that bend instead.
    if (vgetSelectedLinkCount() != 1 || routeShape < routeStraight || routeShape > routeFiveSegments)
        return false;
    if (withinLink (anchor, { sourceX, sourceY }, pointPressDistance)
        || withinLink (anchor, { destinationX, destinationY }, pointPressDistance))
        return false;
    for (int n = 0; n < routePointCount && n < maxRoutePoints; ++n)
        if (withinLink (anchor, { routeX[(size_t) n], routeY[(size_t) n] }, pointPressDistance))
            return false;
    return true;
}

//==============================================================================
// Editing: the mouse

juce::Rectangle<float> VGUILink::getDrawableBounds() const
{
    // juce asks hitTest only for positions within the component's bounds, so the bounds must reach
    // beyond the thin line for a near miss to count.
    return juce::DrawablePath::getDrawableBounds().expanded ((float) pointPressDistance);
}

bool VGUILink::hitTest (int localX, int localY)
{
    // The route fields are in display coordinates, so the position is converted before it is
    // compared.
    const auto p = VtoDisplay ({ localX, localY });
    bool hit = false, nearCorner = false;
    const int count = juce::jmin (routePointCount, (int) maxRoutePoints);

    if (wireTag)
    {
        // Only the stub and the tag at each end can be hit; the space between them shows no wire.
        const int reach = tagStubLength + tagLabelWidth;
        hit = (std::abs (p.y - sourceY) <= pointPressDistance && p.x >= sourceX && p.x <= sourceX + reach)
           || (std::abs (p.y - destinationY) <= pointPressDistance && p.x >= destinationX - reach && p.x <= destinationX);
    }
    else if (count == 0)
    {
        const juce::Line<float> line (vvertex (0).toFloat(), vvertex (1).toFloat());
        juce::Point<float> nearest;
        hit = line.getDistanceFromPoint (p.toFloat(), nearest) <= (float) lineHitDistance;
    }
    else
    {
        // The walk does not stop at the first hit, because the position may be near a corner of a
        // later segment. Each segment is tested as a box grown by lineHitDistance on all sides.
        for (int segment = 0; segment <= count; ++segment)
        {
            const auto a = vvertex (segment), b = vvertex (segment + 1);
            const bool onSegment = p.x >= juce::jmin (a.x, b.x) - lineHitDistance && p.x <= juce::jmax (a.x, b.x) + lineHitDistance
                                && p.y >= juce::jmin (a.y, b.y) - lineHitDistance && p.y <= juce::jmax (a.y, b.y) + lineHitDistance;
            if (! onSegment)
                continue;
            hit = true;
            // Along the segment: x on a horizontal one, y on a vertical one.
            auto along = [&p, &a, &b] (juce::Point<int> corner) {
                return a.y == b.y ? std::abs (p.x - corner.x) : a.x == b.x ? std::abs (p.y - corner.y)
                                                                         : (int) p.getDistanceFrom (corner);
            };
            // The outer ends of the first and last segments are the link's end points, not bends,
            // so they do not count as corners.
            if ((segment > 0 && along (a) <= pointPressDistance) || (segment < count && along (b) <= pointPressDistance))
                nearCorner = true;
        }
    }

    if (! hit)
        return false;

    // Where a press here would put the anchor.
    const juce::Point<int> anchor (roundToGridLink (p.x), roundToGridLink (p.y));
    // The cursor is chosen here because the same geometry decides what a drag would do: the
    // copying cursor where it would insert a bend, the four-way cursor near a bend or on a wholly
    // selected link.
    if (! wireTag && ! nearCorner && vcanInsertBendAt (anchor))
        setMouseCursor (juce::MouseCursor::CopyingCursor);
    else if (wholeLinkSelected || nearCorner)
        setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
    return true;
}

void VGUILink::mouseDown (const juce::MouseEvent& eventOnAnyPart)
{
    // Presses on a tag label arrive in the label's coordinates.
    const auto event = eventOnAnyPart.getEventRelativeTo (this);
    const auto p = VtoDisplay (event.getMouseDownPosition());

    if (event.mods.isRightButtonDown())
    {
        vcallListeners ([this] (VGUIComponentListener& l) { l.VguiComponentNotificationHandler (this); });
        vcallListeners ([this] (VGUIComponentListener& l) { l.VguiLinkSelectRequestHandler (this); });
        vcallListeners ([this] (VGUIComponentListener& l) { l.VcomponentChangedHandler (this); });

        juce::PopupMenu menu;
        // VaddPopupMenuItems answers true even when it adds nothing, so the number of items is
        // tested as well to keep an empty menu from opening.
        if (! VaddPopupMenuItems (menu) || menu.getNumItems() == 0)
            return;
        // The view may be gone when the menu closes: then the choice is dropped.
        juce::Component::SafePointer<VGUILink> safeThis (this);
        VPopupMenuPlacement::VshowAt (menu, event, [safeThis] (int result) {
            if (auto* view = safeThis.getComponent())
                view->VperformPopupAction (result);
        });
        return;
    }
    if (! event.mods.isLeftButtonDown())
        return;

    // With the command key (ctrl outside macOS) the press only toggles the selection. It returns
    // before any flag or anchor is set.
    if (event.mods.isCommandDown())
    {
        VrequestToggleSelect();
        return;
    }

    // A wire tag shows no bends to press.
    auto& flags = linkGestureFlags();
    bool pointHit = false;
    // Every bend within reach of the press is marked and the others lose their mark, so two bends
    // lying close together move as one.
    for (int n = 0; n < maxRoutePoints; ++n)
    {
        const bool hit = ! wireTag && n < routePointCount && withinLink (p, { routeX[(size_t) n], routeY[(size_t) n] }, pointPressDistance);
        routePointSelected[(size_t) n] = hit;
        pointHit = pointHit || hit;
    }
    moveBase = {};

    if (pointHit)
    {
        // From here on drags are sent out as moves of the selection. The flag also makes
        // VupdatePathPosition carry the thumbs along.
        flags.pointMove = true;
        vcallListeners ([this] (VGUIComponentListener& l) { l.VguiComponentNotificationHandler (this); });
        vcallListeners ([this] (VGUIComponentListener& l) { l.VguiLinkSelectRequestHandler (this); });
        vcallListeners ([this] (VGUIComponentListener& l) { l.VcomponentChangedHandler (this); });
        // A link that was selected already keeps its place in the selection, but
        // now with the pressed bend alone.
        wholeLinkSelected = true;
        for (int n = 0; n < routePointCount && n < maxRoutePoints; ++n)
            wholeLinkSelected = wholeLinkSelected && routePointSelected[(size_t) n];
        // Sent after the select request, because the move applies to whatever the display holds as
        // selected.
        vcallListeners ([] (VGUIComponentListener& l) { l.VbeginMoveSelection(); });
        flags.pointPressed = true;
        vrebuildThumbs (true);
    }
    else
    {
        VsetAllPointsSelected (true);
        vcallListeners ([this] (VGUIComponentListener& l) { l.VguiComponentNotificationHandler (this); });
        vcallListeners ([this] (VGUIComponentListener& l) { l.VguiLinkSelectRequestHandler (this); });
        vcallListeners ([this] (VGUIComponentListener& l) { l.VcomponentChangedHandler (this); });
        // A link that was selected already shows every bend's thumb again.
        wholeLinkSelected = VisThumbVisible();
        if (VisThumbVisible())
            vrebuildThumbs (true);
    }

    // vinsertBend compares the anchor with segment coordinates for equality, and those lie on the
    // grid. A press at (203, 78) becomes (200, 80) and so matches a wire at y = 80; the raw 78
    // would not.
    anchorX = roundToGridLink (p.x);
    anchorY = roundToGridLink (p.y);
}

void VGUILink::mouseDrag (const juce::MouseEvent& eventOnAnyPart)
{
    const auto event = eventOnAnyPart.getEventRelativeTo (this);
    if (! event.mods.isLeftButtonDown())
        return;

    auto& flags = linkGestureFlags();
    const auto distance = VViewMath::VdragDistance (event);
    const int dx = (int) distance.x, dy = (int) distance.y;
    if (flags.pointMove)
    {
        // The distance is counted from the press, less what the insertion of a bend has already
        // used. If a bend was inserted at a drag of (30, 40), a drag of (50, 40) asks for a move
        // by (20, 0). For a pressed bend the base is zero.
        const int moveX = dx - moveBase.x, moveY = dy - moveBase.y;
        vcallListeners ([=] (VGUIComponentListener& l) { l.VmoveSelectionRequestHandler (moveX, moveY, 0, 0); });
        return;
    }

    // Small movements of a click are ignored; going beyond the limit on either axis is enough to
    // start. A tagged wire has no visible segment to bend.
    if (wireTag || (std::abs (dx) <= pointPressDistance && std::abs (dy) <= pointPressDistance))
        return;
    if (! vcanInsertBendAt ({ anchorX, anchorY }))
        return;

    // Only a bend that was inserted starts a move: a move the display never started
    // would take its other views from stale origins.
    if (! vinsertBend (anchorX, anchorY, roundToGridLink (anchorX + dx), roundToGridLink (anchorY + dy)))
        return;

    flags.pointMove = true;
    moveBase = { dx, dy };
    // The path is redrawn with the new bends first, then their thumbs are made, as a redraw only
    // moves thumbs that exist.
    VupdatePathPosition();
    vrebuildThumbs (true);
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiComponentNotificationHandler (this); });
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiLinkMultipleSelectRequestHandler (this); });
    vcallListeners ([this] (VGUIComponentListener& l) { l.VcomponentChangedHandler (this); });
    // Sent last, so that positions recorded in VbeginSizePositionChange already include the
    // inserted bends.
    vcallListeners ([] (VGUIComponentListener& l) { l.VbeginMoveSelection(); });
}

void VGUILink::mouseUp (const juce::MouseEvent& event)
{
    // In a release event juce still reports the button that was let go, so this lets only the left
    // button end the gesture.
    if (! event.mods.isLeftButtonDown())
        return;

    auto& flags = linkGestureFlags();
    if (flags.pointMove)
    {
        flags.pointMove = false;
        // pointPressed is still set during this call, so a redraw made in answer goes on placing
        // the thumbs of a pressed bend. A press that only selected the link began no move and
        // sends no end.
        vcallListeners ([] (VGUIComponentListener& l) { l.VendMoveSelection(); });
        anchorX = anchorY = 0;
    }
    flags.pointPressed = false;
}

//==============================================================================
// Editing: popup and wire tags

bool VGUILink::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    // Outside display mode 0 or without super user mode the menu stays empty, yet the answer is
    // true; mouseDown then finds no items and opens nothing.
    if (VgetDisplayMode() != 0 || ! VgetSuperUserMode())
        return true;

    auto* link = vgetLinkModel();
    // Tags are offered for one selected link from an output to an input. The delete item below has
    // no such limit, because it acts on the whole selection.
    if (link != nullptr && vgetSelectedLinkCount() == 1 && link->VisOutputToInputLink())
    {
        if (link->VisTagged())
            menu.addItem (resumeWireItem, VUtility::VgetCaptionText (resumeWireCaption));
        else
            menu.addItem (breakIntoTagItem, VUtility::VgetCaptionText (breakIntoTagCaption));
        menu.addSeparator();
    }
    menu.addItem (deleteItem, VUtility::VgetCaptionText (deleteCaption));
    return true;
}

void VGUILink::VperformPopupAction (int actionID)
{
    switch (actionID)
    {
        case deleteItem:
            // Deletes what the display has selected, which may be more than this link and may
            // include this view, so nothing follows the call.
            vcallListeners ([] (VGUIComponentListener& l) { l.VdeleteSelection(); });
            return;
        case breakIntoTagItem:
            vbreakIntoWireTag();
            return;
        case resumeWireItem:
            vresumeNormalWire();
            return;
        default:
            VGUIComponent::VperformPopupAction (actionID);
            return;
    }
}

void VGUILink::vwarnTagNameTaken (const juce::String& name)
{
    VshowWarningOkCancelBox ("\"" + name + "\" " + VUtility::VgetMessageText (tagTakenMessage));
}

void VGUILink::vrefreshAfterTagChange()
{
    VobtainDataFromModel();
    VupdatePathPosition();
    // New tag labels take the colour of the selection.
    vrebuildThumbs (VisThumbVisible());
}

void VGUILink::vbreakIntoWireTag()
{
    auto* link = vgetLinkModel();
    if (link == nullptr)
    {
        VUtility::VlogMessage (1, "VGUILink->VperformPopupAction : Null data model");
        return;
    }
    // Only a wire from an output to an input can be shown as a tag.
    if (! link->VisOutputToInputLink() || VgetDisplayMode() != 0 || ! VgetSuperUserMode())
        return;

    // A source point has one tag name: a further wire of it takes the same.
    juce::String name;
    auto* source = link->VgetSourceIO();
    // When the source point already has a tag, the call fills in the name and neither the input
    // box nor the name check is needed.
    if (source == nullptr || ! source->VhasLinkTag (name))
    {
        juce::Component::SafePointer<VGUILink> safeThis (this);
        juce::String typed;
        const bool confirmed = VshowUserInputBox (VUtility::VgetMessageText (tagTitleMessage),
                                                  VUtility::VgetMessageText (tagPromptMessage), typed, false);
        // The box runs the message loop: the view or its link may be gone.
        if (safeThis == nullptr || ! confirmed || typed.trim().isEmpty())
            return;
        // The model pointer from before the box may be stale, so it is fetched and tested again.
        link = vgetLinkModel();
        if (link == nullptr)
            return;
        if (! link->VcheckLinkTagName (typed))
        {
            vwarnTagNameTaken (typed);
            return;
        }
        name = typed;
    }

    // The model is changed first, because the refresh reads the tag flag and the name back from
    // it.
    link->VsetLinkTag (true, name);
    link->VsetModified (true);
    vrefreshAfterTagChange();
}

void VGUILink::vresumeNormalWire()
{
    auto* link = vgetLinkModel();
    if (link == nullptr)
    {
        VUtility::VlogMessage (1, "VGUILink->VperformPopupAction : Null data model");
        return;
    }
    if (! link->VisTagged() || VgetDisplayMode() != 0 || ! VgetSuperUserMode())
        return;
    // With the flag cleared, the refresh takes the drawing path for a normal wire, which deletes
    // the two labels and draws the bends again.
    link->VsetLinkTag (false, {});
    link->VsetModified (true);
    vrefreshAfterTagChange();
}

bool VGUILink::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    if (propertyNumber != tagNameProperty)
        return VGUIComponent::VupdateObjectProperty (propertyNumber, value);

    auto* link = vgetLinkModel();
    if (link == nullptr)
    {
        VUtility::VlogMessage (1, "VGUILink->VupdateObjectProperty : Null data model");
        return false;
    }

    const auto name = value.toString();
    auto* source = link->VgetSourceIO();
    // The order matters: VapplyLinkTagName changes the model and is reached only when the name was
    // accepted and the source is an output. It works on the source point, since the tag name
    // belongs to the point and is shared by its tagged wires.
    if (link->VcheckLinkTagName (name) && source != nullptr && source->VisOutput() && source->VapplyLinkTagName (name))
    {
        link->VsetModified (true);
        vrefreshAfterTagChange();
    }
    else
    {
        vwarnTagNameTaken (name);
    }
    // True means the property was handled here, also when the name was refused and the user
    // warned. Only a missing model gives false.
    return true;
}
