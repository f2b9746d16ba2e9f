// The first-line road in the main window, as a user walks it with the mouse and the
// keyboard against a simulated MDSP-816 on loopback: a new project, the processor
// dropped from the palette, its schematic opened, an input, a gain and an output
// placed from the palette and wired by dragging, the processor mapped to the unit,
// the design loaded, the gain's panel showing the unit's value and sending a change,
// turning non-operable when the unit stops, and the unit's empty return reported.
// Every action enters through the windows' own mouse and key entry points at screen
// coordinates; the model is only read, to know where to look and what to expect.
#include "app/ConsoleWindow.h"
#include "app/VConsoleTestRig.h"
#include "app/VSimulatedUnitSupport.h"
#include "app/VRememberedUnitsSupport.h"
#include "app/panels/VControlPanel.h"
#include "app/panels/VEditorPanel.h"
#include "app/panels/VObjectPropertyPanel.h"
#include "app/panels/VNVBorelineDeviceGUIComponent.h"
#include "app/panels/VNVDeviceGUIComponent.h"
#include "app/panels/VNetworkViewDisplay.h"
#include "app/panels/VNetworkViewPanel.h"
#include "app/panels/VProjectEditorPanel.h"

#include "compiler/VSchematicContainer.h"
#include "control/panel/VControlPanelContainer.h"
#include "core/VPictureFile.h"
#include "core/VXmlEnvelope.h"
#include "compiler/modules/VDSPModuleComponent.h"
#include "control/panel/VControlBaseComponent.h"
#include "devices/VBorelineTestFrames.h"
#include "devices/frame/VDeviceProxy.h"
#include "devices/marwen/VMarwenControllerProxy.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/marwen/VMarwenDeviceProxyManager.h"
#include "devices/physical/VPhysicalDevice.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "model/connectivity/VIO.h"
#include "model/definitions/VObjectDefinition.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "model/devices/marwen/VPendrelDevice.h"
#include "model/params/VDSPGrenmoorParameterID.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "model/devices/frame/VBaseDevice.h"
#include "peers/VSimulatedBorelineDevice.h"
#include "project/VProjectContainer.h"
#include "support/VLayoutChecks.h"
#include "support/VLogCapture.h"
#include "support/VPrivateDisplay.h"
#include "support/VScreenInput.h"
#include "support/VSkipUnlessCI.h"
#include "support/VTestFiles.h"
#include "support/VTestGIF.h"
#include "support/VTestJPEG.h"
#include "support/VWindowSystemInput.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VConsoleGoOnlineDialog.h"
#include "ui/setup/VDeviceSetupGeneralScreen.h"
#include "ui/editors/VControlPanelEditor.h"
#include "ui/panels/VComponentSelectionDisplay.h"
#include "ui/panels/VObjectPropertyDisplay.h"
#include "ui/setup/VDeviceSetupDialogs.h"
#include "ui/setup/VDeviceSetupNetworkScreen.h"
#include "ui/views/controls/VGUIControlComponent.h"
#include "ui/views/controls/VGUIControlDialComponent.h"
#include "ui/views/core/VGUIComponent.h"
#include "ui/views/core/VGUIConnectivityComponent.h"
#include "ui/views/wiring/VGUIIO.h"
#include "ui/views/devices/VPendrelDeviceGUIComponent.h"
#include "ui/views/devices/VPendrelLogo.h"
#include "ui/widgets/VBaseComboBox.h"
#include "ui/widgets/VFileSelectionBox.h"
#include "ui/widgets/VClickableLabel.h"
#include "ui/widgets/VPropertyInputBox.h"
#include "ui/widgets/VProjectTitleBar.h"
#include "ui/widgets/VTitleBar.h"
#include "ui/widgets/VLookAndFeel.h"
#include "net/VNetTestSupport.h"
#include "net/VNetworkTimerManager.h"
#include "net/VTCPMarwenTimings.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>
#include <typeinfo>

using namespace VConsoleTesting;

namespace
{
/** Every component below `root` (itself included) of type T that passes the test, in
    paint order. */
template <typename T>
std::vector<T*> findAll (juce::Component& root, const std::function<bool (T&)>& wanted = nullptr)
{
    std::vector<T*> found;
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
        if (auto* t = dynamic_cast<T*> (&c); t != nullptr && c.isShowing() && (! wanted || wanted (*t)))
            found.push_back (t);
        for (auto* child : c.getChildren())
            walk (*child);
    };
    walk (root);
    return found;
}

template <typename T>
T* findFirst (juce::Component& root, const std::function<bool (T&)>& wanted = nullptr)
{
    auto all = findAll<T> (root, wanted);
    return all.empty() ? nullptr : all.front();
}

/** Every window on the desktop, front first. */
std::vector<juce::Component*> desktopWindows()
{
    std::vector<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        windows.push_back (desktop.getComponent (i));
    return windows;
}

/** The open popup menus, in their own windows or inside the window they opened from. */
std::vector<juce::Component*> openMenus()
{
    std::vector<juce::Component*> menus;
    for (auto* window : desktopWindows())
        for (auto* component : findAll<juce::Component> (*window))
            if (juce::String (typeid (*component).name()).contains ("MenuWindow"))
                menus.push_back (component);
    return menus;
}

/** The item of an open popup menu whose text contains `text`, as the screen shows it. */
juce::Component* menuItem (const juce::String& text)
{
    for (auto* menu : openMenus())
        for (auto* item : findAll<juce::Component> (*menu))
            if (auto* handler = item->getAccessibilityHandler();
                handler != nullptr && item != menu && handler->getTitle().contains (text))
                return item;
    return nullptr;
}

/** The view of a model object anywhere below `root`. */
juce::Component* viewOf (juce::Component& root, const VBaseObject* model)
{
    return dynamic_cast<juce::Component*> (findFirst<VGUIComponent> (root, [model] (VGUIComponent& view) { return view.VgetModelObject() == model; }));
}

/** A point on a block's head, where it shows on screen however tall the block is. */
juce::Point<int> headOf (const juce::Component& component)
{
    return component.localPointToGlobal (juce::Point<int> (component.getWidth() / 2, juce::jmin (12, component.getHeight() / 2)));
}

/** The IO point view of a module: its first input or first output. */
VGUIIO* pointOf (juce::Component& root, const VBaseObject* module, bool output)
{
    return findFirst<VGUIIO> (root, [module, output] (VGUIIO& point) {
        auto* io = point.VgetIOModel();
        auto* owner = point.VgetOwnerView();
        return io != nullptr && owner != nullptr && owner->VgetModelObject() == module && io->VisOutput() == output
               && point.VgetIOIndex() == 0;
    });
}
} // namespace

class ConsoleWholeWindowTest : public ConsoleRig
{
protected:
    void SetUp() override
    {
        ConsoleRig::SetUp();
        // Alone on a display of its own: the pointer and the keys are the server's,
        // and no other process's window may take them.
        const auto run = VPrivateDisplay::VrunCurrentTest (std::chrono::seconds (180));
        // A display that cannot start, or a child that skipped, fails under CI.
        if (run.outcome == VPrivateDisplay::Outcome::unavailable || run.outcome == VPrivateDisplay::Outcome::skipped)
            VSKIP_UNLESS_CI (run.reason);
        ranInChild = run.outcome == VPrivateDisplay::Outcome::ranInChild;
        if (ranInChild)
            return;
        if (! VTestEnvironment::VopenTestDisplay() || ! VScreenInput::VcanRoute (VScreenInput::Route::windowSystem))
            VSKIP_UNLESS_CI ("the private display takes no events made in the server (XTEST)");
        // The go-online dialog opens as a real window, clicked like the rest.
        scriptedLauncher = VModalDialogLauncher::Vinstall (std::make_unique<VJuceModalDialogLauncher>());
    }

    void TearDown() override
    {
        stopBeating = true;
        if (beating.joinable())
            beating.join();
        window.reset();
        // A road that failed on a busy machine is read from its log afterwards.
        if (HasFailure() && capture != nullptr)
            std::cout << "The log of the failed road:\n" << capture->text() << std::endl;
        capture.reset();
        if (scriptedLauncher != nullptr)
            VModalDialogLauncher::Vinstall (std::move (scriptedLauncher));
        ConsoleRig::TearDown();
    }

    /** Pumps the message loop until the condition holds; the unit beats on its own thread.
        Every wait here is for an event that comes: the bound only ends one that never
        does (the test support's floor, support/VWaitBound.h). */
    bool waitFor (const std::function<bool()>& condition, int timeoutMs = 30000)
    {
        return VpumpWithHeartbeats (nullptr, condition, timeoutMs);
    }

    /** The unit's heartbeats every quarter second while it runs, as a unit sends them
        whatever the user is doing: a drag or a menu pumps events without the test's
        own waits, and a unit that beat only there would drop offline. */
    void startBeating()
    {
        beating = std::thread ([this] {
            while (! stopBeating.load())
            {
                if (unitRunning.load())
                {
                    unit.VsendHeartBeat();
                    // A second unit naming its ID beats a moment after it, when a test wants it.
                    const std::lock_guard<std::mutex> hold (beatsAfterUnitLock);
                    if (beatsAfterUnit != nullptr)
                        beatsAfterUnit->VsendHeartBeat();
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (250));
            }
        });
    }

    juce::Component& screen() { return *window; }

    /** The main window through start-up without the start-up dialog, brought to the
        front with the focus as a window manager gives a new main window (a menu closes
        at once in an application without it); the log read from then on at `logLevel`. */
    void showStartedWindow (int logLevel)
    {
        makeNotFirstRun();
        VSystemSettings::get().displayStartup = false;
        window = std::make_unique<ConsoleWindow> (options());
        VSystemSettings::get().skipDante = true;
        window->VgetConsole()->timerCallback();
        window->VgetConsole()->timerCallback();
        capture = std::make_unique<VLogCapture> (logLevel);
        ASSERT_TRUE (waitFor ([&] { return window->isShowing() && window->getPeer() != nullptr; }));
        window->setBounds (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea);
        window->toFront (true);
        window->getPeer()->grabFocus();
        ASSERT_TRUE (waitFor ([&] { return juce::Process::isForegroundProcess(); }, 3000));
    }

    /** A click on a menu item, once the menu has been open long enough to take one.
        False when the menu went away meanwhile (a busy machine's late timers can close
        and rebuild it), so the item was never clicked. */
    bool chooseMenuItem (juce::Component& item)
    {
        juce::Component::SafePointer<juce::Component> kept (&item);
        VScreenInput::Vpump (300);
        if (kept == nullptr || ! kept->isShowing())
            return false;
        const auto at = VScreenInput::VcentreOf (*kept);
        input.Vmove (at + juce::Point<int> (3, 0));
        input.Vmove (at);
        input.Vpress (at);
        VScreenInput::Vpump (120);
        input.Vrelease (at);
        VScreenInput::Vpump (120);
        return true;
    }

    /** Clicks the button of that text in a window other than the main one, once one shows. */
    void clickDialogButton (const juce::String& text)
    {
        juce::Button* button = nullptr;
        ASSERT_TRUE (waitFor ([&] {
            for (auto* w : desktopWindows())
                if (w != window.get())
                    if (auto* found = findFirst<juce::Button> (*w, [&] (juce::Button& b) { return b.getButtonText() == text; }))
                        button = found;
            return button != nullptr;
        }, 5000)) << text;
        juce::Component::SafePointer<juce::Component> safe (button->getTopLevelComponent());
        input.Vclick (VScreenInput::VcentreOf (*button));
        ASSERT_TRUE (waitFor ([&] { return safe == nullptr || ! safe->isShowing(); }, 5000)) << text;
    }

