/*
 * Builds a device's input and output points from the I/O cards fitted in it and keeps both in
 * step. Cards come from the device definition, a loaded file or an edit; the name stored beside an
 * option or network card is what a missing card is created from. After a change the rebuild walks
 * the cards type by type, takes over old points that still fit so that their links survive, and
 * deletes the rest. Card setters store card and name first, rebuild next and call the change hook
 * last. The remaining code checks point limits and sampling-rate modes, serves the property rows
 * and draws the slot marks.
 */
#include "model/cards/VCardConnectivityComponent.h"

#include "core/VAlertHelpers.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/connectivity/VIO.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VIOBoardDefinition.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"
#include "texts/VTextTables.h"
#include "export/dxf/VDXFEntityWriter.h"

namespace
{
// `pointTotals` is cleared and copied as one flat run of 21 * 3 = 63 values, so this number must
// agree with the array's first dimension.
constexpr int numPointTypes = 21;
// The cap holds for each of the two lists; inputs and in/outs share the input list and therefore
// one cap.
constexpr int maxPointsPerList = 256;
// A point's object type ID is this base plus its point type: type 5 gives 280005.
constexpr int pointObjectTypeBase = 280000;
constexpr uint32_t slotMarkColour = 0xFF6060FFu;

/** Property rows of the master card counts: type slot and kind of each row 96..108. */
struct MasterRow
{
    // A type slot is a card's own numbering and `VDeviceIOCard::VgetPointType` turns it into a
    // point type; the two must not be mixed.
    int typeSlot;
    int kind;
};

// Indexed by row minus 96, so the order is fixed: row 102 is entry 6, the outputs of type slot 0,
// and row 107 is entry 11, the inputs of type slot 1. Adding a row means changing `lastMasterRow`
// too.
constexpr MasterRow masterRows[] = {
    { 6, VDeviceIOCard::inOut },  { 7, VDeviceIOCard::inOut },  { 8, VDeviceIOCard::inOut },
    { 9, VDeviceIOCard::inOut },  { 11, VDeviceIOCard::inOut }, { 0, VDeviceIOCard::input },
    { 0, VDeviceIOCard::output }, { 2, VDeviceIOCard::input },  { 2, VDeviceIOCard::output },
    { 4, VDeviceIOCard::input },  { 4, VDeviceIOCard::output }, { 1, VDeviceIOCard::input },
    { 1, VDeviceIOCard::output }
};

constexpr int firstMasterRow = 96;
constexpr int lastMasterRow = 108;
// Entry 4 of the table, type slot 11; `VfillObjectProperties` sets no value for this row.
constexpr int usbMasterRow = 100;
constexpr int firstDanteMasterRow = 107;
// Slot s has row 114 + s, so the slots take `numOptionSlots` consecutive rows from here.
constexpr int firstSlotRow = 114;
constexpr int danteOptionRow = 162;
// The three point-count rows must stay consecutive and in this order: `VupdateObjectProperty`
// accepts them as a range and takes the last one as the network control row.
constexpr int dantePointsRow = 184;
constexpr int networkLogicPointsRow = 185;
constexpr int networkControlPointsRow = 186;

// Null for an empty name and for a definition that is not an I/O board. Callers take null as "no
// card can be made".
VIOBoardDefinition* findBoard (const juce::String& name)
{
    if (name.isEmpty())
        return nullptr;
    return dynamic_cast<VIOBoardDefinition*> (VDefinitionLibraryManager::VgetInstance().VgetDefinition (name));
}

// `noCard` gives null like an unknown ID, so setting a card by `noCard` empties its place through
// the same path as fitting one.
VIOBoardDefinition* findBoard (int32_t definitionID)
{
    if (definitionID <= 0 || definitionID == VCardConnectivityComponent::noCard)
        return nullptr;
    return dynamic_cast<VIOBoardDefinition*> (VDefinitionLibraryManager::VgetInstance().VgetDefinition (definitionID));
}

/** The definition name of a card, empty without a card or definition. */
juce::String cardDefinitionName (const VDeviceIOCard* card)
{
    if (card == nullptr || card->VgetBoardDefinition() == nullptr)
        return {};
    return card->VgetBoardDefinition()->VgetName();
}

// The change hooks get `noCard`, not 0, for an empty place.
int32_t cardModuleID (const VDeviceIOCard* card)
{
    return card != nullptr ? card->VgetCardModuleID() : VCardConnectivityComponent::noCard;
}

int32_t cardNumberOfPoints (const VDeviceIOCard* card)
{
    return card != nullptr ? card->VgetNumberOfPoints() : 0;
}

juce::String messageText (int number)
{
    return VUtility::VgetMessageText (number);
}

juce::Array<int32_t> toInt32 (const juce::Array<int>& values)
{
    juce::Array<int32_t> result;
    for (auto v : values)
        result.add ((int32_t) v);
    return result;
}
} // namespace

//==============================================================================
VCardConnectivityComponent::VCardConnectivityComponent() = default;

VCardConnectivityComponent::~VCardConnectivityComponent()
{
    // The cards were created with this component as their parent, so they are deleted while it is
    // still whole, before its members and base class are taken down.
    vdeleteAllCards();
}

void VCardConnectivityComponent::vdeleteAllCards()
{
    masterCard.reset();
    danteCard.reset();
    networkLogicCard.reset();
    networkControlCard.reset();
    for (auto& card : optionCards)
        card.reset();
}

VMarwenDeviceDefinition* VCardConnectivityComponent::vgetDeviceDefinition() const
{
    // Null without a definition or with one of another kind; every caller here tests for it.
    return dynamic_cast<VMarwenDeviceDefinition*> (VgetDefinition());
}

int VCardConnectivityComponent::vgetSettingIndex()
{
    // The result picks one of the device's card lists, so a value outside 0 to 2 falls back to the
    // first: 2 stays 2, while 3 and -1 give 0.
    const auto setting = VgetSamplingRate();
    return setting >= 0 && setting <= 2 ? (int) setting : 0;
}

VCardConnectivityComponent::CardPtr VCardConnectivityComponent::vcreateCard (VIOBoardDefinition* definition)
{
    if (definition == nullptr)
        return {};

    // The new object stays in the smart pointer until it has proved to be a card, so an object of
    // another type is deleted on the early return. Only then does ownership pass to the returned
    // pointer.
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (definition->VgetDefinitionID(), this, definition));
    if (dynamic_cast<VDeviceIOCard*> (object.get()) == nullptr)
        return {};
    return CardPtr (static_cast<VDeviceIOCard*> (object.release()));
}

VCardConnectivityComponent::CardPtr VCardConnectivityComponent::vcreateCardFromName (const juce::String& name)
{
    return vcreateCard (findBoard (name));
}

