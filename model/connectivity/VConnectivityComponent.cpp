/*
 * Holds a component's IO points in an input and an output list and takes them through loading,
 * saving, cloning, linking, label changes, parts lists and DXF drawing. In-out points live in the
 * input list, so methods for them take input-list indexes. Loading creates the points and their
 * data; `VreConnectComponentLinks` joins the links in a separate, later step. The component owns
 * its points. Counts and list sizes may differ and entries may be null, which is why loops take
 * the smaller bound and test each pointer.
 */
#include "model/connectivity/VConnectivityComponent.h"

#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/connectivity/VIO.h"
#include "model/connectivity/VLink.h"
#include "model/definitions/VConnectivityObjectDefinition.h"
#include "model/object/VXmlAttribute.h"

#include <cstring>

namespace
{
void logError (const juce::String& text)
{
    VUtility::VlogMessageString (1, text);
}

/** True for the point elements of files written before the point lists ("IN" or
    "OUT" in any case). Every child of every loaded component is asked, so a tag of
    ASCII alone is compared here; any other goes the toolkit's way, which folds case
    beyond ASCII. */
bool isOldFormatPointTag (const juce::String& tag)
{
    const auto* raw = tag.toRawUTF8();
    size_t length = 0;
    // Measures the tag in bytes and leaves for the slower comparison at the first byte outside
    // ASCII.
    for (; raw[length] != 0; ++length)
        if ((unsigned char) raw[length] >= 0x80)
            return tag.equalsIgnoreCase ("IN") || tag.equalsIgnoreCase ("OUT");
    auto upper = [raw] (size_t i) { return (char) (raw[i] >= 'a' && raw[i] <= 'z' ? raw[i] - 'a' + 'A' : raw[i]); };
    // The length is tested first, so `upper` never reads past the tag. "in" and "Out" match, while
    // "INPUT" with its five letters fails both tests.
    return (length == 2 && upper (0) == 'I' && upper (1) == 'N')
        || (length == 3 && upper (0) == 'O' && upper (1) == 'U' && upper (2) == 'T');
}

// The smallest of the three wins: a count of 12 with a list of 8 gives 8, so a loop cannot read
// beyond the list. A negative count gives a negative bound, and the loop does not run.
int boundOf (int32_t count, int listSize)
{
    return juce::jmin ((int) count, listSize, VConnectivityComponent::maxPoints);
}
} // namespace

VConnectivityComponent::VConnectivityComponent()    { VjoinFamily (family); }

VConnectivityComponent::~VConnectivityComponent()
{
    vdeleteAllPoints();
    VleaveFamily (family);
}

// Empties both lists but leaves the counts alone. Loops bounded by `boundOf` then run zero times,
// because the list size is 0; a caller that refills the lists has to set the counts itself.
void VConnectivityComponent::vdeleteAllPoints()
{
    // Input points first: their input links are owned by output points that may
    // belong to this same component.
    for (auto* list : { &inputPoints, &outputPoints })
    {
        for (auto* point : *list)
            delete point;
        list->clear();
    }
}

int VConnectivityComponent::vinputBound() const noexcept   { return boundOf (inputCount, inputPoints.size()); }
int VConnectivityComponent::voutputBound() const noexcept  { return boundOf (outputCount, outputPoints.size()); }

VBaseObject* VConnectivityComponent::vcreateObject (int32_t objectTypeID, VBaseObject* parent)
{
    return VBaseObject::VcreateObject (objectTypeID, parent, nullptr);
}

//==============================================================================
void VConnectivityComponent::VobjectInitialize()
{
    inputCount = 0;
    outputCount = 0;
    inputOffset = 0;
    outputOffset = 0;
    channelOffsetsSet = false;
    // Points built before initialisation (setting the type builds them) are owned here.
    vdeleteAllPoints();
    // The tag names are cleared too, so `VsetElementNames` has to be called after initialisation.
    // Without names `vlistOfElement` recognises no tag, and loading would pass over the point
    // elements.
    elementNames = {};
    VNamedComponent::VobjectInitialize();
}

void VConnectivityComponent::VsetElementNames (const VIOElementNames& names) noexcept
{
    elementNames = names;
}

void VConnectivityComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VNamedComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VConnectivityComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VConnectivityComponent::VobjectClone: Invalid object type!");
        return;
    }

    // Names, counts and the offset flag go over before the rebuild, so that a rebuild which reads
    // them finds the source's values and not the target's old ones.
    other->elementNames = elementNames;
    other->inputCount = inputCount;
    other->outputCount = outputCount;
    other->channelOffsetsSet = channelOffsetsSet;
    other->VreConstructIOPointsFromDefinition();

    // Points are paired by position: input 3 here is copied to input 3 of the target. A position
    // that is empty on either side is skipped, so a target with fewer points gets a partial copy
    // and no error.
    for (int i = 0; i < vinputBound(); ++i)
        if (auto* mine = inputPoints[i])
            if (auto* theirs = other->VgetInputPoint (i))
                mine->VobjectClone (theirs, deep);
    for (int i = 0; i < voutputBound(); ++i)
        if (auto* mine = outputPoints[i])
            if (auto* theirs = other->VgetOutputPoint (i))
                mine->VobjectClone (theirs, deep);
}

//==============================================================================
bool VConnectivityComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VNamedComponent::VloadXMLAttribute (element))
        return false;
    using A = VXmlAttribute;
    // These two counts matter for the old format, which compares them with the elements it finds.
    // `vloadCurrentFormat` sets them back to 0 and counts the elements itself.
    inputCount = A::VreadInt (element, "NUM_IN_IO", 0);
    outputCount = A::VreadInt (element, "NUM_OUT_IO", 0);
    // When this flag ends up false, `VloadXML` rebuilds the points after reading them.
    channelOffsetsSet = A::VreadFlag (element, "CH_OFFSET_DONE");
    inputOffset = A::VreadInt (element, "IN_OFFSET", 0);
    outputOffset = A::VreadInt (element, "OUT_OFFSET", 0);
    return true;
}

bool VConnectivityComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    using A = VXmlAttribute;
    if (! VNamedComponent::VsaveXMLAttribute (stream, contextA, contextB))
        return false;
    // Zero values and a false flag are left out, as loading falls back to the same values. A
    // component with 8 inputs and no outputs writes `NUM_IN_IO` but no `NUM_OUT_IO`.
    if (inputCount != 0 && ! A::VwriteInt (stream, "NUM_IN_IO", inputCount))
        return false;
    if (outputCount != 0 && ! A::VwriteInt (stream, "NUM_OUT_IO", outputCount))
        return false;
    if (channelOffsetsSet && ! A::VwriteTrueFalse (stream, "CH_OFFSET_DONE", true))
        return false;
    if (inputOffset != 0 && ! A::VwriteInt (stream, "IN_OFFSET", inputOffset))
        return false;
    if (outputOffset != 0 && ! A::VwriteInt (stream, "OUT_OFFSET", outputOffset))
        return false;
    return true;
}

bool VConnectivityComponent::VloadXML (const juce::XmlElement& element)
{
    if (! VSizableComponent::VloadXML (element))
        return false;

    // One old tag among the direct children selects the old reader for the whole element; the two
    // formats are not mixed within a component.
    bool oldFormat = false;
    for (auto* child : element.getChildIterator())
        if (isOldFormatPointTag (child->getTagName()))
            oldFormat = true;

    if (! (oldFormat ? vloadOldFormat (element) : vloadCurrentFormat (element)))
        return false;

    // Runs when the output points have been read with their links, and before
    // `VreConnectComponentLinks` joins them, so a link stored twice is not joined twice.
    for (int i = 0; i < voutputBound(); ++i)
        if (auto* point = outputPoints[i])
            point->VremoveDuplicateOutputLinks();

    // The indexes follow the order in the lists, so they can be given out once both lists are
    // filled.
    VnumberDanteIndexes();

    // Files written before the channel offsets existed get their points rebuilt;
    // points of the same type and kind are reused, so their links survive.
    if (! channelOffsetsSet)
        VreConstructIOPointsFromDefinition();

    // A point writes its element by its own kind, so an output-list point of another
    // kind (a damaged file: an output element without `IO`, or with another kind)
    // would come back as another point on the next load. The file is refused rather
    // than read as something it does not say. (Output points in the input list are
    // refused once the links had their say, in `VreConnectComponentLinks`.)
    for (int i = 0; i < voutputBound(); ++i)
    {
        auto* point = outputPoints[i];
        if (point == nullptr || point->VgetPointKind() == VIO::outputKind)
            continue;
        logError ("VConnectivityComponent::VloadXML: Output point of another kind, load refused: Output Point index:"
                  + juce::String (i) + " IO:" + juce::String (point->VgetPointKind()));
        return false;
    }
    return true;
}