    /** Drags the palette entry whose text contains `text` to a point on screen. */
    void dragFromPalette (const juce::String& text, const juce::String& definitionName, juce::Point<int> to)
    {
        auto* palette = findFirst<VComponentSelectionDisplay> (screen());
        ASSERT_NE (palette, nullptr);
        auto* search = findFirst<juce::TextEditor> (*palette);
        ASSERT_NE (search, nullptr);
        input.Vclick (VScreenInput::VcentreOf (*search));
        input.Vkey (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 'a'));
        input.Vtype (text);
        input.Vkey (juce::KeyPress (juce::KeyPress::returnKey));
        auto* tree = findFirst<juce::TreeView> (*palette);
        ASSERT_NE (tree, nullptr);
        juce::TreeViewItem* leaf = nullptr;
        ASSERT_TRUE (waitFor ([&] {
            for (int row = 0; row < tree->getNumRowsInTree() && leaf == nullptr; ++row)
                if (auto* item = dynamic_cast<VPaletteLeafItem*> (tree->getItemOnRow (row)))
                    if (item->VgetDefinition() != nullptr && item->VgetDefinition()->VgetName() == definitionName)
                        leaf = item;
            return leaf != nullptr;
        }, 3000)) << text;
        const auto row = leaf->getItemPosition (true);
        const auto from = tree->localPointToGlobal (juce::Point<int> (row.getX() + 40, row.getCentreY()));
        input.Vdrag (from, to);
    }

    /** Ends the palette's search, as a user ends it, so that the next one searches the
        library of the editor then in front. */
    void endSearch()
    {
        auto* palette = findFirst<VComponentSelectionDisplay> (screen());
        ASSERT_NE (palette, nullptr);
        auto* done = findFirst<juce::TextButton> (*palette, [] (juce::TextButton& b) { return b.getButtonText() == VUtility::VgetCaptionText (219); });
        if (done != nullptr)
            input.Vclick (VScreenInput::VcentreOf (*done));
    }

    /** File > New Project, chosen from the menu bar, as a user chooses it. */
    void newProjectFromMenu()
    {
        auto* menuBar = window->getMenuBarComponent();
        ASSERT_NE (menuBar, nullptr);
        input.Vclick (menuBar->localPointToGlobal (juce::Point<int> (12, menuBar->getHeight() / 2)));
        juce::Component* item = nullptr;
        ASSERT_TRUE (waitFor ([&] { return (item = menuItem (VUtility::VgetCaptionText (8))) != nullptr; }, 3000));
        ASSERT_TRUE (chooseMenuItem (*item)) << "the menu went away before its item was clicked";
        auto* console = window->VgetConsole();
        ASSERT_TRUE (waitFor ([&] { return console->VgetProject() != nullptr && console->VgetProjectPanel() != nullptr; }, 3000));
        ASSERT_NE (console->VgetProjectPanel()->VgetEditor(), nullptr);
    }

    /** The processor dragged from the palette into the project's drawing, its card
        configuration (asked on the drop) taken as offered. */
    void dropProcessor (VMarwenDSPDevice*& processor)
    {
        auto* console = window->VgetConsole();
        auto* project = console->VgetProject();
        auto* projectEditor = console->VgetProjectPanel()->VgetEditor();
        dragFromPalette ("MDSP-816", "MDSP-816", projectEditor->localPointToGlobal (juce::Point<int> (260, 180)));
        if (HasFatalFailure())
            return;
        ASSERT_TRUE (waitFor ([&] {
            for (int i = 0; i < project->VgetChildCount() && processor == nullptr; ++i)
                processor = dynamic_cast<VMarwenDSPDevice*> (project->VgetChild (i));
            return processor != nullptr;
        }, 3000)) << logText();
        clickDialogButton ("Ok");
        if (HasFatalFailure())
            return;
        endSearch();
    }

    /** The processor's schematic, opened by a double-click on its block. */
    void openSchematic (VMarwenDSPDevice& processor, VEditorPanel*& schematicPanel)
    {
        auto* projectPanel = window->VgetConsole()->VgetProjectPanel();
        auto* block = viewOf (*projectPanel->VgetEditor(), &processor);
        ASSERT_NE (block, nullptr);
        input.VdoubleClick (headOf (*block));
        ASSERT_TRUE (waitFor ([&] {
            schematicPanel = projectPanel->VgetChildEditorPanel (VEditorPanel::VmakeChildKey (processor.VgetObjectID(), 0));
            return schematicPanel != nullptr && schematicPanel->isShowing();
        }, 3000)) << logText();
        ASSERT_NE (schematicPanel->VgetEditor(), nullptr);
    }

    /** File > New Project, a processor from the palette into it, its schematic open. */
    void openNewProcessorSchematic (VMarwenDSPDevice*& processor, VEditorPanel*& schematicPanel)
    {
        newProjectFromMenu();
        if (HasFatalFailure())
            return;
        dropProcessor (processor);
        if (HasFatalFailure())
            return;
        openSchematic (*processor, schematicPanel);
    }

    /** The go-online dialog's Ok, once the dialog shows. */
    void confirmGoOnline()
    {
        VConsoleGoOnlineDialog* dialog = nullptr;
        ASSERT_TRUE (waitFor ([&] {
            for (auto* w : desktopWindows())
                if (auto* found = findFirst<VConsoleGoOnlineDialog> (*w))
                    dialog = found;
            return dialog != nullptr;
        }, 5000)) << logText();
        input.Vclick (VScreenInput::VcentreOf (dialog->VgetOkButton()));
    }

    /** Load Design to Device(s): the online button, the save question answered, the
        project saved to `file`, the dialog's Ok. */
    void loadDesign (const juce::File& file)
    {
        prompts.service.VqueueAlertAnswer (0);
        prompts.service.VqueueFileAnswer (file);
        auto* online = window->VgetConsole()->VgetProjectPanel()->VgetProjectTitleBar()->VgetOnlineButton();
        ASSERT_NE (online, nullptr);
        input.Vclick (VScreenInput::VcentreOf (*online));
        confirmGoOnline();
    }

    /** A site of one remembered unit; File > New Project, a processor from the palette
        with its schematic open, loaded to the devices and saved to `file`: online, the
        processor mapped to no unit (nothing is loaded). */
    void goOnlineWithANewProcessor (const juce::File& file, VEditorPanel*& schematicPanel)
    {
        startWithRememberedUnits (1);
        if (HasFatalFailure())
            return;
        VMarwenDSPDevice* processor = nullptr;
        openNewProcessorSchematic (processor, schematicPanel);
        if (HasFatalFailure())
            return;
        loadDesign (file);
        if (HasFatalFailure())
            return;
        auto* projectPanel = window->VgetConsole()->VgetProjectPanel();
        ASSERT_TRUE (waitFor ([&] { return projectPanel->VisOnline() && ! projectPanel->VisCoverShown(); })) << logText();
    }

    /** A site that left `units` confirmed first-line units in "Devices.xml", all
        offline after a restart: the console started on it at the display's size, the
        window given the focus as a window manager gives it, the view's tiles shown. */
    void startWithRememberedUnits (int units)
    {
        makeNotFirstRun();
        VwriteUnitList (units, "CONTROL_PORT=\"19150\" UPDATE_PORT=\"19151\" CONFIRMED=\"TRUE\"");
        if (HasFatalFailure())
            return;
        showStartedWindow (2);
        if (HasFatalFailure())
            return;
        auto* console = window->VgetConsole();
        auto* networkView = console->VgetNetworkViewPanel();
        ASSERT_NE (networkView, nullptr);
        auto* display = networkView->VgetNetworkViewDisplay();
        ASSERT_NE (display, nullptr);
        ASSERT_TRUE (waitFor ([&] { return display->VgetTileCount() == units && display->isShowing(); }))
            << display->VgetTileCount();
    }

    /** The tile's setup dialog, opened by a double-click as a window of its own, and its
        Network tab chosen with a click on the tab. */
    void openNetworkTab (VNVDeviceGUIComponent& tile, VDeviceSetupTabbedDialog*& dialog, VDeviceSetupNetworkScreen*& network)
    {
        input.VdoubleClick (tile.localPointToGlobal (juce::Point<int> (tile.getWidth() / 2, 12)));
        ASSERT_TRUE (waitFor ([&] {
            for (auto* w : desktopWindows())
                if (w != window.get() && (dialog = findFirst<VDeviceSetupTabbedDialog> (*w)) != nullptr)
                    return true;
            return false;
        }, 5000)) << logText();
        int networkTab = -1;
        for (int tab = 0; tab < dialog->getNumTabs(); ++tab)
            if (dynamic_cast<VDeviceSetupNetworkScreen*> (dialog->VgetSetupScreen (tab)) != nullptr)
                networkTab = tab;
        ASSERT_GE (networkTab, 0);
        auto* tabButton = dialog->getTabbedButtonBar().getTabButton (networkTab);
        ASSERT_NE (tabButton, nullptr);
        input.Vclick (VScreenInput::VcentreOf (*tabButton));
        network = dynamic_cast<VDeviceSetupNetworkScreen*> (dialog->VgetSetupScreen (networkTab));
        ASSERT_NE (network, nullptr);
    }

    /** The unit as a touch-screen controller of that MAC and name, its tile online in
        the started window, and its setup dialog opened with a double-click on the tile
        and turned to its network tab. */
    void openControllersNetworkTab (const std::string& mac, uint64_t id, const std::string& name,
                                    VNVDeviceGUIComponent*& tile, VDeviceSetupTabbedDialog*& dialog,
                                    VDeviceSetupNetworkScreen*& networkScreen)
    {
        showControllerOnline (mac, id, name, tile);
        if (HasFatalFailure() || IsSkipped())
            return;
        openNetworkTab (*tile, dialog, networkScreen);
    }

    /** The unit as a touch-screen controller of that MAC and name, beating, its tile
        online in the started window. */
    void showControllerOnline (const std::string& mac, uint64_t id, const std::string& name, VNVDeviceGUIComponent*& tile)
    {
        VSimulatedMarwenDevice::Identity touch;
        touch.mac = mac;
        touch.model = "MTC-10";
        touch.name = name;
        touch.version = "2.2.0";
        unit.VsetIdentity (touch);
        if (! (unit.Vlisten (sink.port()) && unit.VlistenUpdates() && unit.VopenUdp()))
            VSKIP_UNLESS_CI ("no loopback port for the simulated unit");
        showStartedWindow (2);
        if (HasFatalFailure())
            return;
        unit.VsetServicePort (marwenService.VgetUDPServerPort());
        startBeating();

        auto* display = window->VgetConsole()->VgetNetworkViewPanel()->VgetNetworkViewDisplay();
        ASSERT_NE (display, nullptr);
        ASSERT_TRUE (waitFor ([&] {
            tile = display->VfindTile (id);
            return tile != nullptr && tile->isShowing() && tile->VgetPhysicalDevice()->VisProxyOnline()
                   && tile->VgetPhysicalDevice()->VgetDeviceVersion() == "2.2.0";
        })) << logText();
    }

    /** "Lobby touch" online at 127.0.0.2 and anchored there, with a second unit at
        127.0.0.66 that answers for its ID (`serial`: the serial number it carries;
        empty: the unit's), listening and ready to beat. */
    void showLobbyTouchBesideAnother (VSimulatedMarwenDevice& other, const std::string& serial, VNVDeviceGUIComponent*& tile)
    {
        showControllerOnline ("00-1c-91-0a-0c-11", 0x001c910a0c11ull, "Lobby touch", tile);
        if (HasFatalFailure() || IsSkipped())
            return;
        auto* device = tile->VgetPhysicalDevice();
        ASSERT_TRUE (waitFor ([&] { return device->VgetDeviceProxy()->VgetAnchorAddress() == VUtility::VgetIPAddressValue ("127.0.0.2"); }))
            << logText();
        auto stranger = unit.VgetIdentity();
        stranger.ip = "127.0.0.66";
        stranger.name = "Other touch";
        if (! serial.empty())
            stranger.serial = serial;
        stranger.controlPort = stranger.updatePort = 0;
        other.VsetIdentity (stranger);
        ASSERT_TRUE (other.Vlisten (sink.port()) && other.VlistenUpdates() && other.VopenUdp());
        other.VsetServicePort (marwenService.VgetUDPServerPort());
    }

    /** On the network tab: Change, the DHCP switch off, the address typed over. */
    void typeNewAddress (VDeviceSetupNetworkScreen& networkScreen, const juce::String& address)
    {
        using Net = VDeviceSetupNetworkScreen;
        auto& change = networkScreen.VgetWidget (Net::changeNetworkButton);
        ASSERT_TRUE (waitFor ([&] { return change.isShowing() && change.isEnabled(); }, 5000));
        input.Vclick (VScreenInput::VcentreOf (change));
        // A unit that reported no fixed address (DHCP): the switch goes off for one.
        auto& dhcp = dynamic_cast<juce::Button&> (networkScreen.VgetWidget (Net::dhcpSwitch));
        ASSERT_TRUE (waitFor ([&] { return dhcp.isEnabled() && dhcp.isShowing(); }, 5000));
        if (dhcp.getToggleState())
            input.Vclick (VScreenInput::VcentreOf (dhcp));
        auto& field = dynamic_cast<juce::TextEditor&> (networkScreen.VgetWidget (Net::ipField));
        ASSERT_TRUE (waitFor ([&] { return ! field.isReadOnly() && field.isShowing(); }, 5000));
        input.Vclick (VScreenInput::VcentreOf (field));
        input.Vkey (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 'a'));
        input.Vtype (address);
        ASSERT_TRUE (waitFor ([&] { return field.getText() == address; }, 5000)) << field.getText();
    }

    VSimulatedMarwenDevice unit { "127.0.0.2", 120000 };
    std::atomic<bool> unitRunning { true };
    std::atomic<bool> stopBeating { false };
    std::mutex beatsAfterUnitLock;
    VSimulatedMarwenDevice* beatsAfterUnit = nullptr;
    std::thread beating;
    std::unique_ptr<VModalDialogLauncher> scriptedLauncher;
    std::unique_ptr<ConsoleWindow> window;
    bool ranInChild = false;
    VScreenInput input { VScreenInput::Route::windowSystem };
    /** Debug lines from the Console's start on (its settings are read by then). */
    juce::String logText() const { return capture != nullptr ? capture->text() : juce::String(); }
    std::unique_ptr<VLogCapture> capture;
};