//==============================================================================
void VCardConnectivityComponent::VobjectInitialize()
{
    // The component may have been in use before. `vreGenerateIOOptionCardObject` creates a card
    // only where none exists, so a card left here would outlive the reset of its name.
    vdeleteAllCards();
    danteOptionName = {};
    networkLogicCardName = {};
    networkControlCardName = {};
    for (auto& name : optionCardNames)
        name = {};
    dantePointCount = networkLogicPointCount = networkControlPointCount = 0;
    danteRange = networkLogicRange = networkControlRange = {};
    // Clears the two-dimensional table as one run of 63 values, which works because the rows of an
    // array lie next to each other.
    std::fill (&pointTotals[0][0], &pointTotals[0][0] + numPointTypes * 3, 0);
    danteCountsEditable = false;

    VConnectivityComponent::VobjectInitialize();

    if (auto* device = vgetDeviceDefinition())
    {
        const auto& masterName = device->VgetMasterIOCard();
        if (masterName.isNotEmpty())
        {
            if (auto* board = findBoard (masterName))
                masterCard = vcreateCard (board);
            else
                VUtility::VlogMessageString (1, "VCardConnectivityComponent::VobjectInitialize: Unknown master card definition :"
                                                    + masterName);
        }

        // A device without a Dante choice has a fixed card that depends on the sampling setting.
        // Only the name is set here; the card is made from it at the end of the method, as with
        // the two network cards.
        if (! device->VisDanteOptionAvailable())
            danteOptionName = device->VgetDanteDefaultCard (vgetSettingIndex());

        if (device->VisNetworkGPIOAvailable())
        {
            networkLogicCardName = device->VgetNetworkLogicType();
            networkControlCardName = device->VgetNetworkVoltageType();
        }

        if (device->VisIOCardConfigurable() && device->VgetIOCardMax() != 0)
        {
            // The definition's slot count is not trusted as an array bound: more than
            // `numOptionSlots` is cut to it and a negative number gives no slots.
            const int slots = juce::jlimit (0, numOptionSlots, device->VgetIOCardMax());
            for (int s = 0; s < slots; ++s)
            {
                const auto& name = device->VgetFixedIOCard (s);
                if (name.isEmpty())
                    continue;
                // The name is stored before the board is looked up, so a card the library does not
                // know leaves its slot empty but keeps its name, which `VsaveXMLAttribute` still
                // writes.
                optionCardNames[(size_t) s] = name;
                if (auto* board = findBoard (name))
                    optionCards[(size_t) s] = vcreateCard (board);
                else
                    VUtility::VlogMessageString (1, "VCardConnectivityComponent::VobjectInitialize: Unknown IO card definition :"
                                                        + name + " for IO Slot #:" + juce::String (s));
            }
        }
    }
    else
    {
        VUtility::VlogMessageString (1, "VCardConnectivityComponent::VobjectInitialize: Cannot obtain Device Definition for ID :"
                                            + juce::String (VgetObjectTypeID()));
    }

    // Creates the Dante and network cards from the names set above; option slots filled by the
    // loop already have their card and are passed over.
    vreGenerateIOOptionCardObject();
}

void VCardConnectivityComponent::vreGenerateIOOptionCardObject()
{
    danteRange = networkLogicRange = networkControlRange = {};

    // Holds references to the members, so that the loop below fills the component's own cards and
    // ranges; the names are read at that moment, not copied.
    struct NetworkCard
    {
        const juce::String& name;
        CardPtr& card;
        Range& range;
        const char* kind;
    };
    NetworkCard networkCards[] = {
        { danteOptionName, danteCard, danteRange, "dante option" },
        { networkLogicCardName, networkLogicCard, networkLogicRange, "network logic option" },
        { networkControlCardName, networkControlCard, networkControlRange, "network control option" },
    };

    for (auto& n : networkCards)
    {
        // A place that has its card already is left alone, so the method can run again without
        // replacing cards or what was set in them.
        if (n.name.isEmpty() || n.card != nullptr)
            continue;
        auto* board = findBoard (n.name);
        if (board == nullptr)
        {
            VUtility::VlogMessageString (1, juce::String ("VCardConnectivityComponent::vreGenerateIOOptionCardObject: Unknown ")
                                                + n.kind + " card definition :" + n.name);
            // An unknown name costs only its own card; the loop goes on with the others.
            continue;
        }
        n.card = vcreateCard (board);
        if (n.card != nullptr)
            n.range = { board->VgetMinNumberOfPoints(), board->VgetNumberOfPoints() };
    }

    // Runs over all slots, not just those the definition counts, because the names may come from a
    // file. A name that `VobjectInitialize` could not resolve is tried once more here.
    for (int s = 0; s < numOptionSlots; ++s)
    {
        const auto& name = optionCardNames[(size_t) s];
        if (name.isEmpty() || optionCards[(size_t) s] != nullptr)
            continue;
        if (auto* board = findBoard (name))
            optionCards[(size_t) s] = vcreateCard (board);
        else
            VUtility::VlogMessageString (1, "VCardConnectivityComponent::vreGenerateIOOptionCardObject: Unknown IO card definition :"
                                                + name + " for IO Slot #:" + juce::String (s));
    }
}

void VCardConnectivityComponent::vdropCardsNotMatchingTheirNames()
{
    // A device is initialised with its default cards before a file is read into it;
    // a card whose slot the file names differently (or leaves empty) must go, or the
    // default card would stand in for the saved one.
    auto drop = [] (CardPtr& card, const juce::String& name) {
        // With default card "A" in a slot, a file naming "B" drops it and B is created later; a
        // file without a name for the slot leaves it empty. A card without a board definition
        // compares as "".
        if (card != nullptr && cardDefinitionName (card.get()) != name)
            card.reset();
    };
    drop (danteCard, danteOptionName);
    drop (networkLogicCard, networkLogicCardName);
    drop (networkControlCard, networkControlCardName);
    for (int s = 0; s < numOptionSlots; ++s)
        drop (optionCards[(size_t) s], optionCardNames[(size_t) s]);
}

//==============================================================================
int32_t VCardConnectivityComponent::vclampCount (int32_t count, const VDeviceIOCard* card) noexcept
{
    // Without a card there is no range to apply, so the count passes unchanged. For a card that
    // takes 8 to 64 points, 4 becomes 8, 100 becomes 64 and 32 stays.
    if (card == nullptr)
        return count;
    if (count < card->VgetMinNumberOfPoints())
        return card->VgetMinNumberOfPoints();
    if (count > card->VgetNumberOfPoints())
        return card->VgetNumberOfPoints();
    return count;
}

bool VCardConnectivityComponent::vconstructOneCard (VDeviceIOCard* card, int32_t limit, int32_t slotNumber, int typeSlot,
                                                    PointList& oldInputs, PointList& oldOutputs, PointList& newInputs,
                                                    PointList& newOutputs, int& oldInputPosition, int& oldOutputPosition)
{
    if (card == nullptr)
        return true;

    // In/out points go into the input list, after the inputs of the same card and type, and so
    // share its old position and new count. Both counts start at the lists' sizes, where the
    // previous card stopped.
    const int pointType = VDeviceIOCard::VgetPointType (typeSlot);
    int newInputCount = newInputs.size();
    int newOutputCount = newOutputs.size();

    // The chain stops at the first refusal, so the kinds after it are not built for this card.
    return VconstructCardIOPoints (card, limit, slotNumber, typeSlot, pointType, VDeviceIOCard::input, oldInputs,
                                   newInputs, oldInputPosition, newInputCount)
        && VconstructCardIOPoints (card, limit, slotNumber, typeSlot, pointType, VDeviceIOCard::inOut, oldInputs,
                                   newInputs, oldInputPosition, newInputCount)
        && VconstructCardIOPoints (card, limit, slotNumber, typeSlot, pointType, VDeviceIOCard::output, oldOutputs,
                                   newOutputs, oldOutputPosition, newOutputCount);
}

