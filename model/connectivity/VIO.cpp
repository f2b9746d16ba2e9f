/*
 * Holds one connection point of a component: its type, kind and number, its labels, and the links
 * that run to and from it. Links that start here are kept in the output list or the in/out source
 * list, and this point saves, draws and clones them; links that end here are only referred to. The
 * point's kind decides which lists accept a link, and the connected flag sums up whether anything
 * is attached. New links pass through one creation routine that checks the source, builds and
 * initializes the link, adds it to its list and then tells the listeners. A label edit runs as
 * three passes, validate, apply and publish, which can spread through the parent and the outgoing
 * links.
 */
#include "model/connectivity/VIO.h"

#include "core/VAlertHelpers.h"
#include "core/VAttributeLookupScope.h"
#include "core/VLog.h"
#include "core/VVarConversion.h"
#include "core/VXmlEnvelope.h"
#include "model/connectivity/VConnectivityComponent.h"
#include "model/connectivity/VLink.h"
#include "model/containers/VUndoableContainer.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"
#include "export/dxf/VDXFEntityWriter.h"

#include <array>
#include <utility>

namespace
{
// Row numbers in the property table, used both to fill it and to tell which row was edited. Text
// typed in row 74 also travels along the links, while row 73 changes this point alone.
constexpr int labelRow = 73;
constexpr int propagatedLabelRow = 74;

void logIOError (const juce::String& text)
{
    VUtility::VlogMessageString (1, text);
}

/** Marks a point busy with a label change for the duration of one call. A change
    that comes round a loop of links back to a busy point stops there. */
struct LabelChangeScope
{
    // entered is worked out from the old flag before the body sets it. A first call gets entered =
    // true; a second call arriving while the first still runs finds the flag set, gets false and
    // should return at once.
    explicit LabelChangeScope (bool& flag) : active (flag), entered (! flag) { active = true; }
    ~LabelChangeScope()
    {
        // Only the scope that set the flag clears it. If a nested scope did so, the outer call
        // would lose its guard for the rest of its run.
        if (entered)
            active = false;
    }
    bool& active;
    const bool entered;
};

/** The base label of a point element, one copy per text: the same few texts (" 1",
    "In 2") name the points of every module of a kind, and a large project held a
    copy per point. The texts read last on this thread serve the points of one
    module after another; a text not among them gets storage of its own, never a
    part of the parsed document. */
juce::String readSharedBaseLabel (const juce::XmlElement& element)
{
    // The slots are searched one by one and overwritten in turn, so the 33rd different text
    // replaces the first: 32 % 32 is slot 0 again.
    constexpr size_t keptLabels = 32;
    // Each thread has its own slots, so no lock is needed.
    thread_local std::array<juce::String, keptLabels> recentLabels;
    thread_local size_t nextLabel = 0;
    const auto* text = VUtility::VfindAttribute (element, "BLBL");
    if (text == nullptr || text->isEmpty())
        return {};
    for (const auto& held : recentLabels)
        if (held == *text)
            return held;
    auto& slot = recentLabels[nextLabel++ % keptLabels];
    // Building the string from a pair of character pointers copies the characters. A plain
    // assignment would share the reference-counted storage of the document and keep it alive.
    slot = juce::String (text->getCharPointer(), text->getCharPointer().findTerminatingNull());
    return slot;
}
} // namespace

// The point type is the index into the names, so their order is fixed and a new type needs its
// name at the matching place. Several types share a name (0 and 4 are both "Audio"), so a name
// cannot be turned back into a type. A type outside the range gives an empty text.
const juce::String& VIO::VgetPointTypeName (int32_t pointType)
{
    static const juce::String names[] = { "Audio", "Logic", "Dante", "Net Logic", "Audio", "Logic", "Control",
                                          "Net Control", "Control", "Network", "RS232", "RS485", "POT", "Dante Detail",
                                          "H/W Audio", "H/W Logic", "H/W Control", "Controller Logic",
                                          "Controller Numeric", "Controller Byte Stream", "USB" };
    static const juce::String none;
    return pointType >= 0 && pointType < numPointTypes ? names[pointType] : none;
}

VIO::VIO()     { VjoinFamily (family); }

// Deletes the links that start here, except those the undo buffer holds, which must outlive the
// point. Links that end here are left alone because the point at their other end lists them as its
// own.
VIO::~VIO()
{
    // as_const gives both addresses the same pointer type; without it the braced list would mix
    // const and non-const arrays and not compile.
    for (auto* list : { &std::as_const (outputLinks), &VgetInOutSourceLinks() })
        for (auto* link : *list)
            if (link != nullptr && ! link->VisHeldByUndo())
                delete link;
    VleaveFamily (family);
}

//==============================================================================
void VIO::VobjectInitialize()
{
    pointType = 0;
    pointKind = 0;
    pointNumber = 0;
    gtValue = 0;
    giValue = 0;
    auxValue = 0;
    reservedValue = -1;
    connected = false;
    label.clear();
    baseLabel.clear();
    outputLinks.clear();
    inputLink = nullptr;
    inOutLinks.reset();
    VComponent::VobjectInitialize();
}

// Copies the values to the target, and with deep set also the links that start here. Links that
// end here are not copied, since they belong to the point they come from.
void VIO::VobjectClone (VBaseObject* target, bool deep)
{
    VComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VIO*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VIO::VobjectClone: Invalid object type!");
        return;
    }

    other->pointType = pointType;
    other->pointKind = pointKind;
    other->pointNumber = pointNumber;
    other->label = label;
    other->baseLabel = baseLabel;
    other->auxValue = auxValue;
    other->gtValue = gtValue;
    other->giValue = giValue;
    other->reservedValue = reservedValue;
    other->connected = connected;

    if (! deep)
        return;

    for (const bool inOut : { false, true })
    {
        for (auto* link : inOut ? VgetInOutSourceLinks() : outputLinks)
        {
            // The target makes the copy, so the new link is created for the target and not for
            // this point. It then goes straight into the list, without the kind check and undo
            // entry of VaddOutputLink.
            auto* copy = other->vcreateLinkObject();
            if (copy == nullptr)
                continue;
            link->VobjectClone (copy, deep);
            (inOut ? other->vinOutLinks().sources : other->outputLinks).add (copy);
        }
    }
}

