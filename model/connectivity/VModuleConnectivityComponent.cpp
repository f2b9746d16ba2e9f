/*
 * Builds and maintains the input and output point lists of a module whose points follow either a
 * definition with repeatable groups or a table of user counts per point type. Loading, cloning and
 * the property rows change only the stored counts, and the rebuild turns those counts into points.
 * The rebuild walks the expected points in a fixed order and hands each one to a placement helper,
 * one per list, which keeps a fitting point, replaces a wrong one and finally trims the rest.
 * Counts have to be stored before the rebuild runs, because it reads them from the members.
 */
#include "model/connectivity/VModuleConnectivityComponent.h"

#include "core/VLog.h"
#include "model/connectivity/VIO.h"
#include "model/definitions/VConnectivityObjectDefinition.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"

#include <algorithm>

namespace
{
// VfillObjectProperties writes these row numbers and VupdateObjectProperty matches on them, so
// both have to use the same constants.
constexpr int inputGroupRow = 10;
constexpr int outputGroupRow = 11;
} // namespace

/** Places the expected points of one list one after the other, reusing what fits. */
struct VModuleConnectivityComponent::Placement
{
    VModuleConnectivityComponent& owner;
    bool inputList;
    // The point count before the rebuild; a position at or beyond it is not reused, even if the
    // list holds an entry there.
    int oldCount;
    // The next position to fill, and so also the number of points placed so far.
    int position = 0;

    // Handles one expected point. An existing point of the same type and kind at this position
    // stays the same object, so pointers to it remain valid, and gets the new base label.
    // Otherwise the old point is deleted and a new one takes its position. Once the list is full
    // the call does nothing.
    void place (int32_t pointType, int32_t kind, const juce::String& baseLabel, int32_t group, int32_t instance)
    {
        if (position >= maxPoints)
            return;
        auto& list = owner.vgetList (inputList);
        const int p = position;
        if (p < oldCount && p < list.size())
        {
            auto* existing = list[p];
            if (existing != nullptr && existing->VgetPointType() == pointType && existing->VgetPointKind() == kind)
            {
                existing->VsetBaseLabel (baseLabel);
                ++position;
                return;
            }
        }
        // The old point has to go before its position is given to the new one.
        if (p < list.size() && list[p] != nullptr)
            owner.vdeletePointAt (inputList, p);

        auto* point = owner.vcreatePoint (pointType);
        if (point == nullptr)
            return; // left out: the later points close up

        // The point is fully described before it enters the list.
        point->VsetPointKind (kind);
        point->VsetBaseLabel (baseLabel);
        point->VsetPointNumber (p);
        point->VsetGTValue (group);
        point->VsetGIValue (instance);
        owner.vsetPointAt (inputList, p, point);
        ++position;
    }

    /** Deletes the positions left over beyond the placed points. */
    void removeSurplus()
    {
        // Runs from the end down, so that a removal cannot shift the positions still to be
        // visited.
        for (int p = owner.vgetList (inputList).size() - 1; p >= position; --p)
            owner.vremovePosition (inputList, p);
    }
};

constexpr int32_t VModuleConnectivityComponent::userCountTypes[];

VModuleConnectivityComponent::VModuleConnectivityComponent() = default;
VModuleConnectivityComponent::~VModuleConnectivityComponent() = default;

// Null when there is no definition or it is of another class; callers have to check.
const VConnectivityObjectDefinition* VModuleConnectivityComponent::vgetConnectivityDefinition() const
{
    return dynamic_cast<const VConnectivityObjectDefinition*> (VgetDefinition());
}

// Maps a point type to its index in the user count arrays, or -1 for a type that has no user
// count.
int VModuleConnectivityComponent::vuserCountSlot (int32_t pointType) noexcept
{
    for (int slot = 0; slot < numUserCountTypes; ++slot)
        if (userCountTypes[slot] == pointType)
            return slot;
    return -1;
}

