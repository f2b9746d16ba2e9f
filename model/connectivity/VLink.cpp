/*
 * Holds one connection between two points: each end as an object ID and a point index, the route
 * as start, end and bends, and an optional tag. The IDs are what is saved, loaded and cloned;
 * VreConnectLinks turns them into component pointers through the container and joins the
 * destination point, so work on the far end has an effect only after that. Points are looked up by
 * index at each use and not kept. Label changes and feedback checks that reach the link are handed
 * on to its destination. VdisconnectAll takes the link out of the lists at both ends.
 */
#include "model/connectivity/VLink.h"

#include "core/VAlertHelpers.h"
#include "core/VAttributeLookupScope.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/connectivity/VConnectivityComponent.h"
#include "model/connectivity/VIO.h"
#include "model/containers/VBaseContainer.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"
#include "export/dxf/VDXFEntityWriter.h"
#include "export/dxf/VDXFExportState.h"

#include <array>

namespace
{
// Row numbers of the property table. VfillObjectProperties writes the label rows under them and
// VupdateObjectProperty picks the edited end by the same numbers, so both must keep using these
// constants.
enum LinkProperty
{
    sourceLabelRow = 35,
    destinationLabelRow = 36,
    bothLabelsRow = 37,
    tagNameRow = 199
};

void logLinkError (const juce::String& text)
{
    VUtility::VlogMessageString (1, text);
}

// Gives the name under which one bend coordinate is saved and loaded: n = 0 with axis 'X' gives
// "P0X". Changing the pattern would make the bends of saved projects unreadable.
juce::String bendAttribute (int n, char axis)
{
    return "P" + juce::String (n) + juce::String::charToString ((juce::juce_wchar) axis);
}

/** The bend attribute names, made once: every link of a project reads all of them. */
const juce::String& bendAttributeName (int n, char axis)
{
    static const auto names = []
    {
        std::array<std::array<juce::String, 2>, VLink::maxBends> made;
        for (int i = 0; i < VLink::maxBends; ++i)
            made[(size_t) i] = { bendAttribute (i, 'X'), bendAttribute (i, 'Y') };
        return made;
    }();
    // The caller must keep n within 0 to maxBends - 1, as it is not checked. Any axis other than
    // 'X' selects the Y name.
    return names[(size_t) n][axis == 'X' ? 0 : 1];
}
} // namespace

VLink::VLink()     { VjoinFamily (family); }
VLink::~VLink()    { VleaveFamily (family); }

//==============================================================================
void VLink::VobjectInitialize()
{
    sourceID = 0;
    destinationID = 0;
    sourceIndex = 0;
    destinationIndex = 0;
    // The pointers are only cleared and no point is told. A link that is still attached has to go
    // through VdisconnectAll first, or its points keep it in their lists.
    sourceComponent = nullptr;
    destinationComponent = nullptr;
    inOut = 0;
    start = {};
    end = {};
    for (auto& bend : bends)
        bend = {};
    routeType = 0;
    bendCount = 0;
    hasBends = false;
    tagged = false;
    tagName.clear();
    VComponent::VobjectInitialize();
}

void VLink::VobjectClone (VBaseObject* target, bool deep)
{
    // The base part is copied before the type is checked, so a target that is not a link has
    // already received it when the error is logged.
    VComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VLink*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VLink::VobjectClone: Invalid object type!");
        return;
    }
    // IDs and indexes are copied but not the component pointers. The copy is therefore attached to
    // nothing until VreConnectLinks is run on it.
    other->sourceID = sourceID;
    other->destinationID = destinationID;
    other->sourceIndex = sourceIndex;
    other->destinationIndex = destinationIndex;
    other->inOut = inOut;
    other->start = start;
    other->end = end;
    for (int n = 0; n < maxBends; ++n)
        other->bends[n] = bends[n];
    other->routeType = routeType;
    other->bendCount = bendCount;
    other->hasBends = hasBends;
    other->tagged = tagged;
    other->tagName = tagName;
}

bool VLink::VloadXML (const juce::XmlElement& element)
{
    // A link asks for its route and every bend, most of them absent.
    const VAttributeLookupScope attributes (element);
    return VloadXMLAttribute (element);
}

