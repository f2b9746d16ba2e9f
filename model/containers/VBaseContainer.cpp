/*
 * Keeps the children of one container in step across an owning list, an ID table, an ID allocator,
 * an optional name registry and the display orders. Children come from XML, from a device's JSON
 * module list or from a clone: each route creates an object through the factory, fills it while a
 * unique_ptr still owns it, then hands it to VaddChild, which enters it in the tables and tells
 * the main listeners. VremoveChild undoes those entries and tells a separate list of listeners.
 * Loading and cloning re-connect links last, once the children are in place. Children added before
 * a failed load stay.
 */
#include "model/containers/VBaseContainer.h"

#include "core/VLog.h"
#include "core/VVarConversion.h"
#include "core/VUTF8.h"
#include "core/VTextUtil.h"
#include "core/VXmlReader.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/containers/VAWModuleChannelCount.h"
#include "model/containers/VCANBusPage.h"
#include "model/containers/VDriverProtocolControl.h"
#include "model/definitions/VAWDSPModuleDefinition.h"
#include "model/params/VGrenmoorControlList.h"
#include "model/connectivity/VConnectivityComponent.h"
#include "model/connectivity/VIO.h"
#include "model/connectivity/VLink.h"
#include "model/object/VComponent.h"
#include "model/object/VXmlAttribute.h"

#include <jansson.h>
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace
{
void logError (const juce::String& text)
{
    VUtility::VlogMessageString (1, text);
}

// Child elements of these old types carry their real identity in DEF_NAME.
constexpr int32_t legacyDanteTypeA = 70015;
constexpr int32_t legacyDanteTypeB = 70016;
// The loader puts one of these two IDs in place of an old type when the element's DEF_NAME
// matches; with another name the old type goes to the factory unchanged.
constexpr int32_t danteTransmitterType = 70019;
constexpr int32_t danteReceiverType = 70020;

/** The all-ones ID ends the allocator's range and is never handed out. */
constexpr uint16_t outOfRangeID = 0xFFFF;

/** Keeps the first bytes written to it and refuses the rest, so that a save writing
    into it stops soon after its start tag: as soon as the element's name is complete
    (every child of a loaded project passes through here once). */
class ContainerStartTagProbe : public juce::OutputStream
{
public:
    // The false answer is the means of stopping the save: it comes with the write that completes
    // the name, after its bytes have been kept, so the name can still be read afterwards.
    bool write (const void* data, size_t size) override
    {
        // The comparison comes before the subtraction because both sides are unsigned; a
        // difference below zero would wrap to a huge room.
        const auto room = kept.size() < limit ? limit - kept.size() : 0;
        kept.append (static_cast<const char*> (data), juce::jmin (room, size));
        return size <= room && ! nameComplete();
    }
    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return (juce::int64) kept.size(); }

    /** The name of the first element written; empty when none was. */
    juce::String VelementName() const
    {
        const auto open = kept.find ('<');
        if (open == std::string::npos)
            return {};
        const auto end = kept.find_first_of (" \t\r\n/>", open + 1);
        // Without a character that ends it, the name may have been cut short, so it counts as no
        // name at all. "<ABC" gives an empty string, "<ABC X=" gives "ABC".
        if (end == std::string::npos)
            return {};
        return VUtility::VstringFromUTF8 (kept.data() + open + 1, end - open - 1);
    }

private:
    /** True once the bytes kept name the element whatever follows them. */
    bool nameComplete() const
    {
        const auto open = kept.find ('<');
        return open != std::string::npos && kept.find_first_of (" \t\r\n/>", open + 1) != std::string::npos;
    }

    // Enough for a start tag's name; an element name that does not end within these bytes reads as
    // empty, and the loader then skips its check of the name.
    static constexpr size_t limit = 256;
    std::string kept;
};

/** The name of the element the object saves itself as. */
juce::String containerChildElementName (VBaseObject& object)
{
    ContainerStartTagProbe probe;
    // The result is ignored on purpose: the probe refuses further bytes once it has the name, so a
    // false answer is the normal outcome here.
    object.VsaveXML (probe, 1, nullptr, nullptr);
    return probe.VelementName();
}
} // namespace

VBaseContainer::VBaseContainer() = default;

VBaseContainer::~VBaseContainer()
{
    // Members are destroyed in reverse order of declaration, so the child list would go last,
    // after the ID table and the registries. Deleting the children here lets them go while those
    // members still exist.
    vdeleteAllChildren();
}

