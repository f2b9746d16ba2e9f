// Editing Lua drivers from the main component: opening, copying and creating a
// driver in the Lua driver panel, choosing and adding its control pages, saving it
// into the driver cache, closing it, and testing it against a device on loopback.
#include "VConsoleTestRig.h"

#include "app/panels/VComponentSelectionPanel.h"
#include "app/panels/VLuaDriverEditorPanel.h"
#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VControlPanelContainer.h"
#include "control/panel/VLuaDriverContainer.h"
#include "lua/VLuaDeviceDriverManager.h"
#include "lua/VLuaDeviceDriverProcessor.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VLuaDeviceDriverDefinitionLibrary.h"
#include "peers/VSimulatedProtocolDevice.h"
#include "protocols/VDSPGenericParameterID.h"
#include "support/VTestFiles.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAsyncUserInputDialog.h"
#include "ui/dialogs/VConsoleLuaDriverBuilderDialog.h"
#include "ui/editors/VLuaDriverEditor.h"
#include "ui/panels/VComponentSelectionDisplay.h"
#include "ui/setup/VConsoleDeviceIPMappingDialog.h"
#include "ui/views/controls/VGUIControlComponent.h"
#include "ui/setup/VConsoleDeviceIPMappingScreen.h"
#include "ui/editors/VLuaDriverScriptEditor.h"
#include "ui/widgets/VLuaEditorTitleBar.h"
#include "ui/widgets/VTitleBar.h"

using namespace VConsoleTesting;

namespace
{
/** The first palette leaf below an item for that definition ID, or null. */
VPaletteLeafItem* paletteLeafOf (juce::TreeViewItem* item, int definitionID)
{
    for (int i = 0; item != nullptr && i < item->getNumSubItems(); ++i)
    {
        auto* sub = item->getSubItem (i);
        if (auto* leaf = dynamic_cast<VPaletteLeafItem*> (sub); leaf != nullptr && leaf->VgetDefinitionID() == definitionID)
            return leaf;
        if (auto* found = paletteLeafOf (sub, definitionID))
            return found;
    }
    return nullptr;
}

/** The palette's dial (a control that a driver's page can hold). */
constexpr int32_t dialTypeID = 112000;

class ConsoleLuaDriver : public ConsoleRig
{
protected:
    void SetUp() override
    {
        ConsoleRig::SetUp();
        VDefinitionLibraryManager::VgetInstance().VclearAllLibraries();
        startedConsole();
        console->setSize (1200, 800);
    }

    void TearDown() override
    {
        ConsoleRig::TearDown();
        VDefinitionLibraryManager::VgetInstance().VclearAllLibraries();
    }

    int nextID() const { return VDefinitionLibraryManager::VgetInstance().VgetNextLuaDriverID(); }

    bool saveButtonShown() const
    {
        auto* panel = console->VgetLuaDriverPanel();
        auto* bar = panel != nullptr ? dynamic_cast<VLuaEditorTitleBar*> (panel->VgetTitleBar()) : nullptr;
        auto* button = bar != nullptr ? bar->VgetOwnButton (VTitleBar::saveButtonID) : nullptr;
        return button != nullptr && button->isVisible();
    }

    juce::File cacheFile (int driverID) const
    {
        return juce::File (VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (driverID));
    }

    /** The texts of the alerts shown since the last call. */
    juce::StringArray takeAlerts()
    {
        juce::StringArray texts;
        for (auto& prompt : prompts.service.prompts)
            if (prompt.kind == "alert")
                texts.add (prompt.text);
        prompts.service.prompts.clear();
        return texts;
    }

    /** A driver file with these pages under the driver's cache path. */
    void writeDriverFile (int driverID, const juce::StringArray& pageNames = { "Page 1" })
    {
        VLuaDriverContainer driver;
        driver.VsetDriverDefinition (driverID);
        driver.VsetDriverName ("T_DRIVER_" + juce::String (driverID));
        for (const auto& name : pageNames)
        {
            ASSERT_TRUE (driver.VcreateDefaultChild());
            driver.VgetPages().getLast()->VsetName (name);
        }
        ASSERT_TRUE (cacheFile (driverID).getParentDirectory().createDirectory());
        ASSERT_TRUE (driver.VsaveDriverXML (cacheFile (driverID)));
    }

    static juce::String pageNames (const VLuaDriverContainer& driver)
    {
        juce::StringArray names;
        for (auto* page : driver.VgetPages())
            names.add (page->VgetName());
        return names.joinIntoString ("|");
    }

    /** The name of the control page the panel shows, or "<none>". */
    juce::String shownPageName() const
    {
        auto* panel = console->VgetLuaDriverPanel();
        auto* shown = panel != nullptr ? panel->VgetEditor() : nullptr;
        auto* page = shown != nullptr ? dynamic_cast<VNamedComponent*> (shown->VgetContainer()) : nullptr;
        return page != nullptr ? page->VgetName() : juce::String ("<none>");
    }

    static juce::String message (int number) { return VUtility::VgetMessageText (number); }
};
} // namespace