bool VLink::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VComponent::VloadXMLAttribute (element))
        return false;

    using A = VXmlAttribute;
    inOut = A::VreadInt (element, "B", 0);
    // An ID of 0, also the result of an absent attribute, stands for no object: VreConnectLinks
    // leaves such an end unresolved.
    sourceID = (uint16_t) A::VreadInt (element, "SRCID", 0);
    destinationID = (uint16_t) A::VreadInt (element, "DSTID", 0);
    sourceIndex = A::VreadInt (element, "SRCIDX", 0);
    destinationIndex = A::VreadInt (element, "DSTIDX", 0);
    start = { A::VreadInt (element, "SX", 0), A::VreadInt (element, "SY", 0) };
    end = { A::VreadInt (element, "EX", 0), A::VreadInt (element, "EY", 0) };
    tagged = A::VreadFlag (element, "TAG");
    tagName = VXmlAttribute::VreadOwnText (element, "TAG_N");
    // The number of bends is not stored in the file. It follows from the route type, so T = 3
    // gives four bends in use.
    VsetRouteType (A::VreadInt (element, "T", 0));

    hasBends = false;
    for (int n = 0; n < maxBends; ++n)
    {
        bends[n] = { A::VreadInt (element, bendAttributeName (n, 'X'), 0), A::VreadInt (element, bendAttributeName (n, 'Y'), 0) };
        // Absent coordinates read as 0, so a bend at exactly (0, 0) cannot be told from one that
        // was never saved. One non-zero coordinate is enough to set the flag.
        if (bends[n].x != 0 || bends[n].y != 0)
            hasBends = true;
    }
    return true;
}

bool VLink::VsaveXML (juce::OutputStream& stream, int, void* contextA, void* contextB)
{
    // The ">" ends the start tag once the attributes are out. The tag name before it and the
    // closing of the element are left to the caller or a derived class.
    return VsaveXMLAttribute (stream, contextA, contextB) && VUtility::VwriteToStream (stream, ">");
}

bool VLink::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    using A = VXmlAttribute;
    if (! VComponent::VsaveXMLAttribute (stream, contextA, contextB))
        return false;

    const std::pair<const char*, int32_t> numbers[] = {
        { "B", inOut },        { "SRCID", sourceID }, { "DSTID", destinationID }, { "SRCIDX", sourceIndex },
        { "DSTIDX", destinationIndex }, { "SX", start.x }, { "SY", start.y }, { "EX", end.x },
        { "EY", end.y },       { "T", routeType }
    };
    // Zero values are left out because the reader takes 0 for an absent attribute, so they load
    // back the same and the file stays small.
    for (const auto& [attribute, value] : numbers)
        if (value != 0 && ! A::VwriteInt (stream, attribute, value))
            return false;

    if (tagged && ! A::Vwrite (stream, "TAG", "TRUE"))
        return false;
    if (tagName.isNotEmpty() && ! A::VwriteEscaped (stream, "TAG_N", tagName))
        return false;

    // All maxBends entries are looked at, not just the bendCount in use, which matches the loader.
    // A bend at (0, 5) writes its Y attribute alone, and the missing X reads back as 0.
    for (int n = 0; n < maxBends; ++n)
    {
        if (bends[n].x != 0 && ! A::VwriteInt (stream, bendAttributeName (n, 'X'), bends[n].x))
            return false;
        if (bends[n].y != 0 && ! A::VwriteInt (stream, bendAttributeName (n, 'Y'), bends[n].y))
            return false;
    }
    return true;
}

//==============================================================================
bool VLink::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    VComponent::VfillObjectProperties (table, allowEdit, allowEdit2);
    const bool readOnly = ! allowEdit;
    if (auto* source = sourceComponent != nullptr ? sourceComponent->VgetOutputPoint (sourceIndex) : nullptr)
        table.VsetPropertyValue (sourceLabelRow, readOnly, source->VgetDisplayLabel());
    if (auto* destination = VgetDestinationIO())
    {
        table.VsetPropertyValue (destinationLabelRow, readOnly, destination->VgetDisplayLabel());
        // The row for both labels starts empty, as the two ends may carry different labels. A text
        // entered there is given to both points.
        table.VsetPropertyValue (bothLabelsRow, readOnly, juce::String());
    }
    if (tagged)
        table.VsetPropertyValue (tagNameRow, readOnly, tagName);
    return true;
}