bool VCardConnectivityComponent::vconstructAllCards (int typeSlot, PointList& oldInputs, PointList& oldOutputs,
                                                     PointList& newInputs, PointList& newOutputs,
                                                     int& oldInputPosition, int& oldOutputPosition)
{
    // The order of the calls below (master, Dante, network logic, network control, slots) decides
    // the order of the points within a type. It must stay the same from one rebuild to the next,
    // because an old point is taken over only when the walk meets it at its position.
    auto construct = [&] (VDeviceIOCard* card, int32_t limit, int32_t slotNumber) {
        return vconstructOneCard (card, limit, slotNumber, typeSlot, oldInputs, oldOutputs, newInputs, newOutputs,
                                  oldInputPosition, oldOutputPosition);
    };

    // The first -1 means no point limit, the second that the card sits in no option slot;
    // `vdrawSlotMarks` draws nothing for points marked so.
    if (! construct (masterCard.get(), -1, -1))
    {
        VUtility::VlogMessage (1, "VCardConnectivityComponent::VreConstructIOPointsFromDefinition: Error constructing Master Card!");
        return false;
    }

    // The clamped count is written back, so a count left from a larger card or read from a file
    // settles at what this card takes: 100 on a card of at most 64 is stored as 64. Repeating this
    // for each type slot changes nothing more.
    dantePointCount = vclampCount (dantePointCount, danteCard.get());
    if (! construct (danteCard.get(), dantePointCount, -1))
    {
        VUtility::VlogMessageString (1, "VCardConnectivityComponent::VreConstructIOPointsFromDefinition: Error constructing Dante option card:"
                                            + danteOptionName);
        return false;
    }

    networkLogicPointCount = vclampCount (networkLogicPointCount, networkLogicCard.get());
    if (! construct (networkLogicCard.get(), networkLogicPointCount, -1))
    {
        VUtility::VlogMessageString (1, "VCardConnectivityComponent::VreConstructIOPointsFromDefinition: Error constructing Network Logic option card:"
                                            + networkLogicCardName);
        return false;
    }

    networkControlPointCount = vclampCount (networkControlPointCount, networkControlCard.get());
    if (! construct (networkControlCard.get(), networkControlPointCount, -1))
    {
        VUtility::VlogMessageString (1, "VCardConnectivityComponent::VreConstructIOPointsFromDefinition: Error constructing Network Control option card:"
                                            + networkControlCardName);
        return false;
    }

    for (int s = 0; s < numOptionSlots; ++s)
    {
        // Points carry the slot number from 1, so card 0 marks its points with 1, while the log
        // text below counts from 0.
        if (! construct (optionCards[(size_t) s].get(), -1, s + 1))
        {
            VUtility::VlogMessageString (1, "VCardConnectivityComponent::VreConstructIOPointsFromDefinition: Error constructing IO Card #:"
                                                + juce::String (s));
            return false;
        }
    }
    return true;
}

bool VCardConnectivityComponent::VreConstructIOPointsFromDefinition()
{
    // The walk runs on copies of the point lists: a point taken over leaves an
    // empty entry in the copy, and the old points no card took are collected. The
    // component's own lists stay whole until every dropped point is detached, so
    // that each link of a dropped point finds both its ends at their positions. A
    // loop-back link (an output wired to an input of the same device) would
    // otherwise be deleted while the kept end still lists it.
    PointList oldInputs (vgetList (true));
    PointList oldOutputs (vgetList (false));
    // Old points end up in exactly one of the new lists or in `dropped`; the entry in the copied
    // old list is emptied whenever one is moved.
    PointList newInputs, newOutputs, dropped;
    int oldInputPosition = 0, oldOutputPosition = 0;

    // Collects the old points of this type that no card took over, so that the
    // next type's walk starts past them.
    auto dropUnusedOfType = [&dropped] (PointList& list, int& position, int pointType) {
        // With old points A0 A1 A2 B0 and two points of type A now wanted, the walk takes A0 and
        // A1; this drops A2 and stops at B0. Left in place, A2 would block the position and B0
        // would be rebuilt without its links. Empty entries are stepped over.
        while (position < list.size())
        {
            auto* point = list[position];
            if (point != nullptr && point->VgetObjectTypeID() != pointObjectTypeBase + pointType)
                break;
            if (point != nullptr)
                dropped.add (point);
            list.set (position, nullptr);
            ++position;
        }
    };

    bool built = true;
    // Types are the outer loop and cards the inner one, so points of one type slot from all cards
    // lie together in the lists. `vrenumberPoints` counts within such runs.
    for (int typeSlot = 0; typeSlot < VDeviceIOCard::numTypeSlots && built; ++typeSlot)
    {
        const int pointType = VDeviceIOCard::VgetPointType (typeSlot);
        // `VconstructCardIOPoints` adds to these totals card by card, so they must start from zero
        // before the first card of the type.
        for (auto& total : pointTotals[pointType])
            total = 0;

        built = vconstructAllCards (typeSlot, oldInputs, oldOutputs, newInputs, newOutputs, oldInputPosition,
                                    oldOutputPosition);

        // Also runs after a refused card; the loop condition then ends the walk.
        dropUnusedOfType (oldInputs, oldInputPosition, pointType);
        dropUnusedOfType (oldOutputs, oldOutputPosition, pointType);
    }

    // Whatever is left (points of types no card carries, or everything after a
    // refused hook) goes too, so no point is lost track of.
    for (auto* list : { &oldInputs, &oldOutputs })
        for (auto* point : *list)
            if (point != nullptr)
                dropped.add (point);

    // Links are taken apart for all dropped points before the first is deleted, so a link between
    // two of them is removed while both still exist.
    for (auto* point : dropped)
        point->VdisconnectAll();
    for (auto* point : dropped)
        delete point;

    // The component's lists still hold the deleted points until this swap. Afterwards the local
    // lists hold those stale pointers and merely free their storage; nothing may read them.
    vgetList (true).swapWith (newInputs);
    vgetList (false).swapWith (newOutputs);
    auto& inputs = vgetList (true);
    auto& outputs = vgetList (false);
    // Counts come from the lists as built, which the cap may have kept shorter than the cards' own
    // numbers.
    vsetCounts (inputs.size(), outputs.size());
    vrenumberPoints (inputs);
    vrenumberPoints (outputs);
    VnumberDanteIndexes();
    // Even when false, the lists, counts and numbers agree with each other: the points built
    // before the refusal are kept and every other old point is gone.
    return built;
}