// On a display of its own, with every event made in the X server.
TEST_F (ConsoleWholeWindowTest, AProcessorFromThePaletteIsLoadedOperatedOnlineAndFollowsItsUnitAway)
{
    if (ranInChild)
        return;
    VmakeHallUnit (unit);
    if (! (unit.Vlisten (sink.port()) && unit.VlistenUpdates() && unit.VopenUdp()))
        VSKIP_UNLESS_CI ("no loopback port for the simulated unit");

    showStartedWindow (4);
    if (HasFatalFailure())
        return;
    auto* console = window->VgetConsole();

    unit.VsetServicePort (marwenService.VgetUDPServerPort());
    startBeating();
    ASSERT_TRUE (waitFor ([&] {
        auto* found = VPhysicalDeviceManager::VgetInstance()->VgetPhysicalDevice (hallUnitID);
        return found != nullptr && found->VisProxyOnline();
    }));

    // File > New Project.
    newProjectFromMenu();
    if (HasFatalFailure())
        return;
    auto* projectPanel = console->VgetProjectPanel();
    auto* projectEditor = projectPanel->VgetEditor();
    juce::Component* item = nullptr;

    // The processor from the palette into the project.
    VMarwenDSPDevice* processor = nullptr;
    dropProcessor (processor);
    if (HasFatalFailure())
        return;

    // Its schematic, by a double-click on its block.
    auto* block = viewOf (*projectEditor, processor);
    ASSERT_NE (block, nullptr);
    VEditorPanel* schematicPanel = nullptr;
    openSchematic (*processor, schematicPanel);
    if (HasFatalFailure())
        return;
    VBaseEditor* schematicEditor = schematicPanel->VgetEditor();
    auto* schematic = processor->VgetSchematic();
    ASSERT_NE (schematic, nullptr);
    // Its window made as large as the project's, by its title bar's button.
    auto* schematicTitle = findFirst<VTitleBar> (*schematicPanel);
    ASSERT_NE (schematicTitle, nullptr);
    auto* maximise = schematicTitle->VgetButton (VTitleBar::maximizeButtonID);
    ASSERT_NE (maximise, nullptr);
    const int smallWidth = schematicPanel->getWidth();
    input.Vclick (VScreenInput::VcentreOf (*maximise));
    ASSERT_TRUE (waitFor ([&] { return schematicPanel->getWidth() > smallWidth + 200; }, 3000)) << smallWidth;
    input.Vclick (schematicEditor->localPointToGlobal (juce::Point<int> (20, 20)));

    // Input, gain and output from the palette.
    struct Placed { const char* text; const char* name; int x; VDSPModuleComponent* module = nullptr; };
    Placed placed[] = { { "AIN", "AIN____0", 120 }, { "GAIN", "GAIN___0", 320 }, { "AOUT", "AOUT___0", 520 } };
    for (auto& p : placed)
    {
        const int before = schematic->VgetChildCount();
        dragFromPalette (p.text, p.name, schematicEditor->localPointToGlobal (juce::Point<int> (p.x, 260)));
        if (HasFatalFailure())
            return;
        ASSERT_TRUE (waitFor ([&] { return schematic->VgetChildCount() > before; }, 3000)) << p.text << "\n" << logText();
        for (int i = schematic->VgetChildCount(); --i >= 0 && p.module == nullptr;)
            if (auto* module = dynamic_cast<VDSPModuleComponent*> (schematic->VgetChild (i)); module != nullptr && module->VgetDefinitionName() == p.name)
                p.module = module;
        ASSERT_NE (p.module, nullptr) << p.text;
        endSearch();
    }
    auto* gain = placed[1].module;

    // Wired by dragging from each output point to the next input point.
    for (int i = 0; i < 2; ++i)
    {
        auto* from = pointOf (*schematicEditor, placed[i].module, true);
        auto* to = pointOf (*schematicEditor, placed[i + 1].module, false);
        ASSERT_NE (from, nullptr);
        ASSERT_NE (to, nullptr);
        input.Vdrag (VScreenInput::VcentreOf (*from), VScreenInput::VcentreOf (*to));
        EXPECT_TRUE (waitFor ([&] { return to->VgetInputLink() != nullptr; }, 2000)) << i;
    }

    // Back to the project, the schematic's window closed by its title bar's button.
    {
        juce::Component::SafePointer<juce::Component> shown (schematicPanel);
        input.Vclick (VScreenInput::VcentreOf (*schematicTitle->VgetButton (VTitleBar::closeButtonID)));
        ASSERT_TRUE (waitFor ([&] { return shown == nullptr || ! shown->isShowing(); }, 3000));
    }
    // The palette offers the project's devices again, as the drawing in front takes them.
    auto* palette = findFirst<VComponentSelectionDisplay> (screen());
    ASSERT_NE (palette, nullptr);
    EXPECT_EQ (palette->VgetLibraryType(), VComponentSelectionDisplay::deviceLibrary);

    // Mapped to the unit from the block's menu.
    input.Vclick (headOf (*block), true);
    ASSERT_TRUE (waitFor ([&] { return (item = menuItem (VUtility::VgetCaptionText (246))) != nullptr; }, 3000));
    // Resting on the entry opens its sub-menu.
    VScreenInput::Vpump (300);
    input.Vmove (VScreenInput::VcentreOf (*item) + juce::Point<int> (2, 0));
    input.Vmove (VScreenInput::VcentreOf (*item));
    ASSERT_TRUE (waitFor ([&] { return (item = menuItem ("Hall unit")) != nullptr; }, 3000));
    ASSERT_TRUE (chooseMenuItem (*item)) << "the menu went away before its item was clicked";
    ASSERT_TRUE (waitFor ([&] { return processor->VgetMappedDeviceID() == hallUnitID; }, 3000));

    // The value the unit holds for the gain, read back after the load.
    const auto gainPath = VgainPathOf (*gain);
    unit.VsetBlock ("/Dev/CurrentValue", (gainPath + ":-6000;").toStdString());

    // Load Design to Device(s): the online button, the save question, the dialog's Ok.
    loadDesign (VAppDataFolder::VgetDataFolder().getChildFile ("Hall.pjxml"));
    if (HasFatalFailure())
        return;
    auto* online = projectPanel->VgetProjectTitleBar()->VgetOnlineButton();
    ASSERT_TRUE (waitFor ([&] { return projectPanel->VisOnline() && ! projectPanel->VisCoverShown(); }, 30000))
        << VunitCommands (unit).joinIntoString ("\n") << "\n" << logText();
    ASSERT_TRUE (VunitCommands (unit).contains ("Upload /Dev/Netlist")) << VunitCommands (unit).joinIntoString ("\n") << "\n" << logText();
    // The unit's network-view tile is no longer under the loading cover.
    auto* tile = dynamic_cast<VNVBorelineDeviceGUIComponent*> (VcardOf (*console, hallUnitID));
    ASSERT_NE (tile, nullptr);
    EXPECT_TRUE (waitFor ([&] { return ! tile->VisFirmwareLoadingShown(); }, 5000)) << logText();

    // The gain's panel, opened online by a double-click on the module in the schematic
    // opened again: the unit's value.
    openSchematic (*processor, schematicPanel);
    if (HasFatalFailure())
        return;
    schematicEditor = schematicPanel->VgetEditor();
    auto* gainView = viewOf (*schematicEditor, gain);
    ASSERT_NE (gainView, nullptr);
    input.VdoubleClick (VScreenInput::VcentreOf (*gainView));
    VGainControl control;
    ASSERT_TRUE (waitFor ([&] {
        auto* panel = schematicPanel->VgetParameterPanel (gain->VgetObjectID());
        control = VgainControlOf (panel);
        return panel != nullptr && panel->isShowing() && control.view != nullptr && control.view->isShowing();
    }, 3000)) << logText();
    EXPECT_EQ (control.model->VgetCurrentValue(), -6000);
    EXPECT_TRUE (control.operable());
    auto* dial = dynamic_cast<VGUIControlDialComponent*> (control.view);
    ASSERT_NE (dial, nullptr);
    auto* label = dial->VgetValueLabel();
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), control.model->VgetCurrentValueText());

    // A value typed into the panel reaches the unit as "Set".
    input.VdoubleClick (VScreenInput::VcentreOf (*label));
    ASSERT_TRUE (waitFor ([&] { return label->isBeingEdited(); }, 2000));
    input.Vkey (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 'a'));
    input.Vtype ("-3");
    input.Vkey (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (waitFor ([&] { return control.model->VgetCurrentValue() != -6000; }, 2000));
    const auto typed = juce::String (control.model->VgetCurrentValue());
    EXPECT_TRUE (waitFor ([&] { return VunitReceivedSet (unit, gainPath, typed); }))
        << typed << "\n" << VunitCommands (unit).joinIntoString ("\n");

    // The unit stops: within the offline detection time the open panel turns non-operable.
    auto* proxy = dynamic_cast<VMarwenDSPDeviceProxy*> (VPhysicalDeviceManager::VgetInstance()->VgetPhysicalDevice (hallUnitID)->VgetDeviceProxy());
    ASSERT_NE (proxy, nullptr);
    proxy->VsetWaitClock (std::make_shared<VManualClock>());
    unitRunning = false;
    unit.VstopListening();
    unit.VresetAll();
    const int detectionTicks = 10 + VSystemSettings::get().offlineTolerance + 1;
    for (int tick = 0; tick < detectionTicks; ++tick)
    {
        VNetworkTimerManager::VgetInstance()->timerCallback();
        VScreenInput::Vpump (20);
    }
    // A heartbeat the unit sent as it stopped may be taken only after those ticks on a
    // loaded machine: the ticks go on until the panel turns non-operable.
    EXPECT_TRUE (waitFor ([&] {
        VNetworkTimerManager::VgetInstance()->timerCallback();
        return ! control.operable();
    }));
    EXPECT_FALSE (tile->VisFirmwareLoadingShown());

    // It starts again without a design: the online check reports an empty device
    // (the unit was empty before the load as well: only what comes from now counts).
    const int logBeforeRestart = logText().length();
    unit.VsetValue ("/Dev/Netlist/Size", "0");
    unit.VsetValue ("/Dev/Netlist/Hash", "");
    unit.VsetValue ("/Dev/Schematic/Size", "0");
    unit.VsetValue ("/Dev/Schematic/Hash", "");
    ASSERT_TRUE (unit.Vlisten (sink.port()));
    // A request of the stopped unit that ended late (its retries, on a loaded machine)
    // left its address refused for the refusal's ticks, which the application counts
    // down as a user waits: the test gives them, so the wait below is for the unit.
    for (int tick = 0; tick <= VTCPMarwenTimings().refusedTicks; ++tick)
        VNetworkTimerManager::VgetInstance()->timerCallback();
    unitRunning = true;
    auto* card = VcardOf (*console, hallUnitID);
    ASSERT_NE (card, nullptr);
    EXPECT_TRUE (waitFor ([&] {
        return card->VgetShownIndicator (VNVDeviceGUIComponent::dataStateLabel) != nullptr
               && card->VgetIndicatorText (VNVDeviceGUIComponent::dataStateLabel) == VUtility::VgetCaptionText (784);
    }, 20000)) << proxy->VgetSyncState() << "\n" << logText();
    EXPECT_TRUE (logText().substring (logBeforeRestart).contains ("VMarwenDSPDeviceProxy->vcheckDSPDeviceOnlineAction: detected empty device!"));
    EXPECT_FALSE (control.operable());
    EXPECT_FALSE (tile->VisFirmwareLoadingShown());

    // Back to design mode without keeping run-time values.
    prompts.service.VqueueAlertAnswer (1);
    input.Vclick (VScreenInput::VcentreOf (*online));
    EXPECT_TRUE (waitFor ([&] { return ! projectPanel->VisOnline(); }, 3000));

    // Loaded again, the unit answers the closing value read with nothing: the load
    // fails. The panel names the unit and is back in design mode, and the unit's tile
    // shows the failed load with no progress left over from the read.
    unit.VsetBlock ("/Dev/CurrentValue", "");
    const auto promptsBeforeFailure = prompts.service.prompts.size();
    prompts.service.VqueueAlertAnswer (0);
    input.Vclick (VScreenInput::VcentreOf (*online));
    confirmGoOnline();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE (waitFor ([&] { return ! projectPanel->VisOnline(); }, 30000))
        << VunitCommands (unit).joinIntoString ("\n") << "\n" << logText();
    EXPECT_FALSE (projectPanel->VisCoverShown());
    ASSERT_EQ (prompts.service.prompts.size(), promptsBeforeFailure + 1);
    EXPECT_EQ (prompts.service.prompts.back().text, VUtility::VgetMessageText (67) + "Hall unit\n");
    EXPECT_TRUE (waitFor ([&] {
        return card->VgetShownIndicator (VNVDeviceGUIComponent::configurationLabel) != nullptr
               && card->VgetIndicatorText (VNVDeviceGUIComponent::configurationLabel) == VUtility::VgetCaptionText (933)
               && card->VgetShownIndicator (VNVDeviceGUIComponent::progressBar) == nullptr;
    }, 5000)) << logText();
}