// Changes the label of one end without propagation. The point is asked first, and only then is the
// label applied, published and announced, so a refusal shows its reason and leaves the point and
// the link's modified flag untouched.
bool VLink::vupdatePointLabel (VIO* point, const juce::String& text)
{
    if (point == nullptr)
        return false;
    juce::String refusal;
    if (! point->VvalidateIOLabelChange (false, point, point, text, refusal))
    {
        VUtility::VshowWarningOkCancel (refusal);
        return false;
    }
    point->VapplyIOLabelChange (false, point, point, text, 0);
    point->VpublishIOLabelChange (false, point, point, text);
    point->VnotifyChange();
    VsetModified (true);
    return true;
}

bool VLink::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    // The base class gets the first chance. A property number it handles never reaches the rows
    // below.
    if (VComponent::VupdateObjectProperty (propertyNumber, value))
        return true;

    const auto text = value.toString();
    auto* source = sourceComponent != nullptr ? sourceComponent->VgetOutputPoint (sourceIndex) : nullptr;
    auto* destination = VgetDestinationIO();

    switch (propertyNumber)
    {
        case sourceLabelRow:       return vupdatePointLabel (source, text);
        case destinationLabelRow:  return vupdatePointLabel (destination, text);

        case bothLabelsRow:
        {
            if (source == nullptr || destination == nullptr)
                return false;
            juce::String refusal;
            // Both ends are asked before either is changed, so a refusal by one cannot leave the
            // two labels different. The first refusal ends the test and its text is the one shown.
            if (! source->VvalidateIOLabelChange (false, source, source, text, refusal)
                || ! destination->VvalidateIOLabelChange (true, destination, destination, text, refusal))
            {
                VUtility::VshowWarningOkCancel (refusal);
                return false;
            }
            source->VapplyIOLabelChange (false, source, source, text, 0);
            source->VpublishIOLabelChange (false, source, source, text);
            source->VnotifyChange();
            // The source was changed with propagate false; the destination gets true, the same
            // value it was validated with, so the change may travel on from there.
            destination->VapplyIOLabelChange (true, destination, destination, text, 0);
            destination->VpublishIOLabelChange (true, destination, destination, text);
            destination->VnotifyChange();
            VsetModified (true);
            return true;
        }

        default:
            return false;
    }
}

//==============================================================================
bool VLink::VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int>, juce::Point<int>, int* handleCounter,
                                    uint32_t colour)
{
    const auto& state = VDXFExportState::VgetInstance();
    // Drawing coordinates run upwards while the model's run downwards, so y is subtracted. With a
    // container offset of (100, 500) the point (20, 30) lands at (120, 470).
    auto place = [&state] (juce::Point<int> p) { return juce::Point<int> (state.containerOffsetX + p.x, state.containerOffsetY - p.y); };

    std::vector<juce::Point<int>> points;
    points.push_back (place (start));
    // Only the bends the route type uses are drawn; entries beyond bendCount may still hold old
    // positions. Route type 2 gives four vertices: start, two bends and end.
    for (int n = 0; n < bendCount && n < maxBends; ++n)
        points.push_back (place (bends[n]));
    points.push_back (place (end));

    // Stands in when the caller passes no handle counter. Handles then count from 0 for this
    // polyline and the advance is lost.
    int32_t localCounter = 0;
    return VUtility::VwriteDXFPolyline (stream, handleCounter != nullptr ? *handleCounter : localCounter,
                                        std::move (points), colour);
}

void VLink::VfillBOMList (VBOMData* entry, bool create, bool& added, juce::OwnedArray<VBOMData>& list,
                          bool counterChoice, int32_t& counterA, int32_t& counterB)
{
    if (entry == nullptr)
    {
        VUtility::VlogMessage (1, "VLink::VfillBOMList: null bomData");
        return;
    }
    // One counter moves per link, but both are written to the entry. With counters 4 and 7 and
    // counterChoice true, the entry gets item number 5 and cable number 7.
    if (counterChoice)
        ++counterA;
    else
        ++counterB;
    entry->itemNumber = counterA;
    entry->cableNumber = counterB;
    // The list is an OwnedArray, so adding the entry hands over its ownership. With create false
    // it stays with the caller, yet added is still set.
    if (create)
        list.add (entry);
    added = true;
}

