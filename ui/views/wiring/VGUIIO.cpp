/*
 * Shows a connection point of a component view, owns the views of the links that start there and
 * refers to those that end there. Model notices create and delete the link views. A link drag runs
 * from mouseDrag, which collects the selected points, through isInterestedInDragSource, which
 * marks partners, to itemDropped, which asks the model for the new links. The views of those links
 * come back through the created handlers, not from the drop code. All points share one drag state.
 */
#include "ui/views/wiring/VGUIIO.h"

#include "compiler/modules/VCompilableComponent.h"
#include "core/VLog.h"
#include "model/connectivity/VIO.h"
#include "model/connectivity/VLink.h"
#include "model/containers/VBaseContainer.h"
#include "model/object/VObjectTypeTable.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/views/core/VGUIConnectivityComponent.h"
#include "ui/views/core/VGUIEditorHost.h"
#include "ui/views/wiring/VGUILink.h"
#include "ui/widgets/VDragAndDropData.h"

VBaseObject* VcreateGUIIOObject (void* context)
{
    // The context travels as a void pointer, so it must have been a VComponent pointer when it was
    // passed in; a pointer to another type, even a derived one, may not convert back correctly.
    return new VGUIIO (static_cast<VComponent*> (context));
}

namespace
{
/** What all point views share about the one link drag the user can make at a time. */
struct VLinkDragState
{
    // True from the first drag event of a gesture until mouse-up or VresetLinkDrag, so the drag
    // events that follow do not start a second drag.
    bool active = false;
    // The points being dragged, not owned. The address of this array also identifies the drag, see
    // VmakeLinkDragDescription.
    juce::Array<VGUIIO*> dragList;
    // The points highlighted as partners, not owned; they are kept here so that the target can
    // clear them all when the drag leaves it.
    juce::Array<VGUIIO*> dropMarks;
};

VLinkDragState& linkDragState()
{
    // Created at the first call and kept at one address for the rest of the process, which the
    // drag description relies on.
    static VLinkDragState state;
    return state;
}

// In milliseconds, so about 20 drag events a second.
constexpr int linkDragAutoRepeatInterval = 50;
constexpr int signalLoopMessage = 163;
} // namespace

VGUIIO::VGUIIO (VComponent* modelObject)
    : VGUIComponent (modelObject)
{
    setBounds (0, 0, ioWidth, ioHeight);
    // From here the model's link notices reach this point. The destructor takes the listener off
    // again.
    if (auto* io = VgetIOModel())
        io->VaddIOListener (this);
}

VGUIIO::~VGUIIO()
{
    // Owned links leave their destination points as they go.
    for (auto* list : { &outputLinks, &inOutSourceLinks })
    {
        // The list is copied and emptied before its links are deleted, so a link that calls back
        // while it is being destroyed cannot change the array under the loop. Empty entries are
        // harmless, as deleting null does nothing.
        const auto links = *list;
        list->clear();
        for (auto* link : links)
            delete link;
    }

    VreleaseEndingLinks();

    // The shared lists outlive any one drag; no drop may meet a deleted point there.
    auto& drag = linkDragState();
    drag.dragList.removeAllInstancesOf (this);
    drag.dropMarks.removeAllInstancesOf (this);

    if (auto* io = VgetIOModel())
        io->VremoveIOListener (this);
}

void VGUIIO::VreleaseEndingLinks()
{
    // Links that end here stay with their source point; they only forget this end.
    const auto ending = inOutDestLinks;
    // Both records are cleared before a link is told, so a call back into this point finds nothing
    // left to remove. The links are not deleted, because their source points own them.
    inOutDestLinks.clear();
    auto* input = inputLink;
    inputLink = nullptr;
    if (input != nullptr)
        input->vforgetEnd (this);
    for (auto* link : ending)
        if (link != nullptr)
            link->vforgetEnd (this);
}

VIO* VGUIIO::VgetIOModel() const
{
    return dynamic_cast<VIO*> (VgetModelObject());
}

VGUIConnectivityComponent* VGUIIO::VgetOwnerView() const
{
    return dynamic_cast<VGUIConnectivityComponent*> (VgetParent());
}

//==============================================================================
void VGUIIO::VobjectInitialize()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The records are emptied without deleting anything, so this expects a point that does not own
    // link views yet.
    inputLink = nullptr;
    dropMark = false;
    outputLinks.clear();
    inOutSourceLinks.clear();
    inOutDestLinks.clear();
    cachedEditor = nullptr;

    // The kind decides which links get views here. An output builds its output links and an in/out
    // point its in/out source links. An input builds none: its wires are made by their source
    // points and arrive through VaddInputLink.
    behaviour = unknownBehaviour;
    auto* io = VgetIOModel();
    if (io != nullptr)
        behaviour = io->VgetPointKind();

    auto build = [this] (const juce::Array<VLink*>& modelLinks, juce::Array<VGUILink*>& views) {
        for (int i = 0; i < modelLinks.size(); ++i)
        {
            auto* model = modelLinks[i];
            // A link without a view keeps its place as an empty entry.
            VGUILink* view = nullptr;
            if (model != nullptr && model->VgetGUIObjectTypeID() != VBaseObject::noObjectType)
                view = model->VcreateGUIObject<VGUILink> (this);
            // The empty entry keeps view and model positions in step: three model links whose
            // second has no view give view, null, view. Loops over these lists therefore have to
            // check for null.
            views.add (view);
        }
    };

    if (io != nullptr && behaviour == outputBehaviour)
        build (io->VgetOutputLinks(), outputLinks);
    else if (io != nullptr && behaviour == inOutBehaviour)
        build (io->VgetInOutSourceLinks(), inOutSourceLinks);

    VGUIComponent::VobjectInitialize();
}

void VGUIIO::VobjectClone (VBaseObject*, bool)
{
    VUtility::VlogMessage (1, "VGUIIO::VobjectClone: Does NOT support object clone for GUI IO!");
}

void VGUIIO::VtriggerContainerAutoSelectNewComponent (bool)
{
    VUtility::VlogMessage (1, "VGUIIO::VtriggerContainerAutoSelectNewComponent: Should not be called. Programming error!");
}