// Second-line units announced on the second-line service are selected in the network
// view with the pointer (a click, then control-clicks) and made into a new project by
// the view's button: each becomes the first line's device of its physical model,
// bound to its unit. The project saved and given AW modules by another tool, opened
// again from the File menu: double-clicking an AW module in the processor's schematic
// opens its parameter panel, a row per channel, showing its parameters' values.
TEST_F (ConsoleWholeWindowTest, SecondLineUnitsBecomeAProjectWhoseAWModulesOpenTheirPanels)
{
    if (ranInChild)
        return;
    VSimulatedBorelineDevice units;
    if (units.VgetPort() == 0)
        VSKIP_UNLESS_CI ("no loopback port for the simulated second-line units");

    showStartedWindow (4);
    if (HasFatalFailure())
        return;
    auto* console = window->VgetConsole();

    // Each unit beats and announces itself, as on the network.
    struct Unit
    {
        uint64_t id;
        const char* model;
        const char* name;
        int32_t deviceType;
    };
    const Unit announced[] = {
        { 0x0050C2A10001ull, "BDP-1208", "Hall DSP", 700000 }, { 0x0050C2A10002ull, "BWP-K1S4", "Hall Wall", 700110 },
        { 0x0050C2A10003ull, "BPC-1", "Desk PC", 700100 },     { 0x0050C2A10004ull, "BTP-7", "Lobby Touch", 700104 },
        { 0x0050C2A10005ull, "BSM-100", "Site Master", 700070 },
    };
    const int announcePort = borelineService.VgetServerPort (0);
    ASSERT_GT (announcePort, 0);
    for (const auto& unit : announced)
    {
        ASSERT_TRUE (units.Vsend (announcePort, VBorelineTestFrames::unitHeartbeatFrame (unit.id)));
        ASSERT_TRUE (units.Vsend (announcePort, VBorelineTestFrames::unitInfoFrame (unit.id, unit.model, unit.name)));
    }
    std::vector<VNVDeviceGUIComponent*> tiles;
    ASSERT_TRUE (waitFor ([&] {
        tiles.clear();
        for (const auto& unit : announced)
            if (auto* tile = VcardOf (screen(), unit.id); tile != nullptr && tile->isShowing())
                tiles.push_back (tile);
        return tiles.size() == std::size (announced);
    })) << logText();

    // All five selected, and the view's button.
    auto* networkView = console->VgetNetworkViewPanel();
    ASSERT_NE (networkView, nullptr);
    auto* display = networkView->VgetNetworkViewDisplay();
    ASSERT_NE (display, nullptr);
    input.Vclick (headOf (*tiles.front()));
    for (size_t i = 1; i < tiles.size(); ++i)
        input.VcontrolClick (headOf (*tiles[i]));
    ASSERT_TRUE (waitFor ([&] { return display->VgetSelectedTileCount() == (int) tiles.size(); }, 3000))
        << display->VgetSelectedTileCount();
    auto& create = networkView->VgetCreateProjectButton();
    EXPECT_EQ (create.getButtonText(), VUtility::VgetCaptionText (172));
    ASSERT_TRUE (create.isEnabled());
    input.Vclick (VScreenInput::VcentreOf (create));
    ASSERT_TRUE (waitFor ([&] { return console->VgetProject() != nullptr && console->VgetProjectPanel() != nullptr; }, 5000));
    auto* project = console->VgetProject();
    ASSERT_EQ (project->VgetChildCount(), (int) std::size (announced)) << logText();
    EXPECT_FALSE (logText().contains ("Invalid device created"));
    VBaseDevice* hallDSP = nullptr;
    for (int i = 0; i < project->VgetChildCount(); ++i)
    {
        auto* device = dynamic_cast<VBaseDevice*> (project->VgetChild (i));
        ASSERT_NE (device, nullptr) << i;
        const auto* unit = std::find_if (std::begin (announced), std::end (announced),
                                         [device] (const Unit& u) { return u.id == device->VgetMappedDeviceID(); });
        ASSERT_NE (unit, std::end (announced)) << i;
        EXPECT_EQ (project->VgetChild (i)->VgetObjectTypeID(), unit->deviceType) << unit->model;
        if (unit->deviceType == 700000)
            hallDSP = device;
    }
    ASSERT_NE (hallDSP, nullptr);

    // Saved from the File menu; another tool adds three AW modules to the processor's
    // schematic, and the project is opened again from the File menu.
    auto* menuBar = window->getMenuBarComponent();
    ASSERT_NE (menuBar, nullptr);
    const auto chooseFileMenuItem = [&] (int caption) {
        input.Vclick (menuBar->localPointToGlobal (juce::Point<int> (12, menuBar->getHeight() / 2)));
        juce::Component* item = nullptr;
        ASSERT_TRUE (waitFor ([&] { return (item = menuItem (VUtility::VgetCaptionText (caption))) != nullptr; }, 3000)) << caption;
        ASSERT_TRUE (chooseMenuItem (*item)) << "the menu went away before its item was clicked";
    };
    const auto saved = VAppDataFolder::VgetDataFolder().getChildFile ("Units.pjxml");
    prompts.service.VqueueFileAnswer (saved);
    chooseFileMenuItem (11);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE (waitFor ([&] { return saved.existsAsFile(); }, 5000)) << logText();

    auto xml = juce::parseXML (saved);
    ASSERT_NE (xml, nullptr);
    juce::XmlElement* schematic = nullptr;
    for (auto* device : xml->getChildByName ("PROJECT")->getChildIterator())
        if (device->getIntAttribute ("DEF_ID") == 700000)
            schematic = device->getChildByName ("SCHEMATIC");
    ASSERT_NE (schematic, nullptr);
    struct AW { int type; const char* name; int channels; int y; };
    const AW modules[] = { { 2155, "Lobby Gain", 2, 60 }, { 2057, "Hall Mixer", 4, 200 }, { 2068, "Zone Router", 3, 340 } };
    int id = 100;
    for (const auto& m : modules)
    {
        auto* element = schematic->createNewChildElement ("COMPONENT");
        element->setAttribute ("DEF_ID", m.type);
        element->setAttribute ("COMP_ID", ++id);
        element->setAttribute ("X", 250);
        element->setAttribute ("Y", m.y);
        element->setAttribute ("WIDTH", 100);
        element->setAttribute ("HEIGHT", 60);
        element->setAttribute ("NAME", m.name);
        element->setAttribute ("NUM_CH", m.channels);
    }
    const auto withModules = VAppDataFolder::VgetDataFolder().getChildFile ("Units with AW.pjxml");
    ASSERT_TRUE (xml->writeTo (withModules));

    prompts.service.VqueueFileAnswer (withModules);
    chooseFileMenuItem (9);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE (waitFor ([&] { return console->VgetProject() != nullptr && console->VgetProject() != project
                                       && console->VgetProjectPanel() != nullptr; }, 5000)) << logText();
    project = console->VgetProject();
    auto* projectPanel = console->VgetProjectPanel();
    auto* projectEditor = projectPanel->VgetEditor();
    ASSERT_NE (projectEditor, nullptr);
    VBaseDevice* processor = nullptr;
    for (int i = 0; i < project->VgetChildCount() && processor == nullptr; ++i)
        if (project->VgetChild (i)->VgetObjectTypeID() == 700000)
            processor = dynamic_cast<VBaseDevice*> (project->VgetChild (i));
    ASSERT_NE (processor, nullptr);

    // The processor's schematic, by a double-click on its block, made as large as the
    // project's window.
    auto* block = viewOf (*projectEditor, dynamic_cast<VBaseObject*> (processor));
    ASSERT_NE (block, nullptr);
    const auto processorID = dynamic_cast<VComponent*> (processor)->VgetObjectID();
    input.VdoubleClick (headOf (*block));
    VEditorPanel* schematicPanel = nullptr;
    ASSERT_TRUE (waitFor ([&] {
        schematicPanel = projectPanel->VgetChildEditorPanel (VEditorPanel::VmakeChildKey (processorID, 0));
        return schematicPanel != nullptr && schematicPanel->isShowing();
    }, 3000)) << logText();
    auto* maximise = findFirst<VTitleBar> (*schematicPanel)->VgetButton (VTitleBar::maximizeButtonID);
    ASSERT_NE (maximise, nullptr);
    const int smallWidth = schematicPanel->getWidth();
    input.Vclick (VScreenInput::VcentreOf (*maximise));
    ASSERT_TRUE (waitFor ([&] { return schematicPanel->getWidth() > smallWidth + 200; }, 3000));
    auto* schematicEditor = schematicPanel->VgetEditor();
    ASSERT_NE (schematicEditor, nullptr);

    // Each AW module's block, double-clicked: its panel with a row per channel, whose
    // controls show their values.
    for (const auto& m : modules)
    {
        SCOPED_TRACE (m.name);
        VComponent* module = nullptr;
        for (int i = 0; i < schematicEditor->VgetContainer()->VgetChildCount() && module == nullptr; ++i)
            if (auto* child = dynamic_cast<VComponent*> (schematicEditor->VgetContainer()->VgetChild (i));
                child != nullptr && child->VgetObjectTypeID() == m.type)
                module = child;
        ASSERT_NE (module, nullptr);
        auto* moduleBlock = viewOf (*schematicEditor, dynamic_cast<VBaseObject*> (module));
        ASSERT_NE (moduleBlock, nullptr);
        input.VdoubleClick (headOf (*moduleBlock));
        VBaseTitleBarPanel* panel = nullptr;
        ASSERT_TRUE (waitFor ([&] {
            panel = schematicPanel->VgetParameterPanel (module->VgetObjectID());
            return panel != nullptr && panel->isShowing();
        }, 3000)) << logText();
        EXPECT_EQ (panel->VgetPanelTitle(), m.name);
        std::set<int> channels;
        int valued = 0;
        for (auto* view : findAll<VGUIControlComponent> (*panel))
        {
            auto* key = dynamic_cast<VDSPGrenmoorParameterID*> (view->VgetControlModel()->VgetFirstParameterID());
            ASSERT_NE (key, nullptr);
            EXPECT_EQ (key->VgetModule(), m.name);
            channels.insert (key->VgetOffset());
            valued += view->VgetControlModel()->VgetBindingDefinition() != nullptr ? 1 : 0;
        }
        EXPECT_EQ ((int) channels.size(), m.channels);
        EXPECT_GT (valued, m.channels);
        input.Vclick (VScreenInput::VcentreOf (*findFirst<VTitleBar> (*panel)->VgetButton (VTitleBar::closeButtonID)));
        EXPECT_TRUE (waitFor ([&] { return ! panel->isShowing(); }, 3000));
    }
}

// A third-party dial placed from the palette on a touch-screen controller's page is
// given a range, a unit and then one decimal in the property panel, as a user gives
// them: the rows and the value the dial shows take the new format at once, without
// waiting for a value to arrive.
TEST_F (ConsoleWholeWindowTest, AThirdPartyDialShowsItsValueInTheDecimalsJustChosen)
{
    if (ranInChild)
        return;
    showStartedWindow (4);
    if (HasFatalFailure())
        return;
    auto* console = window->VgetConsole();

    // File > New Project.
    newProjectFromMenu();
    if (HasFatalFailure())
        return;
    auto* project = console->VgetProject();
    auto* projectEditor = console->VgetProjectPanel()->VgetEditor();

    // The controller from the palette, its page opened by a double-click on its block.
    dragFromPalette ("MTC-10", "MTC-10", projectEditor->localPointToGlobal (juce::Point<int> (260, 180)));
    if (HasFatalFailure())
        return;
    VComponent* controller = nullptr;
    ASSERT_TRUE (waitFor ([&] {
        for (int i = 0; i < project->VgetChildCount() && controller == nullptr; ++i)
            if (auto* child = dynamic_cast<VComponent*> (project->VgetChild (i));
                child != nullptr && child->VgetDefinition() != nullptr && child->VgetDefinition()->VgetName() == "MTC-10")
                controller = child;
        return controller != nullptr;
    }, 3000)) << logText();
    endSearch();
    auto* block = viewOf (*projectEditor, controller);
    ASSERT_NE (block, nullptr);
    input.VdoubleClick (headOf (*block));
    VControlPanelEditor* page = nullptr;
    ASSERT_TRUE (waitFor ([&] {
        page = findFirst<VControlPanelEditor> (screen(), [] (VControlPanelEditor& e) { return e.isShowing(); });
        return page != nullptr;
    }, 3000)) << logText();

    // A third-party dial from the palette onto the page; the drop selects it.
    dragFromPalette ("3RD_PARTY_DIAL", "3RD_PARTY_DIAL", page->localPointToGlobal (juce::Point<int> (60, 60)));
    if (HasFatalFailure())
        return;
    VControlBaseComponent* dial = nullptr;
    ASSERT_TRUE (waitFor ([&] {
        for (int i = 0; i < page->VgetContainer()->VgetChildCount() && dial == nullptr; ++i)
            if (auto* control = dynamic_cast<VControlBaseComponent*> (page->VgetContainer()->VgetChild (i));
                control != nullptr && control->VisThirdPartyControl())
                dial = control;
        return dial != nullptr;
    }, 3000)) << logText();
    endSearch();
    auto* properties = findFirst<VObjectPropertyDisplay> (screen());
    ASSERT_NE (properties, nullptr);
    ASSERT_TRUE (waitFor ([&] { return properties->VisKindShown (144) && properties->VisKindShown (145); }, 3000));

    const auto rowComponent = [&] (int kind) -> juce::Component* {
        auto* box = properties->VgetPropertyEditor (kind);
        return box != nullptr ? box->VgetComponent() : nullptr;
    };
    // A text row: the old text selected whole, the new one typed and entered.
    const auto typeRow = [&] (int kind, const juce::String& text) {
        auto* row = rowComponent (kind);
        ASSERT_NE (row, nullptr) << kind;
        input.VdoubleClick (VScreenInput::VcentreOf (*row));
        VScreenInput::Vpump (200);
        input.Vkey (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 'a'));
        input.Vtype (text);
        input.Vkey (juce::KeyPress (juce::KeyPress::returnKey));
        VScreenInput::Vpump (200);
    };
    // A choice row: its list opened and the item clicked.
    const auto chooseRow = [&] (int kind, const juce::String& text) {
        auto* row = rowComponent (kind);
        ASSERT_NE (row, nullptr) << kind;
        input.Vclick (VScreenInput::VcentreOf (*row));
        juce::Component* choice = nullptr;
        ASSERT_TRUE (waitFor ([&] { return (choice = menuItem (text)) != nullptr; }, 3000)) << text;
        ASSERT_TRUE (chooseMenuItem (*choice)) << "the menu went away before its item was clicked";
    };
    const auto rowText = [&] (int kind) {
        auto* editor = dynamic_cast<juce::TextEditor*> (rowComponent (kind));
        return editor != nullptr ? editor->getText() : juce::String();
    };
    // The text the dial's view shows (its widgets are made again when the style changes).
    const auto shownText = [&] {
        auto* view = viewOf (*page, dial);
        auto* label = view != nullptr ? findFirst<VClickableLabel> (*view) : nullptr;
        return label != nullptr ? label->getText() : juce::String ("(no label)");
    };

    chooseRow (86, "Text Dial");
    if (HasFatalFailure())
        return;
    typeRow (23, "100");
    typeRow (24, "0");
    typeRow (25, "5");
    typeRow (145, "%");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE (waitFor ([&] { return shownText() == "0%"; }, 3000)) << shownText();

    chooseRow (144, "1");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE (waitFor ([&] { return rowText (25) == "0.5"; }, 3000)) << rowText (25);
    EXPECT_EQ (rowText (23), "10.0");
    EXPECT_EQ (rowText (24), "0.0");
    EXPECT_TRUE (waitFor ([&] { return shownText() == "0.0%"; }, 3000)) << shownText();
    EXPECT_EQ (dial->VgetCurrentValueText(), "0.0%");
}