bool VConnectivityComponent::vloadOldFormat (const juce::XmlElement& element)
{
    // Old elements are read into existing points instead of creating them, so the definition has
    // to supply the points first.
    VreConstructIOPointsFromDefinition();

    const struct
    {
        const char* tag;
        bool input;
        const char* pointError;
        const char* countError;
    } passes[] = {
        { "IN", true, "VConnectivityComponent::VloadXML: Error loading OLD Input point #",
          "VConnectivityComponent::VloadXML: Number of IO IN points not match with definition " },
        { "OUT", false, "VConnectivityComponent::VloadXML: Error loading OLD Output point #",
          "VConnectivityComponent::VloadXML: Number of IO OUT points not match with definition " }
    };

    for (const auto& pass : passes)
    {
        auto& list = vgetList (pass.input);
        // Counts the elements of this pass alone. For children IN, OUT, IN the input pass fills
        // inputs 0 and 1, and the output pass fills output 0.
        int n = 0;
        for (auto* child : element.getChildIterator())
        {
            if (! child->getTagName().equalsIgnoreCase (pass.tag))
                continue;
            // An element beyond the end of the list finds no point and fails the load, so surplus
            // elements are refused here and missing ones after the loop.
            auto* point = n < list.size() ? list[n] : nullptr;
            if (point == nullptr || ! point->VloadXML (*child))
            {
                logError (pass.pointError + juce::String (n));
                return false;
            }
            // The number is set after the point has loaded, so the position in the file decides
            // it, whatever the element itself said.
            point->VsetPointNumber (n);
            ++n;
        }

        const auto count = pass.input ? inputCount : outputCount;
        // With a count of 8 and six elements found, the message ends in "8 vs 6" and the load
        // fails.
        if (n < count)
        {
            logError (pass.countError + juce::String (count) + " vs " + juce::String (n));
            return false;
        }
    }
    return true;
}

bool VConnectivityComponent::vloadCurrentFormat (const juce::XmlElement& element)
{
    // The file's points replace any built before (for example from the definition).
    vdeleteAllPoints();
    // Each count doubles as the position for the next point of its list, so both have to start at
    // 0.
    inputCount = 0;
    outputCount = 0;

    for (auto* child : element.getChildIterator())
    {
        const auto& tag = child->getTagName();
        const int list = vlistOfElement (tag);
        if (list < 0)
            continue;

        const auto type = VXmlAttribute::VreadInt (*child, "DEF_ID", VBaseObject::noObjectType);
        // Without a type there is no class to create. The element is passed over and uses up no
        // position, while a type that yields no IO point fails the whole load below.
        if (type == VBaseObject::noObjectType)
            continue;

        // List 0 takes input and in-out points, list 1 output points. The reference lets the
        // increment at the end reach the right member.
        auto& count = list == 0 ? inputCount : outputCount;
        // A full list does not fail the load: the surplus element is logged and skipped, and
        // elements for the other list are still read.
        if (count >= maxPoints)
        {
            VUtility::VlogMessageString (2, "VConnectivityComponent::VloadXML: More than 256 points, element skipped: " + tag);
            continue;
        }

        // The smart pointer frees the new object on each refusal below, until the list takes it
        // over.
        std::unique_ptr<VBaseObject> object (vcreateObject (type, this));
        auto* point = VfamilyCast<VIO> (object.get());
        if (point == nullptr || ! point->VloadXML (*child))
            return false;

        // The point is written back as its own class's element: one these tables do
        // not read (a point class of another family) would vanish on the next load.
        // A point written under the tag it was read from is in these tables already.
        const auto written = point->VgetElementTag();
        if (written.isNotEmpty() && std::strcmp (written.toRawUTF8(), tag.toRawUTF8()) != 0 && vlistOfElement (written) < 0)
        {
            logError ("VConnectivityComponent::VloadXML: Point of another family, load refused: " + tag + " written as "
                      + written);
            return false;
        }

        // Ownership passes to the list here. No return lies between this line and `vsetPointAt`,
        // so the point cannot be lost on the way.
        object.release();
        point->VtrimLinkStorage();
        vsetPointAt (list == 0, count, point);
        ++count;
    }
    // The lists grow several entries at a time; a loaded component keeps its points.
    inputPoints.minimiseStorageOverheads();
    outputPoints.minimiseStorageOverheads();
    return true;
}