// Gives back spare memory once the links have settled. The in/out lists are dropped altogether
// when both are empty, so a reference obtained from vinOutLinks must not be kept across this call.
void VIO::VtrimLinkStorage()
{
    outputLinks.minimiseStorageOverheads();
    if (inOutLinks == nullptr)
        return;
    if (inOutLinks->sources.isEmpty() && inOutLinks->destinations.isEmpty())
    {
        inOutLinks.reset();
        return;
    }
    inOutLinks->sources.minimiseStorageOverheads();
    inOutLinks->destinations.minimiseStorageOverheads();
}

// One empty list shared by all points, so a reader can be given a reference even when a point has
// no in/out lists. It is const because a link added to it would show up everywhere.
const juce::Array<VLink*>& VIO::vnoLinks() noexcept
{
    static const juce::Array<VLink*> none;
    return none;
}

// Allocates the in/out lists on first use. Call it only to add a link; reading through it would
// cost every point the memory that the null pointer saves.
VIO::InOutLinks& VIO::vinOutLinks()
{
    if (inOutLinks == nullptr)
        inOutLinks = std::make_unique<InOutLinks>();
    return *inOutLinks;
}

// The caller owns the result and must delete it or hand it to a list.
VLink* VIO::vcreateLinkObject()
{
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VgetLinkTypeID(), this, nullptr));
    if (auto* link = dynamic_cast<VLink*> (object.get()))
    {
        // Ownership is let go only once the cast has worked; an object of another class is
        // destroyed on return and the caller gets null.
        object.release();
        return link;
    }
    return nullptr;
}

// The attributes must be read first, because the kind they set decides whether link children are
// looked for. A failure stops the load, and links added up to then stay in the list for the
// destructor to delete.
bool VIO::VloadXML (const juce::XmlElement& element)
{
    bool read = false;
    {
        const VAttributeLookupScope attributes (element);
        read = VloadXMLAttribute (element);
    }
    if (! read)
        return false;
    // A point that is neither output nor in/out has no links of its own to read, so it is finished
    // here and counts as loaded.
    if (pointKind != outputKind && pointKind != inOutKind)
        return true;

    for (auto* child : element.getChildWithTagNameIterator ("LNK"))
    {
        std::unique_ptr<VLink> link (vcreateLinkObject());
        if (link == nullptr || ! link->VloadXML (*child))
        {
            logIOError ("VIO::VloadXML: Error loading OLD Link for point #" + juce::String (pointNumber));
            return false;
        }
        if (! VaddOutputLink (link.get()))
        {
            logIOError ("VIO::VloadXML: Error Adding OLD Link for point #" + juce::String (pointNumber));
            return false;
        }
        // The list holds the link from here on. Until this line the unique_ptr deletes it on each
        // failing path.
        link.release();
    }
    return true;
}

bool VIO::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VComponent::VloadXMLAttribute (element))
        return false;

    using A = VXmlAttribute;
    // A point built from its definition keeps its type and kind when the element omits them.
    const auto type = A::VreadInt (element, "PT", noPointType);
    if (type == 0 && pointType != 0)
    {
        // Type 0 is saved as no attribute, which keeps the type a point is built with:
        // this point would come back with its class's type after a save.
        logIOError ("VIO::VloadXML: Point type 0 on a point of type " + juce::String (pointType) + ", load refused");
        return false;
    }
    if (type != noPointType)
        pointType = type;
    // 99 serves as the mark for a missing attribute, so that the kind given at construction
    // survives. An element that really says 99 is treated the same way.
    const auto kind = A::VreadInt (element, "IO", 99);
    if (kind != 99)
        pointKind = kind;

    // A missing number becomes 0, which matches the save: number 0 is written as no attribute and
    // reads back as 0.
    pointNumber = A::VreadInt (element, "NU", 0);
    gtValue = A::VreadInt (element, "GT", 0);
    giValue = A::VreadInt (element, "GI", 0);
    label = A::VreadOwnText (element, "LBL");
    baseLabel = readSharedBaseLabel (element);
    return true;
}

// The attributes have to be written before the ">" that ends the opening tag, and the links after
// it as child elements. The closing tag is not written here. The first failed write ends the save.
bool VIO::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    if (! VsaveXMLAttribute (stream, contextA, contextB) || ! VUtility::VwriteToStream (stream, ">"))
        return false;

    for (auto* list : { &std::as_const (outputLinks), &VgetInOutSourceLinks() })
        for (auto* link : *list)
            if (! link->VsaveXML (stream, mode, contextA, contextB))
                return false;
    return true;
}

// Empty labels and zero numbers are left out to keep the file small, so the reader's defaults must
// stay empty and 0 for them. The auxiliary, reserved and secondary numbers and the connected flag
// are not written.
bool VIO::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    using A = VXmlAttribute;
    if (! VComponent::VsaveXMLAttribute (stream, contextA, contextB))
        return false;
    if (label.isNotEmpty() && ! A::VwriteEscaped (stream, "LBL", label))
        return false;
    if (baseLabel.isNotEmpty() && ! A::VwriteEscaped (stream, "BLBL", baseLabel))
        return false;

    const std::pair<const char*, int32_t> numbers[] = {
        { "GT", gtValue }, { "GI", giValue }, { "PT", pointType }, { "IO", pointKind }, { "NU", pointNumber }
    };
    for (const auto& [attribute, value] : numbers)
        if (value != 0 && ! A::VwriteInt (stream, attribute, value))
            return false;
    return true;
}