TEST_F (ConsoleLuaDriver, NewAndCopiedDriversClaimTheirCustomIDOnlyWhenSaved)
{
    ASSERT_EQ (nextID(), 4500001) << "no custom driver is installed";

    ASSERT_TRUE (console->VopenLuaDriver (Console::luaNewAction, 0));
    auto* driver = console->VgetLuaDriver();
    auto* panel = console->VgetLuaDriverPanel();
    ASSERT_NE (driver, nullptr);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (driver->VgetDriverID(), 4500001);
    EXPECT_TRUE (saveButtonShown()) << "a new driver is unsaved from the start";
    ASSERT_EQ (panel->VgetControlPageCount(), 1);
    ASSERT_EQ (driver->VgetPages().size(), 1);
    EXPECT_EQ (driver->VgetPages()[0]->VgetName(), "Page 1");
    EXPECT_EQ (nextID(), 4500001) << "opening claims nothing";

    // Saving writes the driver file, claims the ID and hides the save button.
    ASSERT_TRUE (console->VsaveLuaDriver());
    const auto file = cacheFile (4500001);
    EXPECT_EQ (file.getFileName(), "Lua_4500001.xml");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "LuaDriverCache");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().contains ("XML_TYPE=\"15\""));
    for (auto& left : file.getParentDirectory().findChildFiles (juce::File::findFiles, false))
        EXPECT_FALSE (left.getFileName().startsWith ("temp_")) << left.getFileName();
    EXPECT_FALSE (saveButtonShown());
    EXPECT_EQ (nextID(), 4500002);
    EXPECT_NE (VDefinitionLibraryManager::VgetInstance().VgetLuaDeviceDriverDefinition (4500001), nullptr)
        << "the saved driver is in the library";
    // ... and installed for the next start.
    const auto settingsFile = VSystemSettings::get().VgetSettingsFile();
    EXPECT_EQ (settingsFile.getFileName(), "Settings.xml");
    auto settings = juce::parseXML (settingsFile);
    ASSERT_NE (settings, nullptr);
    auto* settingsElement = settings->getChildByName ("SYSTEM_SETTINGS");
    ASSERT_NE (settingsElement, nullptr);
    EXPECT_EQ (settingsElement->getStringAttribute ("INSTALLED_DRIVERS"), "4500001");

    // Opened again: unchanged, so without the save button, and with its page.
    ASSERT_TRUE (console->VopenLuaDriver (Console::luaOpenAction, 4500001));
    driver = console->VgetLuaDriver();
    EXPECT_EQ (driver->VgetDriverID(), 4500001);
    EXPECT_FALSE (driver->VisModified());
    EXPECT_FALSE (saveButtonShown());
    ASSERT_EQ (driver->VgetPages().size(), 1);
    EXPECT_EQ (driver->VgetPages()[0]->VgetName(), "Page 1");
    console->VgetLuaDriverPanel()->VtabSelected (VLuaDriverEditorPanel::controlInterfaceTab);
    EXPECT_EQ (shownPageName(), "Page 1");
    EXPECT_EQ (console->VgetLuaDriverPanel()->VgetPageDisplay().VgetPageCount(), 1);
    // An edit shows the save button once the driver's change message arrives.
    driver->VsetDriverAuthor ("someone else");
    driver->dispatchPendingMessages();
    EXPECT_TRUE (saveButtonShown());

    // A copy takes the next ID at once but gives it back when closed unsaved.
    ASSERT_TRUE (console->VopenLuaDriver (Console::luaCopyAction, 4500001));
    EXPECT_EQ (console->VgetLuaDriver()->VgetDriverID(), 4500002);
    EXPECT_TRUE (saveButtonShown());
    prompts.service.VqueueAlertAnswer (1); // No: do not save the copy
    EXPECT_TRUE (console->VcloseLuaDriverEditor());
    EXPECT_EQ (console->VgetLuaDriver(), nullptr);
    EXPECT_EQ (console->VgetLuaDriverPanel(), nullptr);
    EXPECT_FALSE (cacheFile (4500002).existsAsFile());
    EXPECT_EQ (nextID(), 4500002);
    EXPECT_EQ (console->VgetViewMode(), Console::networkViewMode);
}

TEST_F (ConsoleLuaDriver, SavingAnOfficialDriverRewritesItsFileButClaimsNoCustomID)
{
    constexpr int officialID = 4000031;
    writeDriverFile (officialID);
    ASSERT_TRUE (console->VopenLuaDriver (Console::luaOpenAction, officialID));
    console->VgetLuaDriver()->VsetDriverVersion ("2.0");
    ASSERT_TRUE (console->VsaveLuaDriver());
    EXPECT_TRUE (cacheFile (officialID).loadFileAsString().contains ("2.0"));
    EXPECT_EQ (nextID(), 4500001);
}

TEST_F (ConsoleLuaDriver, ADriverFileThatCannotBeReadOpensNothing)
{
    // Neither a driver nor XML, and a file that is not there: opening or copying
    // any of them would edit an empty driver whose save overwrites the file.
    const auto notADriver = cacheFile (4000040);
    ASSERT_TRUE (notADriver.getParentDirectory().createDirectory());
    ASSERT_TRUE (VTestFiles::VwriteText (notADriver, "<SOMETHING_ELSE/>"));
    const auto notADriverText = notADriver.loadFileAsString();
    const auto notXml = cacheFile (4000041);
    ASSERT_TRUE (VTestFiles::VwriteText (notXml, "\x01\x02 not xml"));

    struct Case { int action; int driverID; };
    for (auto c : { Case { Console::luaOpenAction, 4000040 }, Case { Console::luaCopyAction, 4000040 },
                    Case { Console::luaOpenAction, 4000041 }, Case { Console::luaOpenAction, 4000042 } })
    {
        SCOPED_TRACE (juce::String (c.action) + " " + juce::String (c.driverID));
        prompts.service.VqueueAlertAnswer (0);
        EXPECT_FALSE (console->VopenLuaDriver (c.action, c.driverID));
        EXPECT_EQ (console->VgetLuaDriver(), nullptr);
        EXPECT_EQ (console->VgetLuaDriverPanel(), nullptr);
        const auto alerts = takeAlerts();
        ASSERT_EQ (alerts.size(), 1);
        EXPECT_TRUE (alerts[0].contains (cacheFile (c.driverID).getFullPathName()));
    }
    EXPECT_EQ (notADriver.loadFileAsString(), notADriverText);
    EXPECT_EQ (nextID(), 4500001);
}