// Returns 0 for an input or in-out tag, 1 for an output tag and -1 for a tag that is not in the
// tables. Loading uses it both to choose the list and to check that a point's own tag can be read
// again.
int VConnectivityComponent::vlistOfElement (const juce::String& tag) const
{
    // Byte comparison: every point element of a load is looked up here, and equal
    // texts hold equal bytes.
    const auto* raw = tag.toRawUTF8();
    auto same = [raw] (const juce::String& name)
    {
        const auto* bytes = name.toRawUTF8();
        // Comparing the first bytes settles many mismatches without the call to `strcmp`.
        return raw[0] == bytes[0] && std::strcmp (raw, bytes) == 0;
    };
    for (int i = 0; i < elementNames.count; ++i)
    {
        if (same (elementNames.inputNames[i]) || same (elementNames.inOutNames[i]))
            return 0;
        if (same (elementNames.outputNames[i]))
            return 1;
    }
    return -1;
}

bool VConnectivityComponent::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    if (! VSizableComponent::VsaveXML (stream, mode, contextA, contextB))
        return false;

    // A point that cannot be written means a truncated file: report it.
    for (int i = 0; i < vinputBound(); ++i)
        if (auto* point = inputPoints[i])
            if (! point->VsaveXML (stream, mode, contextA, contextB))
                return false;
    for (int i = 0; i < voutputBound(); ++i)
        if (auto* point = outputPoints[i])
            if (! point->VsaveXML (stream, mode, contextA, contextB))
                return false;
    return true;
}

//==============================================================================
void VConnectivityComponent::VsetObjectTypeID (int32_t typeID)
{
    // The type has to be in place before the rebuild, which works from the definition belonging to
    // it.
    VNamedComponent::VsetObjectTypeID (typeID);
    VreConstructIOPointsFromDefinition();
}

// Setting the type, cloning, reading old files and loading without the offset flag all call this
// to build points. None of these callers looks at the result, so false does not stop them.
bool VConnectivityComponent::VreConstructIOPointsFromDefinition()
{
    VUtility::VlogMessage (1, "VConnectivityComponent::VreConstructIOPointsFromDefinition: Function NOT IMPLEMENTED");
    return false;
}

bool VConnectivityComponent::VcheckFeedbackLoop (VConnectivityComponent*, int, int32_t)
{
    return true;
}

//==============================================================================
bool VConnectivityComponent::vpropagates() const
{
    // A component without a definition, or with one of another class, does not propagate labels.
    auto* definition = dynamic_cast<const VConnectivityObjectDefinition*> (VgetDefinition());
    return definition != nullptr && definition->VsupportsPropagation();
}

// Finds the output that carries the same signal as `origin`: type, GT value, GI value and point
// number must all agree, and the first match wins. An origin numbered 3 thus matches an output
// numbered 3, provided the other three values are equal too. `point` is left out so that the point
// being changed is not found as its own counterpart.
VIO* VConnectivityComponent::vfindMatchingOutput (const VIO& origin, const VComponent* point) const
{
    for (int i = 0; i < voutputBound(); ++i)
    {
        auto* candidate = outputPoints[i];
        if (candidate != nullptr && candidate != point && candidate->VgetPointType() == origin.VgetPointType()
            && candidate->VgetGTValue() == origin.VgetGTValue() && candidate->VgetGIValue() == origin.VgetGIValue()
            && candidate->VgetPointNumber() == origin.VgetPointNumber())
            return candidate;
    }
    return nullptr;
}

// Asks whether a new label may pass on to the matching output and changes nothing here;
// `VapplyIOLabelChange` follows the same route to make the change.
bool VConnectivityComponent::VvalidateIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                                     const juce::String& newLabel, juce::String& refusal)
{
    auto* originPoint = dynamic_cast<VIO*> (origin);
    // True means that there is nothing to pass on, not that a point has approved the label. The
    // same holds when no output matches.
    if (! propagate || originPoint == nullptr || ! vpropagates())
        return true;
    auto* match = vfindMatchingOutput (*originPoint, point);
    return match == nullptr || match->VvalidateIOLabelChange (true, nullptr, point, newLabel, refusal);
}