// A site that left many confirmed units in "Devices.xml", all offline after a restart:
// the view's "Remove All Offline Devices", clicked as a user clicks it and answered
// "Yes", empties the view with one layout of its tiles, and the file follows.
TEST_F (ConsoleWholeWindowTest, RemoveAllOfflineDevicesEmptiesAViewOfManyRememberedUnits)
{
    if (ranInChild)
        return;
    const int units = 300;
    startWithRememberedUnits (units);
    if (HasFatalFailure())
        return;
    auto* networkView = window->VgetConsole()->VgetNetworkViewPanel();
    auto* display = networkView->VgetNetworkViewDisplay();
    auto& remove = networkView->VgetRemoveOfflineButton();
    ASSERT_TRUE (waitFor ([&] { return remove.isShowing(); }, 3000));
    EXPECT_EQ (remove.getButtonText(), VUtility::VgetCaptionText (347));

    const int layouts = display->VgetLayoutCount();
    prompts.service.VqueueAlertAnswer (0);
    input.Vclick (VScreenInput::VcentreOf (remove));
    ASSERT_TRUE (waitFor ([&] { return display->VgetTileCount() == 0 && ! display->VisRemovingOfflineDevices(); }))
        << display->VgetTileCount() << "\n" << logText();
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].text, VUtility::VgetMessageText (115));
    EXPECT_EQ (display->VgetLayoutCount() - layouts, 1);
    EXPECT_TRUE (findAll<VNVDeviceGUIComponent> (screen()).empty());
    EXPECT_EQ (VPhysicalDeviceManager::VgetInstance()->VgetDeviceCount(), 0);
    const auto file = VAppDataFolder::VgetDataFolder().getChildFile ("Devices.xml");
    EXPECT_TRUE (waitFor ([&] { return ! file.loadFileAsString().contains ("<DEVICE_MARWEN"); }, 5000));
    EXPECT_FALSE (logText().contains ("Error removing device"));
}

// Three remembered units, all offline, one of them mapped by the open project: the
// view's "Remove All Offline Devices", clicked and answered "Yes", leaves that unit's
// tile on screen and its mapping, says in a box that one was kept, and the other two
// go from the view and from "Devices.xml".
TEST_F (ConsoleWholeWindowTest, RemoveAllOfflineDevicesKeepsTheUnitTheOpenProjectMaps)
{
    if (ranInChild)
        return;
    startWithRememberedUnits (3);
    if (HasFatalFailure())
        return;
    auto* console = window->VgetConsole();
    ASSERT_TRUE (console->VnewEmptyProject());
    auto* dsp = VaddEmptyProcessor (*console->VgetProject());
    ASSERT_NE (dsp, nullptr);
    const auto mappedID = firstListedUnitID + 2;
    ASSERT_TRUE (dsp->VattachPhysicalDevice (mappedID));
    console->VshowNetworkView();
    auto* networkView = console->VgetNetworkViewPanel();
    auto* display = networkView->VgetNetworkViewDisplay();
    auto& remove = networkView->VgetRemoveOfflineButton();
    ASSERT_TRUE (waitFor ([&] { return remove.isShowing(); }, 3000));

    prompts.service.VqueueAlertAnswer (0);   // "Yes"
    prompts.service.VqueueAlertAnswer (0);   // the box's "OK"
    input.Vclick (VScreenInput::VcentreOf (remove));
    ASSERT_TRUE (waitFor ([&] { return prompts.service.prompts.size() == 2 && ! display->VisRemovingOfflineDevices(); }))
        << prompts.service.prompts.size() << "\n" << logText();
    EXPECT_EQ (prompts.service.prompts[0].text, VUtility::VgetMessageText (115));
    EXPECT_EQ (prompts.service.prompts[1].text, VUtility::VgetMessageText (500).replace ("<count>", "1"));
    const auto tiles = findAll<VNVDeviceGUIComponent> (screen());
    ASSERT_EQ (tiles.size(), 1u);
    ASSERT_NE (tiles[0]->VgetPhysicalDevice(), nullptr);
    EXPECT_EQ (tiles[0]->VgetPhysicalDevice()->VgetDeviceID(), mappedID);
    EXPECT_TRUE (dsp->VisBoundToPhysicalDevice());
    EXPECT_EQ (dsp->VgetMappedDeviceID(), mappedID);
    const auto file = VAppDataFolder::VgetDataFolder().getChildFile ("Devices.xml");
    const auto listed = [&] (uint64_t id) { return file.loadFileAsString().contains ("ID=\"" + juce::String ((juce::int64) id) + "\""); };
    EXPECT_TRUE (waitFor ([&] { return ! listed (firstListedUnitID + 1) && ! listed (firstListedUnitID + 3); }, 5000));
    EXPECT_TRUE (listed (mappedID));
}

// The family's total of answered devices (two here) full: a third unit's answer is
// refused, and a line under the view's interface label says so on screen, clear of the
// tiles; one of them removed by the user, a place is free and the line goes.
TEST_F (ConsoleWholeWindowTest, TheViewSaysOnScreenWhileTheTotalRefusesAnswers)
{
    if (ranInChild)
        return;
    startWithRememberedUnits (0);
    if (HasFatalFailure())
        return;
    auto* display = window->VgetConsole()->VgetNetworkViewPanel()->VgetNetworkViewDisplay();
    auto* proxies = VMarwenDeviceProxyManager::VfindInstance();
    ASSERT_NE (proxies, nullptr);
    // Still asked while the window closes, after this body ended.
    static int64_t now = 5000000;
    proxies->VsetClock ([] { return now; });
    proxies->VgetAdmission().VsetAnsweredTotal (2);
    // Not online: no unit answers at these addresses, and the user removes one below.
    const auto answers = [] (uint64_t id, int host)
    {
        return VanswerFirstLineUnit (id, "Unit " + juce::String (host), "127.0.5." + juce::String (host), false);
    };
    const auto line = VUtility::VgetCaptionText (997).replace ("<total>", "2").replace ("<address>", "127.0.5.2").replace ("<count>", "1");
    const auto shownLine = [&]
    {
        return findFirst<juce::Label> (*display, [&] (juce::Label& label) { return label.getText() == line; });
    };

    ASSERT_TRUE (answers (firstListedUnitID + 0x51, 1));
    ASSERT_TRUE (answers (firstListedUnitID + 0x52, 2));
    ASSERT_TRUE (waitFor ([&] { return display->VgetTileCount() == 2; }));
    EXPECT_EQ (shownLine(), nullptr) << "full, refusing nothing";
    EXPECT_FALSE (answers (firstListedUnitID + 0x53, 3));
    ASSERT_TRUE (waitFor ([&] { return shownLine() != nullptr; })) << display->VgetRefusalText();
    const auto lineBounds = shownLine()->getScreenBounds();
    EXPECT_TRUE (display->getScreenBounds().contains (lineBounds));
    for (auto* tile : findAll<VNVDeviceGUIComponent> (screen()))
        EXPECT_FALSE (tile->getScreenBounds().intersects (lineBounds)) << tile->VgetComponentName();

    // The user removes one of the two from the view: a place is free.
    auto* removed = display->VfindTile (firstListedUnitID + 0x51);
    ASSERT_NE (removed, nullptr);
    display->VremoveDeviceRequest (removed);
    EXPECT_TRUE (waitFor ([&] { return shownLine() == nullptr; }));
    EXPECT_EQ (display->VgetTileCount(), 1);
}

// The toolkit asks the window manager to activate the window at every press, and a
// window manager answers with a configure notice of the window where it already is,
// after the press has opened the menu: the tile's menu, opened by the first right
// press on a tile not selected, stays open through that answer, and its "Device
// Setup..." opens the device's setup.
TEST_F (ConsoleWholeWindowTest, TheFirstRightPressOnATileGivesItsMenuThroughTheWindowManagersAnswer)
{
    if (ranInChild)
        return;
    startWithRememberedUnits (3);
    if (HasFatalFailure())
        return;
    auto* tile = VcardOf (screen(), firstListedUnitID + 1);
    ASSERT_NE (tile, nullptr);
    ASSERT_FALSE (tile->VisThumbVisible());

    const auto at = tile->localPointToGlobal (juce::Point<int> (tile->getWidth() / 2, 60));
    input.Vmove (at);
    VWindowSystemInput::Vbutton (3, true);
    juce::Component* item = nullptr;
    ASSERT_TRUE (waitFor ([&] { return (item = menuItem (VUtility::VgetCaptionText (29))) != nullptr; }, 5000)) << logText();
    EXPECT_TRUE (tile->VisThumbVisible());
    const auto itemAt = VScreenInput::VcentreOf (*item);
    VWindowSystemInput::VanswerActivation (window->getPeer()->getNativeHandle());
    VWindowSystemInput::Vbutton (3, false);

    // Once the menu takes a click, as a user chooses the entry.
    VScreenInput::Vpump (300);
    input.Vmove (itemAt + juce::Point<int> (3, 0));
    input.Vmove (itemAt);
    input.Vpress (itemAt);
    input.Vrelease (itemAt);
    juce::Component* setup = nullptr;
    ASSERT_TRUE (waitFor ([&] {
        for (auto* w : desktopWindows())
            if (w != window.get())
                if (auto* found = findFirst<VDeviceSetupGeneralScreen> (*w))
                    setup = found;
        return setup != nullptr;
    }, 5000)) << logText();
    clickDialogButton ("Done");
}

namespace
{
/** The rows of the property panel that take an edit: its shown combo boxes that are enabled. */
int enabledPropertyRows()
{
    auto* panel = VObjectPropertyPanel::VgetExistingInstance();
    if (panel == nullptr)
        return 0;
    int enabled = 0;
    for (auto* box : findAll<juce::ComboBox> (*panel))
        enabled += box->isEnabled() ? 1 : 0;
    return enabled;
}
} // namespace

// A module of a processor's schematic selected while online shows read-only rows;
// "Go Back to Design Mode" gives them back enabled, without a click on the schematic.
TEST_F (ConsoleWholeWindowTest, ThePropertyPanelTakesEditsAgainAfterGoingBackToDesignMode)
{
    if (ranInChild)
        return;
    // A new project, a processor from the palette, its schematic open, online.
    VEditorPanel* schematicPanel = nullptr;
    goOnlineWithANewProcessor (VAppDataFolder::VgetDataFolder().getChildFile ("Rows.pjxml"), schematicPanel);
    if (HasFatalFailure())
        return;
    auto* schematicEditor = schematicPanel->VgetEditor();
    auto* projectPanel = window->VgetConsole()->VgetProjectPanel();

    // A module selected online: its rows are read-only.
    auto* module = findFirst<VGUIConnectivityComponent> (*schematicEditor);
    ASSERT_NE (module, nullptr);
    input.Vclick (headOf (*module));
    ASSERT_TRUE (waitFor ([&] {
        auto* panel = VObjectPropertyPanel::VgetExistingInstance();
        return panel != nullptr && ! findAll<juce::ComboBox> (*panel).empty() && enabledPropertyRows() == 0;
    }, 3000)) << enabledPropertyRows();

    // Back to design mode, the run-time values discarded: the rows take edits again.
    prompts.service.VqueueAlertAnswer (1);
    input.Vclick (VScreenInput::VcentreOf (*projectPanel->VgetProjectTitleBar()->VgetOnlineButton()));
    ASSERT_TRUE (waitFor ([&] { return ! projectPanel->VisOnline(); }, 3000));
    EXPECT_TRUE (waitFor ([&] { return enabledPropertyRows() > 0; }, 3000));
}

// The system's quit in Online Control, in the whole window: nothing is asked, the
// project leaves Online Control discarding its run-time values and closes with its file
// as it was, and the quit request goes, answered yes at once.
TEST_F (ConsoleWholeWindowTest, TheSystemsQuitInOnlineControlAsksNothing)
{
    if (ranInChild)
        return;
    const auto file = VAppDataFolder::VgetDataFolder().getChildFile ("Quit.pjxml");
    VEditorPanel* schematicPanel = nullptr;
    goOnlineWithANewProcessor (file, schematicPanel);
    if (HasFatalFailure())
        return;
    auto* console = window->VgetConsole();
    const auto saved = file.loadFileAsString();
    ASSERT_TRUE (saved.isNotEmpty());

    prompts.service.prompts.clear();
    console->VquitSignalReceived();
    ASSERT_TRUE (waitFor ([&] { return quitRequests > 0; })) << logText();
    EXPECT_TRUE (prompts.service.prompts.empty()) << prompts.service.prompts.front().text;
    EXPECT_EQ (console->VgetProject(), nullptr);
    EXPECT_EQ (file.loadFileAsString(), saved);
    EXPECT_TRUE (console->VrequestShutdown());
}