TEST_F (ConsoleLuaDriver, ClosingAModifiedDriverAsksToSaveIt)
{
    writeDriverFile (4500005);
    ASSERT_TRUE (console->VopenLuaDriver (Console::luaOpenAction, 4500005));
    const auto original = cacheFile (4500005).loadFileAsString();
    console->VgetLuaDriver()->VsetDriverVersion ("3.1");

    prompts.service.VqueueAlertAnswer (2); // Cancel
    EXPECT_FALSE (console->VcloseLuaDriverEditor());
    EXPECT_NE (console->VgetLuaDriver(), nullptr);
    EXPECT_NE (console->VgetLuaDriverPanel(), nullptr);
    EXPECT_EQ (takeAlerts(), juce::StringArray { message (435) });

    prompts.service.VqueueAlertAnswer (1); // No
    EXPECT_TRUE (console->VcloseLuaDriverEditor());
    EXPECT_EQ (console->VgetLuaDriver(), nullptr);
    EXPECT_EQ (cacheFile (4500005).loadFileAsString(), original) << "the change was dropped";

    // Without a driver there is nothing to close.
    takeAlerts();
    prompts.service.VqueueAlertAnswer (0);
    EXPECT_FALSE (console->VcloseLuaDriverEditor());
    EXPECT_EQ (takeAlerts(), juce::StringArray { message (433) });

    // Yes saves before closing.
    ASSERT_TRUE (console->VopenLuaDriver (Console::luaOpenAction, 4500005));
    console->VgetLuaDriver()->VsetDriverVersion ("3.2");
    prompts.service.VqueueAlertAnswer (0); // Yes
    EXPECT_TRUE (console->VcloseLuaDriverEditor());
    EXPECT_TRUE (cacheFile (4500005).loadFileAsString().contains ("3.2"));
}

TEST_F (ConsoleLuaDriver, TheDriverListOpensTheChosenDriverOrGoesBackToTheNetworkView)
{
    // Closed without an action: the network view.
    console->perform (juce::ApplicationCommandTarget::InvocationInfo (Console::cmdLuaEditor));
    ASSERT_EQ (dialogs.launcher.launches.back().dialogID, 18);
    dialogs.launcher.VcloseDialog (0);
    EXPECT_EQ (console->VgetLuaDriver(), nullptr);
    EXPECT_EQ (console->VgetViewMode(), Console::networkViewMode);

    // "Create": a new driver in the Lua driver view, beside the side panels.
    console->perform (juce::ApplicationCommandTarget::InvocationInfo (Console::cmdLuaEditor));
    auto* dialog = VConsoleLuaDriverBuilderDialog::VgetExistingInstance();
    ASSERT_NE (dialog, nullptr);
    dialog->VdialogScreenCallback (VConsoleLuaDriverListScreen::createEvent);
    ASSERT_NE (console->VgetLuaDriver(), nullptr);
    EXPECT_EQ (console->VgetLuaDriver()->VgetDriverID(), 4500001);
    EXPECT_EQ (console->VgetViewMode(), Console::luaDriverViewMode);
    auto* panel = console->VgetLuaDriverPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->isVisible());
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (250, 0, 1200 - 500, 800));
    EXPECT_FALSE (console->VgetNetworkViewPanel()->isVisible());
    EXPECT_FALSE (console->VgetViewButton (Console::networkViewMode)->isVisible());

    // The panel's save button saves through the main component.
    panel->VtitleButtonActionHandler (VTitleBar::saveButtonID);
    EXPECT_TRUE (cacheFile (4500001).existsAsFile());
    EXPECT_FALSE (saveButtonShown());

    // Its close button closes the saved driver and shows the list again.
    const auto launchesBefore = dialogs.launcher.launches.size();
    panel->VtitleButtonActionHandler (VTitleBar::closeButtonID);
    // The close runs once the button's own notification has returned.
    VTestEnvironment::VrunMessageLoop (50);
    EXPECT_EQ (console->VgetLuaDriver(), nullptr);
    ASSERT_EQ (dialogs.launcher.launches.size(), launchesBefore + 1);
    EXPECT_EQ (dialogs.launcher.launches.back().dialogID, 18);
    EXPECT_TRUE (dialogs.launcher.launches.back().open);
    dialogs.launcher.VcloseDialog (0);
}

TEST_F (ConsoleLuaDriver, ADriverInstalledWhileTheListIsOpenIsInThePaletteOnceTheListCloses)
{
    auto* palette = VComponentSelectionPanel::VgetInstance();
    palette->VsetLibraryType (VComponentSelectionDisplay::deviceLibrary);
    auto* tree = palette->VgetSelectionDisplay().VgetTreeView().getRootItem();
    ASSERT_NE (tree, nullptr);

    console->perform (juce::ApplicationCommandTarget::InvocationInfo (Console::cmdLuaEditor));
    ASSERT_EQ (dialogs.launcher.launches.back().dialogID, 18);
    // What an import from the list does: the driver file, then the libraries.
    writeDriverFile (4500007);
    juce::String errorText;
    ASSERT_TRUE (VDefinitionLibraryManager::VgetInstance().VloadLuaDriverFromCache (4500007, errorText)) << errorText;
    ASSERT_EQ (paletteLeafOf (tree, 4500007), nullptr);

    dialogs.launcher.VcloseDialog (0);
    EXPECT_EQ (console->VgetViewMode(), Console::networkViewMode);
    tree = palette->VgetSelectionDisplay().VgetTreeView().getRootItem();
    EXPECT_NE (paletteLeafOf (tree, 4500007), nullptr);
}

