/*
 * Draws a Dante channel point according to where its owner places it, and turns a transmit and
 * receive pair into a subscription request to the receiving device. The pair comes from a drop
 * outside the matrix or from a press inside it, where VlocatePartner asks the listeners for the
 * crossing point; both ways end in VhandleDropItem. Highlight and pending marker are written to
 * the model, and VobtainDataFromModel reads the marker back from there. Hovering registers the
 * view with the shared mouse filter, which it has to leave on exit or destruction.
 */
#include "ui/views/system/VGUISystemDanteConnectionDetailIO.h"

#include "core/VLog.h"
#include "model/connectivity/VIO.h"
#include "model/devices/frame/VBaseDevice.h"
#include "model/system/VSystemIO.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/views/core/VGUIConnectivityComponent.h"

namespace
{
constexpr int danteRateMismatchMessage = 220;

/** A receive point: a 20 x 12 pentagon pointing left. */
juce::Path danteReceiveShape()
{
    // The tip takes the left third of the width: 20 / 3 is about 6.667. The transmit shape does
    // the same downwards, with its shoulders at two thirds of 20, about 13.333.
    juce::Path p;
    p.startNewSubPath (20.0f, 0.0f);
    p.lineTo (20.0f, 12.0f);
    p.lineTo (6.667f, 12.0f);
    p.lineTo (0.0f, 6.0f);
    p.lineTo (6.667f, 0.0f);
    p.closeSubPath();
    return p;
}

/** A transmit point: a 12 x 20 pentagon pointing down. */
juce::Path danteTransmitShape()
{
    juce::Path p;
    p.startNewSubPath (12.0f, 0.0f);
    p.lineTo (12.0f, 13.333f);
    p.lineTo (6.0f, 20.0f);
    p.lineTo (0.0f, 13.333f);
    p.lineTo (0.0f, 0.0f);
    p.closeSubPath();
    return p;
}
} // namespace

VGUISystemDanteConnectionDetailIO::VGUISystemDanteConnectionDetailIO (VComponent* model)
    : VGUISystemIO (model)
{
    VsetIOSize (15, 10);
}

VGUISystemDanteConnectionDetailIO::~VGUISystemDanteConnectionDetailIO()
{
    // The filter is shared and outlives this view, so it must not keep a listener pointer to it.
    vleaveMouseFilter();
    // The marker is a child owned by the unique_ptr, so it is detached before it is destroyed.
    if (pendingMarker != nullptr)
        removeChildComponent (pendingMarker.get());
    pendingMarker.reset();
}

//==============================================================================
int VGUISystemDanteConnectionDetailIO::VgetArrangementKind() const
{
    // Asked afresh on every call, so no stored kind can go stale when the owner changes.
    if (auto* face = dynamic_cast<const VDanteDetailArrangementFace*> (VgetOwnerView()))
        return face->VgetDanteArrangementKind();
    return VDanteDetailArrangementFace::headerRow;
}

VSystemDanteConnectionDetailIO* VGUISystemDanteConnectionDetailIO::VgetDanteModel() const
{
    return dynamic_cast<VSystemDanteConnectionDetailIO*> (VgetModelObject());
}

VBaseDevice* VGUISystemDanteConnectionDetailIO::VgetDetailDeviceOf (const VSystemDanteConnectionDetailIO* io)
{
    // A null parent also passes through dynamic_cast as null, so the next line needs one null test
    // for a missing point, a missing parent and a parent of another type.
    auto* device = io != nullptr ? dynamic_cast<VBaseDevice*> (io->VgetParent()) : nullptr;
    return device != nullptr && device->VhasCapability (VDeviceCapability::danteConnectionDetail) ? device : nullptr;
}

void VGUISystemDanteConnectionDetailIO::VsetPendingConnection (int x)
{
    // x is the left edge of the transmit column. A point outside the matrix stores it too but
    // draws nothing; only a matrix receive point turns it into a marker.
    if (auto* io = VgetDanteModel())
        io->VsetViewMarker (x);
}

void VGUISystemDanteConnectionDetailIO::VclearPendingConnection()
{
    // VobtainDataFromModel takes a value below 0 as a reason to remove the marker.
    if (auto* io = VgetDanteModel())
        io->VsetViewMarker (-1);
}