//==============================================================================
void VModuleConnectivityComponent::VobjectInitialize()
{
    userCounts.reset();
    // User count mode is off after initializing, so a class that wants it has to switch it on
    // after this call.
    userCountMode = false;
    VConnectivityComponent::VobjectInitialize();

    inputGroupCount = 0;
    outputGroupCount = 0;
    if (auto* definition = vgetConnectivityDefinition())
    {
        // A new module starts with the first choice offered: choices of 2, 4 and 8 give 2, and an
        // empty list gives 0.
        inputGroupCount = definition->VgetInputCountChoices().isEmpty() ? 0 : definition->VgetInputCountChoices().getFirst();
        outputGroupCount = definition->VgetOutputCountChoices().isEmpty() ? 0 : definition->VgetOutputCountChoices().getFirst();
    }
}

void VModuleConnectivityComponent::VobjectClone (VBaseObject* target, bool deep)
{
    if (auto* other = dynamic_cast<VModuleConnectivityComponent*> (target))
    {
        other->inputGroupCount = inputGroupCount;
        other->outputGroupCount = outputGroupCount;
        // The copy gets its own count table, so later changes to one module do not reach the
        // other. Outside user count mode the target's table is left alone.
        if (userCountMode)
            other->userCounts = userCounts != nullptr ? std::make_unique<UserCounts> (*userCounts) : nullptr;
        other->userCountMode = userCountMode;
    }
    else
    {
        VUtility::VlogMessage (1, "VModuleConnectivityComponent::VobjectClone: Invalid object type!");
    }
    VConnectivityComponent::VobjectClone (target, deep);
}

bool VModuleConnectivityComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VConnectivityComponent::VloadXMLAttribute (element))
        return false;

    using A = VXmlAttribute;
    // A missing attribute reads as 0, which matches the saving side, where a zero count is left
    // out.
    inputGroupCount = vclampGroupCount (A::VreadInt (element, "NUM_IN", 0), true, "VloadXMLAttribute");
    outputGroupCount = vclampGroupCount (A::VreadInt (element, "NUM_OUT", 0), false, "VloadXMLAttribute");
    if (userCountMode)
    {
        // The old table is dropped first, so that counts from an earlier load cannot survive. If
        // the element holds no user counts, VsetUserCounts gets only zeros and no table is
        // created.
        userCounts.reset();
        for (auto t : userCountTypes)
            VsetUserCounts (t, A::VreadInt (element, "U_IN_" + juce::String (t), 0),
                            A::VreadInt (element, "U_OUT_" + juce::String (t), 0));
    }
    return true;
}

bool VModuleConnectivityComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    using A = VXmlAttribute;
    if (! VConnectivityComponent::VsaveXMLAttribute (stream, contextA, contextB))
        return false;
    if (inputGroupCount != 0 && ! A::VwriteInt (stream, "NUM_IN", inputGroupCount))
        return false;
    if (outputGroupCount != 0 && ! A::VwriteInt (stream, "NUM_OUT", outputGroupCount))
        return false;
    if (userCountMode && userCounts != nullptr)
        for (int slot = 0; slot < numUserCountTypes; ++slot)
        {
            const auto t = userCountTypes[slot];
            const auto inputs = userCounts->inputs[(size_t) slot], outputs = userCounts->outputs[(size_t) slot];
            // Only positive counts are written; an omitted one comes back as 0.
            if (inputs > 0 && ! A::VwriteInt (stream, "U_IN_" + juce::String (t), inputs))
                return false;
            if (outputs > 0 && ! A::VwriteInt (stream, "U_OUT_" + juce::String (t), outputs))
                return false;
        }
    return true;
}