TEST_F (ConsoleLuaDriver, ShutDownAsksForAModifiedDriverAndCancelKeepsIt)
{
    ASSERT_TRUE (console->VopenLuaDriver (Console::luaNewAction, 0));
    prompts.service.VqueueAlertAnswer (2); // Cancel
    EXPECT_FALSE (console->VrequestShutdown());
    EXPECT_EQ (takeAlerts(), juce::StringArray { message (435) });
    EXPECT_NE (console->VgetLuaDriver(), nullptr);
    EXPECT_NE (console->VgetLuaDriverPanel(), nullptr);

    prompts.service.VqueueAlertAnswer (1); // No
    EXPECT_TRUE (console->VrequestShutdown());
    EXPECT_EQ (console->VgetLuaDriver(), nullptr);
}

TEST_F (ConsoleLuaDriver, ThePanelShowsOneTabAtATimeSizedToItself)
{
    ASSERT_TRUE (console->VopenLuaDriver (Console::luaNewAction, 0));
    console->VshowLuaDriverView();
    auto* panel = console->VgetLuaDriverPanel();
    ASSERT_NE (panel, nullptr);
    const int w = panel->getWidth();
    const int h = panel->getHeight();
    ASSERT_EQ (w, 700);

    EXPECT_EQ (panel->VgetCurrentTab(), VLuaDriverEditorPanel::driverTab);
    EXPECT_EQ (panel->VgetEditor(), panel->VgetDriverEditor());
    EXPECT_EQ (panel->VgetDriverEditor()->VgetAvailableSize(), juce::Point<int> (w - 24, h - 60));
    EXPECT_EQ (panel->VgetTabBar().getBounds(), juce::Rectangle<int> (2, 32, w - 4, 25));

    panel->VgetTabBar().setCurrentTabIndex (VLuaDriverEditorPanel::scriptTab);
    EXPECT_EQ (panel->VgetCurrentTab(), VLuaDriverEditorPanel::scriptTab);
    EXPECT_EQ (panel->VgetEditor(), panel->VgetScriptEditor());
    EXPECT_EQ (panel->VgetScriptEditor()->VgetComputedSize(), juce::Point<int> (juce::jmax (w - 24, 600), juce::jmax (h - 60, 250)));

    // The panel follows its size on the shown page.
    console->setSize (1400, 900);
    EXPECT_EQ (panel->VgetScriptEditor()->VgetComputedSize(), juce::Point<int> (900 - 24, 900 - 60));

    panel->VtabSelected (VLuaDriverEditorPanel::controlInterfaceTab);
    EXPECT_EQ (panel->VgetEditor(), panel->VgetControlPage (0));
    EXPECT_EQ (panel->VgetTabBar().getCurrentTabIndex(), VLuaDriverEditorPanel::controlInterfaceTab);

    // Online state reaches every page, shown or not; design mode comes back.
    panel->VsetOnlineState (1, 0, nullptr);
    EXPECT_FALSE (panel->VgetDriverEditor()->VisDesignMode());
    EXPECT_FALSE (panel->VgetScriptEditor()->VisDesignMode());
    panel->VsetOnlineState (0, 0, nullptr);
    EXPECT_TRUE (panel->VgetDriverEditor()->VisDesignMode());
    EXPECT_TRUE (panel->VgetScriptEditor()->VisDesignMode());
}

TEST_F (ConsoleLuaDriver, EveryControlPageIsChosenInThePageSelectorAndPagesAddedOrDeletedThereAreSavedWithTheDriver)
{
    writeDriverFile (4500003, { "Main", "Extra" });
    ASSERT_TRUE (console->VopenLuaDriver (Console::luaOpenAction, 4500003));
    console->VshowLuaDriverView();
    auto* panel = console->VgetLuaDriverPanel();
    auto* driver = console->VgetLuaDriver();
    ASSERT_NE (panel, nullptr);
    auto& selector = panel->VgetPageDisplay();
    ASSERT_EQ (panel->VgetControlPageCount(), 2);

    // The driver and script tabs have no page selector and no margin for it.
    EXPECT_FALSE (selector.isVisible());
    EXPECT_EQ (panel->VgetEditor(), panel->VgetDriverEditor());

    panel->VgetTabBar().setCurrentTabIndex (VLuaDriverEditorPanel::controlInterfaceTab);
    ASSERT_TRUE (selector.isVisible());
    EXPECT_EQ (selector.VgetPageCount(), 2);
    EXPECT_EQ (selector.getX(), 2);
    EXPECT_EQ (selector.getWidth(), VMultiPageEditorPanel::initialDisplayWidth);
    EXPECT_GE (selector.getY(), panel->VgetTabBar().getBottom()) << "below the tabs";
    EXPECT_EQ (shownPageName(), "Main");

    // The second page from the selector: the driver's own page, edited in place, and
    // still the one shown after a visit to the script.
    selector.VselectPage (1);
    EXPECT_EQ (shownPageName(), "Extra");
    EXPECT_EQ (panel->VgetEditor()->VgetContainer(), static_cast<VBaseContainer*> (driver->VgetPages()[1]));
    panel->VtabSelected (VLuaDriverEditorPanel::scriptTab);
    EXPECT_FALSE (selector.isVisible());
    EXPECT_EQ (panel->VgetEditor(), panel->VgetScriptEditor());
    panel->VtabSelected (VLuaDriverEditorPanel::controlInterfaceTab);
    EXPECT_TRUE (selector.isVisible());
    EXPECT_EQ (shownPageName(), "Extra");

    // Collapsed, the selector leaves a strip beside the page.
    selector.VsetCollapsed (true);
    EXPECT_EQ (selector.getWidth(), VMultiPageEditorPanel::collapsedWidth);
    selector.VsetCollapsed (false);
    EXPECT_EQ (selector.getWidth(), VMultiPageEditorPanel::initialDisplayWidth);

    // A page added through the selector is a page of the driver, shown at once, and
    // the driver is modified.
    EXPECT_FALSE (saveButtonShown());
    panel->VaddPageRequest();
    ASSERT_EQ (dialogs.launcher.launches.back().dialogID, VMultiPageEditorPanel::newPageDialogID);
    auto* input = VAsyncUserInputDialog::VgetInstance();
    input->VgetTextField().setText ("Lobby", false);
    input->buttonClicked (&input->VgetOkButton());
    EXPECT_EQ (panel->VgetControlPageCount(), 3);
    EXPECT_EQ (shownPageName(), "Lobby");
    EXPECT_EQ (pageNames (*driver), "Main|Extra|Lobby");
    driver->dispatchPendingMessages();
    EXPECT_TRUE (saveButtonShown());

    // Deleted through the selector, a page leaves the driver.
    selector.VselectPage (0);
    prompts.service.VqueueAlertAnswer (0); // Yes
    panel->VdeletePageRequest();
    EXPECT_EQ (takeAlerts(), juce::StringArray { message (120) + "Main" });
    EXPECT_EQ (pageNames (*driver), "Extra|Lobby");
    EXPECT_EQ (shownPageName(), "Extra");

    // Leaving the pages in design mode and saving: opened again, both are there.
    panel->VtabSelected (VLuaDriverEditorPanel::driverTab);
    ASSERT_TRUE (console->VsaveLuaDriver());
    ASSERT_TRUE (console->VopenLuaDriver (Console::luaOpenAction, 4500003));
    EXPECT_EQ (pageNames (*console->VgetLuaDriver()), "Extra|Lobby");
    EXPECT_EQ (console->VgetLuaDriverPanel()->VgetControlPageCount(), 2);
}

