/*
 * Shows a model component's input and output points as child views: it creates them, places them
 * along the sides of the box, sizes the box to hold them, and paints their labels. Both point
 * arrays use the model's point index, with a null entry for a model point that has no view, so
 * code reading them has to expect nulls. Initialisation fills the arrays, and a later read of the
 * model rebuilds an array that no longer matches while reusing views whose model point survived.
 * The point views do not reach the outside directly: this object listens to them and passes their
 * events to its own listeners. Connecting links, searching for free wire lanes and tracing signal
 * loops all work by asking the point views in these arrays.
 */
#include "ui/views/core/VGUIConnectivityComponent.h"

#include "core/VLog.h"
#include "model/connectivity/VConnectivityComponent.h"
#include "model/connectivity/VIO.h"
#include "ui/views/core/VViewMath.h"
#include "ui/views/wiring/VGUIIO.h"
#include "ui/views/wiring/VGUILink.h"

namespace
{
/** Rounds a size requirement up to a multiple of 10. */
int roundUpToTensConnectivity (int value)
{
    // Adding 9 before the truncating division lifts any remainder to the next ten: 41 becomes 50 /
    // 10 * 10 = 50, while 40 becomes 49 / 10 * 10 = 40. Zero and negative values give 0.
    return value <= 0 ? 0 : ((value + 9) / 10) * 10;
}
} // namespace

VGUIConnectivityComponent::VGUIConnectivityComponent (VComponent* modelObject)
    : VGUINamedComponent (modelObject)
{
}

VGUIConnectivityComponent::~VGUIConnectivityComponent()
{
    // Links ending here forget their end first (a link may loop back into this
    // view); then each point view deletes the links it owns, which leave their
    // destination points as they go.
    for (auto* list : { &inputPoints, &outputPoints })
        for (auto* view : *list)
            if (view != nullptr)
                view->VreleaseEndingLinks();
    for (auto* list : { &inputPoints, &outputPoints })
    {
        // The views are deleted from a copy, with the member array already empty, so code reached
        // while a view dies cannot find a half-deleted one through this object.
        const auto views = *list;
        list->clear();
        for (auto* view : views)
        {
            if (view == nullptr)
                continue;
            // Unregistering first keeps anything the dying view announces from being relayed
            // through an object that is itself being destroyed.
            view->VremoveGUIIOListener (this);
            delete view;
        }
    }
}

// Gives null when there is no model object or when it is of another type, so callers test the
// result before using it.
VConnectivityComponent* VGUIConnectivityComponent::vgetConnectivityModel() const
{
    return dynamic_cast<VConnectivityComponent*> (VgetModelObject());
}

// Loops over an array use its real length, capped at maxPointViews, rather than numInputs or
// numOutputs. The array can be shorter than the count, because trailing points without a view are
// not stored during initialisation.
int VGUIConnectivityComponent::vpointBound (const juce::Array<VGUIIO*>& points) const noexcept
{
    return juce::jmin (points.size(), maxPointViews);
}

//==============================================================================
VGUIIO* VGUIConnectivityComponent::vcreatePointView (VComponent* point)
{
    // A model point may ask for no view at all by its type ID. Null is then a normal answer and
    // not a failure, and callers leave that slot empty.
    if (point == nullptr || point->VgetGUIObjectTypeID() == VBaseObject::noObjectType)
        return nullptr;

    auto* view = point->VcreateGUIObject<VGUIIO> (this);
    if (view == nullptr)
        return nullptr;

    // Only modes 1 and 2 are handed on as orientations; in the other modes the new view keeps the
    // orientation it was created with. Storing the view in an array and registering as its
    // listener are left to the caller.
    if (ioSizeMode == 1 || ioSizeMode == 2)
        view->VsetIOOrientation (ioSizeMode);
    // A point added by a later rebuild starts in the modes its siblings are in.
    view->VsetDisplayMode (VgetDisplayMode(), VgetSuperUserMode());
    return view;
}

// Finds how much room the points need along the sides they sit on. Inputs and outputs on the same
// or opposite sides share one length, so the larger need wins and the two are not added. Stacked
// and absent sides ask for nothing.
void VGUIConnectivityComponent::vcomputeMinimumSize()
{
    const int pitch = VgetIOPitch();
    int alongLeftRight = 0, alongTopBottom = 0;
    auto account = [&] (int side, int count) {
        // One pitch more than the count is reserved, plus the starting margin. With a pitch of 10
        // and an ioStart of 25, three points need 4 * 10 + 25 = 65, which rounds up to 70.
        if (side == leftSide || side == rightSide)
            alongLeftRight = juce::jmax (alongLeftRight, roundUpToTensConnectivity ((count + 1) * pitch + ioStart));
        else if (side == topSide || side == bottomSide)
            alongTopBottom = juce::jmax (alongTopBottom, roundUpToTensConnectivity ((count + 1) * pitch + ioInset));
    };
    account (inputSideKind, numInputs);
    account (outputSideKind, numOutputs);

    // The base minimum is a floor for both directions, but extraMinimumHeight is added after the
    // comparison, so it comes on top even when the points already need more than the base height.
    minimumWidth = juce::jmax (alongTopBottom, baseMinimumWidth);
    minimumHeight = juce::jmax (alongLeftRight, baseMinimumHeight) + extraMinimumHeight;
}

