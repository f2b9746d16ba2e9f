#include "ui/views/wiring/VGUIIO.h"

#include "core/VLog.h"
#include "model/connectivity/VIO.h"
#include "model/connectivity/VLink.h"
#include "model/containers/VBaseContainer.h"
#include "model/object/VObjectTypeTable.h"
#include "ui/views/core/VGUIConnectivityComponent.h"
#include "ui/views/core/VGUIEditorHost.h"
#include "ui/views/wiring/VGUILink.h"

VBaseObject* VcreateGUIIOObject (void* context)
{
    return new VGUIIO (static_cast<VComponent*> (context));
}

VGUIIO::VGUIIO (VComponent* modelObject)
    : VGUIComponent (modelObject)
{
    setBounds (0, 0, ioWidth, ioHeight);
    if (auto* io = VgetIOModel())
        io->VaddIOListener (this);
}

VGUIIO::~VGUIIO()
{
    // Owned links leave their destination points as they go.
    for (auto* list : { &outputLinks, &inOutSourceLinks })
    {
        const auto links = *list;
        list->clear();
        for (auto* link : links)
            delete link;
    }

    VreleaseEndingLinks();

    if (auto* io = VgetIOModel())
        io->VremoveIOListener (this);
}

void VGUIIO::VreleaseEndingLinks()
{
    // Links that end here stay with their source point; they only forget this end.
    const auto ending = inOutDestLinks;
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
    inputLink = nullptr;
    dropMark = false;
    outputLinks.clear();
    inOutSourceLinks.clear();
    inOutDestLinks.clear();
    cachedEditor = nullptr;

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
    link->VdetachFromDisplay();
    vcallIOListeners ([link] (VGUIIOListener& l) { l.VguiIOLinkRemovedHandler (link); });
    VBaseContainer* container = nullptr;
    juce::Component* editorComponent = nullptr;
    if (vgetEditor (container, editorComponent))
        container->VremoveChild (link);
}

void VGUIIO::VdetachFromDisplay()
{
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
    if (cachedEditor == nullptr)
        if (auto* owner = dynamic_cast<VGUIComponent*> (VgetParent()))
            cachedEditor = owner->VgetParentComponent();
    return cachedEditor;
}

void VGUIIO::VsetDisplayMode (int onlineMode, bool superUserMode)
{
    VGUIComponent::VsetDisplayMode (onlineMode, superUserMode);
    for (auto* list : { &outputLinks, &inOutSourceLinks })
        for (auto* link : *list)
            if (link != nullptr)
                link->VsetDisplayMode (onlineMode, superUserMode);
}

void VGUIIO::vsetThumbVisible (bool visible)
{
    if (visible == VisThumbVisible())
        return;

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
        if (view == nullptr || view->VgetModelObject() != link || link == nullptr)
            continue;

        // The display drops the view from its selection before the view goes.
        vdetachLinkView (view);
        view->VdisconnectGUILinks();
        links.removeAllInstancesOf (view);
        delete view;
        return;
    }
    VUtility::VlogMessageString (1, juce::String ("VGUIIO::") + handlerName + ": Error deleting Output GUI link object!");
}

void VGUIIO::VIONewInputAndOutputSourceLinkCreatedHandler (VLink* link, uint16_t, int32_t, uint16_t, int32_t)
{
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
    orientation = kind;
    if (kind == 1)
        VsetIOSize (12, 20);
    else if (kind == 2)
        VsetIOSize (20, 12);
}

void VGUIIO::VgetAbsolutePosition (int& absoluteX, int& absoluteY)
{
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
    if (behaviour == unknownBehaviour)
        if (auto* io = VgetIOModel())
            behaviour = io->VgetPointKind();
    return behaviour;
}

void VGUIIO::VgetIOAddress (uint16_t& componentID, int& index) const
{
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
    const bool added = link != nullptr && ! inOutDestLinks.contains (link);
    vaddLink (inOutDestLinks, link, "VGUIIO::VaddInOutDestLink: IO point already has the link added");
    if (added)
        link->vsetDestinationPoint (this);
    return true;
}

bool VGUIIO::VaddInputLink (VGUILink* link)
{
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
    link->vforgetEnd (this);
    return true;
}

bool VGUIIO::VremoveInputLink (VGUILink* link)
{
    if (inputLink != link)
        VUtility::VlogMessage (2, "VGUIIO::VremoveInputLink: Link object does not match.");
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
    for (auto* list : { &outputLinks, &inOutSourceLinks })
        for (auto* link : juce::Array<VGUILink*> (*list))
            if (link != nullptr)
                link->VupdatePathPosition();
}

bool VGUIIO::VisVerticalLaneUsed (int laneX) const
{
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
    if (mark == dropMark)
        return;
    dropMark = mark;
    repaint();
}

bool VGUIIO::VmarkLoopPath (VGUIConnectivityComponent* target, bool highlight, int stamp)
{
    auto* owner = VgetOwnerView();
    return owner == nullptr || owner->VmarkLoopPath (target, highlight, stamp);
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

    if (event.mods.isCommandDown())
        VrequestToggleSelect();
    else
        VrequestSelect();
}

bool VGUIIO::isInterestedInDragSource (const SourceDetails&)
{
    return false;
}

void VGUIIO::itemDropped (const SourceDetails&) {}