void VGUIIO::VtriggerContainerMultiObjectUndo (bool)
{
    VUtility::VlogMessage (1, "VGUIIO::VtriggerContainerMultiObjectUndo: Should not be called. Programming error!");
}

void VGUIIO::VrequestSelect()
{
    // Three separate rounds: all listeners have heard that a change begins before the first one
    // gets the select request, and the end of the change is reported after the last has handled
    // it. The toggle and deselect requests work the same way.
    vcallIOListeners ([this] (VGUIIOListener& l) { l.VguiIOBeginChangeHandler (this); });
    vcallIOListeners ([this] (VGUIIOListener& l) { l.VguiIOSelectRequestHandler (this); });
    vcallIOListeners ([this] (VGUIIOListener& l) { l.VguiIOComponentChangedHandler (this); });
}

void VGUIIO::VrequestToggleSelect()
{
    vcallIOListeners ([this] (VGUIIOListener& l) { l.VguiIOBeginChangeHandler (this); });
    vcallIOListeners ([this] (VGUIIOListener& l) { l.VguiIOToggleSelectRequestHandler (this); });
    vcallIOListeners ([this] (VGUIIOListener& l) { l.VguiIOComponentChangedHandler (this); });
}

void VGUIIO::VnotifyBeginChange()
{
    vcallIOListeners ([this] (VGUIIOListener& l) { l.VguiIOBeginChangeHandler (this); });
}

void VGUIIO::VrequestMultipleSelect()
{
    // Sends the bare request without the begin and end rounds. A caller that selects several
    // points can put VnotifyBeginChange and VnotifyComponentChanged around the whole run.
    vcallIOListeners ([this] (VGUIIOListener& l) { l.VguiIOMultipleSelectRequestHandler (this); });
}

void VGUIIO::VnotifyComponentChanged()
{
    vcallIOListeners ([this] (VGUIIOListener& l) { l.VguiIOComponentChangedHandler (this); });
}

void VGUIIO::VrequestDeSelect()
{
    vcallIOListeners ([this] (VGUIIOListener& l) { l.VguiIOBeginChangeHandler (this); });
    vcallIOListeners ([this] (VGUIIOListener& l) { l.VguiIODeSelectRequestHandler (this); });
    vcallIOListeners ([this] (VGUIIOListener& l) { l.VguiIOComponentChangedHandler (this); });
}

//==============================================================================
bool VGUIIO::vgetEditor (VBaseContainer*& container, juce::Component*& editorComponent)
{
    // Both results come from the same display seen through two interfaces, and true means both
    // were found. On false one of them may still be set, so callers must go by the return value.
    auto* display = VgetParentComponent();
    auto* host = dynamic_cast<VGUIEditorHost*> (display);
    container = dynamic_cast<VBaseContainer*> (display);
    editorComponent = host != nullptr ? host->VgetEditorComponent() : nullptr;
    return container != nullptr && editorComponent != nullptr;
}

void VGUIIO::VrefreshFromDataModel()
{
    // Only an editor shows link views; a plain display would take them as children.
    VBaseContainer* container = nullptr;
    juce::Component* editorComponent = nullptr;
    const bool underEditor = vgetEditor (container, editorComponent);

    // Runs over a copy of the list, so a link that is added or removed during its refresh does not
    // disturb the loop.
    for (auto* list : { &outputLinks, &inOutSourceLinks })
        for (auto* link : juce::Array<VGUILink*> (*list))
            if (link != nullptr)
            {
                if (underEditor)
                    container->VaddChild (link);
                link->VrefreshFromDataModel();
            }
}

void VGUIIO::vdetachLinkView (VGUILink* link)
{
    // Takes the view off the display in three steps: the link detaches itself, the listeners drop
    // it while the pointer is still valid, and the container lets go of it. The view is not
    // deleted and stays in this point's lists; both are left to the caller.
    link->VdetachFromDisplay();
    vcallIOListeners ([link] (VGUIIOListener& l) { l.VguiIOLinkRemovedHandler (link); });
    VBaseContainer* container = nullptr;
    juce::Component* editorComponent = nullptr;
    if (vgetEditor (container, editorComponent))
        container->VremoveChild (link);
}

void VGUIIO::VdetachFromDisplay()
{
    // Wires that end here are included, since a wire cannot stay on show when one of its points
    // leaves. The combined copy keeps the loop independent of the four records, which are not
    // changed here.
    juce::Array<VGUILink*> links (outputLinks);
    links.addArray (inOutSourceLinks);
    links.add (inputLink);
    links.addArray (inOutDestLinks);
    for (auto* link : links)
        if (link != nullptr)
            vdetachLinkView (link);
}

void VGUIIO::VupdateBounds()
{
    repaint();
}

VComponent* VGUIIO::VgetParentComponent()
{
    // A display that was found is kept until VobjectInitialize clears it, while a null result is
    // looked up again at the next call. This lets the point be asked before its owner has a
    // display.
    if (cachedEditor == nullptr)
        if (auto* owner = dynamic_cast<VGUIComponent*> (VgetParent()))
            cachedEditor = owner->VgetParentComponent();
    return cachedEditor;
}

void VGUIIO::VsetDisplayMode (int onlineMode, bool superUserMode)
{
    VGUIComponent::VsetDisplayMode (onlineMode, superUserMode);
    // Passed on to the links that start here. A wire that ends here gets its mode from its source
    // point.
    for (auto* list : { &outputLinks, &inOutSourceLinks })
        for (auto* link : *list)
            if (link != nullptr)
                link->VsetDisplayMode (onlineMode, superUserMode);
}