bool VCardConnectivityComponent::VconstructCardIOPoints (VDeviceIOCard* card, int32_t pointLimit, int32_t slotNumber,
                                                         int typeSlot, int pointType, int kind, PointList& oldList,
                                                         PointList& newList, int& oldPosition, int& newCount)
{
    if (card == nullptr)
        return true;

    int32_t n = card->VgetCount (typeSlot, kind);
    // Both 0 and -1 mean no limit, and a limit can only lower the card's number. It applies to
    // each kind separately: with a limit of 16, a card of 64 inputs and 64 outputs gives 16 of
    // each, and one of 8 inputs keeps its 8.
    if (pointLimit != 0 && pointLimit != -1 && pointLimit < n)
        n = pointLimit;
    // Added before any point is made, so the totals tell what the cards carry within the limit,
    // including points the list cap skips below.
    if (pointType >= 0 && pointType < numPointTypes && kind >= 0 && kind < 3)
        pointTotals[pointType][kind] += n;

    const int objectTypeID = pointObjectTypeBase + pointType;

    for (int i = 0; i < n; ++i)
    {
        // Stops this card but returns success, so the walk continues. After 200 inputs, a card
        // with 64 more adds 56 and the last 8 are skipped.
        if (newCount >= maxPointsPerList)
        {
            VUtility::VlogMessage (2, "VCardConnectivityComponent::VconstructCardIOPoints: Exceed max number of points, remaining card points skipped");
            break;
        }

        VIO* point = nullptr;
        auto* old = oldPosition < oldList.size() ? oldList[oldPosition] : nullptr;
        // Type and kind must both match, since inputs and in/outs share a list. On a mismatch the
        // position does not move: a new point is made and the old one waits for a later call or
        // for `dropUnusedOfType`.
        if (old != nullptr && old->VgetObjectTypeID() == objectTypeID && old->VgetPointKind() == kind)
        {
            point = old;
            // Emptying the entry marks the point as taken; otherwise it would also be collected as
            // dropped and deleted while in use.
            oldList.set (oldPosition, nullptr);
            ++oldPosition;
        }
        else
        {
            // An object that is not a point is deleted by the smart pointer, and `continue` skips
            // the count, so no hole appears in the new list.
            std::unique_ptr<VBaseObject> object (vcreateObject (objectTypeID, this));
            point = dynamic_cast<VIO*> (object.get());
            if (point == nullptr)
                continue;
            object.release();
            point->VsetPointKind (kind);
        }

        // The count equals the list's size here, and JUCE's `Array::set` appends at that index.
        newList.set (newCount, point);
        ++newCount;

        // Set for taken-over points as well, since they may now belong to another card. Without a
        // pin name the text is the type name and a number from 1, which restarts for each card and
        // kind.
        auto label = card->VgetPinName (pointType, kind, i);
        if (label.isEmpty())
            label = VIO::VgetPointTypeName (pointType) + " " + juce::String (i + 1);
        point->VsetBaseLabel (label);
        // `vdrawSlotMarks` reads the slot number back from here to find the points of one card.
        point->VsetReservedValue (slotNumber);
    }
    return true;
}

void VCardConnectivityComponent::vrenumberPoints (PointList& list)
{
    // No point has this type ID, so the first point starts a run with ordinal 0.
    int previousType = -1;
    int ordinal = 0;
    for (int i = 0; i < list.size(); ++i)
    {
        auto* point = list[i];
        if (point == nullptr)
            continue;
        // The point number is the position in the whole list, the auxiliary value the position
        // within a run of equal types: types A A B give numbers 0 1 2 and ordinals 0 1 0.
        point->VsetPointNumber (i);
        const int type = point->VgetObjectTypeID();
        ordinal = type == previousType ? ordinal + 1 : 0;
        previousType = type;
        point->VsetAuxValue (ordinal);
    }
}

//==============================================================================
void VCardConnectivityComponent::VobjectClone (VBaseObject* target, bool deep)
{
    if (auto* other = dynamic_cast<VCardConnectivityComponent*> (target))
    {
        other->danteCountsEditable = danteCountsEditable;

        // With `keepWhenAbsent` the target keeps its own card where the source has none; without
        // it the target's card is deleted.
        auto copyCard = [other] (const CardPtr& source, CardPtr& destination, bool keepWhenAbsent) {
            if (source == nullptr)
            {
                if (! keepWhenAbsent)
                    destination.reset();
                return;
            }
            // Created without parent or definition; the target becomes the parent before the
            // contents are cloned. If the new object is not a card, the target's existing card
            // stays.
            std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (source->VgetObjectTypeID(), nullptr, nullptr));
            auto* card = dynamic_cast<VDeviceIOCard*> (object.get());
            if (card == nullptr)
                return;
            object.release();
            destination.reset (card);
            card->VsetParent (other);
            source->VobjectClone (card, true);
        };

        copyCard (masterCard, other->masterCard, true);
        copyCard (danteCard, other->danteCard, true);
        copyCard (networkLogicCard, other->networkLogicCard, true);
        copyCard (networkControlCard, other->networkControlCard, true);
        // Slots are emptied where the source is empty, so that the target's cards agree with the
        // slot names copied below.
        for (int s = 0; s < numOptionSlots; ++s)
            copyCard (optionCards[(size_t) s], other->optionCards[(size_t) s], false);

        other->danteOptionName = danteOptionName;
        other->networkLogicCardName = networkLogicCardName;
        other->networkControlCardName = networkControlCardName;
        other->optionCardNames = optionCardNames;
        other->dantePointCount = dantePointCount;
        other->networkLogicPointCount = networkLogicPointCount;
        other->networkControlPointCount = networkControlPointCount;
        // Copies the whole table as one run of 63 values, in the same way as `VobjectInitialize`
        // clears it.
        std::copy (&pointTotals[0][0], &pointTotals[0][0] + numPointTypes * 3, &other->pointTotals[0][0]);
        other->danteRange = danteRange;
        other->networkLogicRange = networkLogicRange;
        other->networkControlRange = networkControlRange;
    }
    else
    {
        VUtility::VlogMessage (1, "VCardConnectivityComponent::VobjectClone: Invalid object type!");
    }

    VConnectivityComponent::VobjectClone (target, deep);
}

//==============================================================================
bool VCardConnectivityComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VConnectivityComponent::VloadXMLAttribute (element))
        return false;

    // The points are rebuilt from the cards by VloadXML, not by the connectivity load.
    vsetChannelOffsets (VgetInputOffset(), VgetOutputOffset());

    if (auto* device = vgetDeviceDefinition())
    {
        // A missing attribute reads as "", which is how an empty slot is stored:
        // `VsaveXMLAttribute` writes no name for it.
        if (device->VisIOCardConfigurable())
            for (int s = 0; s < numOptionSlots; ++s)
                optionCardNames[(size_t) s] = element.getStringAttribute ("CARD_NAME_" + juce::String (s));

        // Without a Dante choice the file is not asked; the definition's card for the current
        // sampling setting applies, and the save leaves the name out likewise.
        if (device->VisDanteOptionAvailable())
            danteOptionName = element.getStringAttribute ("DANTE_OPTION_NAME");
        else
            danteOptionName = device->VgetDanteDefaultCard (vgetSettingIndex());

        if (device->VisNetworkGPIOAvailable())
        {
            networkLogicCardName = device->VgetNetworkLogicType();
            networkControlCardName = device->VgetNetworkVoltageType();
        }

        // Must come before the cards are created, because `vreGenerateIOOptionCardObject` passes
        // over every place that still has a card.
        vdropCardsNotMatchingTheirNames();
    }

    vreGenerateIOOptionCardObject();

    // Read after the cards are created, since the defaults come from the ranges found there: the
    // maximum for Dante, the minimum for the network cards. The values are not checked here; the
    // rebuild clamps them to the card.
    dantePointCount = VXmlAttribute::VreadInt (element, "DANTE_NUM_PTS", danteRange.maximum);
    networkLogicPointCount = VXmlAttribute::VreadInt (element, "NET_LOGIC_NUM_PTS", networkLogicRange.minimum);
    networkControlPointCount = VXmlAttribute::VreadInt (element, "NET_CONTROL_NUM_PTS", networkControlRange.minimum);
    return true;
}

