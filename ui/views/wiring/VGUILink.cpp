#include "ui/views/wiring/VGUILink.h"

#include "core/VLog.h"
#include "model/connectivity/VIO.h"
#include "model/connectivity/VLink.h"
#include "model/containers/VBaseContainer.h"
#include "model/object/VObjectTypeTable.h"
#include "ui/views/core/VGUIConnectivityComponent.h"
#include "ui/views/core/VGUIEditorHost.h"
#include "ui/views/wiring/VGUIIO.h"

VBaseObject* VcreateGUILinkObject (void* context)
{
    return new VGUILink (static_cast<VComponent*> (context));
}

namespace
{
/** Down to the grid, as integer division does (toward zero). */
int truncateToGridLink (int value)
{
    return value / 10 * 10;
}

/** To the nearest grid line, as (v + 5) / 10 x 10 with integer division. */
int roundToGridLink (int value)
{
    return (value + 5) / 10 * 10;
}
} // namespace

VGUILink::VGUILink (VComponent* modelObject)
    : VGUIComponent (modelObject)
{
}

VGUILink::~VGUILink()
{
    // No end point may keep this view after it is gone.
    vleaveEnds();
    vdeleteTagLabels();
}

VLink* VGUILink::vgetLinkModel() const
{
    return dynamic_cast<VLink*> (VgetModelObject());
}

//==============================================================================
void VGUILink::VobjectInitialize()
{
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

void VGUILink::VrequestSelect()
{
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiComponentNotificationHandler (this); });
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiLinkSelectRequestHandler (this); });
    vcallListeners ([this] (VGUIComponentListener& l) { l.VcomponentChangedHandler (this); });
}

void VGUILink::VrequestToggleSelect()
{
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiComponentNotificationHandler (this); });
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiLinkToggleSelectRequestHandler (this); });
    vcallListeners ([this] (VGUIComponentListener& l) { l.VcomponentChangedHandler (this); });
}

void VGUILink::VnotifyBeginChange()
{
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiComponentNotificationHandler (this); });
}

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
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiComponentNotificationHandler (this); });
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiLinkDeSelectRequestHandler (this); });
    vcallListeners ([this] (VGUIComponentListener& l) { l.VcomponentChangedHandler (this); });
}

//==============================================================================
// Model, display and marks

void VGUILink::VrefreshFromDataModel()
{
    VobtainDataFromModel();
    if (routeShape == routeNone)
        vcomputeRoute();
    VupdatePathPosition();
}

void VGUILink::VdetachFromDisplay() {}

void VGUILink::VupdateBounds()
{
    const bool sourceRead = VupdateSourcePosition();
    const bool destinationRead = VupdateDestinationPosition();
    if (! sourceRead && ! destinationRead)
        VupdatePathPosition();
}

VComponent* VGUILink::VgetParentComponent()
{
    if (cachedEditor == nullptr)
        if (auto* point = dynamic_cast<VGUIComponent*> (VgetParent()))
            cachedEditor = point->VgetParentComponent();
    return cachedEditor;
}

void VGUILink::vsetThumbVisible (bool visible)
{
    if (visible == VisThumbVisible())
        return;
    VGUIComponent::vsetThumbVisible (visible);
    if (! visible)
    {
        wholeLinkSelected = false;
        routePointSelected.fill (false);
    }
    repaint();
}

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
    if (point == nullptr || point != destinationPoint.getComponent())
        return;
    destinationPoint = nullptr;
    destinationView = nullptr;
}

void VGUILink::vsetDestinationPoint (VGUIIO* point)
{
    // A link ends at one point: the one it leaves lets go of it.
    auto* previous = destinationPoint.getComponent();
    if (previous != nullptr && previous != point)
        previous->VforgetLink (this);
    destinationPoint = point;
}

void VGUILink::vleaveEnds()
{
    // Quiet: used when the view goes, whatever the points hold.
    if (destinationPoint != nullptr)
        destinationPoint->VforgetLink (this);
    if (auto* owner = dynamic_cast<VGUIIO*> (VgetParent()))
        owner->VforgetLink (this);
    destinationPoint = nullptr;
    destinationView = sourceView = nullptr;
}

void VGUILink::VdisconnectGUILinks()
{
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
    auto* point = sourceKind == 1 ? sourceView->VgetInputPoint (sourceIOIndex) : sourceView->VgetOutputPoint (sourceIOIndex);
    if (point == nullptr)
        return;
    if (sourceKind == 1)
        point->VdeleteInputAndOutputSourceLink (VgetModelObject());
    else
        point->VdeleteOutputLink (VgetModelObject());
}

bool VGUILink::vreadSourcePosition (int& px, int& py)
{
    if (sourceView == nullptr)
        return false;
    const bool read = sourceKind == 1 ? sourceView->VgetInputPointContainerPosition (sourceIOIndex, px, py)
                                      : sourceView->VgetOutputPointContainerPosition (sourceIOIndex, px, py);
    if (! read)
        return false;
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
    routeShape = shape;
    routePointCount = shape == routeThreeSegments ? 2 : shape == routeFiveSegments ? 4 : shape == routeSevenSegments ? 6 : 0;
}