void VGUIIO::vsetThumbVisible (bool visible)
{
    if (visible == VisThumbVisible())
        return;

    // The early return above keeps an unchanged mark from being sent to the links again. Links
    // that start here are told about their source end and links that end here about their
    // destination end, so selecting both points of a wire marks both its ends.
    VGUIComponent::vsetThumbVisible (visible);
    for (auto* list : { &outputLinks, &inOutSourceLinks })
        for (auto* link : juce::Array<VGUILink*> (*list))
            if (link != nullptr)
                link->VsetSourceEndSelected (visible);
    if (inputLink != nullptr)
        inputLink->VsetDestinationEndSelected (visible);
    for (auto* link : juce::Array<VGUILink*> (inOutDestLinks))
        if (link != nullptr)
            link->VsetDestinationEndSelected (visible);

    setMouseCursor (visible ? juce::MouseCursor::CopyingCursor : juce::MouseCursor::PointingHandCursor);
    repaint();
}

bool VGUIIO::VisInsideArea (int left, int top, int right, int bottom, bool fullyInsideOnly)
{
    // The link is asked on the left of the "or", so the call is made even after an earlier link
    // was inside the area; with the operands swapped, the remaining links would be skipped.
    bool any = false;
    for (auto* list : { &outputLinks, &inOutSourceLinks })
        for (auto* link : juce::Array<VGUILink*> (*list))
            if (link != nullptr)
                any = link->VisInsideArea (left, top, right, bottom, fullyInsideOnly) || any;
    return any;
}

void VGUIIO::VupdateSizePositionToDataModel() {}

void VGUIIO::VobtainDataFromModel()
{
    if (auto* io = VgetIOModel())
        behaviour = io->VgetPointKind();
}

void VGUIIO::VdisconnectGUILinks()
{
    // Wires that end here are deleted too, unlike in VreleaseEndingLinks. Their source points own
    // them, so a wire has to leave its source's list in VdisconnectGUILinks before the delete that
    // follows.
    juce::Array<VGUILink*> links (outputLinks);
    links.addArray (inOutSourceLinks);
    links.add (inputLink);
    links.addArray (inOutDestLinks);

    // Each link detaches itself through this view, so the sets stay as they are until
    // every link is gone: emptied first, the link's own removal found nothing and was
    // logged as an error.
    for (auto* link : links)
        if (link != nullptr)
        {
            link->VdisconnectGUILinks();
            delete link;
        }

    outputLinks.clear();
    inOutSourceLinks.clear();
    inputLink = nullptr;
    inOutDestLinks.clear();
}

//==============================================================================
// Model notifications

void VGUIIO::vlinkCreated (VLink* link, bool inOut, const char* handlerName)
{
    const juce::String origin = juce::String ("VGUIIO::") + handlerName;
    VBaseContainer* container = nullptr;
    juce::Component* editorComponent = nullptr;
    // Nothing is created unless an editor shows this point, because the new view needs a container
    // to be added to.
    if (VgetIOModel() == nullptr || link == nullptr || ! vgetEditor (container, editorComponent))
    {
        VUtility::VlogMessageString (1, origin + ": Error adding output GUI link! Data Model or Editor does not exists");
        return;
    }

    // A link without a view (or of a class that is no link view) is left alone.
    auto* view = link->VcreateGUIObject<VGUILink> (this);
    if (view == nullptr)
        return;

    if (! (inOut ? VaddInOutSourceLink (view) : VaddOutputLink (view)))
    {
        VUtility::VlogMessageString (1, origin + ": Error adding output GUI link!");
        delete view;
        return;
    }

    // The order matters: reconnecting attaches the view to its destination point, and the refresh
    // after it can then compute a route, which needs both ends. The display mode is set before
    // both.
    view->VsetDisplayMode (VgetDisplayMode(), VgetSuperUserMode());
    view->VreConnectGUILinks();
    view->VrefreshFromDataModel();
    container->VaddChild (view);
}

void VGUIIO::vlinkDeleted (VLink* link, bool inOut, const char* handlerName)
{
    auto& links = inOut ? inOutSourceLinks : outputLinks;
    for (int i = 0; i < links.size(); ++i)
    {
        auto* view = links[i];
        // Empty entries are passed over, and a null link matches nothing, so it ends at the error
        // log below.
        if (view == nullptr || view->VgetModelObject() != link || link == nullptr)
            continue;

        // The display drops the view from its selection before the view goes.
        vdetachLinkView (view);
        // The view is disconnected while it is still listed, since its own removal looks for it in
        // this list. The line after it clears whatever entry is left before the delete.
        view->VdisconnectGUILinks();
        links.removeAllInstancesOf (view);
        delete view;
        return;
    }
    VUtility::VlogMessageString (1, juce::String ("VGUIIO::") + handlerName + ": Error deleting Output GUI link object!");
}

void VGUIIO::VIONewInputAndOutputSourceLinkCreatedHandler (VLink* link, uint16_t, int32_t, uint16_t, int32_t)
{
    // The four handlers differ in the list they work on and the name they log. The IDs and indexes
    // are not needed, as the link itself identifies the view.
    vlinkCreated (link, true, "VIONewInputAndOutputSourceLinkCreatedHandler");
}

void VGUIIO::VIONewOutputSourceLinkCreatedHandler (VLink* link, uint16_t, int32_t, uint16_t, int32_t)
{
    vlinkCreated (link, false, "VIONewOutputSourceLinkCreatedHandler");
}

void VGUIIO::VIOInputAndOutputSourceLinkDeletedHandler (VLink* link)
{
    vlinkDeleted (link, true, "VIOInputAndOutputSourceLinkDeletedHandler");
}

void VGUIIO::VIOOutputSourceLinkDeletedHandler (VLink* link)
{
    vlinkDeleted (link, false, "VIOOutputSourceLinkDeletedHandler");
}

//==============================================================================
// Geometry and model

void VGUIIO::VsetIOPosition (int newX, int newY)
{
    // The offsets are relative to the owner view and are kept apart from the bounds, so VsetIOSize
    // can resize the point without moving it.
    xOffset = newX;
    yOffset = newY;
    setBounds (xOffset, yOffset, ioWidth, ioHeight);
}

void VGUIIO::VsetIOSize (int newWidth, int newHeight)
{
    ioWidth = newWidth;
    ioHeight = newHeight;
    setBounds (xOffset, yOffset, ioWidth, ioHeight);
}