void VBaseContainer::vdeleteAllChildren()
{
    // Child-list order, without telling listeners. The list is emptied first and the
    // children deleted after, as the toolkit's own range removal does: removing them
    // one at a time from the front moved every later child down each time, which for
    // tens of thousands of children took longer than a quit may.
    juce::Array<VBaseObject*> doomed;
    doomed.addArray (children.begin(), children.size());
    // The false argument gives up ownership without deleting, which leaves `doomed` as the sole
    // holder of the pointers for the loop below.
    children.clear (false);
    for (auto* child : doomed)
        delete child;
    childByID.clear();
}

VBaseObject* VBaseContainer::vgetContainerObject()
{
    // A cast across to another base of the complete object, since this class has no base of its
    // own. While the constructor or destructor of VBaseContainer runs, the object counts as a
    // plain VBaseContainer and the answer is nullptr.
    return dynamic_cast<VBaseObject*> (this);
}

VComponent* VBaseContainer::vgetContainerComponent()
{
    return dynamic_cast<VComponent*> (this);
}

VBaseObject* VBaseContainer::vcreateObject (int32_t objectTypeID, VBaseObject* parent)
{
    return VBaseObject::VcreateObject (objectTypeID, parent, nullptr);
}

//==============================================================================
void VBaseContainer::VaddChild (VBaseObject* child)
{
    if (child == nullptr)
    {
        logError ("VBaseContainer::VaddChild: trying to add null child");
        return;
    }

    auto* named = dynamic_cast<VNamedComponent*> (child);
    // The name is settled before anything else, so listeners see the final one. A name put into
    // the registry beforehand counts as taken, and the child would then be given a different one;
    // do not reserve the name of a child that is about to be added.
    if (nameRegistry != nullptr && named != nullptr)
    {
        const auto name = VgetUniqueChildName (named->VgetName());
        named->VsetName (name);
        nameRegistry->VaddName (name);
    }

    // Three cases follow: 0xFFFF is replaced by a free ID, another non-zero ID is kept as it came,
    // and 0 means that the child has none yet and gets the next free one.
    auto id = child->VgetObjectID();
    if (id == outOfRangeID)
    {
        // No allocator hands this ID out; a file that carries it gets a free one.
        id = componentIDs.VgetNextID (child);
        child->VsetObjectID (id);
        if (! loadingChildren || idFaultsInLoad == 0)
            logError ("VBaseContainer::VaddChild: child compID out of range :" + juce::String (outOfRangeID)
                      + " replaced by :" + juce::String (id));
        if (loadingChildren)
            ++idFaultsInLoad;
    }
    else if (id != 0)
    {
        // A child whose ID belongs to another object keeps that ID but is not entered in the
        // allocator. The fault is not counted here but at the table look-up below, so the first
        // duplicate of a load can produce both log lines.
        if (componentIDs.VisIDUsed (id) && componentIDs.VgetObject (id) != child)
        {
            if (! loadingChildren || idFaultsInLoad == 0)
                logError ("VBaseContainer::VaddChild: duplicate child compID. Cannot add to ID list :" + juce::String (id));
        }
        else
            componentIDs.VaddID (id, child);
    }
    else
    {
        id = componentIDs.VgetNextID (child);
        child->VsetObjectID (id);
    }

    // The first child under an ID keeps the table entry. If two children carry ID 7, a look-up of
    // 7 finds the earlier one, and the later one is reached through the child list alone.
    if (childByID.find (id) != childByID.end())
    {
        if (! loadingChildren || idFaultsInLoad == 0)
            logError ("VBaseContainer::VaddChild: duplicate child compID :" + juce::String (id));
        if (loadingChildren)
            ++idFaultsInLoad;
    }
    else
    {
        childByID[id] = child;
    }

    // From here the container owns the child, including one with a duplicate ID, so the caller
    // must not delete it.
    children.add (child);

    // A negative order means not placed yet. The highest order starts at -1, so the first such
    // child gets 0; after children loaded with orders 0 and 5 the next unplaced one gets 6.
    if (child->VgetDisplayOrder() < 0)
        child->VsetDisplayOrder (++highestDisplayOrder);
    else if (child->VgetDisplayOrder() > highestDisplayOrder)
        highestDisplayOrder = child->VgetDisplayOrder();

    // The listeners come last, when the name, the ID and the order are final and look-ups already
    // work.
    vcallContainerListeners ([child] (VContainerListener& l) { l.VchildAdded (child); });
}