// Builds both point arrays from the model. The points and the minimum size are in place before the
// base class initialises.
void VGUIConnectivityComponent::VobjectInitialize()
{
    // A second initialisation starts from no points.
    for (auto* list : { &inputPoints, &outputPoints })
    {
        // Discarding a view can call listeners, so the member array is emptied first and the loop
        // runs over a copy.
        const auto views = *list;
        list->clear();
        for (auto* view : views)
            if (view != nullptr)
                vdiscardPointView (view);
    }

    auto* model = vgetConnectivityModel();
    // A side set to noSide counts as zero points whatever the model holds, so no views are created
    // for it. Otherwise the model's count is limited to 0..maxPointViews.
    numInputs = (model != nullptr && inputSideKind != noSide) ? juce::jlimit (0, maxPointViews, (int) model->VgetInputCount()) : 0;
    numOutputs = (model != nullptr && outputSideKind != noSide) ? juce::jlimit (0, maxPointViews, (int) model->VgetOutputCount()) : 0;

    if (model != nullptr)
    {
        // A point without a view is skipped here. VsetInputPointView fills the gap with null when
        // a later point is stored, so the indexes still agree with the model.
        for (int i = 0; i < numInputs; ++i)
            if (auto* view = vcreatePointView (model->VgetInputPoint (i)))
                VsetInputPointView (i, view);
        for (int i = 0; i < numOutputs; ++i)
            if (auto* view = vcreatePointView (model->VgetOutputPoint (i)))
                VsetOutputPointView (i, view);
    }

    vcomputeMinimumSize();
    VGUINamedComponent::VobjectInitialize();
    labelColour = juce::Colour (0xffffffffu);
}

//==============================================================================
VGUIIO* VGUIConnectivityComponent::VgetInputPoint (int index) const
{
    // The index is tested against both the count and the array, since the array may end early when
    // the last points have no view. Null therefore means either a bad index or a point without a
    // view.
    if (index < 0 || index >= numInputs || index >= inputPoints.size())
        return nullptr;
    return inputPoints[index];
}

VGUIIO* VGUIConnectivityComponent::VgetOutputPoint (int index) const
{
    if (index < 0 || index >= numOutputs || index >= outputPoints.size())
        return nullptr;
    return outputPoints[index];
}

// Stores a view at its model index and registers this object as its listener. A view already in
// that slot is overwritten but not deleted, so it has to be removed beforehand. Negative indexes
// are ignored.
void VGUIConnectivityComponent::vsetPointView (juce::Array<VGUIIO*>& points, int index, VGUIIO* view)
{
    if (index < 0)
        return;
    // Pads with null up to the index: storing at index 2 in an empty array gives null, null, view.
    while (points.size() < index)
        points.add (nullptr);
    if (index == points.size())
        points.add (view);
    else
        points.set (index, view);
    if (view != nullptr)
        view->VaddGUIIOListener (this);
}

void VGUIConnectivityComponent::VsetInputPointView (int index, VGUIIO* view)  { vsetPointView (inputPoints, index, view); }
void VGUIConnectivityComponent::VsetOutputPointView (int index, VGUIIO* view) { vsetPointView (outputPoints, index, view); }

// Unregisters, announces and deletes a point view. The arrays are not touched, so the caller must
// already have taken the pointer out of them or a dangling entry remains.
void VGUIConnectivityComponent::VremovePointView (VGUIIO* view)
{
    if (view == nullptr)
        return;
    view->VremoveGUIIOListener (this);
    if (view->getParentComponent() == this)
    {
        // Listeners are told while the view is still alive and still a child. The pointer they
        // receive is valid only during this call, because the view is deleted right after.
        vcallListeners ([view] (VGUIComponentListener& l) { l.VguiIORemovedHandler (view); });
        removeChildComponent (view);
    }
    delete view;
}

// Takes a point view out completely, links included. The view must not be null. Links are
// disconnected while this object is still registered as listener, so what the point reports about
// them still reaches the outside; VremovePointView ends the registration only afterwards.
void VGUIConnectivityComponent::vdiscardPointView (VGUIIO* view)
{
    view->VdetachFromDisplay();
    view->VdisconnectGUILinks();
    VremovePointView (view);
}

// Turns a height inside the view into a point, which works only in size mode 3. Heights above
// ioStart, and rows past the last point, give null.
VGUIIO* VGUIConnectivityComponent::vpointAt (int yPosition, bool outputs) const
{
    if (ioSizeMode != 3 || yPosition < ioStart)
        return nullptr;
    // Rows are 13 high, of which the first 12 hit and the last one is a gap. An offset of 24 gives
    // row 1 with 11 left over and hits; an offset of 25 leaves 12 and hits nothing.
    const int row = (yPosition - ioStart) / 13;
    if (yPosition - ioStart - row * 13 >= 12)
        return nullptr;
    return outputs ? VgetOutputPoint (row) : VgetInputPoint (row);
}

VGUIIO* VGUIConnectivityComponent::VgetOutputPointAt (int yPosition) const { return vpointAt (yPosition, true); }
VGUIIO* VGUIConnectivityComponent::VgetInputPointAt (int yPosition) const  { return vpointAt (yPosition, false); }

void VGUIConnectivityComponent::VupdateLinkPaths()
{
    for (auto* list : { &outputPoints, &inputPoints })
        for (int i = 0; i < vpointBound (*list); ++i)
            if (auto* point = (*list)[i])
                point->VupdateLinkPaths();
}

//==============================================================================
void VGUIConnectivityComponent::vrefreshPointViews()
{
    for (auto* list : { &inputPoints, &outputPoints })
        for (int i = 0; i < vpointBound (*list); ++i)
            if (auto* point = (*list)[i])
            {
                // New points, and points taken off by VdetachFromDisplay, have no parent here.
                // They are added back before they refresh themselves.
                if (point->getParentComponent() != this)
                    addAndMakeVisible (point);
                point->VrefreshFromDataModel();
            }
}

// The existing points are refreshed first. If reading the model then rebuilds an array,
// VobtainDataFromModel shows and refreshes the new points itself, so they are not missed.
void VGUIConnectivityComponent::VrefreshFromDataModel()
{
    vrefreshPointViews();
    VobtainDataFromModel();
    vapplyBounds();
}

// Takes the points off the screen but keeps them in the arrays, so the next VrefreshFromDataModel
// can add the same views again. Listeners hear of a removal only for points that were still
// children, so a repeated call does not announce them twice.
void VGUIConnectivityComponent::VdetachFromDisplay()
{
    for (auto* list : { &inputPoints, &outputPoints })
        for (int i = 0; i < vpointBound (*list); ++i)
            if (auto* point = (*list)[i])
            {
                point->VdetachFromDisplay();
                if (point->getParentComponent() == this)
                {
                    vcallListeners ([point] (VGUIComponentListener& l) { l.VguiIORemovedHandler (point); });
                    removeChildComponent (point);
                }
            }
    VGUINamedComponent::VdetachFromDisplay();
}