void VGUIIO::VsetIOOrientation (int kind)
{
    // Kind 1 gives an upright point of 12 x 20 and kind 2 a lying one of 20 x 12. Another value is
    // stored, and the size stays as it was.
    orientation = kind;
    if (kind == 1)
        VsetIOSize (12, 20);
    else if (kind == 2)
        VsetIOSize (20, 12);
}

void VGUIIO::VgetAbsolutePosition (int& absoluteX, int& absoluteY)
{
    // Adds the owner's position to the offset: an owner at (200, 100) and an offset of (0, 30)
    // give (200, 130). Without an owner view the result is (0, 0).
    absoluteX = absoluteY = 0;
    if (auto* owner = VgetOwnerView())
    {
        absoluteX = owner->VgetComponentX() + xOffset;
        absoluteY = owner->VgetComponentY() + yOffset;
    }
}

int VGUIIO::VgetIOIndex() const
{
    auto* io = VgetIOModel();
    return io != nullptr ? io->VgetPointNumber() : 0;
}

int VGUIIO::VgetIOBehaviour()
{
    // Read again from the model as long as the kind is unknown, for a point that was asked before
    // its model could tell.
    if (behaviour == unknownBehaviour)
        if (auto* io = VgetIOModel())
            behaviour = io->VgetPointKind();
    return behaviour;
}

void VGUIIO::VgetIOAddress (uint16_t& componentID, int& index) const
{
    // Both results are 0 without a model, which cannot be told from a point numbered 0;
    // itemDropped therefore checks that both points have a model before it uses their addresses.
    componentID = 0;
    index = 0;
    if (auto* io = VgetIOModel())
    {
        componentID = io->VgetParentObjectID();
        index = io->VgetPointNumber();
    }
}

juce::String VGUIIO::VgetIOLabel() const
{
    auto* io = VgetIOModel();
    return io != nullptr ? juce::String (io->VgetDisplayLabel()) : juce::String();
}

//==============================================================================
// Link bookkeeping

bool VGUIIO::vaddLink (juce::Array<VGUILink*>& links, VGUILink* link, const char* alreadyText)
{
    // A link that is already held is not added twice, and the call still succeeds since the link
    // is in the list afterwards.
    if (links.contains (link))
    {
        VUtility::VlogMessage (2, alreadyText);
        return true;
    }
    links.add (link);
    return true;
}

bool VGUIIO::vremoveLink (juce::Array<VGUILink*>& links, VGUILink* link, const char* missingText)
{
    // Null is refused by itself because these lists may contain empty entries: contains would find
    // them, and the removal below would wipe out the places they hold.
    if (link == nullptr || ! links.contains (link))
    {
        VUtility::VlogMessage (1, missingText);
        return false;
    }
    links.removeAllInstancesOf (link);
    repaint();
    return true;
}

bool VGUIIO::VaddOutputLink (VGUILink* link)
{
    return vaddLink (outputLinks, link, "VGUIIO::VaddOutputLink: IO point already has the link added");
}

bool VGUIIO::VaddInOutSourceLink (VGUILink* link)
{
    return vaddLink (inOutSourceLinks, link, "VGUIIO::VaddInOutSourceLink: IO point already has the link added");
}

// A link held at its destination knows that point, so that whichever of the two
// goes first can let go of the other.

bool VGUIIO::VaddInOutDestLink (VGUILink* link)
{
    // Has to be worked out before vaddLink, after which the list contains the link in either case.
    // The link is told its destination when it is newly added, not on a repeat.
    const bool added = link != nullptr && ! inOutDestLinks.contains (link);
    vaddLink (inOutDestLinks, link, "VGUIIO::VaddInOutDestLink: IO point already has the link added");
    if (added)
        link->vsetDestinationPoint (this);
    return true;
}

bool VGUIIO::VaddInputLink (VGUILink* link)
{
    // A point holds a single input link. A different second one is logged and the first stays;
    // adding the same link again just sets its destination once more.
    if (inputLink != nullptr && inputLink != link)
    {
        VUtility::VlogMessage (2, "VGUIIO::VaddInputLink: Adding input link to IO points that already has input connected");
        return true;
    }
    inputLink = link;
    if (link != nullptr)
        link->vsetDestinationPoint (this);
    return true;
}

bool VGUIIO::VremoveOutputLink (VGUILink* link)
{
    return vremoveLink (outputLinks, link, "VGUIIO::VremoveOutputLink: Cannot remove output link");
}

bool VGUIIO::VremoveInOutSourceLink (VGUILink* link)
{
    return vremoveLink (inOutSourceLinks, link, "VGUIIO::VremoveInOutSourceLink: Cannot remove input and output link");
}

bool VGUIIO::VremoveInOutDestLink (VGUILink* link)
{
    if (! vremoveLink (inOutDestLinks, link, "VGUIIO::VremoveInOutDestLink: Cannot remove input and output link"))
        return false;
    // Reached when the link was in the list, so it is not null here. The entry is already gone
    // when the link is told.
    link->vforgetEnd (this);
    return true;
}

bool VGUIIO::VremoveInputLink (VGUILink* link)
{
    if (inputLink != link)
        VUtility::VlogMessage (2, "VGUIIO::VremoveInputLink: Link object does not match.");
    // The pointer is cleared before the link is told, so a call back from the link finds no input
    // here.
    auto* old = inputLink;
    inputLink = nullptr;
    if (old != nullptr)
        old->vforgetEnd (this);
    repaint();
    return true;
}

void VGUIIO::VforgetLink (VGUILink* link)
{
    if (link == nullptr)
        return;
    // Drops the link from every record without logging and without calling the link back. The
    // pointer is compared but not followed, so a link can use this while it is being destroyed.
    outputLinks.removeAllInstancesOf (link);
    inOutSourceLinks.removeAllInstancesOf (link);
    inOutDestLinks.removeAllInstancesOf (link);
    if (inputLink == link)
        inputLink = nullptr;
}

//==============================================================================
// Model requests