//==============================================================================
// Testing a driver against a device

namespace
{
class ConsoleLuaDriverTesting : public ConsoleLuaDriver
{
protected:
    void SetUp() override
    {
        ConsoleLuaDriver::SetUp();
        ASSERT_TRUE (console->VopenLuaDriver (Console::luaNewAction, 0));
        ASSERT_TRUE (console->VsaveLuaDriver());
        panel = console->VgetLuaDriverPanel();
    }

    void TearDown() override
    {
        if (auto* manager = VLuaDeviceDriverManager::VfindInstance())
            manager->VunregisterAllProcessors();
        VLuaDeviceDriverManager::VsetOnlineTestMode (false);
        ConsoleLuaDriver::TearDown();
    }

    /** Types the address into the open IP setup dialog. */
    void typeAddress (const juce::String& address)
    {
        auto* dialog = VConsoleDeviceIPMappingDialog::VgetExistingInstance();
        ASSERT_NE (dialog, nullptr);
        auto& field = dialog->VgetScreen()->VgetIPField();
        field.setText (address, false);
        dialog->VgetScreen()->VacceptFieldText (field);
    }

    bool ipSetupOpen() const
    {
        return ! dialogs.launcher.launches.empty() && dialogs.launcher.launches.back().open
            && dialogs.launcher.launches.back().dialogID == VLuaDriverEditorPanel::ipSetupDialogID;
    }

    int processors() const
    {
        auto* manager = VLuaDeviceDriverManager::VfindInstance();
        return manager != nullptr ? manager->VgetNumProcessors() : 0;
    }

    VLuaDriverEditorPanel* panel = nullptr;
};
} // namespace

TEST_F (ConsoleLuaDriverTesting, AModifiedDriverAnsweredNoStaysOfflineAndUnsaved)
{
    console->VgetLuaDriver()->VsetDriverVersion ("9.9");
    prompts.service.VqueueAlertAnswer (1); // No
    panel->VtitleButtonActionHandler (VLuaDriverEditorPanel::testingButtonID);
    EXPECT_EQ (takeAlerts(), juce::StringArray { message (435) });
    EXPECT_FALSE (panel->VisOnlineTesting());
    EXPECT_FALSE (ipSetupOpen());
    EXPECT_TRUE (console->VgetLuaDriver()->VisModified());
    EXPECT_FALSE (cacheFile (4500001).loadFileAsString().contains ("9.9"));
}

// The save question comes on stopping too: "No" keeps the test running and the
// change unsaved, "Yes" saves the driver and stops.
TEST_F (ConsoleLuaDriverTesting, ADriverModifiedWhileTestingIsOfferedForSavingWhenTheTestStops)
{
    panel->VgoOnline (true);
    typeAddress ("127.0.0.2");
    dialogs.launcher.VcloseDialog (0);
    ASSERT_TRUE (panel->VisOnlineTesting());
    EXPECT_TRUE (takeAlerts().isEmpty());

    console->VgetLuaDriver()->VsetDriverVersion ("9.9");
    prompts.service.VqueueAlertAnswer (1); // No
    panel->VtitleButtonActionHandler (VLuaDriverEditorPanel::testingButtonID);
    EXPECT_EQ (takeAlerts(), juce::StringArray { message (435) });
    EXPECT_TRUE (panel->VisOnlineTesting());
    EXPECT_EQ (processors(), 1);
    EXPECT_TRUE (console->VgetLuaDriver()->VisModified());
    EXPECT_FALSE (cacheFile (4500001).loadFileAsString().contains ("9.9"));

    prompts.service.VqueueAlertAnswer (0); // Yes
    panel->VtitleButtonActionHandler (VLuaDriverEditorPanel::testingButtonID);
    EXPECT_EQ (takeAlerts(), juce::StringArray { message (435) });
    EXPECT_FALSE (panel->VisOnlineTesting());
    EXPECT_EQ (processors(), 0);
    EXPECT_FALSE (console->VgetLuaDriver()->VisModified());
    EXPECT_TRUE (cacheFile (4500001).loadFileAsString().contains ("9.9"));
}