bool VCardConnectivityComponent::VloadXML (const juce::XmlElement& element)
{
    if (! VConnectivityComponent::VloadXML (element))
        return false;

    // A configurable master card keeps its counts in a child element of its own. A file without
    // that element leaves the card as it was and is not an error.
    if (masterCard != nullptr && masterCard->VisConfigurable())
        if (auto* cardElement = element.getChildByName ("DEVICE_IO_CARD"))
            if (! masterCard->VloadXML (*cardElement))
                return false;

    // Comes after the master card's counts are read, because the number of points follows from
    // them. A refused rebuild does not fail the load.
    VreConstructIOPointsFromDefinition();
    return true;
}

bool VCardConnectivityComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VConnectivityComponent::VsaveXMLAttribute (stream, contextA, contextB))
        return false;

    if (auto* device = vgetDeviceDefinition())
    {
        // Names are written under the same conditions as `VloadXMLAttribute` reads them, numbered
        // from 0: slot 2 goes to CARD_NAME_2.
        if (device->VisIOCardConfigurable())
            for (int s = 0; s < numOptionSlots; ++s)
                if (optionCardNames[(size_t) s].isNotEmpty()
                    && ! VXmlAttribute::VwriteEscaped (stream, "CARD_NAME_" + juce::String (s), optionCardNames[(size_t) s]))
                    return false;

        if (device->VisDanteOptionAvailable() && danteOptionName.isNotEmpty()
            && ! VXmlAttribute::VwriteEscaped (stream, "DANTE_OPTION_NAME", danteOptionName))
            return false;
    }

    // A count of 0 writes nothing and succeeds; on loading, the default from the card's range
    // takes its place.
    auto writeCount = [&stream] (const char* name, int32_t count) {
        return count == 0 || VXmlAttribute::VwriteInt (stream, name, count);
    };
    return writeCount ("DANTE_NUM_PTS", dantePointCount)
        && writeCount ("NET_LOGIC_NUM_PTS", networkLogicPointCount)
        && writeCount ("NET_CONTROL_NUM_PTS", networkControlPointCount);
}

bool VCardConnectivityComponent::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    if (! VConnectivityComponent::VsaveXML (stream, mode, contextA, contextB))
        return false;
    // Written only when configurable, matching `VloadXML`; any other master card follows from the
    // device definition.
    if (masterCard != nullptr && masterCard->VisConfigurable())
        return masterCard->VsaveXML (stream, mode, contextA, contextB);
    return true;
}

//==============================================================================
bool VCardConnectivityComponent::VsetCustomMasterCardConfig (const VDeviceIOCard::Counts& inputs,
                                                             const VDeviceIOCard::Counts& inOuts,
                                                             const VDeviceIOCard::Counts& outputs)
{
    auto* board = findBoard ((int32_t) customMasterCardID);
    if (board == nullptr)
    {
        VUtility::VlogMessage (1, "VCardConnectivityComponent::VsetCustomMasterCardConfig: Cannot obtain custom master card definition");
        return false;
    }

    // Built in a local pointer first, so a failure up to this point leaves the present master card
    // and its points untouched.
    auto card = vcreateCard (board);
    if (card == nullptr)
    {
        VUtility::VlogMessage (1, "VCardConnectivityComponent::VsetCustomMasterCardConfig: Cannot obtain custom master card definition");
        return false;
    }
    masterCard = std::move (card);

    const bool applied = masterCard->VsetCustomCardConfig (inputs, inOuts, outputs);
    // Counts the card refuses skip the rebuild. The former master card is already gone by now,
    // whichever result follows.
    if (! applied || ! VreConstructIOPointsFromDefinition())
    {
        VUtility::VlogMessage (1, "VCardConnectivityComponent::VsetCustomMasterCardConfig: Error re-constructing IO points");
        return false;
    }
    return true;
}

bool VCardConnectivityComponent::VhasOptionCards() const
{
    // `VgenerateDXF` asks this before drawing slot marks. A card alone is not enough: the device
    // must also have configurable slots.
    auto* device = vgetDeviceDefinition();
    if (device == nullptr || ! device->VisIOCardConfigurable())
        return false;
    for (auto& card : optionCards)
        if (card != nullptr)
            return true;
    return false;
}

VDeviceIOCard* VCardConnectivityComponent::VgetOptionCard (int slot) const noexcept
{
    return slot >= 0 && slot < numOptionSlots ? optionCards[(size_t) slot].get() : nullptr;
}

const juce::String& VCardConnectivityComponent::VgetOptionCardName (int slot) const noexcept
{
    // Gives an out-of-range slot something to return by reference that lives as long as the
    // program.
    static const juce::String none;
    return slot >= 0 && slot < numOptionSlots ? optionCardNames[(size_t) slot] : none;
}

// This is the card's object type ID, not the module ID the change hooks receive.
int32_t VCardConnectivityComponent::VgetCardTypeID (const VDeviceIOCard* card) noexcept
{
    return card != nullptr ? card->VgetObjectTypeID() : noCard;
}

juce::String VCardConnectivityComponent::VgetCardDisplayName (const VDeviceIOCard* card)
{
    return card != nullptr ? card->VgetDisplayName() : juce::String();
}

int32_t VCardConnectivityComponent::VgetPointTotal (int pointType, int kind) const noexcept
{
    // An index outside the table gives 0. The numbers are those of the last rebuild.
    if (pointType < 0 || pointType >= numPointTypes || kind < 0 || kind > 2)
        return 0;
    return pointTotals[pointType][kind];
}

//==============================================================================
// Card hooks

int32_t VCardConnectivityComponent::VgetSamplingRate()                               { return 0; }
// Does nothing here. It gets the slot counted from 1, the card's module ID and its number of
// points, after the points have been rebuilt.
void VCardConnectivityComponent::VoptionCardChanged (int32_t, int32_t, int32_t)      {}
// The second argument of this and the two network hooks is the chosen point count, which may be
// below the card's own number.
void VCardConnectivityComponent::VdanteOptionCardChanged (int32_t, int32_t)          {}
void VCardConnectivityComponent::VnetworkLogicCardChanged (int32_t, int32_t)         {}
void VCardConnectivityComponent::VnetworkControlCardChanged (int32_t, int32_t)       {}

//==============================================================================
// Setting cards

bool VCardConnectivityComponent::VsetOptionCard (int slot, int32_t cardTypeID)
{
    if (vgetDeviceDefinition() == nullptr || slot < 0 || slot >= numOptionSlots)
        return false;

    auto* board = findBoard (cardTypeID);
    auto card = vcreateCard (board);
    // The name must be taken before the card is moved away on the next line. An unknown ID or
    // `noCard` makes no card, so the slot is emptied and the call still returns true.
    optionCardNames[(size_t) slot] = card != nullptr ? board->VgetName() : juce::String();
    optionCards[(size_t) slot] = std::move (card);

    // Fetched again because `card` is empty after the move. The rebuild changes points, not cards,
    // so the pointer stays valid for the hook.
    auto* installed = optionCards[(size_t) slot].get();
    VreConstructIOPointsFromDefinition();
    VoptionCardChanged (slot + 1, cardModuleID (installed), cardNumberOfPoints (installed));
    return true;
}