void VBaseContainer::VremoveChild (VBaseObject* child)
{
    if (child == nullptr)
    {
        logError ("VBaseContainer::VremoveChild: trying to remove null child");
        return;
    }

    // The links are cut while the child is still listed and still has its name and ID registered;
    // the steps below take those away one by one.
    if (auto* sizable = dynamic_cast<VSizableComponent*> (child))
        sizable->VdisconnectAll();

    if (auto* named = dynamic_cast<VNamedComponent*> (child); named != nullptr && nameRegistry != nullptr)
        nameRegistry->VremoveName (named->VgetName());

    componentIDs.VremoveID (child->VgetObjectID());

    // A child added once sits under the ID it had then; unless that ID changed, it is
    // found there and nowhere else, without a walk of the whole table (which made a
    // removal of thousands of children take minutes). Otherwise every entry is looked at.
    int timesAdded = 0;
    for (auto* c : children)
        timesAdded += c == child ? 1 : 0;
    const auto own = childByID.find (child->VgetObjectID());
    // An example of the slow path: a child added under ID 7 and later renumbered to 9 still sits
    // under 7. The look-up of 9 does not find it, so the walk compares pointers and erases the
    // entry under 7.
    if (timesAdded == 1 && own != childByID.end() && own->second == child)
        childByID.erase (own);
    else
        for (auto it = childByID.begin(); it != childByID.end();)
            it = it->second == child ? childByID.erase (it) : std::next (it);

    // Passing false keeps the object alive for the listeners below. The loop also takes out
    // further entries of a child that was added more than once, which would otherwise dangle after
    // the delete.
    while (children.contains (child))
        children.removeObject (child, false);

    // Renumbered before the listeners are told, so they already see orders without the gap: 0, 1,
    // 2, 3 without the child at 1 has become 0, 1, 2.
    VnormalizeDisplayOrder();

    // The child is out of the list but still exists during these calls. A listener has to drop its
    // pointer now, because the object may be deleted right after.
    callListeners (removalListeners, [child] (VContainerListener& l) { l.VchildRemoved (child); });

    // A held child is left to the undo side, and this container no longer owns it.
    if (! child->VisHeldByUndo())
        delete child;
}

void VBaseContainer::VremoveChildByCompID (uint16_t id)
{
    if (auto* child = VgetChildByCompID (id))
        VremoveChild (child);
}

void VBaseContainer::VremoveAllChildren()
{
    BulkChange bulk (this);
    // VremoveChild changes the list, so the walk goes over a copy of the pointers.
    const juce::Array<VBaseObject*> snapshot (children.begin(), children.size());
    for (auto* child : snapshot)
        VremoveChild (child);
}

VBaseObject* VBaseContainer::VgetChildByCompID (uint16_t id) const
{
    const auto found = childByID.find (id);
    return found != childByID.end() ? found->second : nullptr;
}

juce::String VBaseContainer::VgetChildNameByCompID (uint16_t id) const
{
    if (auto* named = dynamic_cast<VNamedComponent*> (VgetChildByCompID (id)))
        return named->VgetName();
    return {};
}

bool VBaseContainer::VcreateDefaultChild()
{
    return false;
}

//==============================================================================
juce::String VBaseContainer::VgetUniqueChildName (const juce::String& name) const
{
    if (nameRegistry == nullptr)
        return name;

    return nameRegistry->VgetFreeName (name);
}

bool VBaseContainer::VreleaseChildName (const juce::String& name)
{
    // Without a registry both halves of a rename answer true, so callers need no special case for
    // containers that do not keep names unique.
    if (nameRegistry == nullptr)
        return true;
    return nameRegistry->VremoveName (name);
}

bool VBaseContainer::VreserveChildName (const juce::String& name)
{
    if (nameRegistry == nullptr)
        return true;
    // The old name has to be released first. Names are compared without regard to case, so
    // changing "Gain" to "GAIN" would otherwise collide with the child's own entry.
    if (nameRegistry->VhasName (name))
        return false;
    nameRegistry->VaddName (name);
    return true;
}

void VBaseContainer::VcreateUniqueRegistries (bool names, bool handles)
{
    // The names of children already held are not carried over into the new registry, so create it
    // before adding children that are to be kept unique.
    if (names)
        nameRegistry = std::make_unique<VUniqueName>();
    if (handles)
        handleAllocator = std::make_unique<VUnique32BitID>();
}

