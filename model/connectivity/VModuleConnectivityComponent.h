#pragma once

#include "model/connectivity/VConnectivityComponent.h"

#include <array>
#include <iterator>
#include <memory>

class VConnectivityObjectDefinition;

/**
    A connectivity component whose points are laid out by its connectivity
    definition: groups 0 to 3, the point types present in each, and the input,
    in-out and output pins per type with their names. Group 1 (input channels) and
    group 2 (output channels) repeat `NUM_IN` and `NUM_OUT` times. A rebuild keeps
    every point whose type and kind still fit its position, so its links survive.

    In user-count mode (the user-defined control-logic module) the points come from
    a count per configurable point type instead (`U_IN_<t>`, `U_OUT_<t>`).
    Message thread only.
*/
class VModuleConnectivityComponent : public VConnectivityComponent
{
public:
    /** The point types a user may count in user-count mode, in build order. */
    static constexpr int32_t userCountTypes[] = { 0, 1, 6, 17, 18, 19 };
    /** A point of point type t is created with object-type ID 280000 + t. */
    static constexpr int32_t pointTypeIDBase = 280000;

    VModuleConnectivityComponent();
    ~VModuleConnectivityComponent() override;

    void VobjectInitialize() override;
    /** Group counts, user counts and mode first; then the connectivity clone, which
        rebuilds the target's points with the copied counts. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** `NUM_IN` and `NUM_OUT` are clamped to 0 .. the definition's largest choice
        (at most 256) with a log line. */
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    /** Rows 10 and 11 (group counts, with the definition's choices) in definition mode. */
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    /** Rows 10 and 11 set a group count (clamped as the load does) and rebuild the points. */
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;
    bool VreConstructIOPointsFromDefinition() override;

    //==============================================================================
    int32_t VgetInputGroupCount() const noexcept            { return inputGroupCount; }
    int32_t VgetOutputGroupCount() const noexcept           { return outputGroupCount; }
    void VsetInputGroupCount (int32_t count) noexcept       { inputGroupCount = count; }
    void VsetOutputGroupCount (int32_t count) noexcept      { outputGroupCount = count; }

    bool VisUserCountMode() const noexcept                  { return userCountMode; }
    void VsetUserCountMode (bool mode) noexcept             { userCountMode = mode; }
    /** Counts of a configurable point type (others are ignored). */
    void VsetUserCounts (int32_t pointType, int32_t inputs, int32_t outputs);
    int32_t VgetUserInputCount (int32_t pointType) const noexcept;
    int32_t VgetUserOutputCount (int32_t pointType) const noexcept;

protected:
    /** Creates a new point of a point type, with this component as parent; nullptr
        when the factory has no class for it. */
    VIO* vcreatePoint (int32_t pointType);

private:
    struct Placement;
    const VConnectivityObjectDefinition* vgetConnectivityDefinition() const;
    /** The group count limited to 0 .. the definition's largest choice (256 without
        choices, never above 256); a count outside is logged. */
    int32_t vclampGroupCount (int32_t count, bool input, const char* operation) const;
    static constexpr int numUserCountTypes = (int) std::size (userCountTypes);
    /** The place of a configurable point type in `userCountTypes`, -1 for another type. */
    static int vuserCountSlot (int32_t pointType) noexcept;

    /** Counts per configurable point type, in `userCountTypes` order. Only the
        user-defined control-logic module has any, while every DSP module of a
        project has this base: the counts are made when the first is set. */
    struct UserCounts
    {
        std::array<int32_t, numUserCountTypes> inputs {}, outputs {};
    };

    int32_t inputGroupCount = 0, outputGroupCount = 0;
    bool userCountMode = false;               // before the pointer, where it fills the padding
    std::unique_ptr<UserCounts> userCounts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VModuleConnectivityComponent)
};
