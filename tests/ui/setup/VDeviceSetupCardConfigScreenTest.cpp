// The card configuration tab of the device setup dialogs: sections by device kind
// and definition, the slot and Dante texts, the sampling-rate change with its
// questions and command, the refresh that follows the device's reports, and the
// command over the wire to the simulated first-line device.
#include "devices/VMarwenServiceRig.h"
#include "ui/setup/VCardConfigTestSupport.h"

#include "devices/boreline/VBorelineDeviceProxy.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/identity/VBorelineDeviceID.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "texts/VTextTables.h"
#include "ui/setup/VDeviceSetupCardConfigScreen.h"
#include "ui/setup/VDeviceSetupDialogs.h"

using namespace VCardConfigTesting;
using CardTab = VDeviceSetupCardConfigScreen;

namespace
{
const juce::Colour cardTabTestReadOnly (0xffd8d8d8);

/** The texts of the alerts shown so far (and forgets them). */
juce::StringArray cardTabAlerts (VScriptedPromptService& service)
{
    juce::StringArray shown;
    for (auto& p : service.prompts)
        shown.add (p.text);
    service.prompts.clear();
    return shown;
}

/** An identity whose card types follow its codes through the model's board map. */
std::unique_ptr<VMarwenDeviceID> derivedIdentity (const juce::String& model, std::initializer_list<int32_t> codes,
                                                  int32_t danteCode = 0)
{
    auto identity = cardIdentity (model);
    int slot = 0;
    for (auto code : codes)
        identity->VsetCardID (slot++, code);
    identity->VsetDanteCardID (danteCode);
    auto definition = std::dynamic_pointer_cast<const VMarwenDeviceDefinition> (
        VDefinitionLibraryManager::VgetInstance().VgetSharedDefinition (model));
    if (definition != nullptr)
        VMarwenDeviceProxy::VderiveCardTypes (*identity, *definition);
    return identity;
}
} // namespace

class DeviceSetupCardTab : public CardConfigTest
{
protected:
    VScriptedPromptService::Guard prompts;
};

//==============================================================================
TEST_F (DeviceSetupCardTab, SectionsAndHeightFollowDeviceKindAndDefinition)
{
    struct Case
    {
        const char* model;
        bool dsp;
        int rateTop, cardTop, cardHeight, danteTop, height, slots;
        bool rate, cards, dante;
    };
    const Case cases[] = {
        { "FOUR-DSP", true, 10, 75, 150, 0, 235, 4, true, true, false },
        { "CARD-DSP", true, 10, 75, 150, 235, 300, 4, true, true, true },
        { "PLAIN-DSP", true, 10, 0, 0, 0, 75, 0, true, false, false },
        { "WIDE-DSP", true, 10, 75, 24 * 25 + 50, 0, 75 + 24 * 25 + 60, 24, true, true, false },
        { "DANTE-DSP", true, 10, 0, 0, 75, 140, 0, true, false, true },
        { "CARD-DSP", false, 0, 10, 150, 170, 235, 4, false, true, true },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.model) + (c.dsp ? " dsp" : " plain"));
        if (c.dsp)
        {
            devices.dsp (cardIdentity (c.model));
        }
        else
        {
            auto* proxy = new VMarwenDeviceProxy (cardIdentity (c.model).release());
            proxy->VobjectInitialize();
            proxy->VsetDeviceDefinitionCache (VDefinitionLibraryManager::VgetInstance().VgetSharedDefinition (c.model));
            devices.keep (std::make_unique<VMarwenPhysicalDevice> (proxy), proxy);
        }

        CardTab tab;
        tab.setSize (600, 10);
        tab.VsetPhysicalDevice (devices.lastDevice());
        EXPECT_EQ (tab.VisRateSectionShown(), c.rate);
        EXPECT_EQ (tab.VisCardSectionShown(), c.cards);
        EXPECT_EQ (tab.VisDanteSectionShown(), c.dante);
        EXPECT_EQ (tab.VgetRateTop(), c.rateTop);
        EXPECT_EQ (tab.VgetCardTop(), c.cardTop);
        EXPECT_EQ (tab.VgetCardHeight(), c.cardHeight);
        EXPECT_EQ (tab.VgetDanteTop(), c.danteTop);
        EXPECT_EQ (tab.VgetSlotCount(), c.slots);
        EXPECT_EQ (tab.getHeight(), c.height);

        // Only the slots the definition declares (at most 24) have a field on the tab.
        for (int slot = 0; slot < CardTab::numSlots; ++slot)
            EXPECT_EQ (tab.VgetCardField (slot).getParentComponent() == &tab, slot < c.slots) << slot;
        EXPECT_EQ (tab.VgetDanteField().isVisible(), c.dante);
        EXPECT_EQ (tab.VgetRateList().isVisible(), c.rate);
        if (c.cards)
        {
            EXPECT_EQ (tab.VgetCardField (c.slots - 1).getBounds(),
                       juce::Rectangle<int> (195, c.cardTop + 45 + 25 * (c.slots - 1), 335, 20));
        }
        tab.VclearPhysicalDevice();
    }

    // A second-line device has no options: the tab is 45 high and shows nothing else.
    auto secondIdentity = std::make_unique<VBorelineDeviceID>();
    auto* second = new VBorelineDeviceProxy (secondIdentity.release());
    second->VobjectInitialize();
    devices.keep (std::make_unique<VBorelinePhysicalDevice> (second), second);
    CardTab tab;
    tab.VsetPhysicalDevice (devices.lastDevice());
    EXPECT_FALSE (tab.VisRateSectionShown() || tab.VisCardSectionShown() || tab.VisDanteSectionShown());
    EXPECT_EQ (tab.getHeight(), 45);
    EXPECT_EQ (tab.getNumChildComponents(), 0);
    juce::Image image (juce::Image::ARGB, 600, 45, true);
    juce::Graphics g (image);
    tab.paint (g);
}