//==============================================================================
bool VIO::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    VComponent::VfillObjectProperties (table, allowEdit, allowEdit2);
    table.VsetPropertyValue (labelRow, ! allowEdit, label);
    if (pointKind == outputKind)
        table.VsetPropertyValue (propagatedLabelRow, ! allowEdit, juce::String());
    return true;
}

// The base class gets the first chance at the property; only the two label rows are handled here.
bool VIO::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    if (VComponent::VupdateObjectProperty (propertyNumber, value))
        return true;
    if (propertyNumber != labelRow && propertyNumber != propagatedLabelRow)
        return false;

    const bool propagate = propertyNumber == propagatedLabelRow;
    const auto text = value.toString();
    juce::String refusal;
    // The whole route is asked before any label changes, so a refusal by a distant component
    // leaves every label as it was.
    if (! VvalidateIOLabelChange (propagate, this, this, text, refusal))
    {
        VUtility::VshowWarningOkCancel (refusal);
        return false;
    }
    // Validate, apply and publish are separate passes, each setting and clearing the busy flag
    // itself, so each can walk the same route from the start. Publishing comes last so that those
    // informed already see the new labels.
    VapplyIOLabelChange (propagate, this, this, text, 0);
    VpublishIOLabelChange (propagate, this, this, text);
    VnotifyChange();
    VsetModified (true);
    return true;
}

//==============================================================================
bool VIO::VgenerateDXF (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint, int* handleCounter)
{
    if (! VgenerateDXFWithColour (stream, origin, secondPoint, handleCounter, 0xff000000u))
        return false;
    for (auto* list : { &std::as_const (outputLinks), &VgetInOutSourceLinks() })
        for (auto* link : *list)
            if (! link->VgenerateDXF (stream, origin, secondPoint, handleCounter))
                return false;
    return true;
}

// Writes the label beside the point. The colour argument is unnamed and ignored; the text takes
// dxfColour whatever is passed in.
bool VIO::VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                  int* handleCounter, uint32_t)
{
    // Stands in when the caller keeps no handle counter; it then starts from 0 on each call.
    int32_t localCounter = 0;
    auto& counter = handleCounter != nullptr ? *handleCounter : localCounter;
    const int textWidth = secondPoint.x;
    const bool leftAttached = pointKind != outputKind;
    // Outputs are placed to the left of the origin and all other kinds to the right. With an
    // origin x of 100 and a width of 40, an output gets x = 100 - 40 - 2 = 58 and an input gets
    // 115.
    const int x = leftAttached ? origin.x + 15 : origin.x - textWidth - 2;
    return VUtility::VwriteDXFText (stream, counter, VgetDisplayLabel(), textWidth, 6, 5.0f, leftAttached ? 4 : 6,
                                    (uint32_t) dxfColour, x, origin.y - 1);
}

//==============================================================================
void VIO::VfillBOMList (VBOMData* entry, bool create, bool& added, juce::OwnedArray<VBOMData>& list,
                        bool, int32_t& counterA, int32_t& counterB)
{
    if (create && entry != nullptr)
    {
        VUtility::VlogMessage (1, "VIO::VfillBOMList: bomData should be null");
        return;
    }

    // Point numbers count from 0 and the text from 1: number 0 of type 0 reads "Input 1(Audio)".
    const auto description = "Input " + juce::String (pointNumber + 1) + "(" + VgetPointTypeName (pointType) + ")";
    // The given entry takes the first cable; with none given (or once it is used)
    // every cable gets a row of its own.
    bool makeRows = create;
    auto addRow = [&] (VLink* link)
    {
        std::unique_ptr<VBOMData> created;
        VBOMData* row = entry;
        if (makeRows)
        {
            created = std::make_unique<VBOMData>();
            row = created.get();
        }
        // With no entry and no permission to create one there is nothing to fill. makeRows stays
        // false in that case, so the following cables are passed over as well.
        if (row == nullptr)
            return;

        row->inputConnection = description;
        bool linkAdded = false;
        link->VfillBOMList (row, makeRows, linkAdded, list, false, counterA, counterB);
        if (linkAdded)
            added = true;
        // The link decides whether the row goes into the list. If it did, the OwnedArray owns the
        // row and the unique_ptr must let go, or it would be deleted twice; if not, the unique_ptr
        // deletes it here.
        if (created != nullptr && list.contains (created.get()))
            created.release();
        // The caller's entry now describes one cable, so a second one must not overwrite it.
        makeRows = true;
    };

    if (inputLink != nullptr)
        addRow (inputLink);
    for (auto* link : VgetInOutDestLinks())
        addRow (link);
}

bool VIO::VsetModifiedWithChildren (bool flag)
{
    bool changed = VsetModifiedFlag (flag);
    // The call stands to the left of ||, so it runs for every link. The other way round, the first
    // change found would keep the flag from reaching the remaining links.
    for (auto* list : { &std::as_const (outputLinks), &VgetInOutSourceLinks() })
        for (auto* link : *list)
            changed = link->VsetModifiedWithChildren (flag) || changed;
    return changed;
}

//==============================================================================
bool VIO::vpropagateLabelThroughLinks (const std::function<bool (VLink&)>& call)
{
    // A copy: a listener or a view may change the list while the change travels.
    const auto links = outputLinks;
    for (auto* link : links)
        if (! call (*link))
            return false;
    return true;
}