void VGUIConnectivityComponent::VupdateBounds()
{
    VrefreshFromDataModel();
    vapplyBounds();
    VplaceThumbs();
    repaint();
}

void VGUIConnectivityComponent::VsetDisplayMode (int onlineMode, bool superUserMode)
{
    VGUINamedComponent::VsetDisplayMode (onlineMode, superUserMode);
    for (auto* list : { &inputPoints, &outputPoints })
        for (int i = 0; i < vpointBound (*list); ++i)
            if (auto* point = (*list)[i])
                point->VsetDisplayMode (onlineMode, superUserMode);
}

void VGUIConnectivityComponent::vsetThumbVisible (bool visible)
{
    // The old state has to be read before the base class sets the new one. The points follow only
    // a real change, so setting the same state again sends no further requests.
    const bool changed = visible != VisThumbVisible();
    VGUINamedComponent::vsetThumbVisible (visible);
    if (changed)
        vrelayPointsToSelection (visible);
}

// The points are not selected directly. Listeners are asked to do it, so they stay in charge of
// the selection.
void VGUIConnectivityComponent::vrelayPointsToSelection (bool selected)
{
    for (auto* list : { &inputPoints, &outputPoints })
        for (int i = 0; i < vpointBound (*list); ++i)
            if (auto* point = (*list)[i])
            {
                if (selected)
                    vcallListeners ([point] (VGUIComponentListener& l) { l.VguiIOMultipleSelectRequestHandler (point); });
                else
                    vcallListeners ([point] (VGUIComponentListener& l) { l.VguiIODeSelectRequestHandler (point); });
            }
}

// Besides answering, this asks listeners to select the points that fall in the area, so it is not
// a pure query. When the view itself counts, its points count too, wherever they lie. The call to
// a point's own VisInsideArea stands before the "or", so it runs for that point even after
// something has already been found.
bool VGUIConnectivityComponent::VisInsideArea (int left, int top, int right, int bottom, bool fullyInsideOnly)
{
    const bool viewCounts = VGUINamedComponent::VisInsideArea (left, top, right, bottom, fullyInsideOnly);
    bool anything = viewCounts;
    const int viewX = VgetComponentX(), viewY = VgetComponentY();

    for (auto* list : { &inputPoints, &outputPoints })
        for (int i = 0; i < vpointBound (*list); ++i)
        {
            auto* point = (*list)[i];
            if (point == nullptr)
                continue;
            // Point offsets are relative to this view, while the area is in the coordinates of its
            // container, so the view's position is added before comparing.
            const juce::Rectangle<int> area (viewX + point->VgetXOffset(), viewY + point->VgetYOffset(),
                                             point->VgetIOWidth(), point->VgetIOHeight());
            if (viewCounts || VViewMath::VlassoCounts (left, top, right, bottom, fullyInsideOnly, area))
            {
                vcallListeners ([point] (VGUIComponentListener& l) { l.VguiIOMultipleSelectRequestHandler (point); });
                anything = true;
            }
            // Input points test their links only when they are in/out points.
            if (list == &outputPoints || point->VgetIOBehaviour() == VGUIIO::inOutBehaviour)
                anything = point->VisInsideArea (left, top, right, bottom, fullyInsideOnly) || anything;
        }
    return anything;
}

void VGUIConnectivityComponent::vshowPointViews (bool show)
{
    for (auto* list : { &inputPoints, &outputPoints })
        for (int i = 0; i < vpointBound (*list); ++i)
            if (auto* point = (*list)[i])
                point->setVisible (show);
}

// Hides the points for the duration of a move or resize. They come back only in
// VmarkModelChangedIfMoved, so each begin needs that call afterwards, even if nothing moved.
void VGUIConnectivityComponent::VbeginSizePositionChange()
{
    VGUINamedComponent::VbeginSizePositionChange();
    vshowPointViews (false);
}

void VGUIConnectivityComponent::VmarkModelChangedIfMoved()
{
    VGUINamedComponent::VmarkModelChangedIfMoved();
    vshowPointViews (true);
}

void VGUIConnectivityComponent::VupdateSizePositionToDataModel()
{
    VwriteSizePositionToModel();
}

void VGUIConnectivityComponent::VdisconnectGUILinks()
{
    for (auto* list : { &inputPoints, &outputPoints })
        for (int i = 0; i < vpointBound (*list); ++i)
            if (auto* point = (*list)[i])
                point->VdisconnectGUILinks();
}

//==============================================================================
void VGUIConnectivityComponent::VobtainDataFromModel()
{
    // Reads the component's data and brings the point arrays into line with the model. With no
    // model of the expected type, only the base class data is read.
    auto* model = vgetConnectivityModel();
    if (model == nullptr)
    {
        VGUINamedComponent::VobtainDataFromModel();
        return;
    }

    // Collects the reused views of both arrays. Their slot may have changed, so the links attached
    // to them have to be moved at the end.
    juce::Array<VGUIIO*> kept;
    bool changed = false;
    // The new counts stay in local variables until both arrays are in order. On an error the
    // function returns early, with numInputs and numOutputs unchanged and the base class data not
    // read.
    const int inputCount = inputSideKind != noSide ? juce::jlimit (0, maxPointViews, (int) model->VgetInputCount()) : 0;
    const int outputCount = outputSideKind != noSide ? juce::jlimit (0, maxPointViews, (int) model->VgetOutputCount()) : 0;

    if (inputSideKind != noSide && ! vreConstructIOPoints (VGUIIO::inputBehaviour, inputCount, inputPoints, kept, changed))
    {
        VUtility::VlogMessage (1, "VGUIConnectivityComponent::VobtainDataFromModel: Error reconstructing input array");
        return;
    }
    if (outputSideKind != noSide && ! vreConstructIOPoints (VGUIIO::outputBehaviour, outputCount, outputPoints, kept, changed))
    {
        VUtility::VlogMessage (1, "VGUIConnectivityComponent::VobtainDataFromModel: Error reconstructing output array");
        return;
    }

    numInputs = inputCount;
    numOutputs = outputCount;
    vcomputeMinimumSize();
    VGUINamedComponent::VobtainDataFromModel();

    // When both arrays already matched, the points are neither refreshed nor placed again, so an
    // ordinary read of the model stays cheap.
    if (! changed)
        return;

    // The model was read above: only the point views need showing and refreshing.
    vrefreshPointViews();
    // The layout is called explicitly because JUCE runs resized() only when the size changes. A
    // rebuild that leaves the box the same size would otherwise leave new points unplaced.
    vapplyBounds();
    vlayoutIOPoints();
    // This has to follow the layout, since the links take their ends from the points' new
    // positions. Outgoing links move their source end and incoming links their destination end.
    for (auto* point : kept)
    {
        for (auto* link : point->VgetOutputLinks())
            if (link != nullptr)
                link->VupdateSourcePosition();
        for (auto* link : point->VgetInOutSourceLinks())
            if (link != nullptr)
                link->VupdateSourcePosition();
        if (auto* link = point->VgetInputLink())
            link->VupdateDestinationPosition();
        // An in/out link ending here has its destination at this point.
        for (auto* link : point->VgetInOutDestLinks())
            if (link != nullptr)
                link->VupdateDestinationPosition();
    }
}