// The view scrolled to every position: no tile shows under one of the view's buttons.
TEST_F (ConsoleWholeWindowTest, NoViewButtonMeetsATileAtAnyScrollPosition)
{
    if (ranInChild)
        return;
    startWithRememberedUnits (40);
    if (HasFatalFailure())
        return;
    auto* networkView = window->VgetConsole()->VgetNetworkViewPanel();
    auto* display = networkView->VgetNetworkViewDisplay();
    auto* viewport = networkView->VgetScrollWindow();
    ASSERT_NE (viewport, nullptr);
    std::vector<juce::Button*> buttons;
    for (auto* child : networkView->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->isShowing())
            buttons.push_back (button);
    ASSERT_EQ (buttons.size(), 5u);
    const auto tiles = findAll<VNVDeviceGUIComponent> (*display);
    ASSERT_EQ (tiles.size(), 40u);

    const int lastY = display->getHeight() - viewport->getViewHeight();
    ASSERT_GT (lastY, 0);
    int meetings = 0;
    juce::String first;
    for (int y = 0; y <= lastY; ++y)
    {
        viewport->setViewPosition (0, y);
        const auto shown = display->localAreaToGlobal (viewport->getViewArea());
        for (auto* tile : tiles)
        {
            const auto visible = tile->getScreenBounds().getIntersection (shown);
            for (auto* button : buttons)
                if (visible.intersects (button->getScreenBounds()))
                {
                    if (meetings++ == 0)
                        first << "at " << y << ": '" << button->getButtonText() << "' " << button->getScreenBounds().toString()
                              << " meets " << visible.toString();
                }
        }
    }
    EXPECT_EQ (meetings, 0) << first;
}

// At the window's default size, the captions of a tile's lines, its buttons and the
// project title bar's "Project: " are whole, and no button of a tile covers its lines.
TEST_F (ConsoleWholeWindowTest, TheTilesAndTheProjectTitleShowTheirCaptionsWhole)
{
    if (ranInChild)
        return;
    startWithRememberedUnits (2);
    if (HasFatalFailure())
        return;
    auto* console = window->VgetConsole();
    const auto font = VNVDeviceGUIComponent::VgetIdentityFont();
    for (auto* tile : findAll<VNVDeviceGUIComponent> (*console->VgetNetworkViewPanel()->VgetNetworkViewDisplay()))
    {
        // The lines are laid below the header the tile last painted.
        tile->createComponentSnapshot (tile->getLocalBounds());
        for (int line = 0; line < 5; ++line)
        {
            const auto caption = VNVDeviceGUIComponent::VgetIdentityCaption (line);
            const auto box = tile->VgetIdentityLineBounds (line, true);
            EXPECT_LE (font.getStringWidthFloat (caption), (float) box.getWidth()) << caption;
            EXPECT_LE (box.getRight(), tile->VgetIdentityLineBounds (line, false).getX()) << caption;
            for (auto* child : tile->getChildren())
                if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->isVisible())
                {
                    const auto lineArea = box.getUnion (tile->VgetIdentityLineBounds (line, false));
                    EXPECT_FALSE (lineArea.intersects (button->getBounds()))
                        << caption << " under '" << button->getButtonText() << "' " << button->getBounds().toString();
                }
        }
        for (const auto& fault : VlayoutFaults (*tile))
            ADD_FAILURE() << fault;
    }

    // File > New Project: its title bar.
    newProjectFromMenu();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE (waitFor ([&] { return console->VgetProjectPanel()->isShowing(); }, 3000));
    auto* bar = console->VgetProjectPanel()->VgetProjectTitleBar();
    ASSERT_NE (bar, nullptr);
    const auto caption = bar->VgetProjectCaptionBounds();
    EXPECT_LE (juce::Font (gUIFontHeight15).getStringWidthFloat (VUtility::VgetCaptionText (298)), (float) caption.getWidth());
    EXPECT_LE (caption.getRight(), bar->VgetProjectNameBounds().getX());
    EXPECT_GT (bar->VgetProjectNameBounds().getWidth(),
               juce::Font (gUIFontHeight15).getStringWidthFloat (bar->VgetDisplayedProjectName()));
}

// A site's "Devices.xml" lists 300 units without marks, more than a start brings back,
// and a project is bound to two units past the 256th. Opened with File > Open, clicked
// as a user clicks it, the project shows both processors mapped, and the network view,
// chosen with its button, shows the two units' tiles.
TEST_F (ConsoleWholeWindowTest, AProjectOpenedWithFileOpenBringsBackItsUnitsLeftOutAtStart)
{
    if (ranInChild)
        return;
    makeNotFirstRun();
    VwriteUnitList (300);
    showStartedWindow (2);
    if (HasFatalFailure())
        return;
    auto* console = window->VgetConsole();
    const std::vector<uint64_t> bound { firstListedUnitID + 280, firstListedUnitID + 290 };
    const auto projectFile = VAppDataFolder::VgetDataFolder().getChildFile ("Site.pjxml");
    VwriteProjectBoundTo (*console, prompts.service, projectFile, bound);
    if (HasFatalFailure())
        return;
    for (const auto id : bound)
        ASSERT_EQ (VPhysicalDeviceManager::VgetInstance()->VgetPhysicalDevice (id), nullptr);

    // File > Open Project..., the file chosen in the file dialog.
    auto* menuBar = window->getMenuBarComponent();
    ASSERT_NE (menuBar, nullptr);
    input.Vclick (menuBar->localPointToGlobal (juce::Point<int> (12, menuBar->getHeight() / 2)));
    juce::Component* item = nullptr;
    ASSERT_TRUE (waitFor ([&] { return (item = menuItem (VUtility::VgetCaptionText (9))) != nullptr; }, 3000));
    prompts.service.VqueueFileAnswer (projectFile);
    ASSERT_TRUE (chooseMenuItem (*item)) << "the menu went away before its item was clicked";
    ASSERT_TRUE (waitFor ([&] { return console->VgetProject() != nullptr && console->VgetProjectPanel() != nullptr; }, 5000))
        << logText();
    auto* project = console->VgetProject();
    EXPECT_EQ (VboundUnitsOf (*project), bound);
    for (int i = 0; i < project->VgetChildCount(); ++i)
        if (auto* dsp = dynamic_cast<VMarwenDSPDevice*> (project->VgetChild (i)))
        {
            auto* shown = viewOf (screen(), dsp);
            ASSERT_NE (shown, nullptr);
            EXPECT_TRUE (shown->isShowing());
        }

    // The network view shows the two units.
    auto* networkButton = findFirst<juce::TextButton> (*menuBar, [] (juce::TextButton& b) { return b.getButtonText() == VUtility::VgetCaptionText (0); });
    ASSERT_NE (networkButton, nullptr);
    input.Vclick (VScreenInput::VcentreOf (*networkButton));
    auto* display = console->VgetNetworkViewPanel()->VgetNetworkViewDisplay();
    ASSERT_TRUE (waitFor ([&] {
        auto* first = display->VfindTile (bound[0]);
        auto* second = display->VfindTile (bound[1]);
        return first != nullptr && second != nullptr && first->isShowing() && second->isShowing();
    }, 5000));
    EXPECT_EQ (display->VgetTileCount(), 258);
}

// A touch-screen controller on the first line, set up as a user sets it up: its tile
// shows the version it announced; a double-click on the tile opens its setup dialog,
// whose network tab takes a new address with Change, typing and Apply; the unit
// receives it and the tab says the device took it.
TEST_F (ConsoleWholeWindowTest, ATouchScreenControllersNewAddressFromItsSetupDialogReachesTheUnit)
{
    if (ranInChild)
        return;
    VNVDeviceGUIComponent* tile = nullptr;
    VDeviceSetupTabbedDialog* dialog = nullptr;
    VDeviceSetupNetworkScreen* screenTab = nullptr;
    openControllersNetworkTab ("00-1c-91-0a-0c-10", 0x001c910a0c10ull, "Lobby touch", tile, dialog, screenTab);
    if (HasFatalFailure() || IsSkipped())
        return;
    EXPECT_NE (dynamic_cast<VQuenbyDeviceProxy*> (tile->VgetPhysicalDevice()->VgetDeviceProxy()), nullptr);
    EXPECT_TRUE (tile->VgetIdentityLines()[4].startsWith ("CPU (2.2.0)")) << tile->VgetIdentityLines()[4];
    using Net = VDeviceSetupNetworkScreen;
    typeNewAddress (*screenTab, "127.0.0.7");
    if (HasFatalFailure())
        return;
    const auto before = prompts.service.prompts.size();
    prompts.service.VqueueAlertAnswer (0);
    auto& apply = screenTab->VgetWidget (Net::networkApplyButton);
    ASSERT_TRUE (apply.isShowing());
    input.Vclick (VScreenInput::VcentreOf (apply));
    ASSERT_TRUE (waitFor ([&] { return prompts.service.prompts.size() > before; }, 5000));
    EXPECT_EQ (prompts.service.prompts.back().text, VUtility::VgetMessageText (54));

    // The unit received its new address over its control connection, in the network
    // block it keeps.
    EXPECT_TRUE (waitFor ([&] { return unit.VgetBlock ("/Sys/NetworkConfig").substr (0, 4) == std::string ("\x7f\x00\x00\x07", 4); }))
        << logText();
    input.Vclick (VScreenInput::VcentreOf (dialog->VgetDoneButton()));
    EXPECT_TRUE (waitFor ([&] { return ! dialog->isShowing(); }, 5000));
    // No request of the road went out as the second line's.
    EXPECT_FALSE (logText().contains ("Invalid Device ID object")) << logText();
}

// A second unit announces a held unit's ID from another address: the held unit is asked
// whether it still answers, then the other unit, once. Both answer: the device stays at
// its own address, its tile says "ID Conflict" in red, with both addresses in its
// tooltip, and the other unit is asked nothing more. The tile's menu offers "Use This Address" for the
// other address; chosen, the device goes there (the other unit is asked and answers),
// and the unit it left, still beating, is now the conflict.
TEST_F (ConsoleWholeWindowTest, AnIDAnsweredAtTwoAddressesShowsItsConflictAndTheUsersChoiceSettlesIt)
{
    if (ranInChild)
        return;
    VNVDeviceGUIComponent* tile = nullptr;
    VSimulatedMarwenDevice other ("127.0.0.66", 120000);
    showLobbyTouchBesideAnother (other, {}, tile);
    if (HasFatalFailure() || IsSkipped())
        return;
    auto* device = tile->VgetPhysicalDevice();
    const auto conflictShown = [&]
    {
        other.VsendHeartBeat();
        return tile->VgetShownIndicator (VNVDeviceGUIComponent::conflictLabel) != nullptr;
    };
    ASSERT_TRUE (waitFor (conflictShown)) << logText();
    EXPECT_EQ (tile->VgetIndicatorText (VNVDeviceGUIComponent::conflictLabel), VUtility::VgetCaptionText (998));
    auto* label = dynamic_cast<juce::Label*> (tile->VgetShownIndicator (VNVDeviceGUIComponent::conflictLabel));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->findColour (juce::Label::backgroundColourId), juce::Colour (0xffff0000));
    EXPECT_TRUE (label->getTooltip().contains ("127.0.0.2") && label->getTooltip().contains ("127.0.0.66")) << label->getTooltip();
    EXPECT_TRUE (tile->getLocalBounds().contains (label->getBounds())) << label->getBounds().toString();
    EXPECT_EQ (device->VgetDeviceProxy()->VgetDeviceIPText(), "127.0.0.2");
    EXPECT_EQ (device->VgetDeviceName(), "Lobby touch");
    EXPECT_EQ (other.VcountReceived ("DevInfo"), 1);

    // The tile's menu, and its entry for the other address.
    const auto at = tile->localPointToGlobal (juce::Point<int> (tile->getWidth() / 2, 60));
    input.Vmove (at);
    input.Vclick (at, true);
    juce::Component* item = nullptr;
    ASSERT_TRUE (waitFor ([&] { return (item = menuItem (VUtility::VgetCaptionText (999) + " (127.0.0.66)")) != nullptr; }, 5000))
        << logText();
    chooseMenuItem (*item);
    ASSERT_TRUE (waitFor ([&] {
        other.VsendHeartBeat();
        return device->VgetDeviceProxy()->VgetDeviceIPText() == "127.0.0.66" && device->VgetDeviceName() == "Other touch";
    })) << logText();
    EXPECT_EQ (device->VgetDeviceProxy()->VgetAnchorAddress(), VUtility::VgetIPAddressValue ("127.0.0.66"));
    // The unit it left beats on: it is the conflict now.
    ASSERT_TRUE (waitFor ([&] {
        other.VsendHeartBeat();
        return device->VgetDeviceProxy()->VgetConflictAddress() == VUtility::VgetIPAddressValue ("127.0.0.2")
               && tile->VgetShownIndicator (VNVDeviceGUIComponent::conflictLabel) != nullptr;
    })) << logText();
}