// Asks whether the label may change, without changing anything. With an origin given, the parent
// must exist and agree; when propagating, an output then asks along its links too. Whoever refuses
// can leave the reason in refusal.
bool VIO::VvalidateIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                  const juce::String& newLabel, juce::String& refusal)
{
    LabelChangeScope scope (labelChangeActive);
    // A busy point is already being asked further up the call chain, so it counts as agreeing.
    // Returning false would refuse every label that travels round a loop.
    if (! scope.entered)
        return true;

    if (origin != nullptr)
    {
        auto* parent = VfamilyCast<VComponent> (VgetParent());
        if (parent == nullptr || ! parent->VvalidateIOLabelChange (propagate, origin, point, newLabel, refusal))
            return false;
    }

    // The link is told that the change comes from this point, while point is passed on unchanged
    // from call to call.
    if (propagate && pointKind == outputKind)
        return vpropagateLabelThroughLinks ([&] (VLink& link)
                                            { return link.VvalidateIOLabelChange (propagate, this, point, newLabel, refusal); });
    return true;
}

// Sets the label here and, when propagating, sends it on by kind: an input hands it to its parent,
// an output to its links, and an in/out point keeps it to itself. Unlike the other two passes, a
// change without propagation never reaches the parent.
bool VIO::VapplyIOLabelChange (bool propagate, VComponent* origin, VComponent* point, const juce::String& newLabel,
                               int32_t value)
{
    LabelChangeScope scope (labelChangeActive);
    if (! scope.entered)
        return true;

    VsetLabel (newLabel);
    if (! propagate)
        return true;

    if (pointKind == inputKind)
    {
        auto* parent = VfamilyCast<VComponent> (VgetParent());
        return parent != nullptr && parent->VapplyIOLabelChange (propagate, origin, point, newLabel, value);
    }
    if (pointKind == outputKind)
        return vpropagateLabelThroughLinks ([&] (VLink& link)
                                            { return link.VapplyIOLabelChange (propagate, this, point, newLabel, value); });
    return true;
}

// Announces the change to the parent first and then along the links. A point without a parent has
// nobody to inform, so here that is no failure, whereas VvalidateIOLabelChange refuses in the same
// situation.
bool VIO::VpublishIOLabelChange (bool propagate, VComponent* origin, VComponent* point, const juce::String& newLabel)
{
    LabelChangeScope scope (labelChangeActive);
    if (! scope.entered)
        return true;

    if (origin != nullptr)
        if (auto* parent = VfamilyCast<VComponent> (VgetParent()))
            if (! parent->VpublishIOLabelChange (propagate, origin, point, newLabel))
                return false;

    if (propagate && pointKind == outputKind)
        return vpropagateLabelThroughLinks ([&] (VLink& link)
                                            { return link.VpublishIOLabelChange (propagate, this, point, newLabel); });
    return true;
}

//==============================================================================
VComponent* VIO::VgetParentComponent()
{
    auto* component = VfamilyCast<VComponent> (VgetParent());
    return component != nullptr ? component->VgetParentComponent() : nullptr;
}

// The link must be detached while it still exists, so that points listing it can drop their
// pointers. One held by the undo buffer is detached but kept, because undo may bring it back.
void VIO::vdetachAndDelete (VLink* link)
{
    link->VdisconnectAll();
    if (! link->VisHeldByUndo())
        delete link;
}

// Removes every link at this point, including those that end here and are listed by other points.
// Each link is deleted unless undo holds it.
void VIO::VdisconnectAll()
{
    // Detaching changes the lists: walk copies.
    const auto outputs = outputLinks;
    for (auto* link : outputs)
        vdetachAndDelete (link);
    // Empties whatever the detaching left behind, since these pointers may now lead to deleted
    // links.
    outputLinks.clearQuick();
    outputLinks.minimiseStorageOverheads();

    const auto sources = VgetInOutSourceLinks();
    for (auto* link : sources)
        vdetachAndDelete (link);
    if (inOutLinks != nullptr)
    {
        inOutLinks->sources.clearQuick();
        inOutLinks->sources.minimiseStorageOverheads();
    }

    if (auto* link = inputLink)
    {
        vdetachAndDelete (link);
        inputLink = nullptr;
    }

    // This copy is taken only after the source links are done. A link that was in both lists and
    // has detached itself is then no longer met, and not deleted a second time.
    const auto destinations = VgetInOutDestLinks();
    for (auto* link : destinations)
        vdetachAndDelete (link);
    if (inOutLinks != nullptr)
        inOutLinks->destinations.clear();

    VrecomputeConnected();
}

// The links that start here follow the point to its new parent component; links that end here
// follow the point they start from.
void VIO::VsetParentComponent (VComponent* component)
{
    VComponent::VsetParentComponent (component);
    for (auto* list : { &std::as_const (outputLinks), &VgetInOutSourceLinks() })
        for (auto* link : *list)
            link->VsetParentComponent (component);
}

//==============================================================================
int32_t VIO::VgetLinkTypeID()
{
    return baseLinkTypeID;
}

// Adds an undo entry for a link, or does nothing when the parent component keeps no undo buffer.
// Callers use it just before changing a list. Only the source end records, so that a link with two
// ends does not produce two entries.
void VIO::vrecordLinkUndo (int kind, VLink* link)
{
    auto* container = VfamilyCast<VUndoableContainer> (VgetParentComponent());
    if (container == nullptr)
        return;
    container->VpushUndoStart();
    container->VpushUndoBuffer (kind, link);
}

// On success the list holds the link and the caller must give up ownership; on failure the link
// stays with the caller. Adding a link already listed succeeds without a second entry, in the list
// or in the undo buffer.
bool VIO::VaddOutputLink (VLink* link)
{
    // A lambda, so that the text is only built when a message is really logged.
    const auto number = [this] { return juce::String (pointNumber); };
    if (pointKind != outputKind)
    {
        logIOError ("VIO::VaddOutputLink: Wrong point type cannot add output to input point: " + number());
        return false;
    }
    if (outputLinks.contains (link))
    {
        VUtility::VlogMessageString (2, "VIO::VaddOutputLink: IO point already has the link added to point: " + number());
        return true;
    }
    vrecordLinkUndo (VUndoableContainer::undoAdded, link);
    outputLinks.add (link);
    connected = true;
    return true;
}