// Makes one array match the model's points, reusing old views where possible. It returns false
// when there is no model or the model holds a null point. The changed flag is only ever set to
// true here, so one flag can collect the result of both arrays, and kept gains the reused views.
bool VGUIConnectivityComponent::vreConstructIOPoints (int behaviour, int count, juce::Array<VGUIIO*>& points,
                                                     juce::Array<VGUIIO*>& kept, bool& changed)
{
    auto* model = vgetConnectivityModel();
    if (model == nullptr)
        return false;
    count = juce::jlimit (0, maxPointViews, count);

    // An empty entry, or one missing at the end, is in place when its model point
    // asks for no view.
    bool allThere = points.size() <= count;
    // An array longer than the count fails at once, because its surplus views have to go.
    // Otherwise the check stops at the first slot that is out of place.
    for (int i = 0; allThere && i < count; ++i)
    {
        // Reading a JUCE array past its end gives null, so a slot missing at the end is judged
        // like an empty one.
        if (points[i] == nullptr)
        {
            auto* io = behaviour == VGUIIO::outputBehaviour ? model->VgetOutputPoint (i) : model->VgetInputPoint (i);
            allThere = io != nullptr && io->VgetGUIObjectTypeID() == VBaseObject::noObjectType;
        }
        else
        {
            // A view that has lost its model object forces a rebuild, which will discard it.
            allThere = points[i]->VgetModelObject() != nullptr;
        }
    }
    if (allThere)
        return true;

    changed = true;
    // Each old view moves out of working exactly once: it is put back into points, or it is
    // discarded. Its slot is set to null as it leaves, so what is still there at the end is what
    // nobody claimed.
    juce::Array<VGUIIO*> working (points);
    points.clear();
    int cursor = 0;

    // The slot is cleared before the view is discarded, so working does not hold a pointer to a
    // deleted view.
    auto discardOld = [this, &working] (int index) {
        auto* old = working[index];
        working.set (index, nullptr);
        if (old != nullptr)
            vdiscardPointView (old);
    };

    for (int i = 0; i < count; ++i)
    {
        auto* io = behaviour == VGUIIO::outputBehaviour ? model->VgetOutputPoint (i) : model->VgetInputPoint (i);
        if (io == nullptr)
        {
            VUtility::VlogMessage (1, "VGUIConnectivityComponent::vreConstructIOPoints: Datamodel array has nullpot");
            // The views not placed yet go back behind those placed, so none is lost.
            for (auto* old : working)
                if (old != nullptr)
                    points.add (old);
            return false;
        }

        VGUIIO* reused = nullptr;
        // The cursor only moves forward, so old views are matched in order. With old views A, B, C
        // where B has lost its model object, and model points a, c, d, the loop reuses A, discards
        // B, reuses C in slot 1 and creates a view for d.
        while (cursor < working.size())
        {
            auto* old = working[cursor];
            if (old == nullptr)
            {
                ++cursor;
                continue;
            }
            if (old->VgetModelObject() == nullptr)
            {
                discardOld (cursor++);
                continue;
            }
            if (old->VgetModelObject() == io)
            {
                reused = old;
                working.set (cursor++, nullptr);
            }
            // On a mismatch the cursor stays, and the same old view is offered to the next model
            // point. With old views A, C and model points a, b, c, a view for b is created and C
            // is then reused. If points swapped places, as with A, B against b, a, a new view is
            // made for b, A is reused, and the old B is discarded at the end.
            break;
        }

        if (reused != nullptr)
        {
            while (points.size() < i)
                points.add (nullptr);
            points.add (reused);
            // A reused view is still registered with this object from before, so only newly
            // created ones are registered below.
            kept.add (reused);
            continue;
        }

        VGUIIO* created = vcreatePointView (io);
        // A null view is an error only when the model point wanted one. Either way the rebuild
        // goes on.
        if (created == nullptr && io->VgetGUIObjectTypeID() != VBaseObject::noObjectType)
            VUtility::VlogMessage (1, "VGUIConnectivityComponent::vreConstructIOPoints: Error creating GUI IO object");
        while (points.size() < i)
            points.add (nullptr);
        // Null is stored as well, which keeps each view's slot equal to its model index.
        points.add (created);
        if (created != nullptr)
            created->VaddGUIIOListener (this);
    }

    // Left over here are views beyond the new count and views whose point no longer came in the
    // old order.
    for (int i = 0; i < working.size(); ++i)
        discardOld (i);
    return true;
}

//==============================================================================
void VGUIConnectivityComponent::resized()
{
    vlayoutIOPoints();
}