void VGUISystemDanteConnectionDetailIO::VsetModelHighlight (bool on)
{
    if (auto* io = VgetDanteModel())
        io->VsetHighlight (on);
}

//==============================================================================
void VGUISystemDanteConnectionDetailIO::VobtainDataFromModel()
{
    auto* io = VgetDanteModel();
    // Other points skip the marker entirely and go straight to the base call at the end.
    if (VgetArrangementKind() == VDanteDetailArrangementFace::matrix && io != nullptr
        && io->VgetPointKind() == inputBehaviour)
    {
        // -1 is "no request"; 0 is a column like any other.
        const int p = io->VgetViewMarker();
        if (p < 0)
        {
            if (pendingMarker != nullptr)
                removeChildComponent (pendingMarker.get());
            pendingMarker.reset();
        }
        else
        {
            juce::Path square;
            // The marker value serves as an x inside this strip: 24 gives a square from 24 to 36
            // along its top edge.
            square.addRectangle ((float) p, 0.0f, (float) markerSize, (float) markerSize);
            square = square.createPathWithRoundedCorners (4.0f);
            if (pendingMarker == nullptr)
            {
                // Created on the first request and reused after that; later requests only replace
                // the path.
                pendingMarker = std::make_unique<juce::DrawablePath>();
                pendingMarker->setFill (juce::Colour (pendingColour));
                pendingMarker->setStrokeThickness (1.0f);
                // Drawables let the mouse through by default. Here the marker takes the press
                // itself, so pressing it does not reach this strip's mouseDown.
                pendingMarker->setInterceptsMouseClicks (true, false);
                pendingMarker->setMouseCursor (juce::MouseCursor::PointingHandCursor);
                pendingMarker->setPath (square);
                addAndMakeVisible (pendingMarker.get());
            }
            else
            {
                pendingMarker->setPath (square);
            }
        }
    }
    // Re-reads the direction.
    VGUIIO::VobtainDataFromModel();
}

bool VGUISystemDanteConnectionDetailIO::VisCompatibleIO (const VIOTypeDescriptor& other)
{
    VIOTypeDescriptor mine;
    // A point that cannot describe its own type refuses, as does one of another signal kind,
    // before any direction is compared.
    if (! VgetIOType (mine) || mine.signalKind != other.signalKind)
        return false;

    switch (VgetIOBehaviour())
    {
        case inputBehaviour:
        {
            // One subscription per receive channel: a subscribed one refuses.
            auto* io = VgetIOModel();
            // Either sign is enough. Without a model only the text collected by
            // VIOInformationTextHandler decides.
            const bool subscribed = (io != nullptr && io->VisConnected()) || subscriptionText.isNotEmpty();
            return (other.behaviour == outputBehaviour || other.behaviour == inOutBehaviour) && ! subscribed;
        }
        case outputBehaviour:
            // A transmit channel can feed several receivers, so its existing links do not matter
            // here.
            return other.behaviour == inputBehaviour || other.behaviour == inOutBehaviour;
        case inOutBehaviour:
            return VGUIIO::VisCompatibleIO (other);
        default:
            return false;
    }
}

