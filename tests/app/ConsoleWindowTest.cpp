// The main window on a real (virtual) display: its size limits, its icon, and the
// first start's dialogs above it.
#include "app/ConsoleWindow.h"
#include "app/VJucePromptService.h"
#include "core/VAppDataFolder.h"
#include "net/VNetworkTimerManager.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VSilentLookAndFeel.h"
#include "support/VSkipUnlessCI.h"
#include "support/VTestEnvironment.h"
#include "support/VTestFiles.h"
#include "support/VWindowSystemInput.h"
#include "ui/dialogs/VConsoleRegionSetupDialog.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/dialogs/VWindowOwnerHint.h"

#include <gtest/gtest.h>
#include <utility>

namespace
{
class ConsoleWindowOnScreen : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        if (! VTestEnvironment::VopenTestDisplay())
            VSKIP_UNLESS_CI ("opens a real window: run under xvfb-run");
        VTempDataFolder::SetUp();
    }

    void TearDown() override
    {
        window.reset();
        VdeleteAllDialogs();
        VNetworkTimerManager::VresetForTests();   // the Console's shut-down ended it
        VTempDataFolder::TearDown();
    }

    /** Resizes the window directly and runs the message loop until the size is the
        expected one (or a while has passed); returns the size then. */
    std::pair<int, int> resizeTo (int width, int height, std::pair<int, int> expected)
    {
        window->setSize (width, height);
        auto size = [this] { return std::make_pair (window->getWidth(), window->getHeight()); };
        VTestEnvironment::VrunMessageLoopUntil ([&] { return size() == expected; }, 3000);
        VTestEnvironment::VrunMessageLoop (50);
        return size();
    }

    // The first run's questions go to the scripted launcher; no real dialog opens.
    VScriptedDialogLauncher::Guard dialogs;
    VScriptedPromptService::Guard prompts;
    std::unique_ptr<ConsoleWindow> window;
};
} // namespace

TEST_F (ConsoleWindowOnScreen, SizeOutsideTheLimitsIsNotKept)
{
    window = std::make_unique<ConsoleWindow>();
    window->setFullScreen (false);
    VTestEnvironment::VrunMessageLoop (100);
    // Hidden from here on, so that no frame of thousands of pixels is painted; the
    // window stays on the desktop with its peer.
    window->setVisible (false);

    // The limits are the window system's own resize limits...
    auto* limits = window->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 400);
    EXPECT_EQ (limits->getMinimumHeight(), 300);
    EXPECT_EQ (limits->getMaximumWidth(), 8192);
    EXPECT_EQ (limits->getMaximumHeight(), 8192);
    ASSERT_NE (window->getPeer(), nullptr);
    EXPECT_EQ (window->getPeer()->getConstrainer(), limits);

    // ...and a size beyond them, from the window system or a direct resize, goes back.
    struct Case { int width, height, expectedWidth, expectedHeight; };
    const Case cases[] = {
        { 9000, 9000, 8192, 8192 },
        { 100, 100, 400, 300 },
        { 9000, 200, 8192, 300 },
        { 1000, 700, 1000, 700 },
    };
    for (auto& c : cases)
    {
        const auto expected = std::make_pair (c.expectedWidth, c.expectedHeight);
        EXPECT_EQ (resizeTo (c.width, c.height, expected), expected) << c.width << "x" << c.height;
    }
}

TEST_F (ConsoleWindowOnScreen, TheWindowSystemHoldsTheLogosMarkAsTheWindowsIcon)
{
    // A window manager's title bar and task list show the icon the window gives the
    // server, not the desktop entry's: without one they show a stranger's.
    window = std::make_unique<ConsoleWindow>();
    VTestEnvironment::VrunMessageLoop (50);
    ASSERT_NE (window->getPeer(), nullptr);
    const auto icon = VWindowSystemInput::VwindowIcon (window->getPeer()->getNativeHandle());
    window->setVisible (false);
    ASSERT_TRUE (icon.isValid());

    // The square around the logo's ring: white at the dot in its middle and on the
    // ring, black between them and in the corners.
    EXPECT_EQ (icon.getWidth(), icon.getHeight());
    const int side = icon.getWidth();
    const auto brightness = [&] (double x, double y)
    {
        return icon.getPixelAt ((int) (x * side), (int) (y * side)).getBrightness();
    };
    EXPECT_GT (brightness (0.5, 0.5), 0.9f) << "the dot";
    EXPECT_GT (brightness (0.5, 0.5 - 52.5 / 136), 0.9f) << "the ring";
    EXPECT_LT (brightness (0.5, 0.5 - 31.0 / 136), 0.1f) << "between the dot and the ring";
    EXPECT_LT (brightness (0.02, 0.02), 0.1f) << "a corner";
}

namespace
{
/** While the data folder's box is up over the first start's region dialog: records
    the owners their native windows name and whether each is stacked above the one it
    blocks, then clicks the main window beside both, lets the click be served, records
    the stacking again and closes the box. */
class FirstStartBoxWatch : private juce::Timer
{
public:
    explicit FirstStartBoxWatch (juce::Component& main) : mainWindow (main) { startTimer (20); }
    ~FirstStartBoxWatch() override { stopTimer(); }