// Places the points along their sides. A null entry still uses up its step, because the position
// comes from the index, so the points after it stay level with their labels.
void VGUIConnectivityComponent::vlayoutIOPoints()
{
    if (numInputs == 0 && numOutputs == 0)
        return;

    const int rawWidth = getWidth(), rawHeight = getHeight();
    // Until the view has its full size, points on the right and bottom are placed against the
    // minimum size instead, which keeps them from landing at negative positions. Stacked points
    // use the real size.
    const int w = juce::jmax (rawWidth, minimumWidth);
    const int h = juce::jmax (rawHeight, minimumHeight);

    int pw = VGUIIO::defaultWidth, ph = VGUIIO::defaultHeight;
    // The first existing point view, inputs before outputs, supplies the width and height used to
    // offset all points from the right and bottom edges.
    VGUIIO* first = nullptr;
    for (int i = 0; first == nullptr && i < vpointBound (inputPoints); ++i)
        first = inputPoints[i];
    for (int i = 0; first == nullptr && i < vpointBound (outputPoints); ++i)
        first = outputPoints[i];
    if (first != nullptr)
    {
        pw = first->VgetIOWidth();
        ph = first->VgetIOHeight();
    }

    const int pitch = VgetIOPitch();
    auto place = [&] (juce::Array<VGUIIO*>& points, int side, bool inputs) {
        for (int i = 0; i < vpointBound (points); ++i)
        {
            auto* point = points[i];
            if (point == nullptr)
                continue;
            switch (side)
            {
                case topSide:    point->VsetIOPosition (ioInset + i * pitch, ioStart); break;
                case bottomSide: point->VsetIOPosition (ioInset + i * pitch, h - ioStart - ph); break;
                case leftSide:   point->VsetIOPosition (ioInset, ioStart + i * pitch); break;
                // The point's right edge ends ioInset before the border. With w 100, an ioInset of
                // 2 and a point width of 10, x is 88.
                case rightSide:  point->VsetIOPosition (w - ioInset - pw, ioStart + i * pitch); break;
                // Stacked inputs are horizontal bars 12 high, one below the other, and stacked
                // outputs are vertical bars 12 wide, side by side. vpointAt expects the same 12
                // pixel bar height and a row step of 13, so these numbers have to change together.
                case stackedSide:
                    if (inputs)
                    {
                        point->VsetIOSize (rawWidth - 10, 12);
                        point->VsetIOPosition (0, ioStart + i * pitch);
                    }
                    else
                    {
                        point->VsetIOSize (12, rawHeight - 10);
                        point->VsetIOPosition (ioInset + i * pitch, 0);
                    }
                    break;
                default: break;
            }
        }
    };
    place (inputPoints, inputSideKind, true);
    place (outputPoints, outputSideKind, false);
}

void VGUIConnectivityComponent::paint (juce::Graphics& g)
{
    VGUINamedComponent::paint (g);
    // Labels are left out during a move, when the points themselves are hidden too.
    if (VisMoving())
        return;

    const auto size = vgetPaintSize();
    const int w = size.x;
    const int pitch = VgetIOPitch();
    int pw = VGUIIO::defaultWidth;
    if (auto* first = inputPoints.isEmpty() ? nullptr : inputPoints[0])
        pw = first->VgetIOWidth();
    else if (auto* firstOut = outputPoints.isEmpty() ? nullptr : outputPoints[0])
        pw = firstOut->VgetIOWidth();

    g.setFont (11.0f);
    g.setColour (labelColour);

    if (inputSideKind == leftSide)
        for (int i = 0; i < vpointBound (inputPoints) && i < numInputs; ++i)
            if (auto* point = inputPoints[i])
            {
                const auto text = point->VgetIOLabel();
                // Input labels run from the point's inner edge to 3 pixels before the middle. With
                // w 100, an ioInset of 2 and a point width of 10, the text starts at 12 and is 50
                // - 12 - 3 = 35 wide. In a very narrow view the width drops to zero or below and
                // nothing is drawn.
                const int bx = ioInset + pw;
                const int bw = w / 2 - bx - 3;
                if (text.isNotEmpty() && bw > 0)
                    g.drawText (text, bx, ioStart - 1 + i * pitch, bw, 10, juce::Justification::centredLeft, true);
            }

    if (outputSideKind == leftSide || outputSideKind == rightSide)
        for (int i = 0; i < vpointBound (outputPoints) && i < numOutputs; ++i)
            if (auto* point = outputPoints[i])
            {
                const auto text = point->VgetIOLabel();
                // Output labels fill the right half, aligned towards the right. With w 100 and a
                // point width of 10, right-side outputs get 100 - 50 - 10 - 4 = 36 pixels,
                // starting at 50.
                const int bw = outputSideKind == rightSide ? w - w / 2 - pw - 4 : w / 2 - ioInset - 3 - pw;
                if (text.isNotEmpty() && bw > 0)
                    g.drawText (text, w / 2, ioStart - 1 + i * pitch, bw, 10, juce::Justification::centredRight, true);
            }

    const int countedInputs = (inputSideKind == noSide || inputSideKind == stackedSide) ? 0 : numInputs;
    const int countedOutputs = (outputSideKind == noSide || outputSideKind == stackedSide) ? 0 : numOutputs;
    // Moves the cursor on by the taller of the two groups. Inputs count 10 per row whatever the
    // pitch, and outputs count one pitch: three inputs and two outputs at a pitch of 12 give 30
    // against 24, so it advances by 30 + ioStart.
    if (countedInputs > 0 || countedOutputs > 0)
        paintCursor += juce::jmax (10 * countedInputs, pitch * countedOutputs) + ioStart;
}