// The system's quit asks nothing while a driver is tested: the test stops, the driver
// closes with its change unsaved, and the quit request goes.
TEST_F (ConsoleLuaDriverTesting, TheSystemsQuitStopsATestAndAsksNothing)
{
    panel->VgoOnline (true);
    typeAddress ("127.0.0.2");
    dialogs.launcher.VcloseDialog (0);
    ASSERT_TRUE (panel->VisOnlineTesting());
    ASSERT_EQ (processors(), 1);
    console->VgetLuaDriver()->VsetDriverVersion ("9.9");
    takeAlerts();

    console->VquitSignalReceived();
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return quitRequests > 0; }, 10000));
    EXPECT_TRUE (takeAlerts().isEmpty());
    EXPECT_EQ (processors(), 0);
    EXPECT_FALSE (VLuaDeviceDriverManager::VisOnlineTestMode());
    EXPECT_EQ (console->VgetLuaDriver(), nullptr);
    EXPECT_FALSE (cacheFile (4500001).loadFileAsString().contains ("9.9"));
}

TEST_F (ConsoleLuaDriverTesting, TheIPSetupDialogMustGiveAValidAddressAndCancelKeepsDesignMode)
{
    panel->VgoOnline (true);
    ASSERT_TRUE (ipSetupOpen());
    const auto launch = dialogs.launcher.launches.back();
    EXPECT_EQ (launch.title, "Device Control IP Setup");
    EXPECT_EQ (launch.content->getWidth(), 640);
    EXPECT_EQ (launch.content->getHeight(), 130) << "a driver without settings";

    // A part above 255: message 53, and the dialog again.
    prompts.service.VqueueAlertAnswer (0); // the screen's own check of the field
    typeAddress ("192.168.1.300");
    takeAlerts();
    prompts.service.VqueueAlertAnswer (0);
    dialogs.launcher.VcloseDialog (0);
    EXPECT_EQ (takeAlerts(), juce::StringArray { message (53) });
    ASSERT_TRUE (ipSetupOpen());
    EXPECT_FALSE (panel->VisOnlineTesting());

    // "Cancel", and the window's close button, leave everything as it was.
    dialogs.launcher.VcloseDialog (1);
    EXPECT_FALSE (panel->VisOnlineTesting());
    panel->VgoOnline (true);
    typeAddress ("127.0.0.2");
    const auto launches = dialogs.launcher.launches.size();
    ASSERT_TRUE (dialogs.launcher.VpressCloseButton());
    EXPECT_FALSE (panel->VisOnlineTesting());
    EXPECT_EQ (processors(), 0);
    EXPECT_EQ (dialogs.launcher.launches.size(), launches);
    EXPECT_FALSE (VisModalDialogResultListener (panel));
}

TEST_F (ConsoleLuaDriverTesting, TestingRunsTheDriverForTheAddressUntilStopped)
{
    panel->VgoOnline (true);
    typeAddress ("127.0.0.2");
    dialogs.launcher.VcloseDialog (0);
    ASSERT_TRUE (panel->VisOnlineTesting());
    EXPECT_EQ (panel->VgetDeviceAddress(), "127.0.0.2");
    EXPECT_EQ (processors(), 1);
    EXPECT_FALSE (panel->VgetScriptEditor()->VisDesignMode());
    EXPECT_FALSE (panel->VgetDriverEditor()->VisDesignMode());

    // Closing the driver or quitting is refused while it runs.
    prompts.service.VqueueAlertAnswer (0);
    panel->VtitleButtonActionHandler (VTitleBar::closeButtonID);
    VTestEnvironment::VrunMessageLoop (50);
    prompts.service.VqueueAlertAnswer (0);
    EXPECT_FALSE (console->VrequestShutdown());
    EXPECT_EQ (takeAlerts(), juce::StringArray (message (436), message (436)));
    EXPECT_NE (console->VgetLuaDriver(), nullptr);

    // Several console reports before the timer fires: only the last is shown.
    panel->VLuaDeviceDriverConsoleUpdated ("first");
    panel->VLuaDeviceDriverConsoleUpdated ("second");
    EXPECT_TRUE (panel->isTimerRunning());
    panel->timerCallback();
    EXPECT_FALSE (panel->isTimerRunning());
    EXPECT_EQ (panel->VgetScriptEditor()->VgetConsoleDocument().getAllContent(), "second");

    // A script edited while testing: message 440, and "Cancel" keeps testing.
    panel->VgetScriptEditor()->VgetScriptDocument().insertText (0, "-- edited\n");
    ASSERT_TRUE (panel->VgetScriptEditor()->VisScriptModifiedOnline());
    prompts.service.VqueueAlertAnswer (2); // Cancel
    panel->VgoOnline (false);
    EXPECT_EQ (takeAlerts(), juce::StringArray { message (440) });
    EXPECT_TRUE (panel->VisOnlineTesting());
    EXPECT_EQ (processors(), 1);

    prompts.service.VqueueAlertAnswer (1); // No: the edit is dropped
    panel->VgoOnline (false);
    EXPECT_FALSE (panel->VisOnlineTesting());
    EXPECT_EQ (processors(), 0);
    EXPECT_FALSE (console->VgetLuaDriver()->VgetScriptText().contains ("-- edited"));
    EXPECT_TRUE (panel->VgetScriptEditor()->VisDesignMode());
}