bool VConnectivityComponent::VapplyIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                                  const juce::String& newLabel, int32_t value)
{
    auto* originPoint = dynamic_cast<VIO*> (origin);
    // The conditions and the search are those of `VvalidateIOLabelChange` and have to stay alike,
    // or a label could be applied to an output that was never asked.
    if (! propagate || originPoint == nullptr || ! vpropagates())
        return true;
    auto* match = vfindMatchingOutput (*originPoint, point);
    return match == nullptr || match->VapplyIOLabelChange (true, match, point, newLabel, value);
}

bool VConnectivityComponent::VpublishIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                                    const juce::String& newLabel)
{
    // The parent hears of the change first, even when propagation is off. If it answers false, the
    // matching output is not told.
    if (auto* parent = dynamic_cast<VComponent*> (VgetParent()))
        if (! parent->VpublishIOLabelChange (propagate, origin, point, newLabel))
            return false;

    auto* originPoint = dynamic_cast<VIO*> (origin);
    if (! propagate || originPoint == nullptr || ! vpropagates())
        return true;
    auto* match = vfindMatchingOutput (*originPoint, point);
    return match == nullptr || match->VpublishIOLabelChange (true, nullptr, point, newLabel);
}

//==============================================================================
void VConnectivityComponent::VfillBOMList (VBOMData* entry, bool addEntry, bool& added, juce::OwnedArray<VBOMData>& list,
                                           bool secondary, int32_t& equipmentCounter, int32_t& cableCounter)
{
    if (entry == nullptr)
    {
        VUtility::VlogMessage (1, "VConnectivityComponent::VfillBOMList: null bomData");
        return;
    }

    entry->deviceName = VgetName();
    // One counter advances per call, and the entry then stores both. With the equipment counter at
    // 4, a secondary entry becomes item 5 and keeps the cable number reached so far.
    if (secondary)
        ++equipmentCounter;
    else
        ++cableCounter;
    entry->itemNumber = equipmentCounter;
    entry->cableNumber = cableCounter;
    if (addEntry)
    {
        added = true;
        // The owned array takes over the entry here, though it is still filled in below. When
        // `addEntry` is false, the entry stays with the caller.
        list.add (entry);
    }

    // The first cable fills the component's own row; every further cable gets a
    // row of its own.
    bool used = false;
    // `used` goes in twice: its current value says whether the point must add a row, and the
    // reference reports whether a row was filled. If input 2 is the first to set it, inputs 0 to 2
    // are all offered the component's entry; from input 3 on the points get null and true.
    for (int i = 0; i < vinputBound(); ++i)
        if (auto* point = inputPoints[i])
            point->VfillBOMList (used ? nullptr : entry, used, used, list, false, equipmentCounter, cableCounter);

    // No cable feeds the row: the cable counter it copied belongs to the last
    // cable of an earlier component, which the row must not claim.
    if (! used)
    {
        entry->inputConnection = "None";
        entry->cableNumber = 0;
    }
}

bool VConnectivityComponent::VsetModifiedWithChildren (bool flag)
{
    // The result is true when the flag changed on the component or on at least one of its points.
    bool changed = VsetModifiedFlag (flag);
    for (int i = 0; i < vinputBound(); ++i)
        if (auto* point = inputPoints[i])
            changed = point->VsetModifiedWithChildren (flag) || changed;
    for (int i = 0; i < voutputBound(); ++i)
        if (auto* point = outputPoints[i])
            changed = point->VsetModifiedWithChildren (flag) || changed;
    return changed;
}

// Cuts the links point by point, while the points, their positions and the counts stay as they
// are.
void VConnectivityComponent::VdisconnectAll()
{
    for (int i = 0; i < vinputBound(); ++i)
        if (auto* point = inputPoints[i])
            point->VdisconnectAll();
    for (int i = 0; i < voutputBound(); ++i)
        if (auto* point = outputPoints[i])
            point->VdisconnectAll();
}

void VConnectivityComponent::VsetParentComponent (VComponent* component)
{
    VNamedComponent::VsetParentComponent (component);
    // The points receive the component's own parent, not the component. They have to be told on
    // each change, or they would go on naming the earlier parent.
    for (int i = 0; i < vinputBound(); ++i)
        if (auto* point = inputPoints[i])
            point->VsetParentComponent (component);
    for (int i = 0; i < voutputBound(); ++i)
        if (auto* point = outputPoints[i])
            point->VsetParentComponent (component);
}