//==============================================================================
bool VGUIConnectivityComponent::vpointPosition (const juce::Array<VGUIIO*>& points, int count, int index, int& px,
                                                int& py, int kind, const char* errorText)
{
    // A bad index and a point without a view are handled alike: the error is logged and px and py
    // are left as they were.
    VGUIIO* point = (index >= 0 && index < count && index < points.size()) ? points[index] : nullptr;
    if (point == nullptr)
    {
        VUtility::VlogMessageString (1, juce::String (errorText) + juce::String (index));
        return false;
    }

    px = VgetComponentX() + point->VgetXOffset();
    py = VgetComponentY() + point->VgetYOffset();
    // Shifts the corner to where a wire attaches. For a view at (100, 50) with a point 10 wide at
    // offset (80, 20), the corner is (180, 70), the input end is (180, 80) and the output end is
    // (198, 80).
    switch (kind)
    {
        case 0: px += point->VgetIOWidth() + 8; py += 10; break;   // output wire end
        case 1: py += 10; break;                                   // input wire end
        default: break;                                            // the point's corner
    }
    return true;
}

bool VGUIConnectivityComponent::VgetOutputPointContainerPosition (int index, int& px, int& py)
{
    return vpointPosition (outputPoints, numOutputs, index, px, py, 0,
                           "VGUIConnectivityComponent::VgetOutputPointContainerPosition: Error getting Output Point index:");
}

bool VGUIConnectivityComponent::VgetInputPointContainerPosition (int index, int& px, int& py)
{
    return vpointPosition (inputPoints, numInputs, index, px, py, 1,
                           "VGUIConnectivityComponent::VgetInputPointContainerPosition: Error getting input Point index:");
}

bool VGUIConnectivityComponent::VgetOutputPointContainerStartPosition (int index, int& px, int& py)
{
    return vpointPosition (outputPoints, numOutputs, index, px, py, 2,
                           "VGUIConnectivityComponent::VgetOutputPointContainerStartPosition: Error getting Output Point index:");
}

bool VGUIConnectivityComponent::VgetInputPointContainerStartPosition (int index, int& px, int& py)
{
    return vpointPosition (inputPoints, numInputs, index, px, py, 2,
                           "VGUIConnectivityComponent::VgetInputPointContainerStartPosition: Error getting input Point index:");
}

//==============================================================================
bool VGUIConnectivityComponent::VconnectInputPoint (int index, VGUILink* link)
{
    // Null covers both a bad index and a point without a view, and either is logged and refused.
    // Otherwise the point itself decides whether it takes the link.
    auto* point = VgetInputPoint (index);
    if (point == nullptr)
    {
        VUtility::VlogMessageString (1, "VGUIConnectivityComponent::VconnectInputPoint: Error conencting Input Point index:"
                                            + juce::String (index) + " Available points:" + juce::String (inputPoints.size()));
        return false;
    }
    return point->VaddInputLink (link);
}

bool VGUIConnectivityComponent::VconnectInOutDestPoint (int index, VGUILink* link)
{
    // In/out points are kept in the input array, so the in/out calls here look them up as inputs,
    // including the call for a link that starts at the point.
    auto* point = VgetInputPoint (index);
    if (point == nullptr)
    {
        VUtility::VlogMessageString (1, "VGUIConnectivityComponent::VconnectInOutDestPoint: Error conencting INOUT Point index:"
                                            + juce::String (index));
        return false;
    }
    return point->VaddInOutDestLink (link);
}

bool VGUIConnectivityComponent::VdisconnectInputPoint (int index, VGUILink* link)
{
    auto* point = VgetInputPoint (index);
    if (point == nullptr)
    {
        VUtility::VlogMessageString (1, "VGUIConnectivityComponent::VdisconnectInputPoint: Error disconnecting Input Point index:"
                                            + juce::String (index));
        return false;
    }
    return point->VremoveInputLink (link);
}

bool VGUIConnectivityComponent::VdisconnectOutputPoint (int index, VGUILink* link)
{
    auto* point = VgetOutputPoint (index);
    if (point == nullptr)
    {
        VUtility::VlogMessageString (1, "VGUIConnectivityComponent::VdisconnectOutputPoint: Error disconnecting Output Point index:"
                                            + juce::String (index));
        return false;
    }
    // Here a link the point does not give up is logged as well, whereas VdisconnectInputPoint only
    // passes the point's answer back.
    if (point->VremoveOutputLink (link))
        return true;
    VUtility::VlogMessageString (1, "VGUIConnectivityComponent::VdisconnectOutputPoint: Output Point index:" + juce::String (index));
    return false;
}

bool VGUIConnectivityComponent::VdisconnectInOutSourcePoint (int index, VGUILink* link)
{
    auto* point = VgetInputPoint (index);
    if (point == nullptr)
    {
        VUtility::VlogMessageString (1, "VGUIConnectivityComponent::VdisconnectInOutSourcePoint: Error disconnecting Output Point index:"
                                            + juce::String (index));
        return false;
    }
    if (point->VremoveInOutSourceLink (link))
        return true;
    VUtility::VlogMessageString (1, "VGUIConnectivityComponent::VdisconnectInOutSourcePoint: Point index:" + juce::String (index));
    return false;
}

bool VGUIConnectivityComponent::VdisconnectInOutDestPoint (int index, VGUILink* link)
{
    auto* point = VgetInputPoint (index);
    if (point == nullptr)
    {
        VUtility::VlogMessageString (1, "VGUIConnectivityComponent::VdisconnectInOutDestPoint: Error disconnecting Output Point index:"
                                            + juce::String (index));
        return false;
    }
    if (point->VremoveInOutDestLink (link))
        return true;
    VUtility::VlogMessageString (1, "VGUIConnectivityComponent::VdisconnectInOutDestPoint: Point index:" + juce::String (index));
    return false;
}

// A failing point does not stop the loop: the remaining points still try to reconnect, and the
// result is false if any of them failed. Empty slots do not count as failures.
bool VGUIConnectivityComponent::VreConnectGUIComponentLinks()
{
    bool allConnected = true;
    for (int i = 0; i < vpointBound (outputPoints); ++i)
        if (auto* point = outputPoints[i]; point != nullptr && ! point->VreConnectGUIIOLinks())
        {
            VUtility::VlogMessageString (1, "VGUIConnectivityComponent::VreConnectGUIComponentLinks: Error conencting GUI Output Point index:"
                                                + juce::String (i));
            allConnected = false;
        }
    for (int i = 0; i < vpointBound (inputPoints); ++i)
        if (auto* point = inputPoints[i]; point != nullptr && ! point->VreConnectGUIIOLinks())
        {
            VUtility::VlogMessageString (1, "VGUIConnectivityComponent::VreConnectGUIComponentLinks: Error conencting Input Point index:"
                                                + juce::String (i));
            allConnected = false;
        }
    return allConnected;
}