// An input takes a single link. Setting the same link again is accepted, but a different one is
// refused until VremoveInputLink has cleared the first. Nothing is recorded for undo, as this is
// the receiving end.
bool VIO::VaddInputLink (VLink* link)
{
    const auto number = [this] { return juce::String (pointNumber); };
    if (pointKind != inputKind && pointKind != inOutKind)
    {
        logIOError ("VIO::VaddInputLink: Wrong point type cannot add input link pointer to point: " + number());
        return false;
    }
    if (inputLink != nullptr && inputLink != link)
    {
        logIOError ("VIO::VaddInputLink: Input alrady connected, cannot add link: " + number());
        return false;
    }
    inputLink = link;
    connected = true;
    return true;
}

// The in/out counterpart of VaddOutputLink, with the same rules for ownership, repeats and undo.
bool VIO::VaddInOutSourceLink (VLink* link)
{
    const auto number = [this] { return juce::String (pointNumber); };
    if (pointKind != inOutKind)
    {
        logIOError ("VIO::VaddInOutSourceLink: Wrong point type cannot add INOUT link to point: " + number());
        return false;
    }
    if (VgetInOutSourceLinks().contains (link))
    {
        VUtility::VlogMessageString (2, "VIO::VaddInOutSourceLink: IO point already has the link added to point: " + number());
        return true;
    }
    vrecordLinkUndo (VUndoableContainer::undoAdded, link);
    vinOutLinks().sources.add (link);
    connected = true;
    return true;
}

// An in/out point may receive many links here, besides the single one in inputLink. The source end
// records the undo entry, so none is made.
bool VIO::VaddInOutDestLink (VLink* link)
{
    const auto number = [this] { return juce::String (pointNumber); };
    if (pointKind != inOutKind)
    {
        logIOError ("VIO::VaddInOutDestLink: Wrong point type cannot add INOUT link to point: " + number());
        return false;
    }
    if (VgetInOutDestLinks().contains (link))
    {
        VUtility::VlogMessageString (2, "VIO::VaddInOutDestLink: IO point already has the link added to point: " + number());
        return true;
    }
    vinOutLinks().destinations.add (link);
    connected = true;
    return true;
}

// Takes the link out of the list without deleting it; the caller or the undo buffer decides what
// becomes of it. A link that is not listed is an error here, while adding one twice is not.
bool VIO::VremoveOutputLink (VLink* link)
{
    const auto number = [this] { return juce::String (pointNumber); };
    if (pointKind != outputKind)
    {
        logIOError ("VIO::VremoveOutputLink: Wrong point type cannot remote output to input point: " + number());
        return false;
    }
    if (! outputLinks.contains (link))
    {
        logIOError ("VIO::VremoveOutputLink: Cannot remove output link for point: " + number());
        return false;
    }
    vrecordLinkUndo (VUndoableContainer::undoRemoved, link);
    outputLinks.removeFirstMatchingValue (link);
    VrecomputeConnected();
    return true;
}

bool VIO::VremoveInputLink (VLink* link)
{
    const auto number = [this] { return juce::String (pointNumber); };
    if (pointKind != inputKind && pointKind != inOutKind)
    {
        logIOError ("VIO::VremoveInputLink: Wrong point type cannot remove input to output point: " + number());
        return false;
    }
    // The null test is needed because a null link would equal an empty inputLink, and removing
    // nothing would then count as success.
    if (inputLink != link || link == nullptr)
    {
        VUtility::VlogMessageString (2, "VIO::VremoveInputLink: Cannot remove input link for point : " + number());
        return false;
    }
    inputLink = nullptr;
    VrecomputeConnected();
    return true;
}

bool VIO::VremoveInOutSourceLink (VLink* link)
{
    const auto number = [this] { return juce::String (pointNumber); };
    if (pointKind != inOutKind)
    {
        logIOError ("VIO::VremoveInOutSourceLink: Wrong point type cannot remote output to input point: " + number());
        return false;
    }
    if (! VgetInOutSourceLinks().contains (link))
    {
        logIOError ("VIO::VremoveInOutSourceLink: Cannot remove output link for point: " + number());
        return false;
    }
    vrecordLinkUndo (VUndoableContainer::undoRemoved, link);
    // The link was found in the source list just above, so inOutLinks cannot be null here.
    inOutLinks->sources.removeFirstMatchingValue (link);
    VrecomputeConnected();
    return true;
}

bool VIO::VremoveInOutDestLink (VLink* link)
{
    const auto number = [this] { return juce::String (pointNumber); };
    if (pointKind != inOutKind)
    {
        logIOError ("VIO::VremoveInOutDestLink: Wrong point type cannot remote output to input point: " + number());
        return false;
    }
    if (! VgetInOutDestLinks().contains (link))
    {
        logIOError ("VIO::VremoveInOutDestLink: Cannot remove output link for point: " + number());
        return false;
    }
    inOutLinks->destinations.removeFirstMatchingValue (link);
    VrecomputeConnected();
    return true;
}

// Works the flag out again from all four places a link can be. Adding can simply set it to true,
// but removing one of two links must leave it true, so each removal calls this.
void VIO::VrecomputeConnected() noexcept
{
    connected = ! VgetInOutSourceLinks().isEmpty() || ! VgetInOutDestLinks().isEmpty() || inputLink != nullptr
             || ! outputLinks.isEmpty();
}