//==============================================================================
bool VModuleConnectivityComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VNamedComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;
    // In user count mode the rebuild ignores the group counts, so rows for them would have no
    // effect.
    if (userCountMode)
        return true;

    // A count the definition offers no choices for is no row: the gain module's outputs
    // come with each input channel, and its output count row was an empty list.
    auto* definition = vgetConnectivityDefinition();
    if (definition == nullptr)
        return true;
    const bool readOnly = VisReadOnlyRow (allowEdit, allowEdit2);
    for (const bool input : { true, false })
    {
        const auto& choices = input ? definition->VgetInputCountChoices() : definition->VgetOutputCountChoices();
        if (choices.isEmpty())
            continue;
        const int row = input ? inputGroupRow : outputGroupRow;
        table.VmergeChoices (row, input ? definition->VgetInputCountTexts() : definition->VgetOutputCountTexts(), choices);
        table.VsetPropertyValue (row, readOnly, input ? inputGroupCount : outputGroupCount);
    }
    return true;
}

bool VModuleConnectivityComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    if (VNamedComponent::VupdateObjectProperty (propertyNumber, value))
        return true;
    if (propertyNumber != inputGroupRow && propertyNumber != outputGroupRow)
        return false;

    // The clamped count is stored before the rebuild, which reads it to decide how often the group
    // repeats.
    const bool input = propertyNumber == inputGroupRow;
    (input ? inputGroupCount : outputGroupCount) = vclampGroupCount ((int) value, input, "VupdateObjectProperty");
    VreConstructIOPointsFromDefinition();
    VsetModified (true);
    return true;
}

//==============================================================================
int32_t VModuleConnectivityComponent::vclampGroupCount (int32_t count, bool input, const char* operation) const
{
    // Every instance of a group adds at least one point to a list of at most 256,
    // so no count beyond that (or beyond the definition's largest choice) can
    // mean anything; a huge count from a file or a row would only make the
    // rebuild loop for minutes.
    int32_t limit = maxPoints;
    if (auto* definition = vgetConnectivityDefinition())
    {
        const auto& choices = input ? definition->VgetInputCountChoices() : definition->VgetOutputCountChoices();
        // The inner maximum keeps the limit from falling below 0, the lower bound of the clamp.
        // With choices 2, 4 and 8, a count of 20 becomes 8 and -3 becomes 0, while 5 passes
        // although it is not a choice.
        if (! choices.isEmpty())
            limit = juce::jmin (limit, (int32_t) juce::jmax (0, *std::max_element (choices.begin(), choices.end())));
    }

    const auto clamped = juce::jlimit ((int32_t) 0, limit, count);
    if (clamped != count)
        VUtility::VlogMessageString (1, juce::String ("VModuleConnectivityComponent::") + operation + ": "
                                            + (input ? "NUM_IN" : "NUM_OUT") + " out of range :" + juce::String (count)
                                            + " using :" + juce::String (clamped));
    return clamped;
}

VIO* VModuleConnectivityComponent::vcreatePoint (int32_t pointType)
{
    // The smart pointer owns the object until the cast has succeeded, so an object that is not a
    // VIO is destroyed here. On success the caller takes over the point.
    std::unique_ptr<VBaseObject> object (vcreateObject (pointTypeIDBase + pointType, this));
    if (auto* point = dynamic_cast<VIO*> (object.get()))
    {
        object.release();
        return point;
    }
    return nullptr;
}