// The same held unit's port refuses new connections (its clients' places taken), while
// the connection held there goes on answering its keep-alives, and the second unit
// announces its ID a moment after each of the unit's heartbeats, as two units beating
// together do: the second unit is asked all the same, the unit's held connection having
// answered for it, and the tile shows the conflict, the device staying at its address.
TEST_F (ConsoleWholeWindowTest, AnIDAnsweredBesideAUnitThatRefusesNewConnectionsShowsItsConflict)
{
    if (ranInChild)
        return;
    VNVDeviceGUIComponent* tile = nullptr;
    VSimulatedMarwenDevice other ("127.0.0.66", 120000);
    showLobbyTouchBesideAnother (other, "OTHR0001", tile);
    if (HasFatalFailure() || IsSkipped())
        return;
    auto* device = tile->VgetPhysicalDevice();
    // The tile goes online with the control connection; the update connection may open
    // after it, and the unit sees the request's connection close some time after the
    // application closed it. Counted before both, the unit would seem to accept anew.
    ASSERT_TRUE (waitFor ([&] { return unit.VholdsControlAndUpdate(); })) << logText();
    unit.VstopListening();
    const int accepted = unit.VgetAcceptedCount();
    const auto beatAfterUnit = [this] (VSimulatedMarwenDevice* second)
    {
        const std::lock_guard<std::mutex> hold (beatsAfterUnitLock);
        beatsAfterUnit = second;
    };
    beatAfterUnit (&other);
    // It stops beating before it goes.
    struct Stop
    {
        std::function<void()> stop;
        ~Stop() { stop(); }
    } stop { [&] { beatAfterUnit (nullptr); } };

    ASSERT_TRUE (waitFor ([&] { return tile->VgetShownIndicator (VNVDeviceGUIComponent::conflictLabel) != nullptr; })) << logText();
    auto* label = dynamic_cast<juce::Label*> (tile->VgetShownIndicator (VNVDeviceGUIComponent::conflictLabel));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), VUtility::VgetCaptionText (998));
    EXPECT_TRUE (label->getTooltip().contains ("127.0.0.2") && label->getTooltip().contains ("127.0.0.66")) << label->getTooltip();
    EXPECT_TRUE (logText().contains ("ID conflict: device 1c910a0c11 answers at its address 127.0.0.2 and at 127.0.0.66;")) << logText();
    EXPECT_EQ (device->VgetDeviceProxy()->VgetDeviceIPText(), "127.0.0.2");
    EXPECT_EQ (device->VgetDeviceName(), "Lobby touch");
    EXPECT_TRUE (device->VisProxyOnline());
    EXPECT_EQ (other.VcountReceived ("DevInfo"), 1);
    EXPECT_EQ (unit.VgetAcceptedCount(), accepted);
}

// The same controller stopped after it was found, its tile still on: its new address
// goes by broadcast once its port refuses the request. The tab shows it is busy
// while it waits, then, with the unit never heard at the new address within the
// tab's bound (on a clock of the test's own), says that the device has not
// confirmed it: never "Device IP setup successful.".
TEST_F (ConsoleWholeWindowTest, AStoppedControllersNewAddressIsNotReportedAsSet)
{
    if (ranInChild)
        return;
    VNVDeviceGUIComponent* tile = nullptr;
    VDeviceSetupTabbedDialog* dialog = nullptr;
    VDeviceSetupNetworkScreen* screenTab = nullptr;
    openControllersNetworkTab ("00-1c-91-0a-0c-11", 0x001c910a0c11ull, "Stopped touch", tile, dialog, screenTab);
    if (HasFatalFailure() || IsSkipped())
        return;
    using Net = VDeviceSetupNetworkScreen;
    auto& address = dynamic_cast<juce::TextEditor&> (screenTab->VgetWidget (Net::ipField));
    ASSERT_TRUE (waitFor ([&] { return address.isShowing() && address.getText().isNotEmpty(); }, 5000));
    const auto shownBefore = address.getText();

    // The unit stops: its port closes, its connections go, it beats no more.
    unitRunning = false;
    unit.VstopListening();
    unit.VresetAll();
    auto clock = std::make_shared<VManualClock>();
    auto& wait = screenTab->VgetCommandWait();
    wait.VsetClock (clock);
    typeNewAddress (*screenTab, "127.0.0.8");
    if (HasFatalFailure())
        return;
    const auto before = prompts.service.prompts.size();
    prompts.service.VqueueAlertAnswer (0);
    auto& apply = screenTab->VgetWidget (Net::networkApplyButton);
    input.Vclick (VScreenInput::VcentreOf (apply));

    // Busy: the cover with its note is on the screen, and nothing was said yet.
    ASSERT_TRUE (waitFor ([&] { return wait.VisBusy(); }, 5000));
    auto& cover = wait.VgetCover();
    ASSERT_TRUE (waitFor ([&] { return cover.isShowing(); }, 5000));
    VScreenInput::Vpump (200);
    const auto shot = VTestEnvironment::VcaptureScreenArea (cover.getScreenBounds());
    bool noteShown = false;
    for (int y = 0; y < shot.getHeight() && ! noteShown; y += 2)
        for (int x = 0; x < shot.getWidth() && ! noteShown; x += 2)
        {
            const auto pixel = shot.getPixelAt (x, y);
            noteShown = pixel.getRed() > 245 && pixel.getGreen() > 235 && pixel.getBlue() > 190 && pixel.getBlue() < 215;
        }
    ASSERT_TRUE (shot.isValid());
    EXPECT_TRUE (noteShown) << "the busy note is not on the screen";
    ASSERT_TRUE (waitFor ([&] { return wait.VisWaitingToHear() || ! wait.VisBusy(); })) << logText();
    EXPECT_EQ (prompts.service.prompts.size(), before);

    // Not heard at its new address within the bound.
    clock->Vadvance (VSetupCommandWait::boundMs);
    ASSERT_TRUE (waitFor ([&] { return prompts.service.prompts.size() > before; }, 5000));
    EXPECT_EQ (prompts.service.prompts.back().text, VUtility::VgetMessageText (496));
    EXPECT_FALSE (cover.isShowing());
    EXPECT_EQ (address.getText(), shownBefore) << "the field shows the device's address again";
    input.Vclick (VScreenInput::VcentreOf (dialog->VgetDoneButton()));
    EXPECT_TRUE (waitFor ([&] { return ! dialog->isShowing(); }, 5000));
}

namespace
{
/** The rightmost column of a screen area holding a dark pixel (text ink), -1 when none. */
int rightmostInk (const juce::Image& shot)
{
    for (int x = shot.getWidth(); --x >= 0;)
        for (int y = 0; y < shot.getHeight(); ++y)
            if (shot.getPixelAt (x, y).getBrightness() < 0.4f)
                return x;
    return -1;
}
} // namespace

// A first-line processor's setup dialog at its default size, its Network tab chosen:
// the time section's "Network Time Enable :" and "Custom Time Zone :" show whole on
// the screen (they were cut to "Network Time En…" and "Custom Time Zon…"), their
// fields beside them.
TEST_F (ConsoleWholeWindowTest, TheNetworkTabShowsItsTimeLabelsWhole)
{
    if (ranInChild)
        return;
    VmakeHallUnit (unit);
    if (! (unit.Vlisten (sink.port()) && unit.VlistenUpdates() && unit.VopenUdp()))
        VSKIP_UNLESS_CI ("no loopback port for the simulated unit");
    showStartedWindow (2);
    if (HasFatalFailure())
        return;
    unit.VsetServicePort (marwenService.VgetUDPServerPort());
    startBeating();
    auto* display = window->VgetConsole()->VgetNetworkViewPanel()->VgetNetworkViewDisplay();
    VNVDeviceGUIComponent* tile = nullptr;
    ASSERT_TRUE (waitFor ([&] {
        tile = display->VfindTile (hallUnitID);
        return tile != nullptr && tile->isShowing() && tile->VgetPhysicalDevice()->VisProxyOnline();
    })) << logText();

    VDeviceSetupTabbedDialog* dialog = nullptr;
    VDeviceSetupNetworkScreen* network = nullptr;
    openNetworkTab (*tile, dialog, network);
    if (HasFatalFailure())
        return;
    using Net = VDeviceSetupNetworkScreen;
    ASSERT_TRUE (waitFor ([&] { return network->isShowing() && network->VisTimeSectionShown(); }, 5000));
    EXPECT_EQ (dialog->getWidth(), 600) << "the dialog's default size";

    const auto font = Net::VgetLabelFont();
    const int labelX = 75;
    for (const auto& row : { std::pair<int, Net::Widget> { 687, Net::networkTimeSwitch }, { 689, Net::customZoneField } })
    {
        const auto caption = VUtility::VgetCaptionText (row.first);
        const auto& field = network->VgetWidget (row.second);
        ASSERT_TRUE (field.isShowing()) << caption;
        const float textWidth = font.getStringWidthFloat (caption);
        EXPECT_LE (textWidth, (float) (field.getX() - labelX)) << caption << " fits before its field";
        // The label as the screen shows it: its ink reaches the end of the whole text
        // (a cut one ends at the ellipsis, before the field of the old layout at 195).
        const auto area = network->localAreaToGlobal (juce::Rectangle<int> (labelX, field.getY(), field.getX() - labelX, field.getHeight()));
        int ink = -1;
        EXPECT_TRUE (waitFor ([&] {
            ink = rightmostInk (VTestEnvironment::VcaptureScreenArea (area));
            return ink >= (int) textWidth - 4;
        }, 5000)) << caption << ": ink ends at " << ink << " of " << textWidth;
    }
    input.Vclick (VScreenInput::VcentreOf (dialog->VgetDoneButton()));
    EXPECT_TRUE (waitFor ([&] { return ! dialog->isShowing(); }, 5000));
}

// The view of 40 remembered units scrolled to its last row with its scroll bar, then
// emptied with "Remove All Offline Devices" and "Yes": the empty view is back at its
// top, its header line in sight, not left scrolled below everything.
TEST_F (ConsoleWholeWindowTest, AnEmptiedViewIsBackAtItsHeader)
{
    if (ranInChild)
        return;
    startWithRememberedUnits (40);
    if (HasFatalFailure())
        return;
    auto* networkView = window->VgetConsole()->VgetNetworkViewPanel();
    auto* display = networkView->VgetNetworkViewDisplay();
    auto* viewport = networkView->VgetScrollWindow();
    ASSERT_NE (viewport, nullptr);
    ASSERT_GT (display->getHeight(), viewport->getViewHeight());

    // The scroll bar's thumb, dragged to the bar's end.
    auto& bar = viewport->getVerticalScrollBar();
    ASSERT_TRUE (bar.isShowing());
    input.Vdrag (bar.localPointToGlobal (juce::Point<int> (bar.getWidth() / 2, 6)),
                 bar.localPointToGlobal (juce::Point<int> (bar.getWidth() / 2, bar.getHeight() + 60)));
    ASSERT_TRUE (waitFor ([&] { return viewport->getViewPositionY() == display->getHeight() - viewport->getViewHeight(); }, 5000))
        << viewport->getViewPositionY();

    auto& remove = networkView->VgetRemoveOfflineButton();
    prompts.service.VqueueAlertAnswer (0);
    input.Vclick (VScreenInput::VcentreOf (remove));
    ASSERT_TRUE (waitFor ([&] { return display->VgetTileCount() == 0 && ! display->VisRemovingOfflineDevices(); }))
        << display->VgetTileCount();
    EXPECT_EQ (viewport->getViewPositionY(), 0);
    auto* header = findFirst<juce::Label> (*display);
    ASSERT_NE (header, nullptr);
    EXPECT_TRUE (viewport->getScreenBounds().contains (header->getScreenBounds()))
        << header->getScreenBounds().toString() << " in " << viewport->getScreenBounds().toString();
}

// A gain dropped into a processor's schematic and clicked: its property rows offer
// their choices. It has no output count of its own (its outputs come with each input
// channel): no empty "# of Output" list shows; "# of Input" opens on its counts, and
// the one chosen gives the gain that many channels.
TEST_F (ConsoleWholeWindowTest, AGainsCountRowsOfferTheirChoices)
{
    if (ranInChild)
        return;
    showStartedWindow (2);
    if (HasFatalFailure())
        return;
    VMarwenDSPDevice* processor = nullptr;
    VEditorPanel* schematicPanel = nullptr;
    openNewProcessorSchematic (processor, schematicPanel);
    if (HasFatalFailure())
        return;
    auto* schematicEditor = schematicPanel->VgetEditor();
    auto* schematic = processor->VgetSchematic();
    dragFromPalette ("GAIN", "GAIN___0", schematicEditor->localPointToGlobal (juce::Point<int> (160, 160)));
    if (HasFatalFailure())
        return;
    VDSPModuleComponent* gain = nullptr;
    ASSERT_TRUE (waitFor ([&] {
        for (int i = 0; i < schematic->VgetChildCount() && gain == nullptr; ++i)
            if (auto* module = dynamic_cast<VDSPModuleComponent*> (schematic->VgetChild (i)); module != nullptr && module->VgetDefinitionName() == "GAIN___0")
                gain = module;
        return gain != nullptr;
    }, 20000)) << logText();
    endSearch();

    auto* block = viewOf (*schematicEditor, gain);
    ASSERT_NE (block, nullptr);
    input.Vclick (headOf (*block));
    VObjectPropertyDisplay* rows = nullptr;
    ASSERT_TRUE (waitFor ([&] {
        auto* panel = VObjectPropertyPanel::VgetExistingInstance();
        rows = panel != nullptr ? findFirst<VObjectPropertyDisplay> (*panel) : nullptr;
        return rows != nullptr && rows->VisKindShown (10);
    }, 20000));
    EXPECT_FALSE (rows->VisKindShown (11)) << "no output count row";
    for (auto* box : findAll<juce::ComboBox> (*rows))
        EXPECT_GT (box->getNumItems(), 0) << box->getName();

    // The list opened and "2" clicked; opened again should a busy machine's late timer
    // have closed it before the click.
    bool chosen = false;
    for (int attempt = 0; attempt < 3 && ! chosen; ++attempt)
    {
        auto* inputRow = dynamic_cast<VBaseComboBox*> (rows->VgetPropertyEditor (10));
        ASSERT_NE (inputRow, nullptr);
        auto* inputs = &inputRow->VgetComboBox();
        ASSERT_TRUE (inputs->isShowing());
        EXPECT_GE (inputs->getNumItems(), 64) << "the counts 1 to 64";
        input.Vclick (VScreenInput::VcentreOf (*inputs));
        juce::Component* two = nullptr;
        ASSERT_TRUE (waitFor ([&] {
            for (auto* menu : openMenus())
                for (auto* item : findAll<juce::Component> (*menu))
                    if (auto* handler = item->getAccessibilityHandler(); handler != nullptr && item != menu && handler->getTitle() == "2")
                        two = item;
            return two != nullptr;
        }, 20000)) << "the list opens on its counts";
        chosen = chooseMenuItem (*two);
    }
    ASSERT_TRUE (chosen);
    ASSERT_TRUE (waitFor ([&] { return gain->VgetInputGroupCount() == 2; }, 20000)) << gain->VgetInputGroupCount();
    EXPECT_EQ (gain->VgetInputCount(), 2);
    EXPECT_EQ (gain->VgetOutputCount(), 2);
}