//==============================================================================
void VBaseContainer::VmoveChild (int from, int to)
{
    if (juce::isPositiveAndBelow (from, children.size()) && juce::isPositiveAndBelow (to, children.size()))
        children.move (from, to);
}

int VBaseContainer::VnormalizeDisplayOrder()
{
    // Placed children take 0..n-1 in their old order, equal orders in list order; a
    // child that was unplaced (negative) is moved up by n and stays below n. A sort:
    // every removal renumbers, so a pick of the smallest per place made a run of
    // removals grow with the cube of the count.
    const int n = children.size();
    // For orders 5, 2 and -1 with n = 3, the child at 2 gets 0, the child at 5 gets 1, and the
    // unplaced one gets -1 + 3 = 2, the place left over at the end.
    std::vector<VBaseObject*> placed;
    placed.reserve ((size_t) n);
    for (auto* child : children)
    {
        if (child->VgetDisplayOrder() >= 0)
            placed.push_back (child);
        else
            child->VsetDisplayOrder (child->VgetDisplayOrder() + n);
    }
    // The sort must be stable, or children with equal orders could swap places on a renumbering.
    std::stable_sort (placed.begin(), placed.end(), [] (const VBaseObject* a, const VBaseObject* b)
                      { return a->VgetDisplayOrder() < b->VgetDisplayOrder(); });
    for (size_t i = 0; i < placed.size(); ++i)
        placed[i]->VsetDisplayOrder ((int32_t) i);

    // An empty container ends at -1, so the next unplaced child starts again at 0.
    highestDisplayOrder = n - 1;
    return highestDisplayOrder;
}

VBaseObject* VBaseContainer::VgetNextChildByOrder (int& counter) const
{
    // To walk the children, start a counter at 0 and call until nullptr. The walk ends at the
    // first gap: with orders 0 and 2 the second call finds nothing, so normalize first if there
    // may be gaps. Each call searches the list from the start.
    const int wanted = counter++;
    for (auto* child : children)
        if (child->VgetDisplayOrder() == wanted)
            return child;
    return nullptr;
}

//==============================================================================
void VBaseContainer::VgetChildrenExtent (int& right, int& bottom) const
{
    // Starting from 0 means that children lying wholly at negative coordinates do not pull the
    // extent below zero. A child at x 10 with width 100 gives a right edge of 110.
    right = 0;
    bottom = 0;
    for (auto* child : children)
    {
        auto* sizable = dynamic_cast<const VSizableComponent*> (child);
        if (sizable == nullptr)
            continue;
        const auto bounds = sizable->VgetBounds();
        right = juce::jmax (right, bounds.getRight());
        bottom = juce::jmax (bottom, bounds.getBottom());
    }
}

bool VBaseContainer::VforwardToChildren (bool flag)
{
    bool result = false;
    for (auto* child : children)
        if (auto* component = VfamilyCast<VComponent> (child))
            result = component->VsetModifiedWithChildren (flag);
    return result;
}

void VBaseContainer::VupdateChildParentContainer()
{
    auto* component = vgetContainerComponent();
    if (component == nullptr)
    {
        logError ("VBaseContainer::VupdateChildParentContainer: Invalid parent container object!");
        return;
    }

    for (auto* child : children)
        if (auto* connectivity = dynamic_cast<VConnectivityComponent*> (child))
            connectivity->VsetParentComponent (component);
}

bool VBaseContainer::VreConnectChildComponentLinks()
{
    // A failure does not end the loop, so the remaining children still get their links and each
    // failing one has its own log line.
    bool allConnected = true;
    for (auto* child : children)
    {
        auto* connectivity = VfamilyCast<VConnectivityComponent> (child);
        if (connectivity == nullptr || connectivity->VreConnectComponentLinks())
            continue;

        logError ("VBaseContainer::VreConnectChildComponentLinks: Error connecting component ID:"
                  + juce::String (child->VgetObjectID()) + " Component Name:" + connectivity->VgetName());
        allConnected = false;
    }
    return allConnected;
}

bool VBaseContainer::VcheckLinkTagName (const juce::String& tagName, const VBaseObject* excludedOutputPoint)
{
    for (auto* child : children)
        if (auto* connectivity = dynamic_cast<VConnectivityComponent*> (child))
            if (! connectivity->VcheckLinkTagName (tagName, excludedOutputPoint))
                return false;
    return true;
}