void VGUIIO::VcreateNewOutputLink (uint16_t sourceID, int sourceIndex, uint16_t destinationID, int destinationIndex)
{
    // Asks the model and makes no view here; the view follows through vlinkCreated when the model
    // reports the new link. A null result from the model is logged in the same way as a missing
    // model.
    auto* io = VgetIOModel();
    if (io == nullptr || io->VcreateNewOutputLink (sourceID, sourceIndex, destinationID, destinationIndex) == nullptr)
        VUtility::VlogMessage (1, "VGUIIO::VcreateNewOutputLink: Error adding output GUI link! Data Model or Editor does not exists");
}

void VGUIIO::VcreateNewInputAndOutputSourceLink (uint16_t sourceID, int sourceIndex, uint16_t destinationID,
                                                 int destinationIndex)
{
    auto* io = VgetIOModel();
    if (io == nullptr
        || io->VcreateNewInputAndOutputSourceLink (sourceID, sourceIndex, destinationID, destinationIndex) == nullptr)
        VUtility::VlogMessage (1, "VGUIIO::VcreateNewInputAndOutputSourceLink: Error adding output GUI link! Data Model or Editor does not exists");
}

void VGUIIO::VdeleteOutputLink (VComponent* link)
{
    if (auto* io = VgetIOModel())
        io->VdeleteOutputLink (link);
}

void VGUIIO::VdeleteInputAndOutputSourceLink (VComponent* link)
{
    if (auto* io = VgetIOModel())
        io->VdeleteInputAndOutputSourceLink (link);
}

//==============================================================================
// Listeners, re-connection, lanes

void VGUIIO::VaddGUIIOListener (VGUIIOListener* listener)
{
    if (listener != nullptr)
        ioListeners.Vadd (listener);
}

void VGUIIO::VremoveGUIIOListener (VGUIIOListener* listener)
{
    ioListeners.Vremove (listener);
}

bool VGUIIO::VreConnectGUIIOLinks()
{
    bool allConnected = true;
    // Counts empty entries as well, so the logged number is the link's place in the list. A link
    // that fails does not stop the rest; it just turns the result to false.
    int number = 0;
    for (auto* list : { &outputLinks, &inOutSourceLinks })
        for (auto* link : juce::Array<VGUILink*> (*list))
        {
            // An empty entry is a link that has no view: nothing to attach.
            if (link != nullptr && ! link->VreConnectGUILinks())
            {
                VUtility::VlogMessageString (1, "VGUIIO::VreConnectGUIIOLinks: Error reconnecting GUI link number:"
                                                    + juce::String (number));
                allConnected = false;
            }
            // A display refreshes its links before it re-attaches them: a link that
            // had no stored route could not compute one then, so it does now.
            else if (link != nullptr && link->VgetRouteShape() == VGUILink::routeNone)
            {
                link->VrefreshFromDataModel();
            }
            ++number;
        }
    return allConnected;
}

void VGUIIO::VupdateLinkPaths()
{
    // Updates the wires that start here. Those that end here are updated through their source
    // points, so a component that moves needs its neighbours' points updated as well.
    for (auto* list : { &outputLinks, &inOutSourceLinks })
        for (auto* link : juce::Array<VGUILink*> (*list))
            if (link != nullptr)
                link->VupdatePathPosition();
}

bool VGUIIO::VisVerticalLaneUsed (int laneX) const
{
    // The x of the first bend is the vertical lane next to the source. A wire with bends (140,
    // 20), (140, 60), (90, 60), (90, 80) uses lane 140 at its source and lane 90 at its
    // destination.
    auto firstXIs = [laneX] (const VGUILink* link) {
        return link != nullptr && link->VgetRoutePointCount() >= 1 && link->VgetRoutePoint (0).x == laneX;
    };

    if (behaviour == outputBehaviour)
    {
        for (auto* list : { &outputLinks, &inOutSourceLinks })
            for (auto* link : *list)
                if (firstXIs (link))
                    return true;
        return false;
    }

    // For an input the lane in question is the one next to this point, so the last bend is read.
    // With the bends (140, 20), (140, 80) both ends share lane 140.
    if (inputLink != nullptr && inputLink->VgetRoutePointCount() >= 2
        && inputLink->VgetRoutePoint (inputLink->VgetRoutePointCount() - 1).x == laneX)
        return true;
    for (auto* link : inOutDestLinks)
        if (firstXIs (link))
            return true;
    return false;
}

bool VGUIIO::VisHorizontalLaneUsed (int laneY) const
{
    // A horizontal lane exists from four bends on. In (140, 20), (140, 60), (90, 60), (90, 80) it
    // is y = 60, found at index 1 from the source and at index count - 2 = 2 from the destination;
    // the test below reads it from that side.
    auto secondYIs = [laneY] (const VGUILink* link) {
        return link != nullptr && link->VgetRoutePointCount() > 3 && link->VgetRoutePoint (1).y == laneY;
    };

    if (behaviour == outputBehaviour)
    {
        for (auto* list : { &outputLinks, &inOutSourceLinks })
            for (auto* link : *list)
                if (secondYIs (link))
                    return true;
        return false;
    }

    if (inputLink != nullptr && inputLink->VgetRoutePointCount() > 3
        && inputLink->VgetRoutePoint (inputLink->VgetRoutePointCount() - 2).y == laneY)
        return true;
    for (auto* link : inOutDestLinks)
        if (secondYIs (link))
            return true;
    return false;
}

void VGUIIO::VsetDropHighlight (bool mark)
{
    // The drag asks a target again at each move, so an unchanged mark must not cause a repaint.
    if (mark == dropMark)
        return;
    dropMark = mark;
    repaint();
}

bool VGUIIO::VmarkLoopPath (VGUIConnectivityComponent* target, bool highlight, int stamp)
{
    // False means the target was reached and true that no path leads there. An input or in/out
    // point passes the search to its owner view; an output follows its links to the next views.
    // The two methods thus call each other along the signal path.
    if (VgetIOBehaviour() != outputBehaviour)
    {
        auto* owner = VgetOwnerView();
        return owner == nullptr || owner->VmarkLoopPath (target, highlight, stamp);
    }

    for (auto* link : juce::Array<VGUILink*> (outputLinks))
    {
        auto* next = link != nullptr ? link->VgetDestinationView() : nullptr;
        if (next != nullptr && ! next->VmarkLoopPath (target, highlight, stamp))
        {
            // Runs while the search returns, so the links on the path found are marked from the
            // target back to the start. Links on dead ends stay as they are. With highlight false
            // the same walk takes the marks off.
            link->VsetHighlighted (highlight);
            return false;
        }
    }
    return true;
}

