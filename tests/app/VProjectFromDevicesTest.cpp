// Building a new project's devices from the units the physical device manager
// knows: the card types taken over, the slot limit, the row placement and the
// processor count behind the template offer.
#include "app/VProjectFromDevices.h"

#include "devices/VBorelineServiceRig.h"
#include "devices/dante/VDanteDeviceProxyManager.h"
#include "devices/VProxyTestSupport.h"
#include "model/containers/VContainerTestDoubles.h"
#include "model/devices/dante/VDanteDevice.h"
#include "compiler/VSchematicContainer.h"
#include "compiler/modules/VDSPPhysicalIOCardComponent.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "model/cards/VDeviceIOCard.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "project/VProjectContainer.h"
#include "support/VLogCapture.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace
{
constexpr uint64_t firstHallUnitID = 0x001c91000001ull;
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
    announce (firstHallUnitID, "Hall");
    announce (foyerUnitID, "Foyer");
    announce (barUnitID, "Bar");
    ASSERT_NE (manager->VgetPhysicalDevice (barUnitID), nullptr);

    VRecordingListener listener;
    project->VaddContainerListener (&listener);
    const auto result = VProjectFromDevices::Vbuild (*project, { firstHallUnitID, 0x77ull, foyerUnitID, barUnitID }, manager);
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
    const uint64_t expectedUnits[] = { firstHallUnitID, foyerUnitID, barUnitID };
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
    const auto single = VProjectFromDevices::Vbuild (*project, { firstHallUnitID }, manager);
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

// A Dante unit becomes a plain Dante device that carries the unit's Dante
// manufacturer and model identifiers: mappable, it lists the unit among the
// devices it may map to, and the project file keeps the identifiers.
TEST_F (ProjectFromDevicesTest, ADanteUnitBecomesAMappableDeviceWithTheUnitsIdentifiers)
{
    constexpr uint64_t danteUnitID = 0x001dc1000001ull;
    auto identity = danteIdentity (danteUnitID, "Stage Box", 0x001dc1000001ull, "");
    identity->VsetDanteDeviceManufacturerID (0x1234);
    identity->VsetDanteDeviceModelID (0x10);
    identity->VsetDanteDeviceNumInputs (4);
    identity->VsetDanteDeviceNumOutputs (2);
    VDanteDeviceProxyManager::VgetInstance()->VaddDeviceFromDeviceID (danteUnitID, *identity);
    ASSERT_NE (manager->VgetPhysicalDevice (danteUnitID), nullptr);

    VProjectFromDevices::Vbuild (*project, { danteUnitID }, manager);
    ASSERT_EQ (project->VgetChildCount(), 1);
    auto* dante = dynamic_cast<VDanteDevice*> (project->VgetChild (0));
    ASSERT_NE (dante, nullptr);
    EXPECT_EQ (dante->VgetMappedDeviceID(), danteUnitID);
    EXPECT_TRUE (dante->VhasConfigMap());
    EXPECT_EQ (dante->VgetIdentityValue (2, 0), 0x1234u);
    EXPECT_EQ (dante->VgetIdentityValue (2, 1), 0x10u);
    EXPECT_EQ (dante->VgetInputListSize(), 5) << "the unit's four receive channels and its interface stay the device's inputs";

    juce::Array<uint64_t> candidates;
    EXPECT_TRUE (manager->VgetDanteDeviceIDs (dante->VgetIdentityValue (2, 0), dante->VgetIdentityValue (2, 1), candidates));
    EXPECT_EQ (candidates, juce::Array<uint64_t> { danteUnitID });

    juce::MemoryOutputStream out;
    ASSERT_TRUE (dante->VsaveXML (out, 0, nullptr, nullptr));
    EXPECT_TRUE (out.toString().contains ("DANTE_MANUFACTURER_ID=\"4660\" DANTE_MODEL_ID=\"16\"")) << out.toString();
}

// Card ID 0 is an empty slot. A unit reporting no cards (and no Dante card) gives a
// processor without cards, not the master board in every slot; one reporting its two
// cards gives those two, and the schematic carries their card modules.
TEST_F (ProjectFromDevicesTest, ReportedCardIDsGiveTheCardsAndZeroGivesNone)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> cardIDs;   ///< reported per slot from slot 1; the rest report 0
        int32_t danteID;
        const char* cards;              ///< the eight option slots and the Dante slot
        const char* modules;            ///< the option-card modules of the schematic
    };
    const Case cases[] = {
        { "Empty", {}, 0, "||||||| Dante:", "" },
        { "Two cards", { 1, 2 }, 0, "CARD_AIN8|CARD_AOUT8|||||| Dante:", "1@65527:8 2@65526:8" },
        { "Dante", { 0, 2 }, 14, "|CARD_AOUT8|||||| Dante:CARD_DANTE64_48K", "2@65526:8" },
    };
    uint64_t id = 0x001c91000100ull;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto identity = firstLineIdentity (++id, c.name, "MDSP-1616");
        for (size_t slot = 0; slot < c.cardIDs.size(); ++slot)
            identity->VsetCardID ((int) slot, c.cardIDs[slot]);
        identity->VsetDanteCardID (c.danteID);
        VMarwenDeviceProxyManager::VgetInstance()->VDeviceInfoReceived ((juce::int64) id, *identity, true, false);
        ASSERT_NE (manager->VgetPhysicalDevice (id), nullptr);

        projectObject.reset (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
        project = dynamic_cast<VProjectContainer*> (projectObject.get());
        VProjectFromDevices::Vbuild (*project, { id }, manager);
        ASSERT_EQ (processors().size(), 1);
        auto* device = processors()[0];

        juce::StringArray slots;
        for (int slot = 0; slot < 8; ++slot)
            slots.add (device->VgetOptionCardName (slot));
        EXPECT_EQ (slots.joinIntoString ("|") + " Dante:" + device->VgetDanteOptionName(), c.cards);

        juce::StringArray modules;
        auto* schematic = device->VgetSchematic();
        ASSERT_NE (schematic, nullptr);
        for (int i = 0; i < schematic->VgetChildCount(); ++i)
            if (auto* card = dynamic_cast<VDSPPhysicalIOCardComponent*> (schematic->VgetChild (i)))
                if (card->VgetSlot() >= 1 && card->VgetSlot() <= 24)
                    modules.add (juce::String (card->VgetSlot()) + "@" + juce::String (card->VgetObjectTypeID()) + ":"
                                 + juce::String (card->VgetInputGroupCount()));
        modules.sort (false);
        EXPECT_EQ (modules.joinIntoString (" "), c.modules);
    }
}