//==============================================================================
void VBaseContainer::VsetContainerSize (int newWidth, int newHeight)
{
    // The size is stored before the listeners are called, so a listener that sets the same size
    // again returns here and starts no second round.
    if (newWidth == width && newHeight == height)
        return;

    width = newWidth;
    height = newHeight;
    vcallContainerListeners ([newWidth, newHeight] (VContainerListener& l) { l.VsizeChanged (newWidth, newHeight); });
}

bool VBaseContainer::VwriteContainerSizeAttributes (juce::OutputStream& stream) const
{
    return VXmlAttribute::VwriteInt (stream, "CONTAINER_WIDTH", width)
        && VXmlAttribute::VwriteInt (stream, "CONTAINER_HEIGHT", height);
}

bool VBaseContainer::VloadContainerSizeAttributes (const juce::XmlElement& element)
{
    // Unlike VsetContainerSize this tells no listener, and an absent attribute replaces the
    // initial size by 0 rather than keeping it.
    width = VXmlAttribute::VreadInt (element, "CONTAINER_WIDTH", 0);
    height = VXmlAttribute::VreadInt (element, "CONTAINER_HEIGHT", 0);
    return true;
}

//==============================================================================
int VBaseContainer::VcountChildElements (const juce::XmlElement& element) const
{
    // These two tests have to match the ones in the loop of VloadContainerXML. The count is an
    // upper bound: an element whose DEF_ID reads as noObjectType is counted here but skipped
    // there.
    int count = 0;
    for (auto* e : element.getChildIterator())
        if (acceptedChildNames.contains (e->getTagName()) && e->hasAttribute ("DEF_ID"))
            ++count;
    return count;
}