//==============================================================================
bool VLink::VvalidateIOLabelChange (bool propagate, VComponent*, VComponent* point, const juce::String& newLabel,
                                    juce::String& refusal)
{
    auto* destination = VgetDestinationIO();
    // A link without a destination has nobody to object and counts as accepted. Otherwise the
    // destination point takes the place of the origin, while the point argument is passed on
    // unchanged.
    return destination == nullptr || destination->VvalidateIOLabelChange (propagate, destination, point, newLabel, refusal);
}

bool VLink::VapplyIOLabelChange (bool propagate, VComponent*, VComponent* point, const juce::String& newLabel, int32_t value)
{
    auto* destination = VgetDestinationIO();
    if (destination == nullptr)
        return true;
    if (! destination->VapplyIOLabelChange (propagate, destination, point, newLabel, value))
        return false;
    // The views of the destination hear of the change only after it was applied; a failed change
    // returns before this.
    destination->VnotifyChange();
    return true;
}

bool VLink::VpublishIOLabelChange (bool propagate, VComponent*, VComponent* point, const juce::String& newLabel)
{
    auto* destination = VgetDestinationIO();
    return destination == nullptr || destination->VpublishIOLabelChange (propagate, destination, point, newLabel);
}

VComponent* VLink::VgetParentComponent()
{
    // The link's parent is the point it starts at, and that point's parent component is the
    // container holding the component. Without a point as parent there is no container to find.
    auto* point = VfamilyCast<VComponent> (VgetParent());
    return point != nullptr ? point->VgetParentComponent() : nullptr;
}

VComponent* VLink::vgetContainerComponent()
{
    // The cached value is set when the link is built or its component moves; a link
    // built before its component was placed finds the container through its point.
    if (auto* cached = VgetCachedParentComponent())
        return cached;
    return VgetParentComponent();
}

//==============================================================================
bool VLink::VinitializeNewLink (bool newInOut, uint16_t newSourceID, int32_t newSourceIndex, uint16_t newDestinationID,
                                int32_t newDestinationIndex)
{
    inOut = newInOut ? 1 : 0;
    sourceID = newSourceID;
    sourceIndex = newSourceIndex;
    destinationID = newDestinationID;
    destinationIndex = newDestinationIndex;
    // Route type 0 also sets bendCount to 0, so a new link has no bends in use until a route is
    // set or copied onto it.
    VsetRouteType (0);

    // This fails only when the destination was found but its point is missing or does not take the
    // link. Ends that cannot be resolved yet still count as success.
    if (VreConnectLinks())
        return true;
    VUtility::VlogMessage (1, "VLink::VinitializeNewLink: Error connecting link! Abourt link add");
    return false;
}

bool VLink::VreConnectLinks()
{
    auto* container = dynamic_cast<VBaseContainer*> (vgetContainerComponent());
    // Having no container is not an error: the link keeps its IDs and a later call can resolve
    // them. The same holds below for a destination that is 0 or not found.
    if (container == nullptr)
        return true;

    if (sourceID != 0)
    {
        if (auto* source = VfamilyCast<VConnectivityComponent> (container->VgetChildByCompID (sourceID)))
        {
            if (sourceComponent != nullptr && sourceComponent != source)
                VUtility::VlogMessage (2, "VLink::VreConnectLinks: Reconnecting with a different source object");
            // Only the pointer is set for the source end. Unlike the destination, the source
            // point's link lists are not touched here.
            sourceComponent = source;
        }
    }

    if (destinationID == 0)
        return true;
    auto* destination = VfamilyCast<VConnectivityComponent> (container->VgetChildByCompID (destinationID));
    if (destination == nullptr)
        return true;
    if (destinationComponent != nullptr && destinationComponent != destination)
        VUtility::VlogMessage (2, "VLink::VreConnectLinks: Reconnecting with a different destination object");

    const auto id = [this] { return juce::String (destinationID); };
    auto* point = destination->VgetInputPoint (destinationIndex);
    if (point == nullptr)
    {
        logLinkError ("VLink::VreConnectLinks: Cannot get point. Error connecting inputs for destination object :" + id());
        return false;
    }

    // The kind of the destination point decides how the link joins it, not the link's own inOut
    // flag. An output point cannot be a destination and ends in the default case.
    switch (point->VgetPointKind())
    {
        case VIO::inputKind:
            if (! destination->VconnectInputPoint (destinationIndex, this))
            {
                logLinkError ("VLink::VreConnectLinks: Error connecting inputs for destination object :" + id());
                return false;
            }
            break;

        case VIO::inOutKind:
            if (! destination->VconnectInOutDestPoint (destinationIndex, this))
            {
                logLinkError ("VLink::VreConnectLinks: Error connecting inout for destination object :" + id());
                return false;
            }
            break;

        default:
            logLinkError ("VLink::VreConnectLinks: Invlid type. Error connecting inputs for destination object :" + id());
            return false;
    }

    // Set only once the point has taken the link, so a failed first connection leaves the pointer
    // null and VdisconnectAll has no destination to leave.
    destinationComponent = destination;
    return true;
}