void VCardConnectivityComponent::vsetDanteCard (CardPtr card, const juce::String& name)
{
    danteOptionName = name;
    danteCard = std::move (card);
    if (danteCard != nullptr)
    {
        danteRange = { danteCard->VgetMinNumberOfPoints(), danteCard->VgetNumberOfPoints() };
        // The count chosen for the former card is fitted to the new one: 64 becomes 32 on a card
        // of at most 32. Coming from no card the count is 0 and rises to the new card's minimum.
        dantePointCount = vclampCount (dantePointCount, danteCard.get());
    }
    else
    {
        danteRange = {};
        // With no card the count must not linger, or it would be saved and passed to the hook.
        dantePointCount = 0;
    }

    VreConstructIOPointsFromDefinition();
    VdanteOptionCardChanged (cardModuleID (danteCard.get()), dantePointCount);
}

bool VCardConnectivityComponent::VsetDanteOptionCard (int32_t cardTypeID)
{
    if (vgetDeviceDefinition() == nullptr)
        return false;

    auto* board = findBoard (cardTypeID);
    auto card = vcreateCard (board);
    // Read while `card` still holds the result, since the next line moves it away.
    const auto name = card != nullptr ? board->VgetName() : juce::String();
    vsetDanteCard (std::move (card), name);
    return true;
}

bool VCardConnectivityComponent::VsetOptionCardByText (int slot, const juce::String& displayText)
{
    auto* device = vgetDeviceDefinition();
    if (device == nullptr || slot < 0 || slot >= numOptionSlots)
        return false;

    const int setting = vgetSettingIndex();
    // Captions and names are parallel lists for the same slot and setting, so the position found
    // in one serves the other. A text not listed changes nothing.
    const int index = device->VgetSlotCardCaptions (slot, setting).indexOf (displayText);
    if (index < 0)
        return false;

    const auto name = device->VgetSlotCardNames (slot, setting)[index];
    auto card = vcreateCardFromName (name);
    // A listed entry for which no card can be made empties the slot, name included.
    optionCardNames[(size_t) slot] = card != nullptr ? name : juce::String();
    optionCards[(size_t) slot] = std::move (card);

    auto* installed = optionCards[(size_t) slot].get();
    VreConstructIOPointsFromDefinition();
    VoptionCardChanged (slot + 1, cardModuleID (installed), cardNumberOfPoints (installed));
    return true;
}

bool VCardConnectivityComponent::VsetDanteOptionByText (const juce::String& displayText)
{
    auto* device = vgetDeviceDefinition();
    if (device == nullptr)
        return false;

    const int setting = vgetSettingIndex();
    const int index = device->VgetDanteCardCaptions (setting).indexOf (displayText);
    if (index < 0)
        return false;

    const auto name = device->VgetDanteCardNames (setting)[index];
    // The listed name is stored even when no card can be made from it; range and count are then
    // reset.
    vsetDanteCard (vcreateCardFromName (name), name);
    return true;
}

//==============================================================================
// Limits

bool VCardConnectivityComponent::VcanSetMasterCardPoints (int typeSlot, int kind, int32_t count) const
{
    if (masterCard == nullptr)
        return false;

    // 64-bit sums, so that a very large requested count cannot overflow before it is compared.
    int64_t inputSum = 0, outputSum = 0;
    auto add = [&] (const VDeviceIOCard* card) {
        if (card == nullptr)
            return;
        for (int s = 0; s < VDeviceIOCard::numTypeSlots; ++s)
        {
            // In/outs count as inputs, as the rebuild puts them into the input list. The cards'
            // own numbers are summed, without the chosen Dante and network counts.
            inputSum += card->VgetInputCount (s) + card->VgetInOutCount (s);
            outputSum += card->VgetOutputCount (s);
        }
    };

    add (masterCard.get());
    add (danteCard.get());
    add (networkLogicCard.get());
    add (networkControlCard.get());
    for (auto& card : optionCards)
        add (card.get());

    // The master card's present count is already in the sum, so only the change is added: going
    // from 16 to 24 adds 8, and a reduction subtracts.
    const int64_t difference = (int64_t) count - masterCard->VgetCount (typeSlot, kind);
    if (kind == VDeviceIOCard::output)
        outputSum += difference;
    else
        inputSum += difference;

    return inputSum <= VDeviceIOCard::maxPointsPerDirection && outputSum <= VDeviceIOCard::maxPointsPerDirection;
}

bool VCardConnectivityComponent::VcanInsertOptionCard (int slot, const juce::String& displayText, juce::String& message) const
{
    auto* device = vgetDeviceDefinition();
    // A missing device, a bad slot, an unlisted caption or an unknown board gives true: no limit
    // speaks against it. `VsetOptionCardByText` does its own checks.
    if (device == nullptr || slot < 0 || slot >= numOptionSlots)
        return true;

    // The cast is needed because `vgetSettingIndex` is not const.
    const int setting = const_cast<VCardConnectivityComponent*> (this)->vgetSettingIndex();
    const int index = device->VgetSlotCardCaptions (slot, setting).indexOf (displayText);
    if (index < 0)
        return true;

    auto* board = findBoard (device->VgetSlotCardNames (slot, setting)[index]);
    if (board == nullptr)
        return true;

    const int usedSlots = juce::jlimit (0, numOptionSlots, device->VgetIOCardMax());
    const int audioType = VDeviceIOCard::VgetPointType (0);

    struct Direction
    {
        int pinDirection;
        int limit;
        int limitMessage;
    };
    // The third value is the number of the message text that leads the refusal for that direction.
    const Direction directions[] = { { VDeviceIOCard::input, device->VgetMaxAnalogIn(), 412 },
                                     { VDeviceIOCard::output, device->VgetMaxAnalogOut(), 413 } };

    for (const auto& d : directions)
    {
        const int newPoints = board->VgetPinCount (3, audioType, d.pinDirection);
        // A card that brings no such points cannot break the limit, and a limit of 0 means there
        // is none.
        if (newPoints <= 0 || d.limit == 0)
            continue;

        int64_t sum = newPoints;
        bool exceeded = false;
        for (int s = 0; s < usedSlots && ! exceeded; ++s)
        {
            // The slot to be filled is left out, because its present card would be replaced.
            if (s == slot || optionCards[(size_t) s] == nullptr)
                continue;
            sum += optionCards[(size_t) s]->VgetCount (0, d.pinDirection);
            // With a limit of 64, a new card of 32 and fitted cards of 16 and 24, the sum goes 48,
            // then 72, and the card is refused.
            exceeded = sum > d.limit;
        }

        if (exceeded)
        {
            // Written only on refusal: leading text, limit, closing text. Otherwise the caller's
            // message stays as it was.
            message = messageText (d.limitMessage) + juce::String (d.limit) + messageText (414);
            return false;
        }
    }
    return true;
}