//==============================================================================
// juce::Component

void VGUIIO::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xffff0000u));
    g.fillRect (0, 0, ioWidth, ioHeight);
}

bool VGUIIO::hitTest (int localX, int localY)
{
    return localX >= 0 && localX <= ioWidth && localY >= 0 && localY <= ioHeight;
}

void VGUIIO::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isLeftButtonDown() || event.mods.isRightButtonDown())
        return;

    // The selection is made on the press, so that a drag that follows finds this point among the
    // owner's selected ones.
    if (event.mods.isCommandDown())
        VrequestToggleSelect();
    else
        VrequestSelect();
}

//==============================================================================
// Link drag

bool VGUIIO::VgetIOType (VIOTypeDescriptor& type) const
{
    auto* io = VgetIOModel();
    // On false the descriptor is left untouched, so a caller must not read it.
    if (io == nullptr)
        return false;
    type.signalKind = io->VgetPointType();
    type.behaviour = io->VgetPointKind();
    type.index = io->VgetPointNumber();
    return true;
}

int VGUIIO::VgetDragOffset() const
{
    auto* io = VgetIOModel();
    if (io == nullptr)
        return 0;
    // The offset is the distance in point numbers between the drop target and this point's
    // partner. vfindDropPartner adds it to the target's number, and 0 means the target itself.
    int32_t type = 0, kind = 0, number = 0, offset = 0;
    io->VgetPointValues (type, kind, number, offset);
    return offset;
}

void VGUIIO::VsetDragOffset (int offset)
{
    if (auto* io = VgetIOModel())
        io->VsetNumberAndSecondary (io->VgetPointNumber(), offset);
}

const juce::Array<VGUIIO*>& VGUIIO::VgetLinkDragList()  { return linkDragState().dragList; }
const juce::Array<VGUIIO*>& VGUIIO::VgetDropMarkList()  { return linkDragState().dropMarks; }
bool VGUIIO::VisLinkDragActive()                        { return linkDragState().active; }

juce::var VGUIIO::VmakeLinkDragDescription()
{
    // The description carries the address of the shared list as its ID; the dragged points
    // themselves stay in that list. visLinkDragDescription compares the address and does not turn
    // it back into a pointer.
    return VDragAndDropData::VmakeDescription (VDragAndDropData::linkSourceKind,
                                               reinterpret_cast<intptr_t> (&linkDragState().dragList));
}

bool VGUIIO::visLinkDragDescription (const juce::var& description)
{
    // Only a drag this process started names the list; any other payload is refused
    // rather than followed.
    auto* data = VDragAndDropData::VfromDescription (description);
    return data != nullptr && data->VgetKind() == VDragAndDropData::linkSourceKind
        && data->VgetID() == reinterpret_cast<intptr_t> (&linkDragState().dragList);
}

void VGUIIO::VresetLinkDrag()
{
    auto& drag = linkDragState();
    drag.active = false;
    // The marks are copied and cleared before the points are told, so the shared list is already
    // empty if one of them looks at it. Deleted points are not met here, as the destructor removes
    // them from the list.
    const auto marked = drag.dropMarks;
    drag.dropMarks.clear();
    drag.dragList.clear();
    for (auto* point : marked)
        point->VsetDropHighlight (false);
}

bool VGUIIO::VisCompatibleIO (const VIOTypeDescriptor& other)
{
    auto* io = VgetIOModel();
    // Points of different signal kinds are not linked, whatever their behaviour.
    if (io == nullptr || io->VgetPointType() != other.signalKind)
        return false;

    // A wire from an output into an in/out point is held there as an in/out
    // destination link: it is that point's input all the same.
    auto holdsInput = [this] {
        if (inputLink != nullptr)
            return true;
        for (auto* link : inOutDestLinks)
            if (link != nullptr && link->VgetSourceKind() == 0)
                return true;
        return false;
    };

    const bool otherInput = other.behaviour == inputBehaviour;
    const bool otherOutput = other.behaviour == outputBehaviour;
    const bool otherInOut = other.behaviour == inOutBehaviour;
    // Judges from this point's side alone, so isInterestedInDragSource asks both points. An output
    // accepts an input that is already connected, for instance, and it is the input that refuses.
    // An output may feed several points, while an in/out point takes an output just when no output
    // feeds it yet.
    switch (VgetIOBehaviour())
    {
        case inputBehaviour:  return (otherOutput || otherInOut) && ! io->VisConnected();
        case outputBehaviour: return otherInput || otherInOut;
        case inOutBehaviour:  return otherInput || otherInOut || (otherOutput && ! holdsInput());
        default:              return false;
    }
}

bool VGUIIO::VcanLinkComponents (VComponent* first, VComponent* second)
{
    return first != nullptr && second != nullptr && first != second;
}

