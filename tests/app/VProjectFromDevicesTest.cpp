// Building a new project's devices from the units the physical device manager
// knows: the card types taken over, the slot limit, the row placement and the
// processor count behind the template offer.
#include "app/VProjectFromDevices.h"

#include "devices/VProxyTestSupport.h"
#include "model/containers/VContainerTestDoubles.h"
#include "devices/VBorelinePhysicalDevice.h"
#include "model/cards/VDeviceIOCard.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/devices/VMarwenDSPDevice.h"
#include "project/VProjectContainer.h"

#include <algorithm>

namespace
{
constexpr uint64_t hallUnitID = 0x001c91000001ull;
constexpr uint64_t foyerUnitID = 0x001c91000002ull;
constexpr uint64_t barUnitID = 0x001c91000003ull;

class ProjectFromDevicesTest : public VProxyTest
{
protected:
    void SetUp() override
    {
        VProxyTest::SetUp();
        manager = VPhysicalDeviceManager::VgetInstance();
        manager->VregisterWithProxyManagers();
        projectObject.reset (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
        project = dynamic_cast<VProjectContainer*> (projectObject.get());
        ASSERT_NE (project, nullptr);
    }

    void TearDown() override
    {
        projectObject.reset();
        VProxyTest::TearDown();
    }

    void announce (uint64_t id, const juce::String& name)
    {
        auto identity = firstLineIdentity (id, name);
        VMarwenDeviceProxyManager::VgetInstance()->VDeviceInfoReceived ((juce::int64) id, *identity, true, false);
    }

    juce::Array<VMarwenDSPDevice*> processors() const
    {
        juce::Array<VMarwenDSPDevice*> found;
        for (int i = 0; i < project->VgetChildCount(); ++i)
            if (auto* dsp = dynamic_cast<VMarwenDSPDevice*> (project->VgetChild (i)))
                found.add (dsp);
        return found;
    }

    VPhysicalDeviceManager* manager = nullptr;
    std::unique_ptr<VBaseObject> projectObject;
    VProjectContainer* project = nullptr;
};
} // namespace

TEST (ProjectFromDevicesCards, ReportedCardTypesAndTheSlotLimit)
{
    struct Case { int32_t reported, applied; };
    const Case cards[] = { { 9999999, -1 }, { 600143, 600119 }, { 600101, 600101 }, { 0, 0 } };
    for (const auto& c : cards)
        EXPECT_EQ (VProjectFromDevices::VcardTypeToApply (c.reported), c.applied) << c.reported;

    struct Slots { int definition, taken; };
    const Slots slots[] = { { 4, 4 }, { 24, 24 }, { 30, 24 }, { -3, 0 } };
    for (const auto& s : slots)
        EXPECT_EQ (VProjectFromDevices::VslotsToTakeOver (s.definition), s.taken) << s.definition;
}

TEST_F (ProjectFromDevicesTest, ThreeUnitsArePlacedInARowBoundToTheirUnitsAndUnknownIDsAreSkipped)
{
    announce (hallUnitID, "Hall");
    announce (foyerUnitID, "Foyer");
    announce (barUnitID, "Bar");
    ASSERT_NE (manager->VgetPhysicalDevice (barUnitID), nullptr);

    VRecordingListener listener;
    project->VaddContainerListener (&listener);
    const auto result = VProjectFromDevices::Vbuild (*project, { hallUnitID, 0x77ull, foyerUnitID, barUnitID }, manager);
    const auto made = processors();
    ASSERT_EQ (made.size(), 3);
    // The row goes in as one run: the drawing area is fitted once, at its end, and
    // needs no further fit.
    const auto sizeReports = [&listener]
    {
        return std::count_if (listener.ownLog.begin(), listener.ownLog.end(),
                              [] (const juce::String& line) { return line.startsWith ("size "); });
    };
    EXPECT_EQ (sizeReports(), 1) << listener.ownLog.joinIntoString (", ");
    project->VupdateDrawingSize();
    EXPECT_EQ (sizeReports(), 1) << listener.ownLog.joinIntoString (", ");
    project->VremoveContainerListener (&listener);
    const int expectedX[] = { 100, 250, 400 };
    const char* expectedNames[] = { "Hall", "Foyer", "Bar" };
    const uint64_t expectedUnits[] = { hallUnitID, foyerUnitID, barUnitID };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (made[i]->VgetX(), expectedX[i]) << i;
        EXPECT_EQ (made[i]->VgetY(), 50) << i;
        EXPECT_EQ (made[i]->VgetName(), expectedNames[i]) << i;
        EXPECT_EQ (made[i]->VgetMappedDeviceID(), expectedUnits[i]) << i;
    }
    EXPECT_EQ (result.dspCount, 3) << "no template offer for more than one processor";

    // One processor alone is the one a template is offered for.
    projectObject.reset (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
    project = dynamic_cast<VProjectContainer*> (projectObject.get());
    const auto single = VProjectFromDevices::Vbuild (*project, { hallUnitID }, manager);
    EXPECT_EQ (single.dspCount, 1);
    EXPECT_EQ (single.lastDSP, processors().getFirst());
}

TEST_F (ProjectFromDevicesTest, NoKnownUnitLeavesTheProjectEmpty)
{
    const auto result = VProjectFromDevices::Vbuild (*project, { 0x10ull, 0x20ull }, manager);
    EXPECT_EQ (project->VgetChildCount() > 0 ? processors().size() : 0, 0);
    EXPECT_EQ (result.dspCount, 0);
    EXPECT_EQ (result.lastDSP, nullptr);
    EXPECT_TRUE (VProjectFromDevices::Vbuild (*project, {}, nullptr).analogWarnings.isEmpty());
}

// A unit still reporting the eight-output analog card's first board revision (600143)
// gets its successor (600119) in that slot, with the card's points.
TEST_F (ProjectFromDevicesTest, AUnitReportingTheRetiredCardGetsItsSuccessorWithItsPoints)
{
    auto identity = firstLineIdentity (hallUnitID, "Hall");
    // The unit reports card IDs; its model's board map turns 22 into 600143.
    identity->VsetCardID (0, 22);
    VMarwenDeviceProxyManager::VgetInstance()->VDeviceInfoReceived ((juce::int64) hallUnitID, *identity, true, false);
    auto* unit = dynamic_cast<VMarwenDSPPhysicalDevice*> (manager->VgetPhysicalDevice (hallUnitID));
    ASSERT_NE (unit, nullptr);
    ASSERT_EQ (unit->VgetCardType (0), 600143);

    VProjectFromDevices::Vbuild (*project, { hallUnitID }, manager);
    const auto made = processors();
    ASSERT_EQ (made.size(), 1);
    auto* card = made[0]->VgetOptionCard (0);
    ASSERT_NE (card, nullptr);
    EXPECT_EQ (VCardConnectivityComponent::VgetCardTypeID (card), 600119);
    EXPECT_EQ (card->VgetNumberOfPoints(), 8);
    EXPECT_EQ (made[0]->VgetOptionCardName (0), "CARD_AOUT8_V2");
    EXPECT_NE (VDefinitionLibraryManager::VgetInstance().VgetDefinition (600143), nullptr);
}