void VGUISystemDanteConnectionDetailIO::VhandleDropItem (VGUIIO* otherPoint)
{
    auto* own = VgetDanteModel();
    auto* other = dynamic_cast<VGUISystemDanteConnectionDetailIO*> (otherPoint);
    if (own == nullptr || other == nullptr)
    {
        VUtility::VlogMessage (1, "VGUISystemDanteConnectionDetailIO::VhandleDropItem: Invalid IO point");
        return;
    }

    VGUISystemDanteConnectionDetailIO* transmit = nullptr;
    VGUISystemDanteConnectionDetailIO* receive = nullptr;
    // Either end may get the drop. The roles follow this point's own direction, and callers have
    // to pass a point of the opposite one.
    if (own->VgetPointKind() == outputBehaviour)
    {
        transmit = this;
        receive = other;
    }
    else if (own->VgetPointKind() == inputBehaviour)
    {
        transmit = other;
        receive = this;
    }
    else
    {
        // A point that is neither purely transmit nor purely receive has no role in a
        // subscription, so nothing is sent or logged.
        return;
    }

    auto* transmitIO = transmit->VgetDanteModel();
    auto* receiveIO = receive->VgetDanteModel();
    auto* transmitDevice = VgetDetailDeviceOf (transmitIO);
    auto* receiveDevice = VgetDetailDeviceOf (receiveIO);
    // The device lookups above accept a null model, so this single test covers a partner without a
    // model as well as either device missing.
    if (other->VgetDanteModel() == nullptr || transmitDevice == nullptr || receiveDevice == nullptr)
    {
        VUtility::VlogMessage (1, "VGUISystemDanteConnectionDetailIO::VhandleDropItem: Error obtaining IO information. "
                                  "Dante Config Abort!");
        return;
    }

    // The marker needs the x of the transmit column. The point's own offset serves outside the
    // header row; within it the absolute position replaces that offset.
    int x = transmit->VgetXOffset();
    if (transmit->VgetArrangementKind() == VDanteDetailArrangementFace::headerRow)
    {
        int y = 0;
        transmit->VgetAbsolutePosition (x, y);
    }
    // Set before the rates are compared, so the mismatch branch has to clear it again.
    receive->VsetPendingConnection (x);

    const auto transmitRate = transmitDevice->VgetDanteSamplingRate();
    const auto receiveRate = receiveDevice->VgetDanteSamplingRate();
    // A rate of 0 counts as unknown and does not block: 0 with 48000 goes on, 48000 with 48000
    // goes on, 48000 with 96000 stops here.
    if (transmitRate != 0 && receiveRate != 0 && transmitRate != receiveRate)
    {
        const juce::String rates = juce::String ((juce::uint64) transmitRate);
        const juce::String receiveText = juce::String ((juce::uint64) receiveRate);
        VUtility::VlogMessageString (1, "VGUISystemDanteConnectionDetailIO::VhandleDropItem: mismatch on sampling rate :"
                                            + rates + "->" + receiveText);
        // The box runs the message loop: either view may go while it shows.
        juce::Component::SafePointer<VGUISystemDanteConnectionDetailIO> safeTransmit (transmit), safeReceive (receive);
        // The answer is not read: whichever button closes the box, no subscription is made.
        VshowWarningOkCancelBox (VUtility::VgetMessageText (danteRateMismatchMessage) + rates + " -- " + receiveText);
        // This view is one of the two, so after the box only the safe pointers may be used, and no
        // member directly.
        if (safeTransmit != nullptr)
            safeTransmit->VclearPendingConnection();
        if (safeReceive != nullptr)
            safeReceive->VclearPendingConnection();
        return;
    }

    const int transmitChannel = transmitIO->VgetPointNumber();
    // The request goes to the receiving device, which gets its own channel by number but the
    // source by channel and device name. The pending marker stays set on return.
    receiveDevice->VconfigConnectDeviceReceiveChannel (receiveIO->VgetPointNumber(),
                                                       transmitDevice->VgetDanteTransmitChannelName (transmitChannel),
                                                       transmitDevice->VgetDanteDeviceName());
}

//==============================================================================
// Links: only the matrix shows them.

void VGUISystemDanteConnectionDetailIO::VIONewInputAndOutputSourceLinkCreatedHandler (VLink* link, uint16_t sourceID,
                                                                                       int32_t sourceIndex,
                                                                                       uint16_t destinationID,
                                                                                       int32_t destinationIndex)
{
    // The base handler does the link work, so skipping it keeps the header row and receiver column
    // free of link views.
    if (VgetArrangementKind() == VDanteDetailArrangementFace::matrix)
        VGUIIO::VIONewInputAndOutputSourceLinkCreatedHandler (link, sourceID, sourceIndex, destinationID, destinationIndex);
}

void VGUISystemDanteConnectionDetailIO::VIONewOutputSourceLinkCreatedHandler (VLink* link, uint16_t sourceID,
                                                                               int32_t sourceIndex,
                                                                               uint16_t destinationID,
                                                                               int32_t destinationIndex)
{
    if (VgetArrangementKind() == VDanteDetailArrangementFace::matrix)
        VGUIIO::VIONewOutputSourceLinkCreatedHandler (link, sourceID, sourceIndex, destinationID, destinationIndex);
}