void VGUIIO::VhandleDropItem (VGUIIO* dragged)
{
    if (dragged == nullptr)
    {
        VUtility::VlogMessage (1, "VGUIIO->VhandleDropItem : Cannot create link");
        return;
    }

    uint16_t thisID = 0, draggedID = 0;
    int thisIndex = 0, draggedIndex = 0;
    VgetIOAddress (thisID, thisIndex);
    dragged->VgetIOAddress (draggedID, draggedIndex);

    // Decides which of the two points is the source, since the user may drag a wire from either
    // end.
    const int mine = VgetIOBehaviour(), theirs = dragged->VgetIOBehaviour();
    const bool theirsKnown = theirs == inputBehaviour || theirs == outputBehaviour || theirs == inOutBehaviour;

    // (source point, in/out link) for each pair that can be linked.
    VGUIIO* source = nullptr;
    bool inOutLink = false;
    // Input 3 of component 7 receiving output 1 of component 5 makes the dragged point the source
    // and asks for an output link (5, 1, 7, 3). Dragging the other way gives the same link. An
    // output and an in/out point also make an output link, with the output as source; between two
    // in/out points the dragged one becomes the source.
    if (mine == inputBehaviour && theirs == outputBehaviour)
        source = dragged;
    else if (mine == inputBehaviour && theirs == inOutBehaviour)
        source = dragged, inOutLink = true;
    else if (mine == outputBehaviour && (theirs == inputBehaviour || theirs == inOutBehaviour))
        source = this;
    else if (mine == inOutBehaviour && theirs == inputBehaviour)
        source = this, inOutLink = true;
    else if (mine == inOutBehaviour && theirs == outputBehaviour)
        source = dragged;
    else if (mine == inOutBehaviour && theirs == inOutBehaviour)
        source = dragged, inOutLink = true;

    if (source == nullptr || ! theirsKnown)
    {
        VUtility::VlogMessage (1, "VGUIIO->VhandleDropItem : Invalid Drop IO type. Add aborted!");
        return;
    }

    auto* destination = source == this ? dragged : this;
    const uint16_t sourceID = source == this ? thisID : draggedID;
    const int sourceIndex = source == this ? thisIndex : draggedIndex;
    const uint16_t destinationID = destination == this ? thisID : draggedID;
    const int destinationIndex = destination == this ? thisIndex : draggedIndex;
    // The request goes to the source point, because the source side owns the link and gets the
    // notice for its view.
    if (inOutLink)
        source->VcreateNewInputAndOutputSourceLink (sourceID, sourceIndex, destinationID, destinationIndex);
    else
        source->VcreateNewOutputLink (sourceID, sourceIndex, destinationID, destinationIndex);
}

VGUIIO* VGUIIO::vfindDropPartner (VGUIIO* dragged)
{
    auto* owner = VgetOwnerView();
    if (dragged == nullptr || owner == nullptr)
        return nullptr;

    const int offset = dragged->VgetDragOffset();
    // The point the mouse is over needs no search. Otherwise, with this point at number 4, offsets
    // of -1 and 2 lead to the points 3 and 6 of the same owner.
    if (offset == 0)
        return this;

    // Both numbers may come from a file: no sum may overflow.
    const auto wide = (juce::int64) VgetIOIndex() + (juce::int64) offset;
    if (wide < 0 || wide > (juce::int64) VGUIConnectivityComponent::maxPointViews)
        return nullptr;
    const int index = (int) wide;
    // The partner has to be of the same side as this point; in/out points are looked up among the
    // input points.
    switch (VgetIOBehaviour())
    {
        case inputBehaviour:
        case inOutBehaviour:  return owner->VgetInputPoint (index);
        case outputBehaviour: return owner->VgetOutputPoint (index);
        default:              return nullptr;
    }
}

void VGUIIO::vbeginToolkitDrag (const juce::MouseEvent& event)
{
    // The toolkit can only drag what a real mouse source is dragging.
    if (event.source.isDragging())
        startDragging (VmakeLinkDragDescription(), this, juce::ScaledImage(), true);
}

void VGUIIO::mouseDrag (const juce::MouseEvent& event)
{
    auto& drag = linkDragState();
    if (! event.mods.isLeftButtonDown() || drag.active)
        return;

    // Set first: a drag that cannot start still waits for its mouse-up.
    drag.active = true;
    auto* owner = VgetOwnerView();
    if (owner == nullptr || VgetIOModel() == nullptr)
    {
        VUtility::VlogMessage (1, "VGUIIO->mouseDrag : Dragging IO from non Connectivity component! Abort Operation!");
        return;
    }

    // Empties the array in place, so its address, which the drag description carries, stays the
    // same.
    drag.dragList.clearQuick();
    // All selected points of this point's behaviour go along, so several wires can be drawn in one
    // drag.
    owner->VgetSelectedIOPointInfo (VgetIOBehaviour(), drag.dragList);

    // Makes the toolkit go on sending drag events while the mouse rests with the button down.
    juce::Desktop::getInstance().beginDragAutoRepeat (linkDragAutoRepeatInterval);
    vbeginToolkitDrag (event);
}

void VGUIIO::mouseUp (const juce::MouseEvent& event)
{
    if (! event.mods.isLeftButtonDown())
        return;
    // Tells the end of a drag from a plain click. The drag list is left filled here, because a
    // drop on a target still reads it.
    const bool wasDragging = linkDragState().active;
    linkDragState().active = false;
    if (wasDragging && vwouldLinkOwnComponent (event))
    {
        // No point of the module takes the drag (no drop mark, no drop), yet the user
        // tried to close the shortest signal loop: say so, as for any loop. The box
        // waits until the drag has ended, so the drag's picture is gone first.
        juce::MessageManager::callAsync ([] { VshowWarningOkCancelBox (VUtility::VgetMessageText (signalLoopMessage)); });
    }
}

bool VGUIIO::vwouldLinkOwnComponent (const juce::MouseEvent& event)
{
    auto* owner = VgetOwnerView();
    // Links can be made in super user mode alone, so outside it there is no attempt to report.
    if (owner == nullptr || ! VgetSuperUserMode())
        return false;
    // Only the module's own points matter: look among them, not at what is on screen.
    const auto at = event.getEventRelativeTo (owner).getPosition();
    const int mine = VgetIOBehaviour();
    // Goes through the possible numbers and skips those without a point. An in/out point has no
    // target here, so for it the result is false.
    for (int i = 0; i < VGUIConnectivityComponent::maxPointViews; ++i)
    {
        // An output dropped on an input of its own module, or the other way round.
        auto* target = mine == outputBehaviour ? owner->VgetInputPoint (i)
                     : mine == inputBehaviour  ? owner->VgetOutputPoint (i)
                                               : nullptr;
        // The target's bounds are converted into the owner's coordinates, the same ones the mouse
        // position was converted into.
        if (target != nullptr && owner->getLocalArea (target, target->getLocalBounds()).contains (at))
            return true;
    }
    return false;
}