//==============================================================================
bool VConnectivityComponent::VgenerateDXF (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                           int* handleCounter)
{
    if (! VSizableComponent::VgenerateDXF (stream, origin, secondPoint, handleCounter))
        return false;

    // DXF heights grow upwards, so the component's y is subtracted. With origin y 1000 and
    // component y 100 the first row lies at 863, and each further row is 10 lower, so the third is
    // at 843. A missing point leaves its row empty, as `i` still advances.
    const int firstY = origin.y - VgetY() - 37;
    const juce::Point<int> size (VgetWidth(), VgetHeight());
    for (int i = 0; i < vinputBound(); ++i)
        if (auto* point = inputPoints[i])
            if (! point->VgenerateDXF (stream, { origin.x + VgetX() + 2, firstY - 10 * i }, size, handleCounter))
                return false;
    // Inputs start 2 units inside the left edge and outputs 15 units before the right one. With
    // origin x 0, component x 50 and width 120, inputs are drawn at 52 and outputs at 155.
    for (int i = 0; i < voutputBound(); ++i)
        if (auto* point = outputPoints[i])
            if (! point->VgenerateDXF (stream, { origin.x + VgetX() + VgetWidth() - 15, firstY - 10 * i }, size, handleCounter))
                return false;
    return true;
}

bool VConnectivityComponent::VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin,
                                                     juce::Point<int> secondPoint, int* handleCounter, uint32_t)
{
    // The caller's colour is ignored and a fixed one is passed on.
    return VNamedComponent::VgenerateDXFWithColour (stream, origin, secondPoint, handleCounter, 0xff000000u);
}

//==============================================================================
bool VConnectivityComponent::VconnectInputPoint (int index, VLink* link)
{
    // The index may name any kind of point in the input list, in-out points included; the point
    // itself decides whether it takes the link. That refusal is returned but not logged here.
    auto* point = VgetInputPoint (index);
    if (point == nullptr)
    {
        logError ("VConnectivityComponent::VconnectInputPoint: Error conencting Input Point index:" + juce::String (index)
                  + " Available Points:" + juce::String (inputPoints.size()));
        return false;
    }
    return point->VaddInputLink (link);
}

bool VConnectivityComponent::VconnectInOutDestPoint (int index, VLink* link)
{
    auto* point = VgetInputPoint (index);
    // In-out points share the input list with plain inputs, so the kind has to be checked: the
    // same index may well name an input that has no in-out links.
    if (point == nullptr || point->VgetPointKind() != VIO::inOutKind)
    {
        logError ("VConnectivityComponent::VconnectInOutDestPoint: Error conencting Output Point index:" + juce::String (index));
        return false;
    }
    return point->VaddInOutDestLink (link);
}

bool VConnectivityComponent::VdisconnectInputPoint (int index, VLink* link)
{
    auto* point = VgetInputPoint (index);
    // A missing point and a link that the point could not remove end alike, with a log entry and
    // false.
    if (point == nullptr || ! point->VremoveInputLink (link))
    {
        logError ("VConnectivityComponent::VdisconnectInputPoint: Error disconnecting Input Point index:" + juce::String (index));
        return false;
    }
    return true;
}

bool VConnectivityComponent::VdisconnectOutputPoint (int index, VLink* link)
{
    auto* point = VgetOutputPoint (index);
    // The index counts in the output list here, so this method does not reach in-out points.
    if (point == nullptr || ! point->VremoveOutputLink (link))
    {
        logError ("VConnectivityComponent::VdisconnectOutputPoint: Error disconnecting Output Point index:" + juce::String (index));
        return false;
    }
    return true;
}

bool VConnectivityComponent::VdisconnectInOutSourcePoint (int index, VLink* link)
{
    auto* point = VgetInputPoint (index);
    // The tests run from left to right: the removal is tried when the point exists and is in-out,
    // so a refused call changes no other kind of point.
    if (point == nullptr || point->VgetPointKind() != VIO::inOutKind || ! point->VremoveInOutSourceLink (link))
    {
        logError ("VConnectivityComponent::VdisconnectInOutSourcePoint: Error disconnecting InOut Source Point index:"
                  + juce::String (index));
        return false;
    }
    return true;
}