TEST_F (DeviceSetupCardTab, SlotsReadBoardNameAndVersionOrEmptySlot)
{
    auto identity = derivedIdentity ("CARD-DSP", { code12, code15, 0, 77 }, codeDante);
    identity->VsetCardVersion (0, "1.2");
    identity->VsetCardVersion (2, "9.9"); // a version without a card shows nothing
    identity->VsetCardType (3, VMarwenDeviceDefinition::noIOBoard); // a code no model knows
    devices.dsp (std::move (identity));

    CardTab tab;
    tab.VsetPhysicalDevice (devices.last());
    const auto empty = VUtility::VgetCaptionText (676);
    EXPECT_EQ (empty, "Empty Slot");

    struct Row { int slot; juce::String text; bool board; };
    const Row rows[] = { { 0, board12Name + " ( Version: 1.2)", true },
                         { 1, board15Name, true },
                         { 2, empty, false },
                         { 3, empty, false } };
    for (auto& r : rows)
    {
        auto& field = tab.VgetCardField (r.slot);
        EXPECT_EQ (field.getText(), r.text) << r.slot;
        EXPECT_FALSE (field.isEnabled()) << r.slot;
        EXPECT_EQ (field.findColour (juce::TextEditor::backgroundColourId) == cardTabTestReadOnly, r.board) << r.slot;
    }
    // The Dante slot names the board its code maps to.
    EXPECT_EQ (tab.VgetDanteField().getText(), danteName);
    EXPECT_FALSE (tab.VgetDanteField().isEnabled());

    // Without a proxy the sections whose flags cannot be read stay hidden.
    devices.keep (std::make_unique<VMarwenDSPPhysicalDevice> (nullptr), nullptr);
    tab.VsetPhysicalDevice (devices.lastDevice());
    EXPECT_TRUE (tab.VisRateSectionShown());
    EXPECT_FALSE (tab.VisCardSectionShown() || tab.VisDanteSectionShown());
    EXPECT_EQ (tab.getHeight(), 75);
    EXPECT_FALSE (tab.VgetRateList().isEnabled());
}

// A unit that reports no cards sends 0 for every slot and for its Dante slot: the
// map's entry 0 (the master board) stands for none of them.
TEST_F (DeviceSetupCardTab, CardIDZeroReadsEmptySlotAlsoInTheDanteField)
{
    devices.dsp (derivedIdentity ("CARD-DSP", { 0, 0, 0, 0 }, 0));
    CardTab tab;
    tab.VsetPhysicalDevice (devices.last());
    const auto empty = VUtility::VgetCaptionText (676);
    ASSERT_TRUE (tab.VisCardSectionShown());
    ASSERT_TRUE (tab.VisDanteSectionShown());
    for (int slot = 0; slot < 4; ++slot)
    {
        EXPECT_EQ (tab.VgetCardField (slot).getText(), empty) << slot;
        EXPECT_NE (tab.VgetCardField (slot).findColour (juce::TextEditor::backgroundColourId), cardTabTestReadOnly) << slot;
    }
    EXPECT_EQ (tab.VgetDanteField().getText(), empty);
    EXPECT_NE (tab.VgetDanteField().findColour (juce::TextEditor::backgroundColourId), cardTabTestReadOnly);

    // Two cards reported: those two, the other slots and the Dante slot stay empty.
    devices.dsp (derivedIdentity ("CARD-DSP", { code12, 0, code15 }, 0));
    tab.VsetPhysicalDevice (devices.last());
    EXPECT_EQ (tab.VgetCardField (0).getText(), board12Name);
    EXPECT_EQ (tab.VgetCardField (1).getText(), empty);
    EXPECT_EQ (tab.VgetCardField (2).getText(), board15Name);
    EXPECT_EQ (tab.VgetCardField (3).getText(), empty);
    EXPECT_EQ (tab.VgetDanteField().getText(), empty);
}