//==============================================================================
VLink* VIO::vcreateLink (bool inOut, uint16_t sourceID, int32_t sourceIndex, uint16_t destinationID,
                         int32_t destinationIndex, VComponent* templateLink, bool withTemplate, int dx, int dy,
                         const char* operation)
{
    const juce::String prefix = juce::String ("VIO::") + operation + ": ";
    // The parent is tested separately because VgetParentObjectID gives 0 without one, which would
    // match a sourceID of 0. withTemplate tells a call that needs no template from one whose
    // template is missing.
    if (VgetParent() == nullptr || VgetParentObjectID() != sourceID || (withTemplate && templateLink == nullptr))
    {
        logIOError (prefix + "Cannot Add link. Expected Comp ID : " + juce::String (sourceID));
        return nullptr;
    }

    auto* pattern = dynamic_cast<VLink*> (templateLink);
    // A template that is not a link leads to the same null result as a failed creation, so one
    // check covers both.
    std::unique_ptr<VLink> link (withTemplate && pattern == nullptr ? nullptr : vcreateLinkObject());
    if (link == nullptr)
    {
        logIOError (prefix + "Cannot create link object");
        return nullptr;
    }

    // The ends are set before the link is listed, so neither the undo entry nor a listener meets a
    // link without them.
    if (! link->VinitializeNewLink (inOut, sourceID, sourceIndex, destinationID, destinationIndex))
        return nullptr;

    if (pattern != nullptr)
        pattern->VcopyPositionTo (link.get(), dx, dy);

    if (! (inOut ? VaddInOutSourceLink (link.get()) : VaddOutputLink (link.get())))
    {
        // Detach before the unique_ptr deletes the link, so that a point it may already be
        // attached to does not keep the pointer.
        link->VdisconnectAll();
        return nullptr;
    }

    // The link is in its list, which now holds it, so the listeners can find it there when they
    // are called.
    auto* created = link.release();
    if (inOut)
        listeners.call ([&] (VIOListener& l)
                        { l.VIONewInputAndOutputSourceLinkCreatedHandler (created, sourceID, sourceIndex, destinationID, destinationIndex); });
    else
        listeners.call ([&] (VIOListener& l)
                        { l.VIONewOutputSourceLinkCreatedHandler (created, sourceID, sourceIndex, destinationID, destinationIndex); });
    VsetModified (true);
    return created;
}

VLink* VIO::VcreateNewOutputLink (uint16_t sourceID, int32_t sourceIndex, uint16_t destinationID, int32_t destinationIndex)
{
    return vcreateLink (false, sourceID, sourceIndex, destinationID, destinationIndex, nullptr, false, 0, 0,
                        "VcreateNewOutputLink");
}

VLink* VIO::VcreateNewInputAndOutputSourceLink (uint16_t sourceID, int32_t sourceIndex, uint16_t destinationID,
                                                int32_t destinationIndex)
{
    return vcreateLink (true, sourceID, sourceIndex, destinationID, destinationIndex, nullptr, false, 0, 0,
                        "VcreateNewInputAndOutputSourceLink");
}

// Passing true for withTemplate makes a null or unsuitable template an error, where the plain
// version works without one.
VLink* VIO::VcreateNewOutputLinkWithExistingPosition (uint16_t sourceID, int32_t sourceIndex, uint16_t destinationID,
                                                      int32_t destinationIndex, VComponent* templateLink, int dx, int dy)
{
    return vcreateLink (false, sourceID, sourceIndex, destinationID, destinationIndex, templateLink, true, dx, dy,
                        "VcreateNewOutputLinkWithExistingPosition");
}

VLink* VIO::VcreateNewInputAndOutputSourceLinkWithExistingPosition (uint16_t sourceID, int32_t sourceIndex,
                                                                    uint16_t destinationID, int32_t destinationIndex,
                                                                    VComponent* templateLink, int dx, int dy)
{
    return vcreateLink (true, sourceID, sourceIndex, destinationID, destinationIndex, templateLink, true, dx, dy,
                        "VcreateNewInputAndOutputSourceLinkWithExistingPosition");
}

// Detaches the link, tells the listeners, then deletes it. The listeners are called while the
// object still exists and must not keep the pointer, as it may be gone right after.
void VIO::vdeleteLink (VComponent* object, bool inOut)
{
    auto* link = dynamic_cast<VLink*> (object);
    if (link == nullptr)
        return;

    link->VdisconnectAll();
    if (inOut)
        listeners.call ([link] (VIOListener& l) { l.VIOInputAndOutputSourceLinkDeletedHandler (link); });
    else
        listeners.call ([link] (VIOListener& l) { l.VIOOutputSourceLinkDeletedHandler (link); });
    VsetModified (true);

    // Tested only after detaching, because removing a link through VremoveOutputLink can record it
    // for undo, and a recorded link must stay alive.
    if (! link->VisHeldByUndo())
    {
        // A link the point never held as its own (or one not attached to this
        // point) must not stay in a list once it is gone.
        outputLinks.removeAllInstancesOf (link);
        if (inOutLinks != nullptr)
            inOutLinks->sources.removeAllInstancesOf (link);
        delete link;
        VrecomputeConnected();
    }
}

void VIO::VdeleteOutputLink (VComponent* link)
{
    vdeleteLink (link, false);
}

void VIO::VdeleteInputAndOutputSourceLink (VComponent* link)
{
    vdeleteLink (link, true);
}

//==============================================================================
bool VIO::VreConnectIOLinks()
{
    // An input has nothing to do: its links are reconnected from the points where they start.
    if (pointKind == inputKind)
        return true;

    bool ok = true;
    for (auto* list : { &std::as_const (outputLinks), &VgetInOutSourceLinks() })
    {
        // A copy, because reconnecting may change the list being walked. One link that fails is
        // logged and the rest are still tried.
        const auto links = *list;
        for (int i = 0; i < links.size(); ++i)
        {
            if (links[i]->VreConnectLinks())
                continue;
            logIOError ("VIO::VreConnectIOLinks: Error reconnecting output link number:" + juce::String (i));
            ok = false;
        }
    }
    return ok;
}