bool VConnectivityComponent::VdisconnectInOutDestPoint (int index, VLink* link)
{
    auto* point = VgetInputPoint (index);
    // Removes the link from the destination side, where `VdisconnectInOutSourcePoint` does so from
    // the source side; each handles one end.
    if (point == nullptr || point->VgetPointKind() != VIO::inOutKind || ! point->VremoveInOutDestLink (link))
    {
        logError ("VConnectivityComponent::VdisconnectInOutDestPoint: Error disconnecting InOut Source Point index:"
                  + juce::String (index));
        return false;
    }
    return true;
}

void VConnectivityComponent::VgetInputPointNames (int firstIndex, juce::Array<const juce::String*>& names) const
{
    // Runs to the count and not to the list size, adding null for a missing point, so that entry k
    // belongs to point `firstIndex` + k. With `firstIndex` 2 and a count of 5 it adds three
    // entries. The pointers lead to the points' own labels and must not be used after a point is
    // deleted.
    for (int i = juce::jmax (0, firstIndex); i < juce::jmin ((int) inputCount, maxPoints); ++i)
        names.add (i < inputPoints.size() && inputPoints[i] != nullptr ? &inputPoints[i]->VgetDisplayLabel() : nullptr);
}

void VConnectivityComponent::VgetOutputPointNames (int firstIndex, juce::Array<const juce::String*>& names) const
{
    // Works like the input version, with null as the placeholder for a missing output.
    for (int i = juce::jmax (0, firstIndex); i < juce::jmin ((int) outputCount, maxPoints); ++i)
        names.add (i < outputPoints.size() && outputPoints[i] != nullptr ? &outputPoints[i]->VgetDisplayLabel() : nullptr);
}

//==============================================================================
bool VConnectivityComponent::VreConnectComponentLinks()
{
    // A failure is remembered but does not end the loops, so the other points still get their
    // links and each failing point is logged.
    bool ok = true;
    for (int i = 0; i < juce::jmin ((int) outputCount, outputPoints.size()); ++i)
    {
        auto* point = outputPoints[i];
        if (point == nullptr || point->VreConnectIOLinks())
            continue;
        logError ("VConnectivityComponent::VreConnectComponentLinks: Error conencting Output Point index:" + juce::String (i));
        ok = false;
    }
    // The input list needs this pass too, because its in-out points can be the source of links.
    for (int i = 0; i < juce::jmin ((int) inputCount, inputPoints.size()); ++i)
    {
        auto* point = inputPoints[i];
        if (point == nullptr || point->VreConnectIOLinks())
            continue;
        logError ("VConnectivityComponent::VreConnectComponentLinks: Error conencting Input Point index:" + juce::String (i));
        ok = false;
    }

    // An output point in the input list (a damaged file) refuses the links aimed at it;
    // it would also be written back as an output and move lists on the next load, so
    // the document is refused even when no link names it.
    for (int i = 0; i < juce::jmin ((int) inputCount, inputPoints.size(), maxPoints); ++i)
    {
        auto* point = inputPoints[i];
        if (point == nullptr || point->VgetPointKind() != VIO::outputKind)
            continue;
        logError ("VConnectivityComponent::VreConnectComponentLinks: Output point in the input list, Input Point index:"
                  + juce::String (i));
        ok = false;
    }
    return ok;
}

bool VConnectivityComponent::VreConnectComponentLinksFromPastedObjects (VConnectivityComponent* source,
                                                                        const juce::Array<uint16_t>& oldIDs,
                                                                        const juce::Array<uint16_t>& newIDs, int dx, int dy)
{
    if (source == nullptr)
        return false;

    bool ok = true;
    auto pass = [&] (bool inputs, const char* text)
    {
        const auto& theirs = source->vgetList (inputs);
        const auto& mine = vgetList (inputs);
        // Takes the smallest of both counts and both list sizes. If the source has 8 points and
        // this component 6, the first 6 are paired and the rest are ignored.
        const int bound = juce::jmin ((int) (inputs ? source->inputCount : source->outputCount), theirs.size(),
                                      (int) (inputs ? inputCount : outputCount), mine.size());
        for (int i = 0; i < bound; ++i)
        {
            auto* from = theirs[i];
            auto* to = mine[i];
            // A source point without links has nothing to pass on, so it is not an error.
            if (from == nullptr || to == nullptr || ! from->VisConnected())
                continue;
            if (! to->VreConnectIOLinksFromPastedObjects (from, oldIDs, newIDs, dx, dy))
            {
                logError (text + juce::String (i));
                ok = false;
            }
        }
    };
    // Outputs go before inputs, the same order as in `VreConnectComponentLinks`.
    pass (false, "VConnectivityComponent::VreConnectComponentLinksFromPastedObjects: Error conencting Output Point index:");
    pass (true, "VConnectivityComponent::VreConnectComponentLinksFromPastedObjects: Error conencting Input Point index:");
    return ok;
}