//==============================================================================
bool VGUIConnectivityComponent::vanyLaneUsed (const juce::Array<VGUIIO*>& points, int position, bool vertical) const
{
    for (int i = 0; i < vpointBound (points); ++i)
        if (auto* point = points[i])
            if (vertical ? point->VisVerticalLaneUsed (position) : point->VisHorizontalLaneUsed (position))
                return true;
    return false;
}

bool VGUIConnectivityComponent::VisOutputHorizontalLaneUsed (int position) const { return vanyLaneUsed (outputPoints, position, false); }
bool VGUIConnectivityComponent::VisOutputVerticalLaneUsed (int position) const   { return vanyLaneUsed (outputPoints, position, true); }
bool VGUIConnectivityComponent::VisInputHorizontalLaneUsed (int position) const  { return vanyLaneUsed (inputPoints, position, false); }
bool VGUIConnectivityComponent::VisInputVerticalLaneUsed (int position) const    { return vanyLaneUsed (inputPoints, position, true); }

// Steps from the first lane until it finds one that no point on the chosen side uses. It also ends
// at the stop, if there is one, or after maxLaneTries steps, so the returned lane is not
// guaranteed to be free. With no points on that side, the first lane is returned untested.
int VGUIConnectivityComponent::vsearchLane (int first, int step, bool hasStop, int stop, bool inputs, bool vertical,
                                           bool floorAtZero) const
{
    const auto& points = inputs ? inputPoints : outputPoints;
    const int count = inputs ? numInputs : numOutputs;
    int lane = first;

    if (count > 0)
    {
        for (int tries = 0; tries < maxLaneTries; ++tries)
        {
            // The stop is tested before the lane is, so the stop lane is returned without asking
            // whether it is used. Starting at 120 with lanes 120 and 130 used, the result is 140
            // without a stop and 130 with a stop at 130.
            if (hasStop && (step > 0 ? lane >= stop : lane <= stop))
                break;
            if (! vanyLaneUsed (points, lane, vertical))
                break;
            lane += step;
        }
    }

    // The floor applies only to the result, so a search that ends at -20 gives lane 0.
    return floorAtZero ? juce::jmax (lane, 0) : lane;
}

int VGUIConnectivityComponent::VfindOutputLaneRightOf (int a)
{
    // Adding 1 before rounding keeps the lane at least 2 beyond a non-negative a: 128 gives 130,
    // but 129 gives 140.
    return vsearchLane (((a + 1) / 10) * 10 + 10, 10, false, 0, false, true, false);
}

int VGUIConnectivityComponent::VfindOutputLaneRight (int a)
{
    // A negative a means no starting point, and the search begins just right of the view. The stop
    // allows 10 pixels per output: with x 100, width 80 and three outputs, lanes 190, 200 and 210
    // are tested and 220 is the stop.
    const int vx = VgetComponentX(), vw = VgetComponentWidth();
    const int first = a >= 0 ? ((a + 1) / 10 + 1) * 10 : ((vx + vw + 10) / 10) * 10;
    const int stop = ((vx + 10 * numOutputs + vw + 10) / 10) * 10;
    return vsearchLane (first, 10, true, stop, false, true, false);
}

int VGUIConnectivityComponent::VfindLaneBelow (int a)
{
    // Works on horizontal lanes and has no stop, so only maxLaneTries limits how far down it goes.
    const int first = a >= 0 ? ((a + 1) / 10 + 1) * 10 : ((VgetComponentY() + VgetComponentHeight() + 10) / 10) * 10;
    return vsearchLane (first, 10, false, 0, false, false, false);
}

int VGUIConnectivityComponent::VfindLaneAbove (int a)
{
    // Starts at least 11 above a and moves upwards: 123 gives 110, while 120 gives 100. With a
    // negative a it starts from the view's top, so a top of 57 gives 40.
    const int first = a >= 0 ? ((a - 1) / 10) * 10 - 10 : ((VgetComponentY() - 10) / 10) * 10;
    return vsearchLane (first, -10, false, 0, false, false, false);
}

int VGUIConnectivityComponent::VfindInputLaneFrom (int a)
{
    // Starts at least 11 left of a, or 10 pixels per input left of the view when a is negative,
    // and then searches to the right.
    const int first = a >= 0 ? ((a - 1) / 10) * 10 - 10 : ((VgetComponentX() - 10 * numInputs) / 10) * 10;
    return vsearchLane (first, 10, false, 0, true, true, true);
}

int VGUIConnectivityComponent::VfindInputLaneLeft()
{
    const int vx = VgetComponentX();
    // Searches from the far lane towards the view. With x 100 and three inputs, lanes 70 and 80
    // are tested and 90 is the stop.
    return vsearchLane (((vx - 10 * numInputs) / 10) * 10, 10, true, ((vx - 10) / 10) * 10, true, true, true);
}

int VGUIConnectivityComponent::VfindInputLaneLeftDescending()
{
    const int vx = VgetComponentX();
    // The same strip searched outwards from the view. With x 100 and three inputs, lanes 90, 80
    // and 70 are tested and 60 is the stop.
    return vsearchLane (((vx - 10) / 10) * 10, -10, true, ((vx - 10 * numInputs - 10) / 10) * 10, true, true, true);
}