TEST_F (DeviceSetupCardTab, RateChangeAsksAndStartsCommand36)
{
    auto identity = derivedIdentity ("CARD-DSP", { code12 }, codeDante);
    auto* proxy = devices.dsp (std::move (identity));
    CardTab tab;
    tab.VsetPhysicalDevice (devices.last());
    auto& list = tab.VgetRateList();
    EXPECT_EQ (list.getSelectedId(), 1);
    EXPECT_TRUE (list.isEnabled());

    // 192 kHz with a Dante card fitted: message 400, nothing started, the rate back.
    prompts.service.VqueueAlertAnswer (0);
    list.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (cardTabAlerts (prompts.service), juce::StringArray (VUtility::VgetMessageText (400)));
    EXPECT_TRUE (proxy->commands.empty());
    EXPECT_EQ (list.getSelectedId(), 1);

    // The device's own rate asks nothing.
    list.setSelectedId (2, juce::dontSendNotification);
    list.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (prompts.service.prompts.empty());
    EXPECT_TRUE (proxy->commands.empty());

    // Cancel on the question: nothing started, the rate back.
    prompts.service.VqueueAlertAnswer (1);
    list.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (cardTabAlerts (prompts.service), juce::StringArray (VUtility::VgetMessageText (371)));
    EXPECT_TRUE (proxy->commands.empty());
    EXPECT_EQ (list.getSelectedId(), 1);

    // Yes: command 36 with the new index.
    prompts.service.VqueueAlertAnswer (0);
    list.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (cardTabAlerts (prompts.service), juce::StringArray (VUtility::VgetMessageText (371)));
    ASSERT_EQ (proxy->commands.size(), 1u);
    EXPECT_EQ (proxy->commands[0].first, CardTab::rateCommand);
    ASSERT_EQ (proxy->commands[0].second.size(), 1);
    EXPECT_EQ ((int) proxy->commands[0].second[0], 1);

    // Without a Dante card 192 kHz goes to the question like any other rate.
    proxy->commands.clear();
    static_cast<VMarwenDeviceID*> (proxy->VgetIdentity())->VsetDanteCardID (0);
    list.setSelectedId (1, juce::dontSendNotification);
    prompts.service.VqueueAlertAnswer (0);
    list.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (cardTabAlerts (prompts.service), juce::StringArray (VUtility::VgetMessageText (371)));
    ASSERT_EQ (proxy->commands.size(), 1u);
    EXPECT_EQ ((int) proxy->commands[0].second[0], 2);
}

TEST_F (DeviceSetupCardTab, RateListFollowsOnlineStateAndSupportedRates)
{
    auto* proxy = devices.dsp (cardIdentity ("PLAIN-DSP"), false);
    CardTab tab;
    tab.VsetPhysicalDevice (devices.last());
    auto& list = tab.VgetRateList();
    EXPECT_FALSE (list.isEnabled());
    // "0 2": 48 kHz and 192 kHz.
    EXPECT_TRUE (list.isItemEnabled (1));
    EXPECT_FALSE (list.isItemEnabled (2));
    EXPECT_TRUE (list.isItemEnabled (3));

    // An offline device starts nothing even when the list changes.
    list.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_TRUE (prompts.service.prompts.empty());
    EXPECT_TRUE (proxy->commands.empty());
    EXPECT_EQ (list.getSelectedId(), 1);

    proxy->VsetProxyOnlineFlag (true);
    tab.VphysicalDeviceOnlineChanged (devices.last(), true);
    EXPECT_TRUE (list.isEnabled());
}

