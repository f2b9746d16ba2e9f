// The main window on a real (virtual) display: its size limits and its icon.
#include "support/VSkipUnlessCI.h"
#include "app/ConsoleWindow.h"
#include "net/VNetworkTimerManager.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "support/VWindowSystemInput.h"
#include "ui/dialogs/VDialogRegistry.h"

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
