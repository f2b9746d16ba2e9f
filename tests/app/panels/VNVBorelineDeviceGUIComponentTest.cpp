// The product-line device tiles: the management menu, the firmware update flow, login
// and the firmware-loading cover, with devices whose proxies record the commands.
#include "app/panels/VNVBorelineDeviceGUIComponent.h"
#include "app/panels/VNVMarwenDeviceGUIComponent.h"
#include "app/panels/VNetworkViewTestDevices.h"
#include "core/VDeviceFirmwareInfo.h"
#include "core/VSystemSettings.h"
#include "model/identity/VBorelineDeviceID.h"
#include "support/VLogCapture.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestFiles.h"
#include "support/VTestEnvironment.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAsyncUserSelectionDialog.h"
#include "ui/views/core/VSharedDrawingResources.h"

#include <gtest/gtest.h>

using namespace VNetworkViewTesting;

namespace
{
// Reduced copy of one popup entry, so a whole menu can be compared with EXPECT_EQ. The comparison
// covers the ID, the text and the enabled state, and because the entries sit in a vector their
// order counts too.
struct LineMenuItem
{
    int id;
    juce::String text;
    bool enabled;
    bool operator== (const LineMenuItem& o) const { return id == o.id && text == o.text && enabled == o.enabled; }
};

// GoogleTest uses this to print entries when a comparison fails. It has to sit in the same
// namespace as LineMenuItem to be found by argument-dependent lookup; otherwise the failure would
// show raw bytes.
std::ostream& operator<< (std::ostream& out, const LineMenuItem& item)
{
    return out << item.id << " '" << item.text << "' " << (item.enabled ? "on" : "off");
}

// Asks the tile to fill a fresh menu on each call, so the result is a snapshot. Call it again
// after a state change such as a login. Separators are dropped and submenus are not descended
// into, so expected lists hold just the top-level entries.
std::vector<LineMenuItem> lineMenuOf (VNVDeviceGUIComponent& tile)
{
    juce::PopupMenu menu;
    tile.VaddPopupMenuItems (menu);
    std::vector<LineMenuItem> items;
    juce::PopupMenu::MenuItemIterator it (menu);
    while (it.next())
        if (! it.getItem().isSeparator)
            items.push_back ({ it.getItem().itemID, it.getItem().text, it.getItem().isEnabled });
    return items;
}

// Returns a pointer into the caller's vector, or nullptr when the ID is absent. The pointer dies
// when that vector is reassigned or destroyed, so don't pass a temporary and keep the result.
const LineMenuItem* findLineItem (const std::vector<LineMenuItem>& items, int id)
{
    for (auto& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}

juce::String lineCap (int n) { return VUtility::VgetCaptionText (n); }
juce::String lineMsg (int n) { return VUtility::VgetMessageText (n); }

using LineTestProxy = RecordingProxyOf<VBorelineDeviceProxy>;
using LineTile = VNVBorelineDeviceGUIComponent;

// Fixture holding one tile on one scripted device at a time. Its drawing resources must exist
// before a tile is built and outlive it, which is why SetUp builds them and TearDown releases them
// late.
class SecondLineTile : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        VbuildSharedDrawingResources();
    }
    // The order matters: the tile goes before the devices it was built on, and both go before the
    // drawing resources. The selection dialog and the firmware list are reached through static
    // calls and would otherwise carry over into the next test, where a leftover list could change
    // which update dialog appears.
    void TearDown() override
    {
        tile.reset();
        set.clear();
        VAsyncUserSelectionDialog::VdeleteInstance();
        VDeviceFirmwareInfo::Vclear();
        VreleaseSharedDrawingResources();
        VTempDataFolder::TearDown();
    }