void VGUISystemDanteConnectionDetailIO::VIOInputAndOutputSourceLinkDeletedHandler (VLink* link)
{
    // Guarded like the creation handlers, so that a deletion reaches the base only where a
    // creation did.
    if (VgetArrangementKind() == VDanteDetailArrangementFace::matrix)
        VGUIIO::VIOInputAndOutputSourceLinkDeletedHandler (link);
}

void VGUISystemDanteConnectionDetailIO::VIOOutputSourceLinkDeletedHandler (VLink* link)
{
    if (VgetArrangementKind() == VDanteDetailArrangementFace::matrix)
        VGUIIO::VIOOutputSourceLinkDeletedHandler (link);
}

void VGUISystemDanteConnectionDetailIO::VIOInformationClearedHandler()
{
    // Besides the tooltip, this removes the mark drawn by paint and the text that makes
    // VisCompatibleIO refuse a drop.
    subscriptionText.clear();
    repaint();
}

void VGUISystemDanteConnectionDetailIO::VIOInformationTextHandler (const juce::String& text)
{
    // The break goes in only between entries: "A" followed by "B" gives two lines, with no blank
    // one first.
    if (subscriptionText.isNotEmpty())
        subscriptionText << "\n";
    subscriptionText << text;
    repaint();
}

juce::String VGUISystemDanteConnectionDetailIO::getTooltip()
{
    return VgetArrangementKind() == VDanteDetailArrangementFace::receiverColumn ? subscriptionText : juce::String();
}

//==============================================================================
// The pointer

VGUISystemDanteConnectionDetailIO* VGUISystemDanteConnectionDetailIO::VlocatePartner (int x, int y)
{
    // The first listener to name a suitable point wins. The call still visits the remaining
    // listeners, so the early return keeps them from replacing it.
    VGUISystemDanteConnectionDetailIO* found = nullptr;
    vcallIOListeners ([&] (VGUIIOListener& l)
    {
        if (found != nullptr)
            return;
        VGUIComponent* target = nullptr;
        l.VguiIOQueryHandler (this, x, y, target);
        auto* point = dynamic_cast<VGUISystemDanteConnectionDetailIO*> (target);
        // The pressed strip may be reported as lying under its own position; it cannot be its own
        // partner. A target of another class has become null in the cast and leaves the search
        // open.
        if (point != this)
            found = point;
    });
    return found;
}

void VGUISystemDanteConnectionDetailIO::vsetPartner (VGUISystemDanteConnectionDetailIO* found)
{
    // Repeated positions over the same crossing end here, without touching either highlight. A
    // partner deleted meanwhile reads as null.
    if (found == partner.getComponent())
        return;
    if (auto* old = partner.getComponent())
        old->VsetModelHighlight (false);
    partner = found;
    if (found != nullptr)
        found->VsetModelHighlight (true);
}

void VGUISystemDanteConnectionDetailIO::vleaveMouseFilter()
{
    // Both mouseExit and the destructor come here, so a second call has to do nothing.
    if (! filterListening)
        return;
    auto* filter = VMouseMoveEventFilter::VgetInstance();
    // The queued position is cancelled too, since a late delivery would light a partner after the
    // pointer has left.
    filter->VcancelPendingEvent();
    filter->VremoveListener (this);
    filterListening = false;
}

void VGUISystemDanteConnectionDetailIO::mouseEnter (const juce::MouseEvent& event)
{
    if (VgetArrangementKind() != VDanteDetailArrangementFace::matrix)
        return;
    VsetModelHighlight (true);
    int x = 0, y = 0;
    VgetAbsolutePosition (x, y);
    // Looked up at once, so the partner lights before the first move arrives. A miss here leaves
    // the partner as it was.
    if (auto* found = VlocatePartner (x + event.x, y + event.y))
        vsetPartner (found);
    // Guards against registering twice if a second enter comes without an exit between.
    if (! filterListening)
    {
        VMouseMoveEventFilter::VgetInstance()->VaddListener (this);
        filterListening = true;
    }
}