bool VCardConnectivityComponent::VcheckAnalogChannelLimits (juce::String& message) const
{
    auto* device = vgetDeviceDefinition();
    if (device == nullptr)
        return true;

    const int usedSlots = juce::jlimit (0, numOptionSlots, device->VgetIOCardMax());
    const int maxIn = device->VgetMaxAnalogIn();
    const int maxOut = device->VgetMaxAnalogOut();
    int64_t inputs = 0, outputs = 0;

    for (int s = 0; s < usedSlots; ++s)
    {
        auto* card = optionCards[(size_t) s].get();
        if (card == nullptr)
            continue;
        // Only type slot 0 counts, and in/outs are not included.
        inputs += card->VgetInputCount (0);
        outputs += card->VgetOutputCount (0);

        // Tested after every card, with 0 meaning no limit: for a limit of 48, cards of 16, 16 and
        // 24 fail at the third with 56. Inputs are tested first, so when one card breaks both
        // limits the input text is given.
        if (maxIn != 0 && inputs > maxIn)
        {
            message = messageText (412) + juce::String (maxIn) + messageText (414);
            return false;
        }
        if (maxOut != 0 && outputs > maxOut)
        {
            message = messageText (413) + juce::String (maxOut) + messageText (414);
            return false;
        }
    }
    return true;
}

//==============================================================================
// Sampling-rate card modes

bool VCardConnectivityComponent::VcheckCardMode (int32_t setting, juce::String& message) const
{
    auto* device = vgetDeviceDefinition();
    if (device == nullptr)
        return true;

    bool listed = false;
    auto list = [&message, &listed] (const VDeviceIOCard& card) {
        // The first unsuited card replaces the caller's message with the heading; later ones add
        // their line to it.
        if (! listed)
            message = messageText (383);
        listed = true;
        message << "    " << card.VgetDescription() << "\n";
    };

    for (auto& card : optionCards)
        if (card != nullptr && ! card->VsuitsSamplingRate (setting))
            list (*card);

    // With no Dante card or a suitable one, the result depends on the option cards alone. When
    // some were listed, control falls through to the closing text.
    if (danteCard == nullptr || danteCard->VsuitsSamplingRate (setting))
    {
        if (! listed)
            return true;
    }
    else if (device->VisDanteOptionAvailable())
    {
        // A Dante card the user can choose is listed like an option card, since `VapplyCardMode`
        // would remove it.
        list (*danteCard);
    }
    else if (! listed)
    {
        // A fixed Dante card is exchanged, not removed, so it gets a text of its own, and only
        // when no option card was listed.
        message = messageText (429);
    }

    message << messageText (384);
    return false;
}

void VCardConnectivityComponent::VapplyCardMode (int32_t setting)
{
    auto* device = vgetDeviceDefinition();
    if (device == nullptr)
        return;

    // Each removal is a full `VsetOptionCard` call, so the points are rebuilt and the hook is
    // called once per removed card.
    for (int s = 0; s < numOptionSlots; ++s)
        if (optionCards[(size_t) s] != nullptr && ! optionCards[(size_t) s]->VsuitsSamplingRate (setting))
            VsetOptionCard (s, noCard);

    if (danteCard != nullptr && ! danteCard->VsuitsSamplingRate (setting))
    {
        if (device->VisDanteOptionAvailable())
        {
            VsetDanteOptionCard (noCard);
        }
        else
        {
            // The default is looked up for the setting passed in, not for the one
            // `VgetSamplingRate` reports, which may differ. A default without a board leaves the
            // device without a Dante card.
            auto* board = findBoard (device->VgetDanteDefaultCard (VCardBasedDeviceDefinition::clampSetting (setting)));
            VsetDanteOptionCard (board != nullptr ? board->VgetDefinitionID() : noCard);
        }
    }

    // Set even when all cards suited the setting and none was changed.
    VsetModified (true);
}

//==============================================================================
// Property rows

bool VCardConnectivityComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VConnectivityComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;

    const bool readOnly = VisReadOnlyRow (allowEdit, allowEdit2);

    if (masterCard != nullptr && masterCard->VisConfigurable())
    {
        for (int row = firstMasterRow; row <= lastMasterRow; ++row)
        {
            // The rows from 107 on need `danteCountsEditable` in addition to a configurable master
            // card.
            if (row == usbMasterRow || (row >= firstDanteMasterRow && ! danteCountsEditable))
                continue;
            const auto& r = masterRows[row - firstMasterRow];
            // Rows show the count plus one: no points read as 1 and 16 as 17. The range is shifted
            // likewise, and `VupdateObjectProperty` takes the one off again.
            table.VsetPropertyValue (row, readOnly, masterCard->VgetCount (r.typeSlot, r.kind) + 1);
            table.VgetEntry (row).VsetRange (1, VDeviceIOCard::maxPointsPerDirection + 1, 1);
        }
    }

    auto* device = vgetDeviceDefinition();
    if (device == nullptr)
        return true;

    const int setting = vgetSettingIndex();

    if (device->VisIOCardConfigurable() && device->VgetIOCardMax() > 0)
    {
        const int slots = juce::jmin (numOptionSlots, device->VgetIOCardMax());
        for (int s = 0; s < slots; ++s)
        {
            const auto& names = device->VgetSlotCardNames (s, setting);
            const auto& captions = device->VgetSlotCardCaptions (s, setting);
            // The choices depend on the slot and on the sampling setting, so they are merged in at
            // every fill, before the value is set.
            table.VmergeChoices (firstSlotRow + s, captions, toInt32 (device->VgetSlotCardItemIDs (s, setting)));

            const int index = names.indexOf (optionCardNames[(size_t) s]);
            // An empty slot, or a name the list does not have under this setting, shows the first
            // caption.
            const auto value = index >= 0 ? captions[index] : captions[0];
            table.VsetPropertyValue (firstSlotRow + s, readOnly, value);
        }
    }

    if (device->VisDanteOptionAvailable())
    {
        const auto& names = device->VgetDanteCardNames (setting);
        const auto& captions = device->VgetDanteCardCaptions (setting);
        table.VmergeChoices (danteOptionRow, captions, toInt32 (device->VgetDanteCardItemIDs (setting)));
        const int index = names.indexOf (danteOptionName);
        // Unlike a slot row, an unlisted Dante name shows as empty text.
        table.VsetPropertyValue (danteOptionRow, readOnly, index >= 0 ? captions[index] : juce::String());
    }

    auto addCountRow = [&table, readOnly] (int row, const VDeviceIOCard* card, int32_t count) {
        // A row gets a value only when its card exists and lets the user choose the number of
        // points.
        if (card == nullptr || ! card->VisPointCountSelectable())
            return;
        table.VmergeChoices (row, card->VgetPointCountChoiceTexts(), toInt32 (card->VgetPointCountChoices()));
        table.VsetPropertyValue (row, readOnly, count);
    };

    addCountRow (dantePointsRow, danteCard.get(), dantePointCount);
    if (device->VisNetworkGPIOAvailable())
    {
        addCountRow (networkLogicPointsRow, networkLogicCard.get(), networkLogicPointCount);
        addCountRow (networkControlPointsRow, networkControlCard.get(), networkControlPointCount);
    }
    return true;
}

