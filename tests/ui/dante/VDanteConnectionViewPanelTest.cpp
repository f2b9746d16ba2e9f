// The Dante connection view panel: its device objects follow the physical devices'
// notices, its layout and scrolling, and the network interface choice.
#include "model/devices/VDanteDeviceSupport.h"

#include "dante/VDanteBase.h"
#include "devices/physical/VDantePhysicalDevice.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "model/devices/dante/VDanteConnectionDetailDevice.h"
#include "project/VDanteConnectionDetailContainer.h"
#include "support/VScriptedPromptService.h"
#include "ui/dante/VDanteConnectionViewPanel.h"
#include "ui/dante/VDanteEditors.h"

#include <deque>

namespace
{
/** The answers a panel asks of a device, set by the test. */
struct DantePanelUnitValues
{
    // The defaults describe a device that is online but has no names and no channels.
    uint64_t id = 0;
    bool online = true;
    juce::String danteName, ownName;
    int32_t receive = 0, transmit = 0;
};

/** A Dante device of its own. */
class DantePanelOwnUnit : public VDantePhysicalDevice
{
public:
    explicit DantePanelOwnUnit (DantePanelUnitValues v) : VDantePhysicalDevice (nullptr), values (std::move (v)) {}
    uint64_t VgetDeviceID() const override                  { return values.id; }
    bool VisDeviceOnline() const override                   { return values.online; }
    juce::String VgetDanteDeviceName() const override       { return values.danteName; }
    int32_t VgetDanteNumberOfInputs() const override        { return values.receive; }
    int32_t VgetDanteNumberOfOutputs() const override       { return values.transmit; }
    int32_t VgetDanteNumberOfInterfaces() const override    { return 1; }
    // Public so that a test can change an answer later. The change alone tells the panel nothing;
    // the test must send the matching notice after it.
    DantePanelUnitValues values;
};

/** A device of our own make that carries a Dante interface. */
class DantePanelCardUnit : public VPhysicalDevice
{
public:
    explicit DantePanelCardUnit (DantePanelUnitValues v) : VPhysicalDevice (nullptr), values (std::move (v)) {}
    uint64_t VgetDeviceID() const override                  { return values.id; }
    bool VisDeviceOnline() const override                   { return values.online; }
    // Marks the device as carrying Dante although it is not derived from VDantePhysicalDevice.
    bool VhasDanteProxy() const override                    { return true; }
    // The second name, which the panel shows in brackets below the Dante name.
    juce::String VgetDeviceName() const override            { return values.ownName; }
    juce::String VgetDanteDeviceName() const override       { return values.danteName; }
    int32_t VgetDanteNumberOfInputs() const override        { return values.receive; }
    int32_t VgetDanteNumberOfOutputs() const override       { return values.transmit; }
    int32_t VgetDanteNumberOfInterfaces() const override    { return 1; }
    DantePanelUnitValues values;
};
} // namespace

// Gives each test a fresh panel of 1000 by 600 and keeps the devices it makes. The devices are
// handed to the panel through its notice methods, called directly, so each test decides what the
// panel hears and when.
class DanteConnectionPanel : public VDanteDeviceTest
{
protected:
    void SetUp() override
    {
        VDanteDeviceTest::SetUp();
        // Brings the Dante singleton up before the panel, so that it outlives the panel in
        // TearDown as well.
        VDanteBase::VgetInstance();
        panel = std::make_unique<VDanteConnectionViewPanel>();
        // The widths expected by the layout tests are worked out from this 1000.
        panel->setSize (1000, 600);
    }

    void TearDown() override
    {
        // The order matters: the panel goes while its devices and both singletons still exist,
        // then the devices, then the singletons, and the base fixture last.
        panel.reset();
        units.clear();
        VPhysicalDeviceManager::VdeleteInstance();
        VDanteBase::VdeleteInstance();
        VDanteDeviceTest::TearDown();
    }

    // Makes a device and keeps it in units without telling the panel. The reference stays good as
    // more devices are made, because each one has its own allocation, but it dangles once units is
    // cleared.
    template <class Unit>
    Unit& make (uint64_t id, const juce::String& danteName, bool online, int32_t channels = 2)
    {
        DantePanelUnitValues v;
        v.id = id;
        v.online = online;
        v.danteName = danteName;
        // Only the card unit returns this name; the other kind of unit ignores it.
        v.ownName = "Desk";
        v.receive = v.transmit = channels;
        auto unit = std::make_unique<Unit> (v);
        auto& ref = *unit;
        units.push_back (std::move (unit));
        return ref;
    }

    int objects() const { return panel->VgetDeviceContainer().VgetChildCount(); }

    VScriptedPromptService::Guard prompts;
    // Declared before the panel, so that members destroyed in reverse order also let the panel go
    // first.
    std::deque<std::unique_ptr<VPhysicalDevice>> units;
    std::unique_ptr<VDanteConnectionViewPanel> panel;
};