// A unit still reporting the eight-output analog card's first board revision (600143)
// gets its successor (600119) in that slot, with the card's points.
TEST_F (ProjectFromDevicesTest, AUnitReportingTheRetiredCardGetsItsSuccessorWithItsPoints)
{
    auto identity = firstLineIdentity (firstHallUnitID, "Hall");
    // The unit reports card IDs; its model's board map turns 22 into 600143.
    identity->VsetCardID (0, 22);
    VMarwenDeviceProxyManager::VgetInstance()->VDeviceInfoReceived ((juce::int64) firstHallUnitID, *identity, true, false);
    auto* unit = dynamic_cast<VMarwenDSPPhysicalDevice*> (manager->VgetPhysicalDevice (firstHallUnitID));
    ASSERT_NE (unit, nullptr);
    ASSERT_EQ (unit->VgetCardType (0), 600143);

    VProjectFromDevices::Vbuild (*project, { firstHallUnitID }, manager);
    const auto made = processors();
    ASSERT_EQ (made.size(), 1);
    auto* card = made[0]->VgetOptionCard (0);
    ASSERT_NE (card, nullptr);
    EXPECT_EQ (VCardConnectivityComponent::VgetCardTypeID (card), 600119);
    EXPECT_EQ (card->VgetNumberOfPoints(), 8);
    EXPECT_EQ (made[0]->VgetOptionCardName (0), "CARD_AOUT8_V2");
    EXPECT_NE (VDefinitionLibraryManager::VgetInstance().VgetDefinition (600143), nullptr);
}

//==============================================================================
// Second-line units, announced as the network announces them: a heartbeat of an
// unknown unit makes the second-line proxy manager ask for device information,
// and the unit's answer carries its model name.


