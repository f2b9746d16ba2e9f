// The main window on a real (virtual) display: its size limits.
#include "support/VSkipUnlessCI.h"
#include "app/ConsoleWindow.h"
#include "net/VNetworkTimerManager.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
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