//==============================================================================
TEST_F (DanteConnectionPanel, HintsTellWhetherAnyDeviceIsShown)
{
    const juce::String none ("No Dante Device Detected.");
    EXPECT_EQ (panel->VgetHintLabelA().getText(), none);
    EXPECT_EQ (panel->VgetHintLabelB().getText(), none);

    auto& unit = make<DantePanelOwnUnit> (11, "Stage", true);
    panel->VphysicalDeviceAdded (&unit);
    ASSERT_EQ (objects(), 1);
    EXPECT_TRUE (panel->VgetHintLabelA().getText().startsWith ("Drag & Move Device"));
    EXPECT_TRUE (panel->VgetHintLabelB().getText().startsWith ("You can Drag & Drop"));

    auto* object = panel->VfindDeviceObject (11);
    ASSERT_NE (object, nullptr);
    EXPECT_EQ (object->VgetStoredDanteDeviceName(), "Stage");
    EXPECT_EQ (object->VgetInputCount(), 2);
    EXPECT_EQ (object->VgetOutputCount(), 2);

    // The unit is still alive here, as it would be for a proper removal notice; deletion without a
    // notice has its own test below.
    panel->VphysicalDeviceRemoved (&unit);
    EXPECT_EQ (objects(), 0);
    EXPECT_EQ (panel->VgetHintLabelA().getText(), none);
    EXPECT_EQ (panel->VgetHintLabelB().getText(), none);
}

TEST_F (DanteConnectionPanel, ObjectsFollowTheOnlineStateWithoutAsking)
{
    auto& unit = make<DantePanelOwnUnit> (21, "Stage", false);
    // An offline device is accepted but gets no object until it is reported online.
    panel->VphysicalDeviceAdded (&unit);
    EXPECT_EQ (objects(), 0);

    unit.values.online = true;
    panel->VdanteOnlineChanged (&unit, true);
    EXPECT_EQ (objects(), 1);
    // The same notice again must not make a second object.
    panel->VdanteOnlineChanged (&unit, true);
    EXPECT_EQ (objects(), 1);

    unit.values.online = false;
    panel->VdanteOnlineChanged (&unit, false);
    EXPECT_EQ (objects(), 0);
    // The object went away without any question to the user.
    EXPECT_TRUE (prompts.service.prompts.empty());
    EXPECT_EQ (panel->VgetHintLabelA().getText(), "No Dante Device Detected.");
}

TEST_F (DanteConnectionPanel, RepeatedUpdatesOfADeviceLeaveOneObject)
{
    auto& card = make<DantePanelCardUnit> (31, "Card", true);
    panel->VphysicalDeviceUpdated (&card);
    panel->VphysicalDeviceUpdated (&card);
    ASSERT_EQ (objects(), 1);
    // A card shows both names, its Dante name and then its own in brackets on a second line.
    EXPECT_EQ (panel->VfindDeviceObject (31)->VgetStoredDanteDeviceName(), "Card\n(Desk)");
    EXPECT_EQ (panel->VgetOverviewEditor().VgetChildCount(), 1) << "one tile";

    // A device of its own is no updated device here.
    auto& own = make<DantePanelOwnUnit> (32, "Own", true);
    panel->VphysicalDeviceUpdated (&own);
    EXPECT_EQ (objects(), 1);
}

TEST_F (DanteConnectionPanel, RemovalsRenumberTheRemainingDevices)
{
    auto& a = make<DantePanelOwnUnit> (41, "A", true);
    auto& b = make<DantePanelOwnUnit> (42, "B", true);
    auto& c = make<DantePanelOwnUnit> (43, "C", true);
    for (auto* u : { &a, &b, &c })
        panel->VphysicalDeviceAdded (u);
    panel->VphysicalDeviceRemoved (&a);
    ASSERT_EQ (objects(), 2);
    // The orders close up after A has gone: B must be 0 and C 1, with no gap left at the front.
    EXPECT_EQ (panel->VfindDeviceObject (42)->VgetDisplayOrder(), 0);
    EXPECT_EQ (panel->VfindDeviceObject (43)->VgetDisplayOrder(), 1);
    // Both still shown by the matrix: two blocks of 50.
    EXPECT_EQ (panel->VgetDetailEditor().getWidth(), 100);
}

TEST_F (DanteConnectionPanel, MinimisingGivesTheMatrixTheOverviewsWidth)
{
    // 1000 - 320 - 150 - 15 leaves 515 for the matrix. Minimised, the overview takes 20 instead of
    // 320, so the matrix gets 815.
    EXPECT_EQ (panel->VgetDetailWidth(), 1000 - 320 - 150 - 15);
    panel->VsetMinimised (true);
    EXPECT_EQ (panel->VgetDetailWidth(), 1000 - 20 - 150 - 15);
    EXPECT_TRUE (panel->VgetResumeButton().isVisible());
    EXPECT_FALSE (panel->VgetMinimizeButton().isVisible());

    // The overview window's own size changes nothing while minimised.
    panel->VgetOverviewWindow().setSize (400, 100);
    // The full width is remembered while minimised, since resuming has to bring back the same 320.
    EXPECT_EQ (panel->VgetOverviewWidth(), 320);

    panel->VgetResumeButton().triggerClick();
    // triggerClick only posts the click, so the message loop must run before its effect can be
    // seen.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (panel->VisMinimised());
    EXPECT_EQ (panel->VgetDetailWidth(), 1000 - 320 - 150 - 15);
}