// The driver page keeps the editor's area of the panel (w - 24 by h - 60) when the
// test starts, while it runs and when it stops, with every label and field on the
// page; the script page, shown while testing, has that area too.
TEST_F (ConsoleLuaDriverTesting, TheDriverPageKeepsThePanelsAreaWhileTheDriverIsTested)
{
    // The driver saved at the size the panel gives it, and opened again from the
    // network view as the driver list's Edit opens it: its container comes with
    // the size the page ends with.
    console->setSize (1700, 1000);
    console->VshowLuaDriverView();
    ASSERT_TRUE (console->VsaveLuaDriver());
    console->VshowNetworkView();
    ASSERT_TRUE (console->VopenLuaDriver (Console::luaOpenAction, 4500001));
    console->VshowLuaDriverView();
    panel = console->VgetLuaDriverPanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_EQ (panel->VgetCurrentTab(), VLuaDriverEditorPanel::driverTab);
    auto* page = panel->VgetDriverEditor();
    ASSERT_EQ (panel->VgetEditor(), page);
    const int w = panel->getWidth();
    const int h = panel->getHeight();
    // Larger than the page's own minimum (600 by 800), so that the area decides.
    ASSERT_GT (w - 24, 600);
    ASSERT_GT (h - 60, 800);
    const juce::Rectangle<int> area (0, 0, w - 24, h - 60);

    const auto pageFillsTheArea = [&] (const char* when)
    {
        SCOPED_TRACE (when);
        EXPECT_EQ (page->getLocalBounds().toString(), area.toString());
        for (auto* child : page->getChildren())
        {
            if (! child->isVisible())
                continue;
            EXPECT_TRUE (area.contains (child->getBounds())) << child->getName() << " " << child->getBounds().toString();
            // The page's two headings are centred over its whole width.
            auto* label = dynamic_cast<juce::Label*> (child);
            if (label != nullptr && (label->getText() == "Lua Device Driver Editor" || label->getText() == "Device Specific Parameters"))
                EXPECT_EQ (juce::String (label->getX()) + ".." + juce::String (label->getRight()),
                           "10.." + juce::String (area.getWidth() - 10)) << label->getText();
        }
    };
    pageFillsTheArea ("design mode");

    panel->VtitleButtonActionHandler (VLuaDriverEditorPanel::testingButtonID);
    typeAddress ("127.0.0.2");
    dialogs.launcher.VcloseDialog (0);
    ASSERT_TRUE (panel->VisOnlineTesting());
    EXPECT_FALSE (page->VisDesignMode());
    pageFillsTheArea ("testing");

    panel->VgetTabBar().setCurrentTabIndex (VLuaDriverEditorPanel::scriptTab);
    ASSERT_EQ (panel->VgetEditor(), panel->VgetScriptEditor());
    EXPECT_EQ (panel->VgetScriptEditor()->getLocalBounds().toString(), area.toString());
    panel->VgetTabBar().setCurrentTabIndex (VLuaDriverEditorPanel::driverTab);
    pageFillsTheArea ("testing, back from the script page");

    panel->VtitleButtonActionHandler (VLuaDriverEditorPanel::testingButtonID);
    ASSERT_FALSE (panel->VisOnlineTesting());
    pageFillsTheArea ("after testing");
}

TEST_F (ConsoleLuaDriverTesting, AnAddressThatAlreadyRunsADriverShowsTheManagersRefusal)
{
    auto driver = std::dynamic_pointer_cast<const VLuaDeviceDriverDefinition> (
        VDefinitionLibraryManager::VgetInstance().VgetLuaDriverLibrary().VfindDefinitionByID (4500001));
    ASSERT_NE (driver, nullptr);
    juce::String error;
    ASSERT_TRUE (VLuaDeviceDriverManager::VgetInstance()->VregisterProcessor ("127.0.0.3", driver, nullptr, error));

    panel->VgoOnline (true);
    typeAddress ("127.0.0.3");
    prompts.service.VqueueAlertAnswer (0);
    dialogs.launcher.VcloseDialog (0);
    const auto alerts = takeAlerts();
    ASSERT_EQ (alerts.size(), 1);
    EXPECT_TRUE (alerts[0].contains ("127.0.0.3"));
    EXPECT_FALSE (panel->VisOnlineTesting());
    EXPECT_EQ (processors(), 1);
}

TEST_F (ConsoleLuaDriverTesting, DeletingThePanelWhileTestingLeavesTheProcessorFirst)
{
    panel->VgoOnline (true);
    typeAddress ("127.0.0.2");
    dialogs.launcher.VcloseDialog (0);
    ASSERT_TRUE (panel->VisOnlineTesting());
    auto processor = VLuaDeviceDriverManager::VgetInstance()->VgetProcessor ("127.0.0.2");
    ASSERT_NE (processor, nullptr);

    // The console goes with its panel; a later report of the kept processor must
    // reach nothing freed.
    console.reset();
    processor->VlogToConsole ("after the panel\n");
    EXPECT_EQ (processors(), 0);
}