bool VBaseContainer::VloadContainerXML (const juce::XmlElement& element)
{
    auto* object = vgetContainerObject();
    if (object == nullptr)
    {
        VUtility::VlogMessage (3, "VBaseContainer->VloadContainerXML: Non Base Object passed in. Invalid object!");
        return false;
    }

    // Past its 16-bit ID space a container could number no further child: each would
    // search the whole space for an ID in vain. The count is taken before anything is
    // built for them.
    const int elements = VcountChildElements (element);
    // With 65530 children held there is room for 4 more: 4 elements pass and 5 are refused.
    if (elements > maxChildren - children.size())
    {
        logError ("VBaseContainer->VloadContainerXML: " + juce::String (elements) + " " + element.getTagName()
                  + " children, with " + juce::String (children.size()) + " already held, pass the "
                  + juce::String (maxChildren) + " component IDs of one container: the file is refused");
        return false;
    }

    // Its destructor runs on every way out of the load, including the early returns, so the flag
    // and the fault count cannot leak into later calls of VaddChild.
    struct LoadScope
    {
        explicit LoadScope (VBaseContainer& c) : container (c)
        {
            // If a load of this same container is already running, the inner one leaves the flag
            // and the count to the outer one, which writes the summary once.
            outermost = ! container.loadingChildren;
            if (outermost)
            {
                container.loadingChildren = true;
                container.idFaultsInLoad = 0;
            }
        }
        ~LoadScope()
        {
            if (! outermost)
                return;
            container.loadingChildren = false;
            // The first fault already has its own line, so 3 faults are reported as 2 more and a
            // single one adds nothing.
            if (container.idFaultsInLoad > 1)
                logError ("VBaseContainer->VloadContainerXML: " + juce::String (container.idFaultsInLoad - 1)
                          + " more children with a duplicate or out-of-range compID (the first is logged above)");
            container.idFaultsInLoad = 0;
        }
        VBaseContainer& container;
        bool outermost = false;
    } scope (*this);

    for (auto* e : element.getChildIterator())
    {
        if (! acceptedChildNames.contains (e->getTagName()))
            continue;
        if (! e->hasAttribute ("DEF_ID"))
            continue;

        auto type = VXmlAttribute::VreadInt (*e, "DEF_ID", VBaseObject::noObjectType);
        if (type == legacyDanteTypeA || type == legacyDanteTypeB)
        {
            const auto defName = e->getStringAttribute ("DEF_NAME");
            if (defName == "SYSTEM_DANTE_IO_TRANSMITTER")
                type = danteTransmitterType;
            else if (defName == "SYSTEM_DANTE_IO_RECEIVER")
                type = danteReceiverType;
        }

        // Skipped, not failed: this element names no type, whereas a type that the factory cannot
        // build ends the load below.
        if (type == VBaseObject::noObjectType)
            continue;

        // The unique_ptr deletes the half-built object on each of the early returns below, until
        // it is released for VaddChild.
        std::unique_ptr<VBaseObject> created (vcreateObject (type, object));
        if (created == nullptr)
            return false;

        auto* child = VfamilyCast<VComponent> (created.get());
        if (child == nullptr)
        {
            // Only components can be children; the type table says otherwise.
            logError ("VBaseContainer->VloadContainerXML: Object is not a component. Type ID:" + juce::String (type));
            return false;
        }
        if (VfamilyCast<VIO> (child) != nullptr || VfamilyCast<VLink> (child) != nullptr)
        {
            // Points and links live inside components and are written as their own
            // elements, so one read as a child would not come back on the next load.
            logError ("VBaseContainer->VloadContainerXML: A point or link cannot be a child. Type ID:" + juce::String (type));
            return false;
        }

        // A child the reader left out is parsed now and built while its elements are
        // still in the cache.
        std::unique_ptr<juce::XmlElement> whole;
        // Stays null when the element at hand is already complete; the child is then built from *e
        // itself.
        if (childPieces != nullptr)
        {
            bool failed = false;
            whole = childPieces->VtakePiece (*e, failed);
            if (failed)
                return false;
        }
        if (! child->VloadXML (whole != nullptr ? *whole : *e))
            return false;
        // The element goes back once the child has read it, so the child must not keep pointers
        // into it after VloadXML.
        if (childPieces != nullptr)
            childPieces->VputBack (std::move (whole));

        // A child that saves itself under a name this container does not read (an
        // element naming the wrong kind in its DEF_ID) would be gone after the next
        // save and load: the file is refused instead of changed.
        const auto savedName = containerChildElementName (*child);
        // This runs before VaddChild, so a refused object never enters the list and no listener
        // hears of it. An empty name, from an object that writes no element, passes.
        if (savedName.isNotEmpty() && ! acceptedChildNames.contains (savedName))
        {
            logError ("VBaseContainer->VloadContainerXML: A " + e->getTagName() + " element holds an object saved as "
                      + savedName + ". Type ID:" + juce::String (type));
            return false;
        }

        // Nothing that can return early may come between the release and VaddChild, since nobody
        // owns the object in between.
        created.release();
        VaddChild (child);
    }

    for (auto* e = element.getFirstChildElement(); e != nullptr; e = e->getNextElement())
    {
        if (! VUtility::VhasTagName (*e, "EDIT_ATTR"))
            continue;
        // A later EDIT_ATTR element replaces the attributes of an earlier one, so the last in the
        // file counts.
        editingAttributes.reset (vcreateObject (editingAttributesTypeID, nullptr));
        if (editingAttributes == nullptr || ! editingAttributes->VloadXMLAttribute (*e))
        {
            logError ("VBaseContainer->VloadXML: Error loading Editing Attriubte!");
            // Half-read attributes are dropped so that a later save does not write them; the next
            // VgetEditingAttributes would create new ones.
            editingAttributes.reset();
            return false;
        }
    }

    // Done after the loop, when all the children are in the list, so a link does not depend on the
    // order of the elements in the file.
    if (! VreConnectChildComponentLinks())
    {
        VUtility::VlogMessage (3, "VBaseContainer->VloadContainerXML: Error re-connecting all links");
        return false;
    }
    return true;
}

bool VBaseContainer::VwriteChildrenXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    // Children are written in list order, not display order, so VmoveChild changes their order in
    // the file. The first failure leaves the stream partly written.
    for (auto* child : children)
        if (! child->VsaveXML (stream, mode, contextA, contextB))
            return false;

    if (editingAttributes != nullptr)
        return editingAttributes->VsaveXML (stream, mode, contextA, contextB);
    return true;
}

bool VBaseContainer::VcloneChildrenTo (VBaseContainer* target)
{
    if (target == nullptr)
        return false;
    auto* targetObject = target->vgetContainerObject();
    if (targetObject == nullptr)
        return false;

    // Set directly, so the target's listeners are not told of the size. The editing attributes are
    // not cloned.
    target->width = width;
    target->height = height;

    for (auto* child : children)
    {
        // The factory of this container is used, not the target's, while the parent is the
        // target's object part.
        std::unique_ptr<VBaseObject> created (vcreateObject (child->VgetObjectTypeID(), targetObject));
        auto* copy = created.get();
        if (copy == nullptr)
            continue;

        // This has to come before VaddChild, which reads the name, ID and display order off the
        // copy.
        child->VobjectClone (copy, true);

        auto* childContainer = dynamic_cast<VBaseContainer*> (child);
        auto* copyContainer = dynamic_cast<VBaseContainer*> (copy);
        // The nested children are cloned before the copy joins the target, so listeners of the
        // target receive a copy that is already filled.
        if (childContainer != nullptr && copyContainer != nullptr)
            childContainer->VcloneChildrenTo (copyContainer);

        created.release();
        target->VaddChild (copy);
    }

    // The copies get their parent component first and their links second.
    target->VupdateChildParentContainer();
    return target->VreConnectChildComponentLinks();
}