// Each second-line unit model of the built-in libraries: one whose physical model
// the first line describes becomes that card-based device, bound to its unit; one
// the proxy manager knows by another physical model stays out with the log line.
TEST_F (ProjectFromDevicesTest, EverySecondLineUnitModelBecomesItsFirstLineDeviceOrIsLoggedAsInvalid)
{
    constexpr int32_t loggedInvalid = -1;
    struct Case
    {
        const char* model;
        int32_t deviceType;   ///< the first-line definition of the same physical model, or the outcome without one
    };
    const Case cases[] = {
        { "BDP-1208", 700000 },   { "BDP-0804", 700001 }, { "BDP-1208D", 700002 },
        { "BWP-K1S4", 700110 },   { "BPC-1", 700100 },    { "BTP-7", 700104 },
        { "BSM-100", 700070 },
        // The proxy takes the touch controller's definition (its physical model), whose
        // own physical model is not the unit's model name.
        { "BCON-CTL", loggedInvalid },
    };
    // The table lists every model the second-line library defines.
    juce::StringArray listed, defined;
    for (const auto& c : cases)
        listed.add (c.model);
    auto& secondLine = VDefinitionLibraryManager::VgetInstance().VgetLibrary (VDefinitionLibraryManager::borelineDeviceLibrary);
    for (const auto id : secondLine.VgetDefinitionIDList())
        defined.add (secondLine.VgetDefinitionByID (id)->VgetName());
    listed.sort (false);
    defined.sort (false);
    ASSERT_EQ (listed, defined);

    VBorelineServiceRigs::BorelineServiceRig rig;
    ASSERT_TRUE (rig.started);
    const int announcePort = rig.service->VgetServerPort (0);
    ASSERT_GT (announcePort, 0);
    auto* lineManager = VBorelineDeviceProxyManager::VgetInstance();
    lineManager->VsetDeviceInfoRequester ([&rig] { rig.service->VsendDeviceInfoRequest(); });
    // The units come a second apart, as far as the broadcast's pace is concerned.
    auto now = std::make_shared<std::atomic<int64_t>> (1000000);
    lineManager->VsetClock ([now] { return now->load(); });
    rig.service->VaddDeviceServiceListener (lineManager);

    VLogCapture log;
    uint64_t unitID = 0x0050C2A10000ull;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.model);
        *now += VBorelineDeviceProxyManager::deviceInfoRequestGapMs;
        ++unitID;
        const auto unitName = std::string ("Unit ") + c.model;
        while (! rig.device.Vreceive (0).empty()) {}
        ASSERT_TRUE (rig.device.Vsend (announcePort, VBorelineTestFrames::unitHeartbeatFrame (unitID)));
        const auto request = rig.device.Vreceive (5000);
        ASSERT_EQ (request.size(), 26u) << "the heartbeat of an unknown unit asks for its device information";
        ASSERT_EQ (request[20], 0x0E);
        ASSERT_TRUE (rig.device.Vsend (announcePort, VBorelineTestFrames::unitInfoFrame (unitID, c.model, unitName)));
        ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return manager->VgetPhysicalDevice (unitID) != nullptr; },
                                                             5000));

        projectObject.reset (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
        project = dynamic_cast<VProjectContainer*> (projectObject.get());
        const int invalidBefore = log.count ("Console->vnewProject: Invalid device created! Add aborted!");
        VProjectFromDevices::Vbuild (*project, { unitID }, manager);
        const int invalid = log.count ("Console->vnewProject: Invalid device created! Add aborted!") - invalidBefore;

        if (c.deviceType == loggedInvalid)
        {
            EXPECT_EQ (project->VgetChildCount(), 0);
            EXPECT_EQ (invalid, 1);
            continue;
        }
        EXPECT_EQ (invalid, 0);
        ASSERT_EQ (project->VgetChildCount(), 1);
        auto* device = dynamic_cast<VBaseDevice*> (project->VgetChild (0));
        ASSERT_NE (device, nullptr);
        EXPECT_NE (dynamic_cast<VCardConnectivityComponent*> (device), nullptr);
        EXPECT_EQ (project->VgetChild (0)->VgetObjectTypeID(), c.deviceType);
        EXPECT_EQ (device->VgetMappedDeviceID(), unitID);
        EXPECT_EQ (dynamic_cast<VCardConnectivityComponent*> (device)->VgetName(), juce::String (unitName));
        EXPECT_EQ (dynamic_cast<VCardConnectivityComponent*> (device)->VgetX(), 100);
    }
    rig.service->VremoveDeviceServiceListener (lineManager);
    lineManager->VsetDeviceInfoRequester ({});
    lineManager->VsetClock ({});
}
