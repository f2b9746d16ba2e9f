/*
 * Ties six consecutive property rows to the counts of three point kinds in two directions. Filling
 * the table and handling an edit decode a row with the same helper, so both mean the same count by
 * it. An edit is offered to the base class first, then clamped, stored and followed by a rebuild
 * of the points.
 */
#include "control/logic/VCTLCompilableUserDefinedComponent.h"

#include "model/object/VObjectPropertyTable.h"

VCTLCompilableUserDefinedComponent::VCTLCompilableUserDefinedComponent() = default;
VCTLCompilableUserDefinedComponent::~VCTLCompilableUserDefinedComponent() = default;

void VCTLCompilableUserDefinedComponent::VobjectInitialize()
{
    VCTLCompilableComponent::VobjectInitialize();
    VsetUserCountMode (true);
}

bool VCTLCompilableUserDefinedComponent::vcountOfProperty (int propertyNumber, int32_t& pointKind, bool& input) noexcept
{
    if (propertyNumber < firstCountProperty || propertyNumber > lastCountProperty)
        return false;
    // Rows come in pairs per kind, input first: row 196 has offset 3, giving the second kind (3 /
    // 2 = 1) and, as 3 is odd, its output.
    const int offset = propertyNumber - firstCountProperty;
    pointKind = logicPointKind + offset / 2;
    input = (offset % 2) == 0;
    return true;
}

int32_t VCTLCompilableUserDefinedComponent::VgetUserCount (int32_t pointKind, bool input) const noexcept
{
    return input ? VgetUserInputCount (pointKind) : VgetUserOutputCount (pointKind);
}

bool VCTLCompilableUserDefinedComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VCTLCompilableComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;
    const bool readOnly = VisReadOnlyRow (allowEdit, allowEdit2);
    for (int row = firstCountProperty; row <= lastCountProperty; ++row)
    {
        int32_t kind = 0;
        bool input = false;
        vcountOfProperty (row, kind, input);
        table.VsetPropertyValue (row, readOnly, (int) VgetUserCount (kind, input) + 1);
    }
    return true;
}

bool VCTLCompilableUserDefinedComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    if (VCTLCompilableComponent::VupdateObjectProperty (propertyNumber, value))
        return true;

    int32_t kind = 0;
    bool input = false;
    if (! vcountOfProperty (propertyNumber, kind, input))
        return false;

    // A list holds at most 256 points: a count takes at most the room the other two
    // kinds of the same direction leave.
    int32_t others = 0;
    for (int32_t k = logicPointKind; k <= byteStreamPointKind; ++k)
        if (k != kind)
            others += juce::jlimit (0, (int) maxPoints, (int) VgetUserCount (k, input));
    // If the other kinds hold 200 and 40 of 256 points, the room is 16, so a value of 31 asks for
    // 30 and stores 16.
    const auto room = (juce::int64) juce::jmax (0, (int) maxPoints - (int) others);
    const auto count = (int32_t) juce::jlimit ((juce::int64) 0, room, (juce::int64) value - 1);
    if (count == VgetUserCount (kind, input))
        return false;

    // Both directions are passed together, so the one not edited gets its present count back. This
    // must precede the rebuild, which reads the counts.
    VsetUserCounts (kind, input ? count : VgetUserInputCount (kind), input ? VgetUserOutputCount (kind) : count);
    VreConstructIOPointsFromDefinition();
    VsetModified (true);
    return true;
}