//==============================================================================
void VGUIConnectivityComponent::VgetSelectedIOPointInfo (int behaviour, juce::Array<VGUIIO*>& dragList)
{
    // In/out points are taken from the input array, where they are stored. An unknown behaviour is
    // logged and dragList stays as it was.
    const juce::Array<VGUIIO*>* points = nullptr;
    if (behaviour == VGUIIO::inputBehaviour || behaviour == VGUIIO::inOutBehaviour)
        points = &inputPoints;
    else if (behaviour == VGUIIO::outputBehaviour)
        points = &outputPoints;
    else
    {
        VUtility::VlogMessageString (1, "VGUIConnectivityComponent::VgetSelectedIOPointInfo: Error invalid IO Behavior :"
                                            + juce::String (behaviour));
        return;
    }

    // Offsets are measured from the first selected point, so that points dragged together keep
    // their spacing: selected indexes 2, 4 and 5 get offsets 0, 2 and 3. Points are appended to
    // dragList, and entries already in it remain.
    bool first = true;
    int firstIndex = 0;
    for (int i = 0; i < vpointBound (*points); ++i)
    {
        auto* point = (*points)[i];
        if (point == nullptr || ! point->VisThumbVisible() || point->VgetIOModel() == nullptr)
            continue;
        const int index = point->VgetIOIndex();
        if (first)
        {
            firstIndex = index;
            first = false;
        }
        dragList.add (point);
        // Point numbers come from files: an offset beyond any point list stays out of
        // range instead of overflowing.
        const auto offset = juce::jlimit ((juce::int64) -maxPointViews - 1, (juce::int64) maxPointViews + 1,
                                          (juce::int64) index - (juce::int64) firstIndex);
        point->VsetDragOffset ((int) offset);
    }
}

//==============================================================================
bool VGUIConnectivityComponent::VcheckSignalLoop (VGUIConnectivityComponent* sourceView, bool highlight, int stamp)
{
    // The model gives the answer, and the views only trace the path when that answer is false.
    // Without a model the answer is true and nothing is marked.
    auto* model = vgetConnectivityModel();
    if (model == nullptr)
        return true;

    auto* sourceModel = sourceView != nullptr ? dynamic_cast<VConnectivityComponent*> (sourceView->VgetModelObject()) : nullptr;
    const bool answer = model->VcheckFeedbackLoop (sourceModel, highlight ? 1 : 0, stamp);
    if (! answer)
        VmarkLoopPath (sourceView, highlight, stamp);
    return answer;
}

// Walks depth first along outgoing links and returns false once target is reached, true if it is
// not. A null target is never reached, so nothing is marked then.
bool VGUIConnectivityComponent::VmarkLoopPath (VGUIConnectivityComponent* target, bool highlight, int stamp)
{
    // The stamp marks views already visited, so the walk ends even when links form a circle. A
    // second walk with the same stamp would stop right here, so switching the highlight off again
    // needs a new stamp.
    if (stamp == lastWalkStamp)
        return true;
    lastWalkStamp = stamp;
    if (target == this)
        return false;

    for (int i = 0; i < vpointBound (outputPoints); ++i)
    {
        auto* point = outputPoints[i];
        if (point == nullptr)
            continue;
        // A point in the output array that is not a plain output follows its own links and reports
        // the result in the same way.
        if (point->VgetIOBehaviour() != VGUIIO::outputBehaviour)
        {
            if (! point->VmarkLoopPath (target, highlight, stamp))
                return false;
            continue;
        }
        for (auto* link : point->VgetOutputLinks())
        {
            auto* next = link != nullptr ? link->VgetDestinationView() : nullptr;
            if (next != nullptr && ! next->VmarkLoopPath (target, highlight, stamp))
            {
                // Links are marked as the recursion returns, so only those on the path found are
                // touched. For a path from A through B to target C, the link from B to C is marked
                // first and then the one from A to B; branches that led nowhere stay as they were.
                link->VsetHighlighted (highlight);
                return false;
            }
        }
    }
    return true;
}

//==============================================================================
void VGUIConnectivityComponent::VguiIOBeginChangeHandler (VGUIComponent* view)
{
    // Events from a point go on to this object's listeners with the point itself as the argument,
    // so a listener sees which point it was and not this view. Some arrive under another handler
    // name, as here.
    vcallListeners ([view] (VGUIComponentListener& l) { l.VguiComponentNotificationHandler (view); });
}

void VGUIConnectivityComponent::VguiIOComponentChangedHandler (VGUIComponent* view)
{
    vcallListeners ([view] (VGUIComponentListener& l) { l.VcomponentChangedHandler (view); });
}

void VGUIConnectivityComponent::VguiIODeSelectRequestHandler (VGUIComponent* view)
{
    vcallListeners ([view] (VGUIComponentListener& l) { l.VguiIODeSelectRequestHandler (view); });
}

void VGUIConnectivityComponent::VguiIOSelectRequestHandler (VGUIComponent* view)
{
    vcallListeners ([view] (VGUIComponentListener& l) { l.VguiIOSelectRequestHandler (view); });
}

void VGUIConnectivityComponent::VguiIOMultipleSelectRequestHandler (VGUIComponent* view)
{
    vcallListeners ([view] (VGUIComponentListener& l) { l.VguiIOMultipleSelectRequestHandler (view); });
}

void VGUIConnectivityComponent::VguiIOToggleSelectRequestHandler (VGUIComponent* view)
{
    vcallListeners ([view] (VGUIComponentListener& l) { l.VguiIOToggleSelectRequestHandler (view); });
}

void VGUIConnectivityComponent::VguiIOLinkRemovedHandler (VGUIComponent* linkView)
{
    // The argument here is the removed link's view, not the point it was attached to.
    vcallListeners ([linkView] (VGUIComponentListener& l) { l.VguiLinkRemovedHandler (linkView); });
}

void VGUIConnectivityComponent::VguiIONotifyHandler (VGUIComponent* view, int px, int py)
{
    vcallListeners ([=] (VGUIComponentListener& l) { l.VguiComponentDanteConnectionRequestHandler (view, px, py); });
}

void VGUIConnectivityComponent::VguiIOQueryHandler (VGUIComponent* view, int px, int py, VGUIComponent*& target)
{
    // The target is captured by reference so that a listener's answer gets back to the asking
    // point. All listeners share the one variable, so a later one can see and replace an earlier
    // answer.
    vcallListeners ([&] (VGUIComponentListener& l) { l.VguiComponentDanteConnectionTargetHandler (view, px, py, target); });
}