//==============================================================================
bool VBaseContainer::VloadContainerXMLFromResource (const juce::String& resourceName)
{
    logError ("VBaseContainer->VloadContainerXMLFromResource: Not implemented for resource:" + resourceName);
    return false;
}

bool VBaseContainer::VloadContainerXMLFromDataBuffer (const juce::MemoryBlock&)
{
    logError ("VBaseContainer->VloadContainerXMLFromDataBuffer: Not implemented");
    return false;
}

bool VBaseContainer::VcreateObjectEditor (VBaseObject*, int&, juce::Array<VBaseObject*>&)
{
    logError ("VBaseContainer->VcreateObjectEditor: No Editor defined for object!");
    return false;
}

bool VBaseContainer::VisCANBusIDFree (uint8_t busID) const
{
    for (auto* child : children)
        if (auto* page = dynamic_cast<const VCANBusPage*> (child))
            if (page->VgetCANBusID() == busID)
                return false;
    return true;
}

void VBaseContainer::VsetGenericControlsProtocol (int32_t protocolID)
{
    for (auto* child : children)
        if (auto* control = dynamic_cast<VDriverProtocolControl*> (child))
            control->VsetLuaDriverProtocol (protocolID);
}

bool VBaseContainer::VcreateObjectControlPanel (VBaseObject*, juce::Array<VBaseObject*>&, juce::StringArray&)
{
    logError ("VBaseContainer->VcreateObjectControlPanel: No Control Panel defined for object!");
    return false;
}

VBaseObject* VBaseContainer::VcreateObjectEditorForChild (VBaseObject*, VComponent*)
{
    logError ("VBaseContainer->VcreateObjectEditorForChild: No Editor defined for object!");
    return nullptr;
}

bool VBaseContainer::VisContainerKindInMask (uint32_t) const
{
    return false;
}

//==============================================================================
VBaseObject* VBaseContainer::VgetEditingAttributes()
{
    // Once created by a first use, the attributes are also written by VwriteChildrenXML, so merely
    // asking for them can change what a save contains. If the factory returns null, the next call
    // tries again.
    if (editingAttributes == nullptr)
        editingAttributes.reset (vcreateObject (editingAttributesTypeID, nullptr));
    return editingAttributes.get();
}

void VBaseContainer::VaddContainerListener (VContainerListener* listener)
{
    // A listener added twice is called once per event, and one removal is enough to take it out.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void VBaseContainer::VremoveContainerListener (VContainerListener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void VBaseContainer::VaddChildRemovalListener (VContainerListener* listener)
{
    if (listener != nullptr)
        removalListeners.addIfNotAlreadyThere (listener);
}

void VBaseContainer::VremoveChildRemovalListener (VContainerListener* listener)
{
    removalListeners.removeFirstMatchingValue (listener);
}

void VBaseContainer::vcallContainerListeners (const std::function<void (VContainerListener&)>& call)
{
    callListeners (listeners, call);
}

// With three listeners the walk starts at index 2. If that one removes itself, the size is 2 and
// the next index is min(2, 2) - 1 = 1; if the list is emptied, min(2, 0) - 1 = -1 ends the walk. A
// listener appended during the walk is not called in it.
void VBaseContainer::callListeners (juce::Array<VContainerListener*>& list,
                                    const std::function<void (VContainerListener&)>& call)
{
    // Newest first; a listener that removes itself (or others) during the call
    // does not make the walk skip or repeat anyone still in the list.
    for (int i = list.size() - 1; i >= 0; i = juce::jmin (i, list.size()) - 1)
        call (*list.getUnchecked (i));
}

//==============================================================================
namespace
{
/** A device's hexadecimal text: every hex digit counts, anything else is skipped,
    and only the last eight digits are kept. */
uint32_t vawModuleListHexValue (const juce::String& text)
{
    uint32_t value = 0;
    for (auto c : text)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue (c);
        // Older digits move up and fall off the top: "123456789" gives 0x23456789. In "0x1F" the 0
        // counts as a digit and the x is skipped, which gives 31. Text without any hex digit gives
        // 0.
        if (digit >= 0)
            value = (value << 4) | (uint32_t) digit;
    }
    return value;
}

struct VAWModuleListJsonDeleter
{
    // Dropping the root's reference frees the whole tree. The elements fetched below are borrowed
    // from it and must not be released on their own.
    void operator() (json_t* value) const { json_decref (value); }
};
} // namespace