void VGUISystemDanteConnectionDetailIO::mouseMove (const juce::MouseEvent& event)
{
    if (VgetArrangementKind() != VDanteDetailArrangementFace::matrix || ! filterListening)
        return;
    int x = 0, y = 0;
    VgetAbsolutePosition (x, y);
    // Posted in display coordinates, as VlocatePartner expects: a strip at 100, 40 with the
    // pointer at 5, 3 inside it posts 105, 43. The search then runs in VmouseFilterEventHandler
    // and not on every move.
    VMouseMoveEventFilter::VgetInstance()->VpostMouseEvent (0, x + event.x, y + event.y, 0, 0);
}

void VGUISystemDanteConnectionDetailIO::VmouseFilterEventHandler (int, int x, int y, int, int)
{
    // Unlike on entering, a miss is passed on as null and puts out the old partner's highlight.
    vsetPartner (VlocatePartner (x, y));
}

void VGUISystemDanteConnectionDetailIO::mouseExit (const juce::MouseEvent&)
{
    if (VgetArrangementKind() != VDanteDetailArrangementFace::matrix)
        return;
    // The filter is left first, so that no further position can set a partner while the highlights
    // are being cleared.
    vleaveMouseFilter();
    VsetModelHighlight (false);
    vsetPartner (nullptr);
}

void VGUISystemDanteConnectionDetailIO::mouseDown (const juce::MouseEvent& event)
{
    // Outside the matrix the press belongs to the base, which handles selecting and dragging the
    // point.
    if (VgetArrangementKind() != VDanteDetailArrangementFace::matrix)
    {
        VGUIIO::mouseDown (event);
        return;
    }
    // The layers lie on top of each other: the press lands on one strip of the
    // crossing and the search finds the other.
    int x = 0, y = 0;
    VgetAbsolutePosition (x, y);
    // A press with no point of another layer beneath it does nothing.
    if (auto* found = VlocatePartner (x + event.x, y + event.y))
        VhandleDropItem (found);
}

void VGUISystemDanteConnectionDetailIO::mouseDrag (const juce::MouseEvent& event)
{
    // In the matrix the press has already made the request, so a drag is swallowed.
    if (VgetArrangementKind() != VDanteDetailArrangementFace::matrix)
        VGUIIO::mouseDrag (event);
}

bool VGUISystemDanteConnectionDetailIO::isInterestedInDragSource (const SourceDetails& details)
{
    // The matrix takes requests by press alone and is no drop target.
    if (VgetArrangementKind() == VDanteDetailArrangementFace::matrix)
        return false;
    return VGUIIO::isInterestedInDragSource (details);
}

//==============================================================================
void VGUISystemDanteConnectionDetailIO::paint (juce::Graphics& g)
{
    if (VgetArrangementKind() == VDanteDetailArrangementFace::matrix)
    {
        // The fill is translucent, so where two strips cross both remain visible.
        g.fillAll (juce::Colour (matrixColour));
        return;
    }

    auto* io = VgetDanteModel();
    // Without a model the direction is unknown, and the base paints the point instead of a
    // pentagon.
    const int direction = io != nullptr ? io->VgetPointKind() : unknownBehaviour;
    if (io == nullptr || (direction != inputBehaviour && direction != outputBehaviour))
    {
        VGUISystemIO::paint (g);
        return;
    }

    // The first state that applies wins: drop target, highlighted, selected, connected, then idle.
    // A connected point under the pointer's highlight is therefore red, not green.
    juce::uint32 colour = idleColour;
    if (VgetDropHighlight())
        colour = dropColour;
    else if (io->VisHighlighted())
        colour = highlightColour;
    else if (VisThumbVisible())
        colour = selectedColour;
    else if (io->VisConnected())
        colour = connectedColour;

    g.setColour (juce::Colour (colour));
    g.fillPath (direction == inputBehaviour ? danteReceiveShape() : danteTransmitShape());

    // The mark depends on the text alone; a link shows only in the fill colour above.
    if (direction == inputBehaviour && subscriptionText.isNotEmpty())
    {
        const float w = (float) getWidth();
        const float h = (float) getHeight();
        g.setColour (juce::Colour (subscribedMarkColour));
        // Runs at mid-height from the right edge to a third of the width: at 21 wide, from 21 to
        // 7, which leaves the tip clear.
        g.drawLine (w, h / 2.0f, w / 3.0f, h / 2.0f, 1.0f);
    }
}