bool VGUIIO::isInterestedInDragSource (const SourceDetails& details)
{
    auto* owner = VgetOwnerView();
    if (! VgetSuperUserMode() || owner == nullptr || ! visLinkDragDescription (details.description))
        return false;

    auto& drag = linkDragState();
    const auto dragged = drag.dragList;
    if (! dragged.isEmpty())
    {
        // mouseDrag fills the list from a single owner view, so the first point's owner stands for
        // the whole list.
        auto* firstOwner = dragged.getFirst()->VgetOwnerView();
        if (firstOwner == nullptr || ! VcanLinkComponents (firstOwner->VgetModelObject(), owner->VgetModelObject()))
            return false;
    }

    // A target that refuses lists no partner at all.
    juce::Array<VGUIIO*> partners;
    for (auto* point : dragged)
    {
        // All or nothing: if three points are dragged and the third finds no partner, the target
        // refuses the drag, and the partners found for the first two are not marked.
        auto* partner = vfindDropPartner (point);
        VIOTypeDescriptor partnerType, draggedType;
        if (partner == nullptr || partner == point || ! point->VgetIOType (draggedType)
            || ! partner->VgetIOType (partnerType) || ! partner->VisCompatibleIO (draggedType)
            || ! point->VisCompatibleIO (partnerType))
            return false;
        partners.add (partner);
    }

    // Asked again at every move over the target: each partner is listed once.
    for (auto* partner : partners)
        drag.dropMarks.addIfNotAlreadyThere (partner);
    // The target marks itself as well, since it need not be among the partners when no dragged
    // point has offset 0.
    VsetDropHighlight (true);
    for (auto* point : juce::Array<VGUIIO*> (drag.dropMarks))
        point->VsetDropHighlight (true);
    return true;
}

void VGUIIO::itemDragExit (const SourceDetails&)
{
    auto& drag = linkDragState();
    // This point may be missing from the marks, so it is cleared by itself. The drag list is kept,
    // as the drag may go on to another target.
    VsetDropHighlight (false);
    const auto marked = drag.dropMarks;
    drag.dropMarks.clear();
    for (auto* point : marked)
        point->VsetDropHighlight (false);
}

void VGUIIO::itemDropped (const SourceDetails& details)
{
    if (! VgetSuperUserMode() || ! visLinkDragDescription (details.description))
        return;
    juce::Component::SafePointer<VGUIConnectivityComponent> owner (VgetOwnerView());
    if (owner == nullptr)
        return;

    // A warning box runs the message loop: anything may go while it shows.
    juce::Component::SafePointer<VGUIIO> self (this);
    juce::Array<juce::Component::SafePointer<VGUIIO>> dragged;
    for (auto* point : linkDragState().dragList)
        dragged.add (point);

    // Opens one undo step for all wires of this drop. It is closed near the end through the
    // owner's safe pointer, even if this point has gone by then.
    owner->VtriggerContainerMultiObjectUndo (true);

    // Kept in a local because it is read again after the warning box, when this point may no
    // longer exist.
    const int mine = VgetIOBehaviour();
    bool loopFound = false;
    if (! dragged.isEmpty() && mine != inOutBehaviour && dragged.getFirst() != nullptr)
    {
        juce::Component::SafePointer<VGUIConnectivityComponent> firstOwner (dragged.getFirst()->VgetOwnerView());
        // The signal runs from source to destination: if this point is an output, the dragged
        // points' component receives it, otherwise this point's component does. The search starts
        // at the receiver and looks for a way back to the sender.
        auto destination = mine == outputBehaviour ? firstOwner : owner;
        auto source = mine == outputBehaviour ? owner : firstOwner;
        // Each check takes a stamp of its own: a repeated stamp finds every view visited.
        if (destination != nullptr
            && ! destination->VcheckSignalLoop (source, true, VCompilableComponent::VgetNewFeedbackPassStamp()))
        {
            // The first check left the loop's wires highlighted, and they stay so while the box is
            // shown. The second call, with false, takes the highlight off, provided the component
            // still exists.
            loopFound = true;
            VshowWarningOkCancelBox (VUtility::VgetMessageText (signalLoopMessage));
            if (destination != nullptr)
                destination->VcheckSignalLoop (source, false, VCompilableComponent::VgetNewFeedbackPassStamp());
        }
    }

    if (! loopFound && ! dragged.isEmpty() && self != nullptr && owner != nullptr)
    {
        // Switched on while the wires are made and off again after the loop, through an owner that
        // is checked once more.
        owner->VtriggerContainerAutoSelectNewComponent (true);

        // The order in which the wires are made decides their lanes: the one nearest
        // the target's side first.
        int thisX = 0, thisY = 0, firstX = 0, firstY = 0;
        VgetAbsolutePosition (thisX, thisY);
        if (auto* first = dragged.getFirst().getComponent())
            first->VgetAbsolutePosition (firstX, firstY);
        // Compares heights on the display. If this is an input at y = 100 and the first dragged
        // point is at y = 40, the order is reversed and the last dragged point is wired first.
        const bool reverse = mine == outputBehaviour ? thisY < firstY : thisY > firstY;

        // Making a link calls into the model and its listeners, so this point is checked before
        // each round and a dragged point that has gone is skipped.
        for (int n = 0; n < dragged.size() && self != nullptr; ++n)
        {
            auto* point = dragged[reverse ? dragged.size() - 1 - n : n].getComponent();
            // The partner is worked out again, because the drop marks do not record which dragged
            // point each belongs to. Without a model on both sides the pair is left out, as its
            // address would read as 0.
            auto* partner = point != nullptr ? vfindDropPartner (point) : nullptr;
            if (partner == nullptr || partner->VgetIOModel() == nullptr || point->VgetIOModel() == nullptr)
                continue;
            partner->VhandleDropItem (point);
        }

        if (owner != nullptr)
            owner->VtriggerContainerAutoSelectNewComponent (false);
    }

    if (owner != nullptr)
        owner->VtriggerContainerMultiObjectUndo (false);
    if (self != nullptr)
        itemDragExit (details);
}