TEST_F (DanteConnectionPanel, TheHeaderRowAndReceiverColumnFollowTheMatrixScrolling)
{
    // Forty channels each way on both devices make the matrix wider than the panel; otherwise
    // there would be nothing to scroll.
    for (uint64_t id : { 51u, 52u })
        panel->VphysicalDeviceAdded (&make<DantePanelOwnUnit> (id, "U" + juce::String (id), true, 40));
    panel->resized();
    ASSERT_GT (panel->VgetDetailEditor().getWidth(), 1000);

    panel->VgetDetailWindow().setViewPosition (100, 80);
    // Each side window follows one axis only: the transmitter row takes the 100 across and stays
    // at 0 down, the receiver column takes the 80 down and stays at 0 across.
    EXPECT_EQ (panel->VgetTransmitterWindow().getViewPositionX(), 100);
    EXPECT_EQ (panel->VgetTransmitterWindow().getViewPositionY(), 0);
    EXPECT_EQ (panel->VgetReceiverWindow().getViewPositionY(), 80);
    EXPECT_EQ (panel->VgetReceiverWindow().getViewPositionX(), 0);
}

TEST_F (DanteConnectionPanel, TheInterfaceChoiceAsksBeforeSwitching)
{
    // The empty name gets no item but still uses up its place, so "eth0" has ID 1 and "wlan0" has
    // ID 3.
    panel->VdanteCMMInterfaceListChangedHandler ({ "eth0", "", "wlan0" });
    auto& choice = panel->VgetInterfaceChoice();
    ASSERT_EQ (choice.getNumItems(), 2);
    EXPECT_EQ (choice.getItemId (0), 1);
    EXPECT_EQ (choice.getItemId (1), 3) << "IDs keep the place in the full list";
    // Nothing is selected until the active interface is known.
    EXPECT_EQ (choice.getSelectedId(), 0);

    panel->VdanteCMMActiveInterfaceChangedHandler ("wlan0");
    EXPECT_EQ (choice.getText(), "wlan0");

    // The active interface again: still asked; Yes ends with the completion notice.
    auto& service = prompts.service;
    // Two answers are queued because two prompts follow: the question, answered with 0 for Yes,
    // and then the completion notice.
    service.VqueueAlertAnswer (0);
    service.VqueueAlertAnswer (0);
    panel->comboBoxChanged (&choice);
    ASSERT_EQ (service.prompts.size(), 2u);
    EXPECT_EQ (service.prompts[0].text,
               "Trying to switch Dante network interface to \"wlan0\".\nDo you want to proceed? The application "
               "must be restarted for the change to take effect.");
    EXPECT_EQ (service.prompts[1].text,
               "Dante network interface switching completed. You can exit and restart application.");

    // No puts the active one back without a second question.
    service.prompts.clear();
    service.VqueueAlertAnswer (1);
    // Set without a notification, so that the handler runs once, through the direct call below,
    // and the single queued answer is enough.
    choice.setSelectedId (1, juce::dontSendNotification);
    panel->comboBoxChanged (&choice);
    EXPECT_EQ (service.prompts.size(), 1u);
    EXPECT_EQ (choice.getText(), "wlan0");
}

TEST_F (DanteConnectionPanel, ADeviceDeletedWithoutARemovalNoticeTakesItsObjectAlong)
{
    make<DantePanelCardUnit> (71, "Card", true);
    auto* card = units.back().get();
    panel->VphysicalDeviceAdded (card);
    ASSERT_EQ (objects(), 1);
    ASSERT_EQ (panel->VgetOverviewEditor().VgetChildCount(), 1);

    // Destroys the device with no removal notice sent by the test; the panel must drop the object,
    // its overview tile and the hint by itself.
    units.clear();
    EXPECT_EQ (objects(), 0) << "no object keeps the deleted device";
    EXPECT_EQ (panel->VgetOverviewEditor().VgetChildCount(), 0);
    EXPECT_EQ (panel->VgetHintLabelA().getText(), "No Dante Device Detected.");
}

TEST_F (DanteConnectionPanel, ThePanelLeavesEveryListItJoined)
{
    auto& own = make<DantePanelOwnUnit> (61, "Own", true);
    auto& card = make<DantePanelCardUnit> (62, "Card", true);
    panel->VphysicalDeviceAdded (&own);
    panel->VphysicalDeviceAdded (&card);
    // The panel goes first while both devices are alive, so it has to leave their lists as well as
    // those of the singletons.
    panel.reset();
    // Notices after the panel went reach nothing (the sanitizer would object).
    VDanteBase::VgetInstance().VdanteCMMInterfaceListChangedHandler ({ "eth0" });
    auto* manager = VPhysicalDeviceManager::VgetInstance();
    // The devices were handed straight to the panel and not to the manager, so the manager must
    // still count none.
    EXPECT_EQ (manager->VgetDeviceCount(), 0);
}