//==============================================================================
// Pictures a user chooses, shown in the window: a GIF as a wall controller's logo and
// a 24-megapixel progressive photograph as a touch-screen controller's page
// background. GIFs were refused, and the photograph's coefficients (144,000,000
// bytes) were over the decoder's memory bound.
class ConsolePicturesOnScreen : public ConsoleWholeWindowTest
{
protected:
    /** The file row of that kind in the property display, its chooser answered with
        the file and its button clicked as a user clicks it. */
    void chooseFileInRow (int kind, const juce::File& file)
    {
        auto* properties = findFirst<VObjectPropertyDisplay> (screen());
        ASSERT_NE (properties, nullptr);
        ASSERT_TRUE (waitFor ([&] { return properties->VisKindShown (kind); }, 3000)) << kind << "\n" << logText();
        auto* row = properties->VgetPropertyEditor (kind);
        auto* box = dynamic_cast<VFileSelectionBox*> (row);
        ASSERT_NE (box, nullptr) << kind;
        ASSERT_TRUE (waitFor ([&] { return box->VgetSelectButton().isShowing(); }, 3000)) << kind;
        prompts.service.VqueueFileAnswer (file);
        input.Vclick (VScreenInput::VcentreOf (box->VgetSelectButton()));
    }

    /** The window's own pixels, as it paints them, at a point of a component in it. */
    juce::Colour windowPixel (juce::Component& component, juce::Point<int> local)
    {
        const auto at = window->getLocalPoint (&component, local);
        const auto image = window->createComponentSnapshot ({ at.x, at.y, 1, 1 }, false);
        return image.getPixelAt (0, 0);
    }

    /** The project's device of that definition, dragged from the palette to a point of
        the project editor; null (and a failure) when none arrives. */
    VComponent* dropDevice (const juce::String& name, juce::Point<int> at)
    {
        auto* project = window->VgetConsole()->VgetProject();
        auto* projectEditor = window->VgetConsole()->VgetProjectPanel()->VgetEditor();
        dragFromPalette (name, name, projectEditor->localPointToGlobal (at));
        if (HasFatalFailure())
            return nullptr;
        VComponent* device = nullptr;
        EXPECT_TRUE (waitFor ([&] {
            for (int i = 0; i < project->VgetChildCount() && device == nullptr; ++i)
                if (auto* child = dynamic_cast<VComponent*> (project->VgetChild (i));
                    child != nullptr && child->VgetDefinition() != nullptr && child->VgetDefinition()->VgetName() == name)
                    device = child;
            return device != nullptr;
        }, 3000)) << name << "\n" << logText();
        endSearch();
        return device;
    }

    /** A touch-screen controller dropped at the point, its page opened and clicked, so
        that the properties show the page's rows; null (and a failure) when it does not
        open. */
    VControlPanelEditor* openTouchPage (juce::Point<int> at)
    {
        auto* touch = dropDevice ("MTC-10", at);
        auto* touchBlock = touch != nullptr ? viewOf (*window->VgetConsole()->VgetProjectPanel()->VgetEditor(), touch) : nullptr;
        if (touchBlock == nullptr)
        {
            ADD_FAILURE() << "no touch-screen controller in the project editor";
            return nullptr;
        }
        input.VdoubleClick (headOf (*touchBlock));
        VControlPanelEditor* page = nullptr;
        if (! waitFor ([&] {
                page = findFirst<VControlPanelEditor> (screen(), [] (VControlPanelEditor& e) { return e.isShowing(); });
                return page != nullptr;
            }, 3000))
        {
            ADD_FAILURE() << "the page does not open\n" << logText();
            return nullptr;
        }
        input.Vclick (page->localPointToGlobal (juce::Point<int> (page->getWidth() / 2, page->getHeight() / 2)));
        return page;
    }
};

TEST_F (ConsolePicturesOnScreen, APhotographAndGIFsInAProjectAreShown)
{
    if (ranInChild)
        return;
    showStartedWindow (2);
    if (HasFatalFailure())
        return;
    auto* console = window->VgetConsole();
    const auto folder = VAppDataFolder::VgetDataFolder().getChildFile ("chosen pictures");
    ASSERT_TRUE (folder.createDirectory());

    // The logo: 112 x 112, its left half black, interlaced.
    VTestGIF::Picture logo;
    logo.width = logo.height = 112;
    logo.colours = { 0x000000, 0xffffff };
    VTestGIF::Frame frame;
    frame.width = frame.height = 112;
    frame.interlaced = true;
    for (int y = 0; y < 112; ++y)
        for (int x = 0; x < 112; ++x)
            frame.indices.push_back (x < 56 ? 0 : 1);
    logo.frames.push_back (frame);
    const auto logoBytes = VTestGIF::encode (logo);
    const auto logoFile = folder.getChildFile ("logo.gif");
    ASSERT_TRUE (VTestFiles::Vwrite (logoFile, logoBytes.data(), logoBytes.size()));

    // The photograph: 6000 x 4000, progressive, colour at full resolution, its left
    // half red and its right half blue.
    VTestJPEG::Options photo;
    photo.width = 6000;
    photo.height = 4000;
    photo.progressive = true;
    photo.fullColour = true;
    photo.colourAt = [] (int x, int) { return x < 3000 ? 0xff0000u : 0x0000ffu; };
    const auto photoBytes = VTestJPEG::encode (photo);
    ASSERT_LE ((int64_t) photoBytes.size(), VUtility::maxPictureFileBytes);
    const auto photoFile = folder.getChildFile ("photo.jpg");
    ASSERT_TRUE (VTestFiles::Vwrite (photoFile, photoBytes.data(), photoBytes.size()));

    newProjectFromMenu();
    if (HasFatalFailure())
        return;
    auto* projectEditor = console->VgetProjectPanel()->VgetEditor();

    // The wall controller from the palette, selected, its logo chosen in its row.
    auto* wall = dynamic_cast<VPendrelDevice*> (dropDevice ("MWD-4", { 220, 200 }));
    ASSERT_NE (wall, nullptr);
    auto* wallBlock = viewOf (*projectEditor, wall);
    ASSERT_NE (wallBlock, nullptr);
    input.Vclick (headOf (*wallBlock));
    chooseFileInRow (VPendrelDeviceGUIComponent::logoFileProperty, logoFile);
    if (HasFatalFailure())
        return;
    int32_t logoSize = 0;
    ASSERT_TRUE (waitFor ([&] { return wall->VgetLogoData (logoSize) != nullptr && wall->VgetLogo() == logoFile.getFullPathName(); }, 5000))
        << logText();
    const auto box = VPendrelLogo::VgetLogoBox (wallBlock->getWidth(), wallBlock->getHeight());
    ASSERT_GE (box.getHeight(), 60);
    ASSERT_TRUE (waitFor ([&] { return windowPixel (*wallBlock, box.getPosition() + juce::Point<int> (20, 50)) == juce::Colours::black; }, 5000));
    EXPECT_NE (windowPixel (*wallBlock, box.getPosition() + juce::Point<int> (90, 50)), juce::Colours::black);

    // The touch-screen controller, its page opened, the page's background chosen.
    auto* page = openTouchPage ({ 620, 200 });
    ASSERT_NE (page, nullptr);
    chooseFileInRow (VControlPanelContainer::backgroundImageEntry, photoFile);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE (waitFor ([&] { return page->VgetBackground().VisLoaded(); }, 10000)) << logText();
    EXPECT_EQ (page->VgetBackground().VgetWidth(), 6000) << "the editor keeps the picture's own size";

    const auto reddish = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60; };
    const auto bluish = [] (juce::Colour c) { return c.getBlue() > 200 && c.getRed() < 60 && c.getGreen() < 60; };
    // Where the page shows in the window: its area cut by every parent's.
    const auto shownPart = [&] {
        auto area = window->getLocalArea (page, page->getLocalBounds());
        for (auto* parent = page->getParentComponent(); parent != nullptr && parent != window.get(); parent = parent->getParentComponent())
            area = area.getIntersection (window->getLocalArea (parent, parent->getLocalBounds()));
        return page->getLocalArea (window.get(), area);
    };
    // The picture is stretched over the page: its halves meet in the page's middle.
    // The panel shows a part of the page; for the right half it is scrolled there.
    const int middle = page->getWidth() / 2;
    auto visible = shownPart();
    ASSERT_GT (visible.getWidth(), 8) << "the page shows in the window";
    ASSERT_LT (visible.getX() + 2, middle);
    const auto left = windowPixel (*page, { visible.getX() + 2, visible.getCentreY() });
    auto* viewport = page->findParentComponentOfClass<juce::Viewport>();
    ASSERT_NE (viewport, nullptr);
    viewport->setViewPosition (page->getWidth(), viewport->getViewPositionY());
    ASSERT_TRUE (waitFor ([&] { return shownPart().getRight() - 2 > middle + 2; }, 3000));
    visible = shownPart();
    const auto right = windowPixel (*page, { visible.getRight() - 2, visible.getCentreY() });
    EXPECT_TRUE (reddish (left)) << left.toDisplayString (true);
    EXPECT_TRUE (bluish (right)) << right.toDisplayString (true);
}

// A page's background chosen in its row from a folder of the pictures a user has: the
// chooser offered PNG files alone, and a picture over 2 MiB left the page showing its
// previous one with nothing said; the row names the new file.
TEST_F (ConsolePicturesOnScreen, ABackgroundThatCannotBeReadIsToldWithItsSize)
{
    if (ranInChild)
        return;
    showStartedWindow (2);
    if (HasFatalFailure())
        return;
    const auto folder = VAppDataFolder::VgetDataFolder().getChildFile ("my pictures");
    ASSERT_TRUE (folder.createDirectory());
    const auto logoBytes = VTestGIF::encode (VTestGIF::solid (40, 30, 0x20a040));
    const auto logoFile = folder.getChildFile ("logo.gif");
    ASSERT_TRUE (VTestFiles::Vwrite (logoFile, logoBytes.data(), logoBytes.size()));
    // A camera's photograph, one byte over the limit.
    const auto photoFile = folder.getChildFile ("DSC0001.JPG");
    const std::vector<uint8_t> photoBytes ((size_t) VUtility::maxPictureFileBytes + 1, 0xff);
    ASSERT_TRUE (VTestFiles::Vwrite (photoFile, photoBytes.data(), photoBytes.size()));
    ASSERT_TRUE (VTestFiles::VwriteText (folder.getChildFile ("notes.txt"), "not a picture"));

    newProjectFromMenu();
    if (HasFatalFailure())
        return;
    auto* page = openTouchPage ({ 620, 200 });
    ASSERT_NE (page, nullptr);
    auto* pageModel = dynamic_cast<VControlPanelContainer*> (page->VgetContainer());
    ASSERT_NE (pageModel, nullptr);

    // The GIF is shown; the chooser lists it and the photograph, and nothing else.
    chooseFileInRow (VControlPanelContainer::backgroundImageEntry, logoFile);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE (waitFor ([&] { return page->VgetBackground().VisLoaded(); }, 10000)) << logText();
    EXPECT_EQ (page->VgetBackground().VgetWidth(), 40);
    ASSERT_EQ (prompts.service.fileRequests.size(), 1u);
    const juce::WildcardFileFilter listed (prompts.service.fileRequests[0].patterns, "*", {});
    juce::StringArray shown;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
        if (listed.isFileSuitable (file))
            shown.add (file.getFileName());
    shown.sort (true);
    EXPECT_EQ (shown, juce::StringArray ({ "DSC0001.JPG", "logo.gif" }));

    // The photograph: the warning box says why at once, with the file's size; the page
    // keeps the name and goes on showing the GIF.
    prompts.service.VqueueAlertAnswer (0);
    chooseFileInRow (VControlPanelContainer::backgroundImageEntry, photoFile);
    if (HasFatalFailure())
        return;
    juce::StringArray told;
    ASSERT_TRUE (waitFor ([&] {
        told.addArray (prompts.service.VtakeAlertTexts());
        return ! told.isEmpty();
    }, 5000)) << logText();
    EXPECT_EQ (told, juce::StringArray ({ VUtility::VgetMessageText (81) + "2097153" }));
    EXPECT_EQ (pageModel->VgetBackgroundImageName(), photoFile.getFullPathName());
    auto* row = dynamic_cast<VFileSelectionBox*> (findFirst<VObjectPropertyDisplay> (screen())->VgetPropertyEditor (VControlPanelContainer::backgroundImageEntry));
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->VgetEditor().getText(), photoFile.getFullPathName());
    EXPECT_TRUE (page->VgetBackground().VisLoaded());
    EXPECT_EQ (page->VgetBackground().VgetWidth(), 40);
}