bool VGUILink::vcheckStraightRoute()
{
    const bool level = sourceY == destinationY;
    if (routeShape == routeStraight)
        return ! level;
    if (routeShape == routeThreeSegments)
    {
        if (! level)
            return false;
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
    if (! vreadDestinationPosition (dx, dy) || ! vreadSourcePosition (sx, sy))
        return;
    sourceX = sx;
    sourceY = sy;
    destinationX = dx;
    destinationY = dy;

    const bool keepRoute = routeComputed && ! vcheckStraightRoute();
    if (! keepRoute)
    {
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
                routeY[0] = sy;
                routeY[(size_t) routePointCount - 1] = dy;
            }
            rememberedRoute = {};
        }
        else
        {
            auto* source = sourceView.getComponent();
            auto* destination = destinationView.getComponent();
            if (sx < dx || sourceKind == 1)
            {
                int lane = 0;
                if (sx < dx)
                {
                    lane = sourceKind == 0 ? source->VfindOutputLaneRightOf (sx + 20) : source->VfindInputLaneFrom (sx - 20);
                    for (int tries = 0; tries < VGUIConnectivityComponent::maxLaneTries && destination->VisInputVerticalLaneUsed (lane); ++tries)
                        lane = sourceKind == 0 ? source->VfindOutputLaneRightOf (lane) : source->VfindInputLaneFrom (lane);
                }
                else
                {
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
                const bool above = dy < sy;
                int yh = above ? source->VfindLaneAbove (-1) : source->VfindLaneBelow (-1);
                for (int tries = 0; tries < VGUIConnectivityComponent::maxLaneTries && destination->VisInputHorizontalLaneUsed (yh); ++tries)
                    yh = above ? source->VfindLaneAbove (yh) : source->VfindLaneBelow (yh);
                const bool between = (yh > sy && yh < dy) || (yh > dy && yh < sy);
                int xt = between ? destination->VfindInputLaneLeft() : destination->VfindInputLaneLeftDescending();
                xt = juce::jmax (xt, 0);

                vsetRouteShape (routeFiveSegments);
                routeX[0] = xs; routeY[0] = sy;
                routeX[1] = xs; routeY[1] = yh;
                routeX[2] = xt; routeY[2] = yh;
                routeX[3] = xt; routeY[3] = dy;
            }
        }
        routeComputed = true;
    }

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
    for (auto& label : tagLabels)
        label.reset();
}

void VGUILink::VupdatePathPosition()
{
    originX = juce::jmin (sourceX, destinationX);
    originY = juce::jmin (sourceY, destinationY);

    auto* host = dynamic_cast<VGUIEditorHost*> (VgetParentComponent());
    auto* editorComponent = host != nullptr ? host->VgetEditorComponent() : nullptr;
    if (editorComponent == nullptr)
    {
        VUtility::VlogMessage (1, "VGUILink->VupdatePathPosition : Null container to show label");
        return;
    }

    juce::Path path;
    if (wireTag)
    {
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
                label->setVisible (true);
                editorComponent->addAndMakeVisible (*label);
            }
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

    setPath (path.createPathWithRoundedCorners (10.0f));
}

//==============================================================================
// Re-connection

bool VGUILink::VreConnectGUILinks()
{
    auto* display = VgetParentComponent();
    auto* container = dynamic_cast<VBaseContainer*> (display);
    if (container == nullptr || dynamic_cast<VGUIEditorHost*> (display) == nullptr)
    {
        VUtility::VlogMessage (1, "VGUILink::VreConnectGUILinks: Error connecting GUI link. No editor found!");
        return false;
    }

    const auto sourceID = VgetSourceComponentID();
    if (sourceID != 0)
        if (auto* found = dynamic_cast<VGUIConnectivityComponent*> (container->VgetChildByCompID (sourceID)))
        {
            if (sourceView != nullptr && sourceView.getComponent() != found)
                VUtility::VlogMessage (2, "VGUILink::VreConnectGUILinks: Reconnecting with a different source object");
            sourceView = found;
        }

    const auto destinationID = VgetDestinationComponentID();
    const int destinationIndex = VgetDestinationIOIndex();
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
    auto* point = destination != nullptr ? destination->VgetInputPoint (destinationIndex) : nullptr;
    if (point == nullptr)
    {
        VUtility::VlogMessageString (1, "VGUILink::VreConnectGUILinks: Input point index Not found for ID :" + idText);
        return false;
    }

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
        routePointCount = juce::jlimit (0, (int) maxRoutePoints, (int) link->VgetBendCount());
        const auto start = link->VgetStartPosition();
        const auto end = link->VgetEndPosition();
        sourceX = start.x;
        sourceY = start.y;
        destinationX = end.x;
        destinationY = end.y;
        routeComputed = link->VhasBends();
        for (int n = 0; n < maxRoutePoints; ++n)
        {
            const auto bend = link->VgetBendPoint (n);
            routeX[(size_t) n] = bend.x;
            routeY[(size_t) n] = bend.y;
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
}

void VGUILink::VupdateSizePositionToDataModel()
{
    auto* link = vgetLinkModel();
    if (link == nullptr)
        return;
    link->VsetStartPosition (sourceX, sourceY);
    link->VsetEndPosition (destinationX, destinationY);
    link->VsetRouteType (routeShape);
    link->VsetInOut (sourceKind == 1);
    link->VsetHasBends (routeComputed);
    for (int n = 0; n < routePointCount && n < maxRoutePoints; ++n)
        link->VsetBendPoint (n, routeX[(size_t) n], routeY[(size_t) n]);
}
