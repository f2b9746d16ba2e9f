// The third-party control table's list operations: the check before adding,
// renaming and removal by parameter, and the sorted views.
#include "model/devices/frame/VProjectThirdPartyControlContainer.h"

#include "support/VTestEnvironment.h"
#include "texts/VTextTables.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
/** A parameter of a device and module: perm ID, module type and parameter number. */
std::unique_ptr<VDSPPeloraParameterID> controlParameter (uint16_t permID, uint8_t moduleType, uint8_t number)
{
    auto parameter = std::make_unique<VDSPPeloraParameterID>();
    parameter->VsetDSPType (1);
    parameter->VsetDevicePermID (permID);
    // The module name and ID are the same for every parameter built here, so two of them differ
    // only in the perm ID, module type and number passed in.
    parameter->VsetModuleDefinitionName ("Gain");
    parameter->VsetModuleID (7);
    parameter->VsetModuleType (moduleType);
    parameter->VsetParamID (number);
    // Runs after the setters so that the key is computed on a parameter whose fields are all
    // filled in.
    parameter->VcomputeParameterKey();
    return parameter;
}

// Gives each test a new list made by the object factory, and helpers to fill it and to read the
// control names back as one string.
class VThirdPartyControlListTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        // Holds the new object until the cast is known to have worked: if it fails, the assertion
        // leaves SetUp and this pointer still frees the object. Once `list` has it, release()
        // prevents a second delete.
        std::unique_ptr<VBaseObject> object (
            VBaseObject::VcreateObject (VProjectThirdPartyControlContainer::objectTypeID, nullptr, nullptr));
        list.reset (dynamic_cast<VProjectThirdPartyControlContainer*> (object.get()));
        ASSERT_NE (list, nullptr);
        object.release();
    }

    // Puts a control straight into the list without asking VcanAddThirdPartyControl. The module
    // type is fixed at 3.
    VProjectThirdPartyControlComponent* add (const juce::String& name, uint16_t permID, uint8_t number)
    {
        auto* control = dynamic_cast<VProjectThirdPartyControlComponent*> (
            VBaseObject::VcreateObject (VProjectThirdPartyControlComponent::objectTypeID, list.get(), nullptr));
        EXPECT_NE (control, nullptr);
        control->VsetName (name);
        // The source parameter is a temporary destroyed at the end of this statement, so the
        // control must hold its own values, not this pointer.
        control->VcopyParameterFrom (controlParameter (permID, 3, number).get());
        list->VaddChild (control);
        return control;
    }

    // Joins in array order, so one string comparison checks both which controls are present and
    // their order.
    static juce::String names (const juce::Array<VProjectThirdPartyControlComponent*>& controls)
    {
        juce::StringArray result;
        for (auto* control : controls)
            result.add (control->VgetName());
        return result.joinIntoString (",");
    }

    std::unique_ptr<VProjectThirdPartyControlContainer> list;
};
} // namespace

TEST_F (VThirdPartyControlListTest, AddingIsRefusedForUnreachableOrListedParameters)
{
    add ("Volume", 5, 1);
    // A separate object with the same values as the "Volume" parameter, so a match cannot rest on
    // pointer identity.
    const auto listed = controlParameter (5, 3, 1);
    // Number 2 is not listed for device 5, so the refusal can only come from the module type;
    // `fresh` differs from it in that type alone and is accepted.
    const auto moduleTypeOne = controlParameter (5, 1, 2);
    const auto fresh = controlParameter (5, 3, 2);
    const auto otherDevice = controlParameter (6, 3, 1);

    const struct
    {
        const char* what;
        VDSPParameterID* parameter;
        bool accepted;
        int message;
    } cases[] = {
        { "none", nullptr, false, 270 },
        { "module type 1", moduleTypeOne.get(), false, 270 },
        { "already listed", listed.get(), false, 271 },
        { "another parameter", fresh.get(), true, 0 },
        { "the same parameter of another device", otherDevice.get(), true, 0 },
    };
    for (const auto& c : cases)
    {
        juce::String message;
        EXPECT_EQ (list->VcanAddThirdPartyControl (c.parameter, message), c.accepted) << c.what;
        EXPECT_EQ (message, c.message == 0 ? juce::String() : VUtility::VgetMessageText (c.message)) << c.what;
    }
    // The loop takes its expected texts from the same lookup, so the wording itself is pinned once
    // here.
    EXPECT_EQ (VUtility::VgetMessageText (270), "Control parameter not supported by 3rd party control protocol.");
}

TEST_F (VThirdPartyControlListTest, RenameAndRemoveFindTheControlByItsParameter)
{
    auto* volume = add ("Volume", 5, 1);
    add ("Mute", 5, 2);
    const auto volumeParameter = controlParameter (5, 3, 1);
    const auto missing = controlParameter (9, 3, 1);

    // The cases run in order on one control, and only the last changes its name. "mute" clashes
    // with "Mute", so case is ignored, while a control's own name is no clash. A null parameter is
    // answered like an unknown one.
    const struct
    {
        VDSPParameterID* parameter;
        juce::String newName;
        bool accepted;
        int message;
        juce::String volumeAfter;
    } renames[] = {
        { missing.get(), "Level", false, 273, "Volume" },
        { nullptr, "Level", false, 273, "Volume" },
        { volumeParameter.get(), "", false, 274, "Volume" },
        { volumeParameter.get(), "mute", false, 275, "Volume" },
        { volumeParameter.get(), "Volume", true, 0, "Volume" },
        { volumeParameter.get(), "Level", true, 0, "Level" },
    };
    for (const auto& c : renames)
    {
        juce::String message;
        EXPECT_EQ (list->VrenameThirdPartyControl (c.parameter, c.newName, message), c.accepted) << c.newName;
        EXPECT_EQ (message, c.message == 0 ? juce::String() : VUtility::VgetMessageText (c.message)) << c.newName;
        EXPECT_EQ (volume->VgetName(), c.volumeAfter);
    }

    juce::String message;
    EXPECT_FALSE (list->VremoveThirdPartyControl (missing.get(), message));
    EXPECT_EQ (message, VUtility::VgetMessageText (272));
    EXPECT_EQ (list->VgetChildCount(), 2);

    // Emptied so that the text of the refused removal cannot remain for the check below.
    message.clear();
    // The control is called "Level" by now, yet its unchanged parameter still finds it.
    EXPECT_TRUE (list->VremoveThirdPartyControl (volumeParameter.get(), message));
    EXPECT_EQ (message, "");
    EXPECT_EQ (names (list->VgetControls()), "Mute");
    EXPECT_EQ (list->VgetUniqueChildName ("Level"), "Level") << "the removed control's name is free again";
}

TEST_F (VThirdPartyControlListTest, SortedByDeviceKeepsInsertionOrderWithinADevice)
{
    // Devices alternate and "b" goes in before "a" for device 9, so insertion order, device order
    // and name order all differ.
    add ("b second of 9", 9, 1);
    add ("Z first of 4", 4, 1);
    add ("a first of 9", 9, 2);
    add ("c second of 4", 4, 2);

    juce::Array<VProjectThirdPartyControlComponent*> byDevice;
    list->VgetSortedThirdPartyControls (byDevice, false);
    EXPECT_EQ (names (byDevice), "Z first of 4,c second of 4,b second of 9,a first of 9");

    juce::Array<VProjectThirdPartyControlComponent*> byName;
    // "Z" comes before "a", so this order is case-sensitive, with capitals first.
    list->VgetSortedThirdPartyControls (byName, true);
    EXPECT_EQ (names (byName), "Z first of 4,a first of 9,b second of 9,c second of 4");
}