void VLink::VdisconnectAll()
{
    // Each end leaves the list that holds it. Which list that is was decided by the
    // kind of the point when the link joined it, not by the `B` flag: an output
    // wired into an in-out point, or a file whose `B` disagrees with its points,
    // must still leave every list, or the list keeps the link after it is deleted.
    if (auto* destination = destinationComponent)
    {
        // The pointer is cleared before the component is called, so a nested call of
        // VdisconnectAll finds this end already done. The local copy keeps the component reachable
        // for the calls below.
        destinationComponent = nullptr;
        auto* point = destination->VgetInputPoint (destinationIndex);
        if (point != nullptr && point->VgetInOutDestLinks().contains (this))
            destination->VdisconnectInOutDestPoint (destinationIndex, this);
        else
            destination->VdisconnectInputPoint (destinationIndex, this);
    }
    if (auto* source = sourceComponent)
    {
        sourceComponent = nullptr;
        // In-out points are reached through the input lookup. For a link that starts at an output,
        // the same index may name an unrelated input point or none; the test for membership then
        // fails and the link leaves through the output side.
        auto* point = source->VgetInputPoint (sourceIndex);
        if (point != nullptr && point->VgetInOutSourceLinks().contains (this))
            source->VdisconnectInOutSourcePoint (sourceIndex, this);
        else
            source->VdisconnectOutputPoint (sourceIndex, this);
    }
}

// Finds the source point from the saved ID and index and makes it the link's parent. Null means
// that there is no container, no source ID, no such component or no such point; just the missing
// component is logged.
VIO* VLink::VreObtainSourceDestintaionIOObject()
{
    auto* container = dynamic_cast<VBaseContainer*> (vgetContainerComponent());
    if (container == nullptr || sourceID == 0)
        return nullptr;

    auto* source = dynamic_cast<VConnectivityComponent*> (container->VgetChildByCompID (sourceID));
    if (source == nullptr)
    {
        logLinkError ("VLink::VreObtainSourceDestintaionIOObject: Source Component Not found for ID :" + juce::String (sourceID));
        return nullptr;
    }

    sourceComponent = source;
    auto* point = inOut != 0 ? source->VgetInputPoint (sourceIndex) : source->VgetOutputPoint (sourceIndex);
    // The parent is what VgetParentComponent starts from, so it is replaced only when a point was
    // really found.
    if (point != nullptr)
        VsetParent (point);
    return point;
}

//==============================================================================
VIO* VLink::VgetSourceIO() const
{
    if (sourceComponent == nullptr)
        return nullptr;
    // The inOut flag selects the lookup because an in-out point is found through VgetInputPoint,
    // even when the link starts there.
    return inOut != 0 ? sourceComponent->VgetInputPoint (sourceIndex) : sourceComponent->VgetOutputPoint (sourceIndex);
}

VIO* VLink::VgetDestinationIO() const
{
    return destinationComponent != nullptr ? destinationComponent->VgetInputPoint (destinationIndex) : nullptr;
}

int32_t VLink::VgetSourcePointKind() const
{
    auto* point = VgetSourceIO();
    // 99 lies outside the point kinds 0 to 2, so a missing end equals none of them and
    // VisOutputToInputLink answers false for it.
    return point != nullptr ? point->VgetPointKind() : 99;
}