// Brings both lists in line with the definition or the user counts. Without a definition it
// returns false and leaves the lists untouched, in user count mode too.
bool VModuleConnectivityComponent::VreConstructIOPointsFromDefinition()
{
    auto* definition = vgetConnectivityDefinition();
    if (definition == nullptr)
    {
        VUtility::VlogMessage (1, "VModuleConnectivityComponent::VreConstructIOPointsFromDefinition: no defintion found!");
        return false;
    }

    Placement inputs { *this, true, (int) VgetInputCount() };
    Placement outputs { *this, false, (int) VgetOutputCount() };

    if (userCountMode)
    {
        // The order of the type table fixes the positions: all points of one type come before
        // those of the next. These points carry no label and belong to group 0, instance 0.
        for (auto t : userCountTypes)
        {
            for (int j = 0; j < juce::jmin ((int) VgetUserInputCount (t), maxPoints); ++j)
                inputs.place (t, VIO::inputKind, {}, 0, 0);
            for (int j = 0; j < juce::jmin ((int) VgetUserOutputCount (t), maxPoints); ++j)
                outputs.place (t, VIO::outputKind, {}, 0, 0);
        }
    }
    else
    {
        using D = VConnectivityObjectDefinition;
        // Group 1 repeats by the input group count and group 2 by the output group count; any
        // other group is built once. An instance of either repeated group may add points to both
        // lists.
        for (int group = 0; group < D::numPointGroups; ++group)
        {
            // A count set directly past the limits still builds at most 256 instances.
            const int repeat = juce::jmin (group == 1 ? (int) inputGroupCount : group == 2 ? (int) outputGroupCount : 1,
                                           (int) maxPoints);
            for (int n = 0; n < repeat && definition->VhasPointGroup (group); ++n)
            {
                for (int type = 0; type < D::numPointTypes; ++type)
                {
                    if (! definition->VhasPointType (type))
                        continue;

                    auto label = [&] (int direction, int j)
                    {
                        const auto& pin = definition->VgetPinName (group, type, direction, j);
                        // A number is added only when the group repeats: a pin "In" stays "In" for
                        // one instance and becomes "In 1" and "In 2" for two.
                        return repeat == 1 ? pin : pin + " " + juce::String (n + 1);
                    };
                    // Points beyond the 256 of a list are never placed.
                    for (int j = 0; j < definition->VgetPinCount (group, type, 0) && inputs.position < maxPoints; ++j)
                        inputs.place (type, VIO::inputKind, label (0, j), group, n);
                    // In-out points share the input list and follow the plain inputs of the same
                    // type and instance.
                    for (int j = 0; j < definition->VgetPinCount (group, type, 2) && inputs.position < maxPoints; ++j)
                        inputs.place (type, VIO::inOutKind, label (2, j), group, n);
                    for (int j = 0; j < definition->VgetPinCount (group, type, 1) && outputs.position < maxPoints; ++j)
                        outputs.place (type, VIO::outputKind, label (1, j), group, n);
                }
            }
            // Has to happen right after group 0, while the positions still equal the number of
            // points ahead of the repeated groups. If group 0 placed 1 input and 2 outputs, the
            // offsets are 1 and 2.
            if (group == 0)
                vsetChannelOffsets (inputs.position, outputs.position);
        }
    }

    // The surplus goes first, so that the counts set next match the lists and the numbering runs
    // over the final points.
    inputs.removeSurplus();
    outputs.removeSurplus();
    vsetCounts (inputs.position, outputs.position);
    VnumberDanteIndexes();
    return true;
}

//==============================================================================
void VModuleConnectivityComponent::VsetUserCounts (int32_t pointType, int32_t inputs, int32_t outputs)
{
    const int slot = vuserCountSlot (pointType);
    // Unknown types are ignored, and zeros alone do not create a table. Once a table exists, zeros
    // are stored and clear earlier counts.
    if (slot < 0 || (userCounts == nullptr && inputs == 0 && outputs == 0))
        return;
    if (userCounts == nullptr)
        userCounts = std::make_unique<UserCounts>();
    userCounts->inputs[(size_t) slot] = inputs;
    userCounts->outputs[(size_t) slot] = outputs;
}

// Gives 0 for a type without a slot and while no table exists, so the rebuild can ask for any
// type.
int32_t VModuleConnectivityComponent::VgetUserInputCount (int32_t pointType) const noexcept
{
    const int slot = vuserCountSlot (pointType);
    return slot >= 0 && userCounts != nullptr ? userCounts->inputs[(size_t) slot] : 0;
}

int32_t VModuleConnectivityComponent::VgetUserOutputCount (int32_t pointType) const noexcept
{
    const int slot = vuserCountSlot (pointType);
    return slot >= 0 && userCounts != nullptr ? userCounts->outputs[(size_t) slot] : 0;
}