// Recreates on this pasted point the links of the point it was copied from. The two ID lists run
// in parallel: with old IDs 5, 9 and new IDs 12, 14, a link that went to 9 (position 1) now goes
// to 14.
bool VIO::VreConnectIOLinksFromPastedObjects (VIO* sourcePoint, const juce::Array<uint16_t>& oldIDs,
                                              const juce::Array<uint16_t>& newIDs, int dx, int dy)
{
    if (sourcePoint == nullptr || VfamilyCast<VComponent> (VgetParent()) == nullptr)
        return false;

    if (pointKind == inputKind)
    {
        // VobjectClone copies the connected flag from the original, but this point has received no
        // link yet.
        VrecomputeConnected();
        return true;
    }

    bool ok = true;
    auto recreate = [&] (const juce::Array<VLink*>& links, bool inOut)
    {
        for (int k = 0; k < links.size(); ++k)
        {
            auto* original = links[k];
            const int i = oldIDs.indexOf (original->VgetDestinationID());
            if (i < 0)
                continue; // its destination was not pasted

            // The new list may be shorter than the old one; an ID without a partner becomes 0
            // instead of reading past the end.
            const uint16_t newDestination = i < newIDs.size() ? newIDs[i] : (uint16_t) 0;
            auto* copy = inOut ? VcreateNewInputAndOutputSourceLinkWithExistingPosition (
                                     VgetParentObjectID(), original->VgetSourceIndex(), newDestination,
                                     original->VgetDestinationIndex(), original, dx, dy)
                               : VcreateNewOutputLinkWithExistingPosition (
                                     VgetParentObjectID(), original->VgetSourceIndex(), newDestination,
                                     original->VgetDestinationIndex(), original, dx, dy);
            if (copy == nullptr || ! copy->VreConnectLinks())
            {
                logIOError ("VIO::VreConnectIOLinksFromPastedObjects: Error reconnecting output link number:" + juce::String (k));
                ok = false;
            }
        }
    };

    recreate (sourcePoint->outputLinks, false);
    recreate (sourcePoint->VgetInOutSourceLinks(), true);
    // Corrects a flag copied from the original when none of its links could be recreated because
    // their destinations stayed behind.
    VrecomputeConnected();
    return ok;
}

// Keeps the first link of each set with equal ends and deletes the others. True means there were
// none; false means duplicates were found and removed, not that the removal failed. If links 0 and
// 2 share their ends, link 2 goes and link 1 stays.
bool VIO::VremoveDuplicateOutputLinks()
{
    juce::Array<VLink*> duplicates;
    for (int a = 0; a < outputLinks.size(); ++a)
    {
        auto* first = outputLinks[a];
        if (duplicates.contains (first))
            continue;
        for (int b = a + 1; b < outputLinks.size(); ++b)
        {
            auto* other = outputLinks[b];
            // The same object listed twice is not a duplicate in this sense: deleting it would
            // leave the first entry pointing at nothing.
            if (other != first && ! duplicates.contains (other)
                && other->VhasEnds (first->VgetSourceID(), first->VgetSourceIndex(), first->VgetDestinationID(),
                                    first->VgetDestinationIndex()))
                duplicates.add (other);
        }
    }

    if (duplicates.isEmpty())
        return true;

    // A duplicate added while its container records may have left an "added" undo
    // entry; it must go with the link, or a later undo reaches the deleted link.
    auto* undoable = VfamilyCast<VUndoableContainer> (VgetParentComponent());
    for (auto* duplicate : duplicates)
    {
        outputLinks.removeAllInstancesOf (duplicate);
        if (undoable != nullptr)
            undoable->VforgetUndoEntriesOf (duplicate);
        delete duplicate;
        logIOError ("VIO::VremoveDuplicateOutputLinks: Detected duplicate links! Removing duplicates");
    }
    return duplicates.isEmpty();
}

// Puts back a link that was taken out earlier, such as one restored by undo. The link must start
// at this point's parent. On failure null is returned and the link is not deleted, so it remains
// with the caller.
VLink* VIO::vreConnectRemovedLink (VComponent* object, bool inOut)
{
    const juce::String prefix = inOut ? "VIO::VreConnectRemovedInputAndOutputLink: " : "VIO::VreConnectRemovedOutputLink: ";
    auto* link = dynamic_cast<VLink*> (object);
    if (link == nullptr || link->VgetSourceID() != VgetParentObjectID())
    {
        logIOError (prefix + "Cannot Add link. Unexpected Comp ID ");
        return nullptr;
    }

    // Reconnecting comes first; a link that cannot find its ends is never listed or recorded for
    // undo.
    if (! link->VreConnectLinks() || ! (inOut ? VaddInOutSourceLink (link) : VaddOutputLink (link)))
    {
        logIOError (prefix + "Cannot Add link.");
        return nullptr;
    }

    const auto s = link->VgetSourceID();
    const auto si = link->VgetSourceIndex();
    const auto d = link->VgetDestinationID();
    const auto di = link->VgetDestinationIndex();
    // The same handlers as for a new link, so the listeners need no separate case for a restored
    // one.
    if (inOut)
        listeners.call ([&] (VIOListener& l) { l.VIONewInputAndOutputSourceLinkCreatedHandler (link, s, si, d, di); });
    else
        listeners.call ([&] (VIOListener& l) { l.VIONewOutputSourceLinkCreatedHandler (link, s, si, d, di); });
    VsetModified (true);
    return link;
}

VLink* VIO::VreConnectRemovedOutputLink (VComponent* link)
{
    return vreConnectRemovedLink (link, false);
}

VLink* VIO::VreConnectRemovedInputAndOutputLink (VComponent* link)
{
    return vreConnectRemovedLink (link, true);
}