    // Builds the device, then the tile on it, and brings the tile to the state in which its menu
    // and buttons can be checked. TileClass must derive from LineTile, since the fixture stores it
    // as one; the typed reference lets a test reach the subclass's own methods. It is valid until
    // the tile is reset or makeTile is called again.
    template <typename TileClass = LineTile, typename Device = VBorelinePhysicalDevice>
    TileClass& makeTile (bool online, const juce::String& attributes, VDeviceID* identity = nullptr)
    {
        device = set.unit<Device, VBorelineDeviceProxy> (0x0A0B0C0D0E0FULL, "Lab", online, attributes, &proxy, identity);
        auto made = std::make_unique<TileClass> (device);
        // Taken before the move: moving the unique_ptr hands over ownership but leaves the object
        // where it is, so the reference stays good.
        auto& ref = *made;
        tile = std::move (made);
        tile->VobjectInitialize();
        tile->setSize (VNVDeviceGUIComponent::tileWidth, VNVDeviceGUIComponent::tileHeight);
        tile->VobtainDataFromModel();
        return ref;
    }

    DeviceSet set;
    // This pointer and proxy are filled in by makeTile and are not reset when the set is cleared,
    // so use them only while the current device exists.
    VBorelinePhysicalDevice* device = nullptr;
    LineTestProxy* proxy = nullptr;
    std::unique_ptr<LineTile> tile;
    // The recorded prompts and file requests add up over a whole test, so the expected counts
    // below are running totals, not counts per action.
    VScriptedPromptService::Guard prompts;
    VScriptedDialogLauncher::Guard dialogs;
};
} // namespace