TEST_F (DeviceSetupCardTab, RefreshFollowsTheDevicesReports)
{
    auto* proxy = devices.dsp (derivedIdentity ("CARD-DSP", { code12 }));
    CardTab tab;
    tab.VsetPhysicalDevice (devices.last());
    EXPECT_EQ (tab.VgetCardField (1).getText(), VUtility::VgetCaptionText (676));

    const auto settle = [] (const std::function<bool()>& done)
    {
        return VTestEnvironment::VrunMessageLoopUntil (done, 3000);
    };

    // A report that puts board 12 into slot 2.
    auto report = cardIdentity ("CARD-DSP");
    report->VsetCardID (0, code12);
    report->VsetCardID (1, code12);
    EXPECT_TRUE (proxy->VupdateDeviceID (*report));
    EXPECT_TRUE (settle ([&] { return tab.VgetCardField (1).getText() == board12Name; }));

    // A report that changes only the sampling rate selects it and starts nothing.
    report->VsetSamplingRate (2);
    EXPECT_TRUE (proxy->VupdateDeviceID (*report));
    EXPECT_TRUE (settle ([&] { return tab.VgetRateList().getSelectedId() == 3; }));
    EXPECT_TRUE (prompts.service.prompts.empty());
    EXPECT_TRUE (proxy->commands.empty());

    // One that changes only a card's version shows it.
    report->VsetCardVersion (0, "3.1");
    EXPECT_TRUE (proxy->VupdateDeviceID (*report));
    EXPECT_TRUE (settle ([&] { return tab.VgetCardField (0).getText() == board12Name + " ( Version: 3.1)"; }));
    tab.VclearPhysicalDevice();
}

TEST_F (DeviceSetupCardTab, DialogsShowThisTabSecond)
{
    VScriptedDialogLauncher::Guard launcher;
    auto* plain = VDeviceSetupDialog::VgetInstance();
    auto* forced = VDeviceForceDanteSetupDialog::VgetInstance();
    auto* withDante = VDeviceWithDanteSetupDialog::VgetInstance();
    for (VDeviceSetupTabbedDialog* dialog : { (VDeviceSetupTabbedDialog*) plain, (VDeviceSetupTabbedDialog*) forced,
                                              (VDeviceSetupTabbedDialog*) withDante })
        EXPECT_NE (dynamic_cast<CardTab*> (dialog->VgetSetupScreen (VDeviceSetupTabbedDialog::cardConfigTab)), nullptr);

    // Opening the plain dialog on the card tab refreshes it for the device.
    devices.dsp (cardIdentity ("FOUR-DSP"));
    plain->VshowForDevice (devices.last());
    plain->setCurrentTabIndex (VDeviceSetupTabbedDialog::cardConfigTab);
    auto* tab = dynamic_cast<CardTab*> (plain->VgetSetupScreen (VDeviceSetupTabbedDialog::cardConfigTab));
    ASSERT_NE (tab, nullptr);
    EXPECT_EQ (tab->VgetPhysicalDevice(), devices.last());
    EXPECT_EQ (tab->getHeight(), 235);
}

//==============================================================================
/** Command 36 over the wire: the simulated device is erased, then gets the rate
    once the proxy's wait clock has moved 3000 ms. */
class DeviceSetupCardTabWire : public VNetworkTest
{
protected:
    void SetUp() override
    {
        VNetworkTest::SetUp();
        ASSERT_TRUE (loadCardLibraries());
    }

    void TearDown() override
    {
        VProxyProcessorPool::VdeleteInstance(); // waits for the running command
        devices.clear();
        rig.reset();
        VPhysicalDeviceManager::VdeleteInstance();
        VDefinitionLibraryManager::VgetInstance().VclearAllLibraries();
        VNetworkTest::TearDown();
    }

    std::unique_ptr<VMarwenServiceTesting::Rig> rig;
    CardDevices devices;
};

TEST_F (DeviceSetupCardTabWire, YesErasesTheDeviceAndSetsTheRateAfterTheWait)
{
    VScriptedPromptService::Guard prompts;
    rig = std::make_unique<VMarwenServiceTesting::Rig>();
    ASSERT_TRUE (rig->listening);
    auto identity = std::make_unique<VMarwenDeviceID>();
    identity->VcopyFrom (rig->target(), false);
    identity->VsetModelName ("CARD-DSP");
    auto* proxy = devices.dsp<VMarwenDSPDeviceProxy> (std::move (identity));
    auto clock = std::make_shared<VManualClock>();
    proxy->VsetService (rig->service.get());
    proxy->VsetWaitClock (clock);

    CardTab tab;
    tab.VsetPhysicalDevice (devices.last());
    prompts.service.VqueueAlertAnswer (0);
    tab.VgetRateList().setSelectedId (2, juce::sendNotificationSync);

    const auto position = [this] (const std::string& text) -> int
    {
        const auto all = rig->device.VgetReceived();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].bytes.find (text) != std::string::npos)
                return (int) i;
        return -1;
    };
    EXPECT_TRUE (VwaitUntil ([&] { return position ("Set /Dev/SamplingRate:1") >= 0; }, 5000));
    const int erase = position ("Run /Dev/ClearData:1");
    EXPECT_GE (erase, 0);
    EXPECT_LT (erase, position ("Set /Dev/SamplingRate:1"));
    EXPECT_EQ (clock->VgetSleptMs(), 3000);
    tab.VclearPhysicalDevice();
}