// False means either that no such link exists or that sourceID is not this point's parent; only
// the second is logged. vcreateLink does not make this test, so callers that want no duplicates
// must ask first.
bool VIO::VcheckLinkAlreadyExists (uint16_t sourceID, int32_t sourceIndex, uint16_t destinationID, int32_t destinationIndex)
{
    if (VgetParentObjectID() != sourceID)
    {
        logIOError ("VIO::VcheckLinkAlreadyExists: Cannot Add link. Expected Comp ID : " + juce::String (sourceID));
        return false;
    }
    for (auto* list : { &std::as_const (outputLinks), &VgetInOutSourceLinks() })
        for (auto* link : *list)
            if (link->VhasEnds (sourceID, sourceIndex, destinationID, destinationIndex))
                return true;
    return false;
}

// Returns the first match, or null when there is none or the point is not an output. Only the
// destination is compared, since links listed here start at this point.
VLink* VIO::VfindOutputLinkTo (uint16_t destinationID, int32_t destinationIndex) const
{
    if (pointKind != outputKind)
        return nullptr;
    for (auto* link : outputLinks)
        if (link->VgetDestinationID() == destinationID && link->VgetDestinationIndex() == destinationIndex)
            return link;
    return nullptr;
}

VLink* VIO::VfindInOutSourceLinkTo (uint16_t destinationID, int32_t destinationIndex) const
{
    if (pointKind != inOutKind)
        return nullptr;
    for (auto* link : VgetInOutSourceLinks())
        if (link->VgetDestinationID() == destinationID && link->VgetDestinationIndex() == destinationIndex)
            return link;
    return nullptr;
}

// Compares the point object, not its ID and index, so a link is found only once it knows its
// destination point.
VLink* VIO::VfindOutputLinkToPoint (const VIO* point) const
{
    if (pointKind != outputKind && pointKind != inOutKind)
        return nullptr;
    for (auto* link : outputLinks)
        if (link->VgetDestinationIO() == point)
            return link;
    return nullptr;
}

//==============================================================================
bool VIO::VhasLinkTag (juce::String& name) const
{
    if (pointKind != outputKind)
    {
        logIOError ("VIO::VhasLinkTag: Trying to check name tag for an input point");
        return false;
    }
    for (auto* link : outputLinks)
    {
        if (link->VisTagged())
        {
            name = link->VgetTagName();
            return true;
        }
    }
    return false;
}

// Renames the links that already carry a tag and leaves untagged ones untagged. True is returned
// even if there was nothing to rename.
bool VIO::VapplyLinkTagName (const juce::String& name)
{
    if (pointKind != outputKind)
    {
        logIOError ("VIO::VapplyLinkTagName: Trying to modify name tag for an input point");
        return false;
    }
    for (auto* link : outputLinks)
        if (link->VisTagged())
            link->VsetLinkTag (true, name);
    return true;
}

// True means the name is free at this point. With tags "A" and "B", asking for "B" gives false and
// "C" gives true. False also comes back for a point that is not an output.
bool VIO::VcheckLinkTagName (const juce::String& name) const
{
    if (pointKind != outputKind)
    {
        logIOError ("VIO::VcheckLinkTagName: Trying to check name tag for an input point");
        return false;
    }
    for (auto* link : outputLinks)
        if (link->VisTagged() && link->VgetTagName() == name)
            return false;
    return true;
}

//==============================================================================
void VIO::VaddIOListener (VIOListener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void VIO::VremoveIOListener (VIOListener* listener)
{
    listeners.remove (listener);
}

void VIO::VshowInformationText (const juce::String& text)
{
    listeners.call ([&text] (VIOListener& l) { l.VIOInformationTextHandler (text); });
}

void VIO::VclearInformationText()
{
    listeners.call ([] (VIOListener& l) { l.VIOInformationClearedHandler(); });
}

// A text of nothing but spaces becomes empty, so VsaveXMLAttribute leaves it out. Any other text
// keeps its outer spaces; the trim serves the test alone.
void VIO::VsetLabel (const juce::String& text)
{
    label = text.trim().isEmpty() ? juce::String() : text;
}

// Each link stores the point number as its index for this end, so it must change with the number.
// Going from 2 to 5 sets the destination index to 5 on links that end here and the source index to
// 5 on links that start here.
void VIO::VsetPointNumber (int32_t number)
{
    if (number == pointNumber)
        return;
    pointNumber = number;

    if (inputLink != nullptr)
        inputLink->VsetDestinationIndex (number);
    for (auto* link : VgetInOutDestLinks())
        link->VsetDestinationIndex (number);
    for (auto* link : VgetInOutSourceLinks())
        link->VsetSourceIndex (number);
    for (auto* link : outputLinks)
        link->VsetSourceIndex (number);
}

uint16_t VIO::VgetParentObjectID() const
{
    auto* parent = VgetParent();
    return parent != nullptr ? parent->VgetObjectID() : (uint16_t) 0;
}

// Sets the fields alone: no link is told, no list is checked against the new kind. For a point
// that has links, use VsetPointNumber to change the number.
void VIO::VsetPointValues (int32_t type, int32_t kind, int32_t number, int32_t secondary) noexcept
{
    pointType = type;
    pointKind = kind;
    pointNumber = number;
    secondaryNumber = secondary;
}

void VIO::VgetPointValues (int32_t& type, int32_t& kind, int32_t& number, int32_t& secondary) const noexcept
{
    type = pointType;
    kind = pointKind;
    number = pointNumber;
    secondary = secondaryNumber;
}

// Leaves the indices stored in attached links as they are, unlike VsetPointNumber.
void VIO::VsetNumberAndSecondary (int32_t number, int32_t secondary) noexcept
{
    pointNumber = number;
    secondaryNumber = secondary;
}