TEST_F (ConsoleLuaDriverTesting, ADriverTestedAgainstADeviceShowsItsLogAndStoppingClosesTheConnection)
{
    VSimulatedProtocolDevice device ("127.0.0.2", '\n');
    ASSERT_TRUE (device.Vlisten());
    device.VsetReply ("hello\n", "ready\n");

    // The driver, typed into the script editor, greets the device under test and
    // logs what it answers.
    auto* driver = console->VgetLuaDriver();
    panel->VgetScriptEditor()->VgetScriptDocument().replaceAllContent (R"(
        function LuaDriverInitialization (id, ip)
            P = id
            C = VTCPClientSetup (P, ip, )" + juce::String (device.VgetPort()) + R"(, 0)
            VTCPClientSendMessage (P, C, "hello\n")
        end
        function LuaTCPClientMessageReceivedCallback (h, d) VConsoleLog (P, "device says " .. d) end
    )");
    // Two settings of the device: the IP setup dialog has a row for each.
    int index = 0;
    driver->VaddParameter (index);
    driver->VaddParameter (index);
    ASSERT_TRUE (console->VsaveLuaDriver());

    panel->VtabSelected (VLuaDriverEditorPanel::controlInterfaceTab);
    panel->VgoOnline (true);
    ASSERT_TRUE (ipSetupOpen());
    EXPECT_EQ (dialogs.launcher.launches.back().content->getHeight(), 180 + 2 * 25);
    typeAddress ("127.0.0.2");
    dialogs.launcher.VcloseDialog (0);
    ASSERT_TRUE (panel->VisOnlineTesting());
    // The pages cannot be added to, renamed or deleted while the driver runs.
    EXPECT_TRUE (panel->VgetPageDisplay().VisLocked());
    EXPECT_FALSE (panel->VgetPageDisplay().VgetAddButton().isEnabled());

    auto& output = panel->VgetScriptEditor()->VgetConsoleDocument();
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return output.getAllContent().contains ("device says ready"); },
                                                         5000))
        << output.getAllContent();
    EXPECT_EQ (device.VgetReceived (1), "hello\n");
    EXPECT_EQ (device.VgetOpenConnectionCount(), 1);

    // "Clear" empties the output; "Apply script" runs the edited script from the
    // start: a new connection greets the device again.
    auto* scriptEditor = panel->VgetScriptEditor();
    scriptEditor->buttonClicked (&scriptEditor->VgetClearButton());
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return output.getAllContent().isEmpty(); }, 5000));
    scriptEditor->VgetScriptDocument().insertText (0, "-- edited while testing\n");
    scriptEditor->buttonClicked (&scriptEditor->VgetApplyButton());
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return output.getAllContent().contains ("device says ready"); },
                                                         5000))
        << output.getAllContent();
    EXPECT_EQ (device.VgetAcceptedCount(), 2);
    EXPECT_TRUE (VSimulatedProtocolDevice::VwaitFor ([&] { return device.VgetOpenConnectionCount() == 1; }, 5000))
        << "the first run's connection is closed";

    prompts.service.VqueueAlertAnswer (1); // No: the edit is not kept
    panel->VgoOnline (false);
    EXPECT_FALSE (panel->VisOnlineTesting());
    EXPECT_EQ (processors(), 0);
    EXPECT_TRUE (VSimulatedProtocolDevice::VwaitFor ([&] { return device.VgetOpenConnectionCount() == 0; }, 5000))
        << "the device sees the connection closed";
    EXPECT_FALSE (panel->VgetPageDisplay().VisLocked());
    EXPECT_TRUE (panel->VgetPageDisplay().VgetAddButton().isEnabled());
}

TEST_F (ConsoleLuaDriverTesting, ThePagesControlsReachTheDriverUnderTestWhileItRuns)
{
    VSimulatedProtocolDevice device ("127.0.0.2", '\n');
    ASSERT_TRUE (device.Vlisten());

    // A dial on the page whose value the driver passes on to the device.
    auto* driver = console->VgetLuaDriver();
    panel->VgetScriptEditor()->VgetScriptDocument().replaceAllContent (R"(
        function LuaDriverInitialization (id, ip)
            P = id
            C = VTCPClientSetup (P, ip, )" + juce::String (device.VgetPort()) + R"(, 0)
        end
        function LuaUIUpdatedCallback (name, value) VTCPClientSendMessage (P, C, name .. "=" .. value .. "\n") end
    )");
    auto* driverPage = driver->VgetPages()[0];
    auto* dial = dynamic_cast<VControlBaseComponent*> (VBaseObject::VcreateObject (dialTypeID, driverPage, nullptr));
    ASSERT_NE (dial, nullptr);
    dial->VcreateDefaultLuaDriverParameter();
    auto* key = dynamic_cast<VDSPGenericParameterID*> (dial->VgetFirstParameterID());
    ASSERT_NE (key, nullptr);
    ASSERT_TRUE (key->VgetKeyAttributes().VsetKeyAttributeString (0, "power"));
    driverPage->VaddChild (dial);
    ASSERT_TRUE (console->VsaveLuaDriver());
    // Opened again, so that the page shows the dial.
    ASSERT_TRUE (console->VopenLuaDriver (Console::luaOpenAction, 4500001));
    panel = console->VgetLuaDriverPanel();
    ASSERT_EQ (console->VgetLuaDriver()->VgetPages()[0]->VgetChildCount(), 1);
    dial = dynamic_cast<VControlBaseComponent*> (console->VgetLuaDriver()->VgetPages()[0]->VgetChild (0));
    ASSERT_NE (dial, nullptr);
    panel->VtabSelected (VLuaDriverEditorPanel::controlInterfaceTab);

    // The dial picked on the page in design mode is let go when testing starts.
    auto* page = panel->VgetEditor();
    ASSERT_NE (page, nullptr);
    VGUIControlComponent* dialView = nullptr;
    for (auto* child : page->getChildren())
        if (auto* view = dynamic_cast<VGUIControlComponent*> (child); view != nullptr && view->VgetControlModel() == dial)
            dialView = view;
    ASSERT_NE (dialView, nullptr);
    page->VguiComponentSelectRequestHandler (dialView);
    ASSERT_EQ (page->VgetSelectedComponentList().size(), 1);

    panel->VgoOnline (true);
    typeAddress ("127.0.0.2");
    dialogs.launcher.VcloseDialog (0);
    ASSERT_TRUE (panel->VisOnlineTesting());
    EXPECT_TRUE (page->VgetSelectedComponentList().isEmpty());
    EXPECT_TRUE (dial->VisOnline());
    key = dynamic_cast<VDSPGenericParameterID*> (dial->VgetFirstParameterID());
    ASSERT_NE (key, nullptr);
    EXPECT_EQ (key->VgetIPAddressText(), "127.0.0.2") << "bound to the device under test";

    EXPECT_TRUE (dial->VupdateNetworkDSPValue (1));
    EXPECT_TRUE (VSimulatedProtocolDevice::VwaitFor ([&] { return juce::String (device.VgetReceived (1)).startsWith ("power="); }, 5000))
        << device.VgetReceived (1);

    panel->VgoOnline (false);
    EXPECT_FALSE (dial->VisOnline()) << "back to its own driver in design mode";
}