bool VBaseContainer::VloadAWModuleListFromJSON (const void* data, size_t size)
{
    if (data == nullptr && size > 0)
        return false;
    // A juce::String made from ill-formed UTF-8 reads past its own bytes.
    juce::String decoded;
    if (size > (size_t) std::numeric_limits<int>::max() || ! VUtility::VdecodeUTF8 (data, size, decoded))
    {
        VUtility::VlogMessage (1, "VBaseContainer->VloadAWModuleListFromJSON: The module list is not UTF-8 text");
        return false;
    }
    const auto text = VUtility::VunquoteString (decoded);
    json_error_t error;
    // JSON_DECODE_ANY lets a bare number, string or null parse as well. Such text is valid JSON
    // and reaches the array test below, which answers true; without the flag it would count as a
    // parse failure.
    std::unique_ptr<json_t, VAWModuleListJsonDeleter> root (
        json_loadb (text.toRawUTF8(), text.getNumBytesAsUTF8(), JSON_DECODE_ANY, &error));
    if (root == nullptr)
        return false;
    if (! json_is_array (root.get()))
        return true;

    BulkChange bulk (this);
    auto* parent = vgetContainerObject();
    // Moves on only after a module has been added, so skipped elements leave no gap: the modules
    // stand at 10, 80, 150 and so on.
    int y = 10;
    for (size_t m = 0; m < json_array_size (root.get()); ++m)
    {
        auto* element = json_array_get (root.get(), m);
        bool hasName = false, hasClass = false;
        const auto name = VGrenmoorControlList::VgetPropertyText (element, "mod_name", &hasName);
        const auto classID = VGrenmoorControlList::VgetPropertyText (element, "classID", &hasClass);
        if (! hasName || ! hasClass)
            continue;

        // The type ID is the low 16 bits of the class ID: "ABCD0012" gives 0x0012, which is 18.
        std::unique_ptr<VBaseObject> created (vcreateObject ((int32_t) (vawModuleListHexValue (classID) & 0xFFFF), parent));
        if (created == nullptr)
            return false;
        auto* module = dynamic_cast<VAWModuleChannelCount*> (created.get());
        auto* placed = dynamic_cast<VNamedComponent*> (created.get());
        // Both interfaces are needed, one for the channel count and one for the name and
        // placement. On failure the new object is deleted, while modules added earlier stay.
        if (module == nullptr || placed == nullptr)
            return false;

        int32_t channels = 0;
        auto* definition = dynamic_cast<const VAWDSPModuleDefinition*> (placed->VgetDefinition());
        if (definition != nullptr && definition->VgetChannelParameter().isNotEmpty())
        {
            auto* controls = json_object_get (element, "ctrlList");
            // A missing ctrlList gives a null pointer, for which jansson reports size 0, so the
            // loop does not run and the count stays 0.
            for (size_t c = 0; c < json_array_size (controls); ++c)
            {
                auto* control = json_array_get (controls, c);
                bool hasControlName = false, hasSize = false;
                const auto controlName = VGrenmoorControlList::VgetPropertyText (control, "ctrl_name", &hasControlName);
                const auto sizeText = VGrenmoorControlList::VgetPropertyText (control, "size", &hasSize);
                // The loop does not stop at a match, so the last matching control decides. The
                // size is hexadecimal: "10" means 16 channels.
                if (hasControlName && hasSize && controlName == definition->VgetChannelParameter())
                    channels = (int32_t) vawModuleListHexValue (sizeText);
            }
        }
        module->VsetChannelCount (channels);
        placed->VsetPosition (10, y);
        placed->VsetSize (100, 60);
        // Set before VaddChild, which makes the name unique where there is a registry; a second
        // module with the same name is then renamed there. Listeners thus receive a module that is
        // already placed and sized.
        placed->VsetName (name);
        created.release();
        VaddChild (placed);
        y += 70;
    }
    return true;
}