    juce::Component* region = nullptr;
    unsigned long boxOwner = 0, regionOwner = 0;
    bool boxAboveRegion = false, regionAboveMain = false;
    bool clicked = false, boxAboveRegionAfterClick = false, regionAboveMainAfterClick = false;
    bool closed = false;

private:
    void timerCallback() override
    {
        auto* box = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
        auto* dialog = VConsoleRegionSetupDialog::VgetInstance()->getTopLevelComponent();
        if (box == nullptr || ! box->isShowing() || box->getPeer() == nullptr || dialog == nullptr || dialog->getPeer() == nullptr)
            return;
        const auto above = [] (juce::Component& upper, juce::Component& lower)
        {
            return VWindowSystemInput::VisStackedAbove (upper.getPeer()->getNativeHandle(), lower.getPeer()->getNativeHandle());
        };
        if (region == nullptr)
        {
            region = dialog;
            boxOwner = VWindowOwnerHint::VgetOwnerWindowID (*box);
            regionOwner = VWindowOwnerHint::VgetOwnerWindowID (*dialog);
            boxAboveRegion = above (*box, *dialog);
            regionAboveMain = above (*dialog, mainWindow);
            // A point of the main window that neither covers.
            const auto target = mainWindow.getScreenBounds().getBottomRight() - juce::Point<int> (40, 40);
            if (! box->getScreenBounds().contains (target) && ! dialog->getScreenBounds().contains (target))
            {
                VWindowSystemInput::VmovePointer (target);
                VWindowSystemInput::VclickTimes (1, 1);
                clicked = true;
            }
            return;
        }
        if (++turnsAfterClick < 10)
            return;
        boxAboveRegionAfterClick = above (*box, *dialog);
        regionAboveMainAfterClick = above (*dialog, mainWindow);
        closed = true;
        box->exitModalState (1);
    }

    juce::Component& mainWindow;
    int turnsAfterClick = 0;
};
} // namespace

// The first start whose data folder's name a plain file takes: the region dialog opens
// while the console is made, before the main window is on the desktop, and the box that
// says the folder cannot be written opens over it. Both stay above the main window,
// shown after them, and above it after a click on it; before, a window manager put the
// main window over them and its greyed menus answered nothing. (The test display has no
// window manager: the owners are what one keeps the windows above by, and the stacking
// shows only what the application itself does.)
TEST_F (ConsoleWindowOnScreen, TheFirstStartsDialogAndTheBoxOverItStayAboveTheMainWindowShownAfterThem)
{
    // Real windows for the dialog and the box; the scripted services come back after.
    struct RealWindows
    {
        std::unique_ptr<VModalDialogLauncher> launcher = VModalDialogLauncher::Vinstall (std::make_unique<VJuceModalDialogLauncher>());
        std::unique_ptr<VPromptService> prompts = VPromptService::Vinstall (std::make_unique<VJucePromptService>());
        ~RealWindows()
        {
            VPromptService::Vinstall (std::move (prompts));
            VModalDialogLauncher::Vinstall (std::move (launcher));
        }
    } const realWindows;

    const auto dataFolder = VAppDataFolder::VgetDataFolder();
    ASSERT_TRUE (dataFolder.getParentDirectory().createDirectory());
    ASSERT_TRUE (VTestFiles::VwriteText (dataFolder, "not a folder"));

    // The click on the blocked main window rings nothing once the console has set its
    // look-and-feel; the one from before the console comes back at the end.
    VSilentLookAndFeel silent;
    window = std::make_unique<ConsoleWindow>();
    silent.VmakeDefault();
    FirstStartBoxWatch watch (*window);
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return watch.closed; }, 20000));

    const auto mainID = VWindowOwnerHint::VgetNativeWindowID (*window);
    ASSERT_NE (watch.region, nullptr);
    EXPECT_EQ (watch.regionOwner, mainID) << "the region dialog names the main window";
    EXPECT_EQ (watch.boxOwner, VWindowOwnerHint::VgetNativeWindowID (*watch.region)) << "the box names the region dialog";
    EXPECT_TRUE (watch.boxAboveRegion);
    EXPECT_TRUE (watch.regionAboveMain);
    EXPECT_TRUE (watch.clicked);
    EXPECT_TRUE (watch.boxAboveRegionAfterClick);
    EXPECT_TRUE (watch.regionAboveMainAfterClick);

    // The region dialog, left unanswered, outlives the console: ended here, it goes
    // before the next test's windows look for the modal window they block.
    juce::Component::SafePointer<juce::Component> regionWindow (watch.region);
    window.reset();
    if (regionWindow != nullptr)
        regionWindow->exitModalState (0);
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return regionWindow == nullptr; }, 5000));
    EXPECT_EQ (dataFolder.loadFileAsString(), "not a folder");
}