int32_t VLink::VgetDestinationPointKind() const
{
    auto* point = VgetDestinationIO();
    return point != nullptr ? point->VgetPointKind() : 99;
}

bool VLink::VisOutputToInputLink() const
{
    return VgetSourcePointKind() == VIO::outputKind && VgetDestinationPointKind() == VIO::inputKind;
}

bool VLink::VhasEnds (uint16_t s, int32_t si, uint16_t d, int32_t di) const
{
    // All four values must match. Two links between the same components but at different point
    // indexes are different links.
    return s == sourceID && si == sourceIndex && d == destinationID && di == destinationIndex;
}

void VLink::VgetEnds (uint16_t& s, int32_t& si, uint16_t& d, int32_t& di) const
{
    s = sourceID;
    si = sourceIndex;
    d = destinationID;
    di = destinationIndex;
}

bool VLink::VcheckFeedbackLoop (VConnectivityComponent* origin, int flag, int32_t stamp)
{
    // A link with no destination cannot close a loop and answers true; otherwise the answer is the
    // destination component's.
    return destinationComponent == nullptr || destinationComponent->VcheckFeedbackLoop (origin, flag, stamp);
}

//==============================================================================
void VLink::VsetSourceIndex (int32_t index)
{
    // An unchanged index returns early, so listeners are told only of real changes. The index
    // alone is changed: the link is not moved to another point's list.
    if (index == sourceIndex)
        return;
    sourceIndex = index;
    VsendChangeMessage();
}

void VLink::VsetDestinationIndex (int32_t index)
{
    if (index == destinationIndex)
        return;
    destinationIndex = index;
    VsendChangeMessage();
}

void VLink::VsetBendPoint (int n, int x, int y) noexcept
{
    if (n >= 0 && n < maxBends)
        bends[n] = { x, y };
}

juce::Point<int> VLink::VgetBendPoint (int n) const noexcept
{
    // An index outside the range gives (0, 0), the same as an unset bend, where VsetBendPoint
    // ignores it.
    return n >= 0 && n < maxBends ? bends[n] : juce::Point<int>();
}

void VLink::VsetRouteType (int32_t type) noexcept
{
    routeType = type;
    // Types 2, 3 and 4 use 2, 4 and 6 bends and every other type uses none. The stored bend
    // positions are kept, so bendCount has to be respected when the route is drawn or moved.
    bendCount = type == 2 ? 2 : type == 3 ? 4 : type == 4 ? 6 : 0;
}

void VLink::VcopyPositionTo (VLink* target, int dx, int dy) const
{
    if (target == nullptr)
        return;
    const juce::Point<int> offset (dx, dy);
    target->start = start + offset;
    target->end = end + offset;
    // Only bends in use are shifted. With route type 2 and an offset of (10, 0), a first bend at
    // (40, 20) becomes (50, 20), while the third entry is copied as it is; an unset entry thus
    // stays (0, 0) and is still left out when saving.
    for (int n = 0; n < maxBends; ++n)
        target->bends[n] = n < bendCount ? bends[n] + offset : bends[n];
    target->routeType = routeType;
    target->bendCount = bendCount;
    target->hasBends = hasBends;
}

void VLink::VsetLinkTag (bool flag, const juce::String& name)
{
    tagged = flag;
    // Removing the tag also drops its name, so an untagged link set this way saves neither
    // attribute.
    tagName = flag ? name : juce::String();
    VsendChangeMessage();
}

bool VLink::VgetSourceLinkTag (juce::String& name) const
{
    auto* point = VgetSourceIO();
    // The tag is asked of the source point and not read from this link's own fields. Without a
    // source point the answer is false and name stays as it was.
    return point != nullptr && point->VhasLinkTag (name);
}

bool VLink::VapplySourceLinkTagName (const juce::String& name)
{
    auto* point = VgetSourceIO();
    return point != nullptr && point->VapplyLinkTagName (name);
}

bool VLink::VcheckLinkTagName (const juce::String& name)
{
    auto* point = VgetSourceIO();
    auto* container = dynamic_cast<VBaseContainer*> (VgetParentComponent());
    // The container checks the name and is given the source point along with it. A link without a
    // source point or a container cannot be checked and gives false.
    return point != nullptr && container != nullptr && container->VcheckLinkTagName (name, point);
}
