#pragma once

#include "control/logic/VCTLCompilableComponent.h"

/**
    The base of control-logic modules whose IO points the user chooses: how many
    logic, numeric and byte-stream inputs and outputs the module has. The counts are
    the user counts of the module connectivity (point types 17 to 19, `U_IN_<t>` /
    `U_OUT_<t>` in files); the points are built from them, not from the definition.

    Properties 193 to 198 show each count plus 1 (a selection starting at 1): logic
    inputs, logic outputs, numeric inputs, numeric outputs, byte-stream inputs,
    byte-stream outputs. Setting one rebuilds the points (links of points that keep
    their place survive) and marks the module modified.
    Message thread.
*/
class VCTLCompilableUserDefinedComponent : public VCTLCompilableComponent
{
public:
    static constexpr int firstCountProperty = 193;
    static constexpr int lastCountProperty = 198;

    VCTLCompilableUserDefinedComponent();
    ~VCTLCompilableUserDefinedComponent() override;

    /** The base, then the points are built from the user counts. */
    void VobjectInitialize() override;
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    /** 193 to 198: the count becomes the value minus 1 (kept within 0 and the room
        the other kinds of that direction leave in a list of 256); false when it did
        not change. Other rows go to the base first. */
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    /** The user count of a control point kind (17 to 19) in one direction. */
    int32_t VgetUserCount (int32_t pointKind, bool input) const noexcept;

private:
    /** The point kind and direction a count property stands for; false for others. */
    static bool vcountOfProperty (int propertyNumber, int32_t& pointKind, bool& input) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VCTLCompilableUserDefinedComponent)
};