bool VCardConnectivityComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    // The base class is asked first; its true ends the update. From here on, true means that
    // something was changed and marked as modified.
    if (VConnectivityComponent::VupdateObjectProperty (propertyNumber, value))
        return true;

    if (propertyNumber >= firstMasterRow && propertyNumber <= lastMasterRow)
    {
        if (masterCard == nullptr || ! masterCard->VisConfigurable())
            return false;

        const auto& r = masterRows[propertyNumber - firstMasterRow];
        // Undoes the plus one of `VfillObjectProperties`: the entry 17 means 16 points.
        const int32_t count = (int32_t) value - 1;
        // The total over all cards is tested before the master card is touched. The card's own
        // setter can still refuse, and both refusals lead to the same warning.
        bool accepted = VcanSetMasterCardPoints (r.typeSlot, r.kind, count);
        if (accepted)
        {
            switch (r.kind)
            {
                case VDeviceIOCard::inOut:  accepted = masterCard->VsetCustomInputOutputPointsForType (r.typeSlot, count); break;
                case VDeviceIOCard::input:  accepted = masterCard->VsetCustomInputPointsForType (r.typeSlot, count); break;
                default:                    accepted = masterCard->VsetCustomOutputPointsForType (r.typeSlot, count); break;
            }
        }

        if (! accepted)
        {
            // In/outs share the input warning because they count against the input limit.
            const int number = r.kind == VDeviceIOCard::output ? 193 : 192;
            VUtility::VshowWarningOkCancel (messageText (number) + juce::String (VDeviceIOCard::maxPointsPerDirection));
            return false;
        }

        VreConstructIOPointsFromDefinition();
        VsetModified (true);
        return true;
    }

    if (propertyNumber >= firstSlotRow && propertyNumber < firstSlotRow + numOptionSlots)
    {
        // The setter finds the card by its caption, rebuilds the points and calls the hook, so
        // only the modified mark is left to do.
        if (! VsetOptionCardByText (propertyNumber - firstSlotRow, value.toString()))
            return false;
        VsetModified (true);
        return true;
    }

    if (propertyNumber == danteOptionRow)
    {
        if (! VsetDanteOptionByText (value.toString()))
            return false;
        VsetModified (true);
        return true;
    }

    if (propertyNumber >= dantePointsRow && propertyNumber <= networkControlPointsRow)
    {
        const int32_t count = (int32_t) value;
        // A reference, so that the assignment below reaches the chosen member. The range test
        // above leaves the network control row for the last branch.
        int32_t& field = propertyNumber == dantePointsRow          ? dantePointCount
                         : propertyNumber == networkLogicPointsRow ? networkLogicPointCount
                                                                   : networkControlPointCount;
        const VDeviceIOCard* card = propertyNumber == dantePointsRow          ? danteCard.get()
                                    : propertyNumber == networkLogicPointsRow ? networkLogicCard.get()
                                                                              : networkControlCard.get();
        // A count the card cannot take changes nothing (the rebuild would only clamp
        // it back), and neither does the count already set: no hook, no mark.
        if (card == nullptr || count < card->VgetMinNumberOfPoints() || count > card->VgetNumberOfPoints())
        {
            VUtility::VlogMessageString (1, "VCardConnectivityComponent::VupdateObjectProperty: Point count out of range :"
                                                + juce::String (count) + " for row :" + juce::String (propertyNumber));
            return false;
        }
        if (count == field)
            return false;
        // Must be set before the rebuild, which uses the member as the card's point limit.
        field = count;
        VreConstructIOPointsFromDefinition();

        if (propertyNumber == dantePointsRow)
            VdanteOptionCardChanged (cardModuleID (danteCard.get()), dantePointCount);
        else if (propertyNumber == networkLogicPointsRow)
            VnetworkLogicCardChanged (cardModuleID (networkLogicCard.get()), networkLogicPointCount);
        else
            VnetworkControlCardChanged (cardModuleID (networkControlCard.get()), networkControlPointCount);

        VsetModified (true);
        return true;
    }

    return false;
}

//==============================================================================
// Drawing

bool VCardConnectivityComponent::VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin,
                                                         juce::Point<int> secondPoint, int* handleCounter, uint32_t)
{
    // The colour handed in is ignored; the base class always gets this fixed one.
    return VConnectivityComponent::VgenerateDXFWithColour (stream, origin, secondPoint, handleCounter, 0xFF000000u);
}

bool VCardConnectivityComponent::VgenerateDXF (juce::OutputStream& stream, juce::Point<int> origin,
                                               juce::Point<int> secondPoint, int* handleCounter)
{
    if (! VConnectivityComponent::VgenerateDXF (stream, origin, secondPoint, handleCounter))
        return false;
    if (! VhasOptionCards())
        return true;

    int32_t localCounter = 0;
    // Handles continue from the caller's counter, which the drawing calls advance by reference;
    // without one, a local counter starts at 0.
    auto& counter = handleCounter != nullptr ? *handleCounter : localCounter;
    return vdrawSlotMarks (stream, origin, counter, true) && vdrawSlotMarks (stream, origin, counter, false);
}

bool VCardConnectivityComponent::vdrawSlotMarks (juce::OutputStream& stream, juce::Point<int> origin,
                                                 int32_t& handleCounter, bool inputs)
{
    const PointList& list = vgetList (inputs);
    const int count = juce::jmin (list.size(), maxPointsPerList);
    const int left = origin.x + VgetX();
    const int half = VgetWidth() / 2;
    // Marks and lines lie on both sides of the middle. With left 100 and width 200, the input mark
    // runs from 171 to 199 and its lines from 101 to 199; the output mark starts at 201 and its
    // lines run to 299.
    const int markX = inputs ? left + half - 29 : left + half + 1;
    const int lineStart = inputs ? left + 1 : left + half + 1;
    const int lineEnd = inputs ? left + half - 1 : left + 2 * half - 1;

    int j = 0;
    while (j < count)
    {
        auto* first = list[j];
        // An empty entry counts as slot -1, like the points of cards outside the option slots.
        const int slot = first != nullptr ? first->VgetReservedValue() : -1;
        int i = 1;
        // Measures the run of neighbouring points from one slot: slots -1 1 1 2 give a mark S1
        // over two points and S2 over one. As the lists are grouped by type, a card with several
        // types can get several marks.
        while (j + i < count && list[j + i] != nullptr && slot != -1 && list[j + i]->VgetReservedValue() == slot)
            ++i;

        if (slot != -1 && first != nullptr)
        {
            // Each point takes 10 units downwards, which is towards smaller y. With origin 1000, y
            // 100, j 3 and two points, top is 833, height 19 and bottom 815; the next run starts
            // at 813.
            const int top = origin.y - VgetY() - 37 - j * 10;
            const int height = i * 10 - 1;
            const int bottom = top - height + 1;
            if (! VUtility::VwriteDXFRoundedRectangleHatch (stream, handleCounter, markX, top, 28, height, 0, slotMarkColour)
                || ! VUtility::VwriteDXFText (stream, handleCounter, "S" + juce::String (slot), 28, height, 6.0f, 5,
                                              VUtility::noColour, markX, top)
                || ! VUtility::VwriteDXFPolyline (stream, handleCounter, { { lineStart, top }, { lineEnd, top } }, slotMarkColour)
                || ! VUtility::VwriteDXFPolyline (stream, handleCounter, { { lineStart, bottom }, { lineEnd, bottom } },
                                                  slotMarkColour))
                return false;
        }
        // The run length is at least 1, so the loop advances past empty entries and unmarked
        // points too.
        j += i;
    }
    return true;
}