TEST_F (SecondLineTile, MenuEntriesFollowTheDefinitionAndTheDeviceState)
{
    struct Case
    {
        const char* name;
        bool online;
        const char* attributes;
        std::vector<LineMenuItem> expected;
    };
    // Entry 4 is present in the rows with FWUPGRADE and is enabled only online. Entry 15 needs an
    // offline device, and entry 16 an offline device with image firmware. In the last row, 8/9 and
    // 10/11 are on/off pairs: with neither state active, the first of each is enabled and the
    // second is not.
    const Case cases[] = {
        { "offline image device: USB recovery, disabled update", false, "FWUPGRADE=\"TRUE\" FWTYPE=\"Boreline_img\"",
          { { 3, lineCap (29), true }, { 4, lineCap (30), false }, { 16, lineCap (678), true }, { 15, lineCap (38), true } } },
        { "online: no recovery and no removal", true, "FWUPGRADE=\"TRUE\" FWTYPE=\"Boreline_img\"",
          { { 3, lineCap (29), true }, { 4, lineCap (30), true } } },
        { "archive firmware offers no USB recovery", false, "FWUPGRADE=\"TRUE\" FWTYPE=\"Boreline_zip\"",
          { { 3, lineCap (29), true }, { 4, lineCap (30), false }, { 15, lineCap (38), true } } },
        { "mute, flash, clear and reboot", true, "MUTE=\"TRUE\" FLASH=\"TRUE\" CLEAR_DATA=\"TRUE\" REMOTE_RST=\"TRUE\"",
          { { 3, lineCap (29), true }, { 8, lineCap (31), true }, { 9, lineCap (32), false }, { 10, lineCap (33), true },
            { 11, lineCap (34), false }, { 13, lineCap (36), true }, { 14, lineCap (37), true } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        makeTile (c.online, c.attributes);
        EXPECT_EQ (lineMenuOf (*tile), c.expected);
        // Each row needs its own device, so the old one is dropped here, again tile first.
        tile.reset();
        set.clear();
    }
}

TEST_F (SecondLineTile, LoginWithAWrongPasswordWarnsAndKeepsTheLock)
{
    // An identity with a password is what brings entries 1 and 2 into the menu; the tiles above,
    // built without one, do not have them. The ID is the same one makeTile gives the unit.
    auto* identity = new VBorelineDeviceID();
    identity->VsetID (0x0A0B0C0D0E0FULL);
    identity->VsetDeviceName ("Lab");
    identity->VsetDevicePassword ("secret");
    makeTile (true, "", identity);

    auto items = lineMenuOf (*tile);
    ASSERT_NE (findLineItem (items, 1), nullptr);
    EXPECT_TRUE (findLineItem (items, 1)->enabled);
    EXPECT_FALSE (findLineItem (items, 2)->enabled);
    EXPECT_EQ (tile->getTooltip(), VUtility::VgetTooltipText (26));

    // Opened before the first attempt, so that the later check for the typed password covers
    // everything logged during it.
    VLogCapture log (4);
    // Answers are queued before the action, in the order they are needed: the password text first,
    // then the button of the warning. That makes the warning prompts[1].
    prompts.service.VqueueTextAnswer (true, "wrong-guess");
    prompts.service.VqueueAlertAnswer (0);
    tile->VperformPopupAction (LineTile::loginAction);
    ASSERT_EQ (prompts.service.prompts.size(), 2u);
    EXPECT_EQ (prompts.service.prompts[1].text, lineMsg (47));
    EXPECT_EQ (tile->getTooltip(), VUtility::VgetTooltipText (26));
    EXPECT_FALSE (log.text().contains ("wrong-guess"));

    prompts.service.VqueueTextAnswer (true, "secret");
    tile->VperformPopupAction (LineTile::loginAction);
    EXPECT_EQ (prompts.service.prompts.size(), 3u); // no warning this time
    EXPECT_EQ (tile->getTooltip(), VUtility::VgetTooltipText (32));
    // The earlier snapshot still shows the locked state, so the menu is read again. After the
    // login the two entries have swapped: 1 is disabled and 2 enabled.
    items = lineMenuOf (*tile);
    EXPECT_FALSE (findLineItem (items, 1)->enabled);
    EXPECT_TRUE (findLineItem (items, 2)->enabled);
}

TEST_F (SecondLineTile, FirmwareUpdateWithoutAListEntryGoesFromTheQuestionToTheChooser)
{
    makeTile (true, "FWUPGRADE=\"TRUE\" FWTYPE=\"Boreline_img\"");
    prompts.service.VqueueAlertAnswer (0);
    // An empty file stands for a cancelled chooser. The chooser is recorded both as a prompt and
    // as a file request, hence two prompts but one request.
    prompts.service.VqueueFileAnswer ({}); // cancelled
    tile->VperformPopupAction (LineTile::firmwareAction);
    ASSERT_EQ (prompts.service.prompts.size(), 2u);
    EXPECT_EQ (prompts.service.prompts[0].text, lineMsg (207));
    ASSERT_EQ (prompts.service.fileRequests.size(), 1u);
    EXPECT_EQ (prompts.service.fileRequests[0].title, lineMsg (215));
    // The pattern follows the device's FWTYPE, here the image type.
    EXPECT_EQ (prompts.service.fileRequests[0].patterns, "*.img");
    EXPECT_TRUE (dialogs.launcher.launches.empty());
    EXPECT_TRUE (proxy->commands.empty());

    // Cancelling the question ends the flow.
    prompts.service.VqueueAlertAnswer (1);
    tile->VperformPopupAction (LineTile::firmwareAction);
    // Still the one request from the first run: answer 1 stops before the chooser, where answer 0
    // went on to it.
    EXPECT_EQ (prompts.service.fileRequests.size(), 1u);
}

TEST_F (SecondLineTile, AVersionNotYetDownloadedShowsMessage296AndStartsNothing)
{
    const auto list = VSystemSettings::get().VgetFirmwareCacheFolder().getParentDirectory().getChildFile ("fw-list.xml");
    ASSERT_TRUE (list.getParentDirectory().createDirectory());
    // The entry names unit-1.2.img, but the test never creates that file, so the version is listed
    // without being available locally. The list writes the boot ID as 2020 and the device as
    // 0x2020, and the two must match for the version to be offered.
    ASSERT_TRUE (VTestFiles::VwriteText (list, "<FIRMWARE FIRMWARE_FILE_VERSION=\"3\">"
                                       "<FW BOOT_ID=\"2020\" NAME=\"Unit\" FW_VERSION=\"1.2\" FW_FILE=\"unit-1.2.img\"/>"
                                       "</FIRMWARE>"));
    ASSERT_TRUE (VDeviceFirmwareInfo::VloadFirmwareListFromFile (list));
    makeTile (true, "BOOT_ID=\"0x2020\" FWUPGRADE=\"TRUE\" FWTYPE=\"Boreline_img\"");

    prompts.service.VqueueAlertAnswer (0);
    tile->VperformPopupAction (LineTile::firmwareAction);
    ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
    EXPECT_EQ (dialogs.launcher.launches[0].dialogID, LineTile::firmwareVersionDialogID);
    EXPECT_EQ (dialogs.launcher.launches[0].title, lineCap (749));
    auto& choices = VAsyncUserSelectionDialog::VgetExistingInstance()->VgetChoiceBox();
    // One line for choosing a file plus one for the single listed version, so the version is at
    // index 1.
    ASSERT_EQ (choices.getNumItems(), 2);
    EXPECT_EQ (choices.getItemText (1), lineCap (381) + "1.2" + lineCap (748));

    // The synchronous notification makes the selection take effect before OK is clicked.
    choices.setSelectedItemIndex (1, juce::sendNotificationSync);
    prompts.service.VqueueAlertAnswer (0);
    // triggerClick only posts the click, so the message loop has to run before its result can be
    // checked.
    VAsyncUserSelectionDialog::VgetExistingInstance()->VgetOkButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_FALSE (prompts.service.prompts.empty());
    EXPECT_EQ (prompts.service.prompts.back().text, lineMsg (296));
    EXPECT_TRUE (prompts.service.fileRequests.empty());
    EXPECT_TRUE (proxy->commands.empty());
}

TEST_F (SecondLineTile, AFirmwareLoadCoversTheTileUntilTheFlagClears)
{
    makeTile (true, "");
    EXPECT_FALSE (tile->VisFirmwareLoadingShown());
    // Changing the proxy alone does not update the tile; the flags callback makes it read the
    // loading state again.
    proxy->VsetLoading (true);
    tile->VphysicalDeviceFlagsChanged (device);
    EXPECT_TRUE (tile->VisFirmwareLoadingShown());

    // The cover is drawn in red over the tile.
    juce::Image image (juce::Image::ARGB, tile->getWidth(), tile->getHeight(), true);
    {
        // The inner scope ends the Graphics object before the pixels are read. Calling paint
        // directly leaves out child components, so the red has to come from the tile's own
        // drawing.
        juce::Graphics g (image);
        tile->paint (g);
    }
    bool anyRed = false;
    for (int y = 0; y < image.getHeight() && ! anyRed; ++y)
        for (int x = 0; x < image.getWidth() && ! anyRed; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Accepts strong red only: (230, 40, 40) counts, while a pale (230, 200, 200) does
            // not. One hit ends both loops.
            anyRed = p.getRed() > 200 && p.getGreen() < 120 && p.getBlue() < 120;
        }
    EXPECT_TRUE (anyRed);

    proxy->VsetLoading (false);
    tile->VphysicalDeviceFlagsChanged (device);
    EXPECT_FALSE (tile->VisFirmwareLoadingShown());
}

TEST_F (SecondLineTile, DSPTileButtonFollowsTheDeviceAndAsksForTheDesignView)
{
    auto& dsp = makeTile<VNVBorelineDSPDeviceGUIComponent, VBorelineDSPPhysicalDevice> (false, "");
    EXPECT_FALSE (dsp.VgetConfigButton().isEnabled());
    EXPECT_EQ (dsp.VgetConfigButton().getTooltip(), "Device not Online.");
    EXPECT_EQ (dsp.VgetConfigButton().getBounds(), juce::Rectangle<int> (70, 130, 180, 20));
    auto items = lineMenuOf (dsp);
    ASSERT_FALSE (items.empty());
    // The extra parentheses keep the preprocessor from splitting the macro argument at the commas
    // inside the braces.
    EXPECT_EQ (items[0], (LineMenuItem { 12, lineCap (250), false }));
}

//==============================================================================
// First-line tiles

TEST_F (SecondLineTile, FirstLineDSPInRecoveryModeOffersOnlyFirmwareRecovery)
{
    auto& dsp = makeTile<VNVMarwenDSPDeviceGUIComponent, VMarwenDSPPhysicalDevice> (
        true, "FWUPGRADE=\"TRUE\" IOFWUPGRADE=\"TRUE\" MUTE=\"TRUE\"");
    // Shows that the normal menu is longer, so the single entry below is due to the recovery bit
    // and not to missing attributes.
    EXPECT_GT (lineMenuOf (dsp).size(), 3u);
    dsp.VsetDeviceStatusBits (VNVDeviceGUIComponent::statusRecovery);
    EXPECT_EQ (lineMenuOf (dsp), (std::vector<LineMenuItem> { { 18, lineCap (753), true } }));

    // Recovery asks first and then wants a "*.vfw" file; a missing file is logged.
    VLogCapture log (4);
    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueFileAnswer (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("gone.vfw"));
    dsp.VperformPopupAction (LineTile::firmwareRecoveryAction);
    EXPECT_EQ (prompts.service.prompts[0].text, lineMsg (328));
    ASSERT_EQ (prompts.service.fileRequests.size(), 1u);
    EXPECT_EQ (prompts.service.fileRequests[0].patterns, "*.vfw");
    EXPECT_TRUE (log.text().contains ("VNVMarwenDSPDeviceGUIComponent->VperformPopupAction Cannot locate firmware recovery file: "));
    EXPECT_TRUE (proxy->commands.empty());
}

TEST_F (SecondLineTile, FirstLineCardUpdatesPickTheirFilesAndVersions)
{
    const auto list = VSystemSettings::get().VgetFirmwareCacheFolder().getParentDirectory().getChildFile ("fw-list.xml");
    ASSERT_TRUE (list.getParentDirectory().createDirectory());
    // Both versions are filed under boot ID 1, while the device below declares no boot ID of its
    // own.
    ASSERT_TRUE (VTestFiles::VwriteText (list, "<FIRMWARE FIRMWARE_FILE_VERSION=\"3\">"
                                       "<FW BOOT_ID=\"1\" NAME=\"Cards\" FW_VERSION=\"4.1\" FW_FILE=\"cards-4.1.zip\"/>"
                                       "<FW BOOT_ID=\"1\" NAME=\"Cards\" FW_VERSION=\"4.0\" FW_FILE=\"cards-4.0.zip\"/>"
                                       "</FIRMWARE>"));
    ASSERT_TRUE (VDeviceFirmwareInfo::VloadFirmwareListFromFile (list));
    auto& dsp = makeTile<VNVMarwenDSPDeviceGUIComponent, VMarwenDSPPhysicalDevice> (true, "IOFWUPGRADE=\"TRUE\"");

    // Single card: straight to the chooser for "*.vfw", no question, no dialog.
    prompts.service.VqueueFileAnswer ({});
    dsp.VperformPopupAction (LineTile::ioCardSingleAction);
    EXPECT_TRUE (prompts.service.prompts.empty() || prompts.service.prompts.back().kind == "file");
    ASSERT_EQ (prompts.service.fileRequests.size(), 1u);
    EXPECT_EQ (prompts.service.fileRequests[0].patterns, "*.vfw");
    EXPECT_EQ (dsp.VgetUpgradeKind(), VNVMarwenDSPDeviceGUIComponent::singleCard);
    EXPECT_TRUE (dialogs.launcher.launches.empty());

    // All cards: the versions of boot ID 1, without the erase question.
    dsp.VperformPopupAction (LineTile::ioCardAllAction);
    // The kind is switched from singleCard before the dialog is answered, and the chooser that
    // follows asks for an archive instead of "*.vfw".
    EXPECT_EQ (dsp.VgetUpgradeKind(), VNVMarwenDSPDeviceGUIComponent::allCards);
    ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
    EXPECT_EQ (dialogs.launcher.launches[0].dialogID, 1);
    auto& choices = VAsyncUserSelectionDialog::VgetExistingInstance()->VgetChoiceBox();
    // The file-system line comes first, followed by the two versions in the order of the list: 1 +
    // 2 = 3.
    ASSERT_EQ (choices.getNumItems(), 3);
    EXPECT_EQ (choices.getItemText (0), lineCap (747));
    EXPECT_TRUE (choices.getItemText (1).contains ("4.1"));
    EXPECT_TRUE (choices.getItemText (2).contains ("4.0"));

    // Picking the file-system line asks for an archive.
    prompts.service.VqueueFileAnswer ({});
    // No line is picked beforehand, so the dialog closes on its initial selection, which leads to
    // the file chooser.
    dialogs.launcher.VcloseDialog (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_EQ (prompts.service.fileRequests.size(), 2u);
    EXPECT_EQ (prompts.service.fileRequests[1].patterns, "*.zip");
}

TEST_F (SecondLineTile, WallPanelIOWithDifferingSettingsOffersAReload)
{
    auto& io = makeTile<VNVMarwenQDPIODeviceGUIComponent, VMarwenQDPIOPhysicalDevice> (true, "");
    EXPECT_EQ (io.VgetConfigButton().getButtonText(), lineCap (570));
    // Flag 0x80 alone turns the button into the reload button, and clearing the flags at the end
    // restores caption 570.
    io.VsetDeviceStateFlags (0x80);
    EXPECT_EQ (io.VgetConfigButton().getButtonText(), "Reload Device Settings");
    EXPECT_EQ (io.VgetConfigButton().getTooltip(), VUtility::VgetTooltipText (225));

    // The reload asks, then clears the device's data (remote command 16). The button
    // stays disabled until the device's data is read, so the click is handed in.
    prompts.service.VqueueAlertAnswer (0);
    io.buttonClicked (&io.VgetConfigButton());
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].text, lineMsg (489));
    // Comparing the whole list also proves that the command was sent exactly once and nothing else
    // with it.
    EXPECT_EQ (proxy->commands, std::vector<int> { 16 });

    io.VsetDeviceStateFlags (0);
    EXPECT_EQ (io.VgetConfigButton().getButtonText(), lineCap (570));
}

TEST_F (SecondLineTile, ControlTileMenuDropsWhatItDoesNotActOn)
{
    auto& control = makeTile<VNVMarwenControlDeviceGUIComponent, VMarwenPhysicalDevice> (
        false, "FWUPGRADE=\"TRUE\" FWTYPE=\"Boreline_img\" IOFWUPGRADE=\"TRUE\" FPFWUPGRADE=\"TRUE\" FLASH=\"TRUE\"");
    std::vector<int> ids;
    for (const auto& item : lineMenuOf (control))
        ids.push_back (item.id);
    // The card and front panel attributes add no entries, and neither does the USB recovery entry
    // 16 that the first test expects for an offline image device. Only IDs and their order are
    // compared here, with 4 coming after the flash pair.
    EXPECT_EQ (ids, (std::vector<int> { 3, 10, 11, 4, 15 }));

    VLogCapture log (4);
    // Login is handed in directly although the menu does not offer it: this tile logs the ID and
    // opens no prompt.
    control.VperformPopupAction (LineTile::loginAction);
    EXPECT_TRUE (log.text().contains ("VNVMarwenControlDeviceGUIComponent->VperformPopupAction ID pressed : 1"));
    EXPECT_TRUE (prompts.service.prompts.empty());
}