VLink* VConnectivityComponent::VfindOutputLink (uint16_t objectID, int32_t sourceIndex, uint16_t destinationID,
                                                int32_t destinationIndex) const
{
    // Links are looked up at their source, so an ID other than this component's own gives null.
    if (objectID != VgetObjectID() || sourceIndex < 0 || sourceIndex > outputCount || sourceIndex >= outputPoints.size())
        return nullptr;
    auto* point = outputPoints[sourceIndex];
    return point != nullptr ? point->VfindOutputLinkTo (destinationID, destinationIndex) : nullptr;
}

VLink* VConnectivityComponent::VfindInOutLink (uint16_t objectID, int32_t sourceIndex, uint16_t destinationID,
                                               int32_t destinationIndex) const
{
    if (objectID != VgetObjectID() || sourceIndex < 0 || sourceIndex > inputCount || sourceIndex >= inputPoints.size())
        return nullptr;
    // The source of an in-out link is a point in the input list, so `sourceIndex` counts there and
    // not among the outputs.
    auto* point = inputPoints[sourceIndex];
    return point != nullptr ? point->VfindInOutSourceLinkTo (destinationID, destinationIndex) : nullptr;
}

bool VConnectivityComponent::VcheckLinkTagName (const juce::String& name, const VBaseObject* exceptedPoint) const
{
    for (int i = 0; i < voutputBound(); ++i)
    {
        auto* point = outputPoints[i];
        // The excepted point is not asked, so a name already used there does not count against
        // itself.
        if (point == nullptr || point == exceptedPoint)
            continue;
        if (! point->VcheckLinkTagName (name))
            return false;
    }
    return true;
}

//==============================================================================
VIO* VConnectivityComponent::VgetInputPoint (int index) const
{
    // Tests against the list and not the count, so an index below the count can still give null.
    // Callers have to check the result.
    return index >= 0 && index < inputPoints.size() ? inputPoints[index] : nullptr;
}

VIO* VConnectivityComponent::VgetOutputPoint (int index) const
{
    return index >= 0 && index < outputPoints.size() ? outputPoints[index] : nullptr;
}

void VConnectivityComponent::VnumberDanteIndexes()
{
    for (auto* list : { &inputPoints, &outputPoints })
    {
        // Each list has its own numbering from 0, and points without a Dante index use up no
        // number. If inputs 0 and 2 have one and input 1 has none, they get 0 and 1, and the first
        // such output gets 0 again.
        int next = 0;
        for (int i = 0; i < juce::jmin (list->size(), maxPoints); ++i)
            if (auto* point = (*list)[i])
                if (point->VhasDanteIndex())
                    point->VsetDanteIndex (next++);
    }
}

// Replaces the entry without deleting the point that was there, so the caller has to clear an
// occupied position first. A position beyond the end appends: in a list of 3, position 5 lands at
// 3. Points therefore have to be added in ascending order.
void VConnectivityComponent::vsetPointAt (bool inputList, int position, VIO* point)
{
    auto& list = vgetList (inputList);
    if (position < list.size())
        list.set (position, point);
    else
        list.add (point);
}

void VConnectivityComponent::vdeletePointAt (bool inputList, int position)
{
    auto& list = vgetList (inputList);
    if (auto* point = list[position])
    {
        // The links are cut while the point still exists, and its entry is cleared before the
        // delete, so the list never holds a pointer to a deleted point. The empty entry stays,
        // which keeps the indexes of the other points.
        point->VdisconnectAll();
        list.set (position, nullptr);
        delete point;
    }
}

void VConnectivityComponent::vremovePosition (bool inputList, int position)
{
    vdeletePointAt (inputList, position);
    // Closes the gap that `vdeletePointAt` leaves, so later points move down by one: removing
    // position 2 of 5 turns 3 and 4 into 2 and 3. The counts are not changed here.
    vgetList (inputList).remove (position);
}
