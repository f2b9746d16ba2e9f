// The about box: logo scaling, the two lines' places, unknown logos, narrow
// windows and the Ok button.
#include "ui/dialogs/VModalDialogLauncher.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VTestEnvironment.h"
#include "ui/dialogs/VAboutDialog.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/widgets/VScrollWindow.h"

#include <gtest/gtest.h>

#include <future>

// Each test gets its dialog from VgetInstance, which hands out a shared object, so the fixture
// deletes the dialogs after a test to keep size, logo and texts from reaching the next one.
class AboutDialog : public VTempDataFolder
{
protected:
    void TearDown() override
    {
        // This runs before the guard below is destroyed, as gtest calls TearDown ahead of the
        // fixture's destructor, so the scripted launcher is still in place while the dialogs go.
        VdeleteAllDialogs();
        VTempDataFolder::TearDown();
    }

    VScriptedDialogLauncher::Guard launcher;
};

// The edition's logo is 540 x 200.
TEST_F (AboutDialog, LogoScalesToTheContentWidthAndTheLinesFollowIt)
{
    auto* dialog = VAboutDialog::VgetInstance();
    EXPECT_EQ (dialog->getWidth(), 250);
    EXPECT_EQ (dialog->getHeight(), 300);
    dialog->VsetAboutContent ("LogoWhiteOnBlack_png", "Title 1.0", "\n\nNotice");
    auto* screen = dialog->VgetScreen();
    ASSERT_EQ (screen->VgetLogoWidth(), 540);
    ASSERT_EQ (screen->VgetLogoHeight(), 200);

    // At width 250 the logo is 230 wide and 200 * 230 / 540 = 85 high. Margins, gaps and the two
    // lines add 85 more (10 + 10 + 25 + 10 + 20 + 10), so 170 in total leaves an offset of 40.
    dialog->setSize (250, 300); // the scroll window is 250 high: the content is centred in it
    const int top = screen->VgetTopOffset();
    EXPECT_EQ (top, (250 - (85 + 85)) / 2);
    EXPECT_EQ (screen->VgetLogoBounds(), juce::Rectangle<int> (10, top + 10, 230, 85));
    EXPECT_EQ (screen->VgetTitleLine().getBounds(), juce::Rectangle<int> (10, top + 105, 230, 25));
    EXPECT_EQ (screen->VgetSecondLine().getBounds(), juce::Rectangle<int> (10, top + 140, 230, 20));
    EXPECT_EQ (screen->VgetTitleLine().getText(), "Title 1.0");

    // Narrower than 290: logo and lines shrink to the width minus 20.
    dialog->setSize (200, 300);
    EXPECT_EQ (screen->getWidth(), 200);
    EXPECT_EQ (screen->VgetLogoBounds().getWidth(), 180);
    // Integer division drops the fraction: 36000 / 540 gives 66.
    EXPECT_EQ (screen->VgetLogoBounds().getHeight(), 200 * 180 / 540);
    EXPECT_EQ (screen->VgetTitleLine().getWidth(), 180);
    // Wider than 290: the logo stays 270 wide.
    dialog->setSize (400, 300);
    // The logo is centred once it stops growing: (400 - 270) / 2 = 65 on the left, and 200 * 270 /
    // 540 = 100 high.
    EXPECT_EQ (screen->VgetLogoBounds(), juce::Rectangle<int> (65, screen->VgetTopOffset() + 10, 270, 100));

    // A window shorter than the content scrolls: no offset.
    dialog->setSize (250, 150);
    // The content still needs 170, more than the window shows, so the offset stops at 0 instead of
    // going negative, which would push the logo out of reach above the top.
    EXPECT_EQ (screen->VgetTopOffset(), 0);
    EXPECT_EQ (screen->getHeight(), 170);

    // An unknown name keeps the logo; an empty one drops it.
    dialog->VsetAboutContent ("NoSuchLogo_png", "T", "S");
    EXPECT_EQ (screen->VgetLogoWidth(), 540);
    dialog->VsetAboutContent ({}, "T", "S");
    EXPECT_TRUE (screen->VgetLogoBounds().isEmpty());
}

TEST_F (AboutDialog, UnknownLogoShowsTheTwoLinesOnlyAndOkEndsWithZero)
{
    auto* dialog = VAboutDialog::VgetInstance();
    dialog->VsetAboutContent ("NoSuchLogo_png", "Title", "Second");
    dialog->setSize (250, 300);
    auto* screen = dialog->VgetScreen();
    // The same unknown name kept a logo in the test above. Here the dialog is new and has none to
    // keep, so the width stays 0.
    EXPECT_EQ (screen->VgetLogoWidth(), 0);
    EXPECT_TRUE (screen->VgetLogoBounds().isEmpty());
    const int top = screen->VgetTopOffset();
    // Without a logo just the 85 of margins, gaps and lines remain, so top is 82 after integer
    // division. The title sits at 20 because both gaps around the absent logo are kept.
    EXPECT_EQ (top, (250 - 85) / 2);
    EXPECT_EQ (screen->VgetTitleLine().getY(), top + 20);
    EXPECT_EQ (screen->VgetSecondLine().getY(), top + 55);

    juce::Image image (juce::Image::ARGB, 250, 250, true);
    juce::Graphics g (image);
    screen->paintEntireComponent (g, false); // draws no logo and does not fail

    VAboutDialog::Vopen();
    const auto& launch = launcher.launcher.launches.back();
    EXPECT_EQ (launch.title, "About");
    EXPECT_TRUE (launch.resizable);
    EXPECT_FALSE (launch.escapeKeyCloses);
    EXPECT_EQ (launch.dialogID, 0);
    // triggerClick posts a message instead of calling the handler at once, so the result exists
    // only after the message loop has run.
    dialog->VgetOkButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_FALSE (launcher.launcher.launches.back().open);
    EXPECT_EQ (launcher.launcher.launches.back().result, 0);
}

TEST_F (AboutDialog, ALogoDecodedOnAnotherThreadShowsAsTheOneDecodedHere)
{
    // Renders the screen into a transparent image of its own size, so that two states of it can be
    // compared pixel by pixel.
    auto paintScreen = [] (VAboutScreen& screen)
    {
        juce::Image image (juce::Image::ARGB, screen.getWidth(), screen.getHeight(), true);
        juce::Graphics g (image);
        screen.paintEntireComponent (g, false);
        return image;
    };
    auto* dialog = VAboutDialog::VgetInstance();
    dialog->setSize (250, 300);
    dialog->VsetAboutContent ("LogoWhiteOnBlack_png", "Title", "Second");
    const auto plain = paintScreen (*dialog->VgetScreen());

    // The async policy forces a separate thread, where the default could decode on this one. get()
    // waits for the image, so the dialog itself is touched by the test's thread alone.
    auto decoded = std::async (std::launch::async, [] { return VAboutScreen::VdecodeLogo ("LogoWhiteOnBlack_png"); }).get();
    ASSERT_TRUE (decoded.isValid());
    // The empty name drops the logo decoded here first. Otherwise the 540 checked below could come
    // from that one, not from the image handed in.
    dialog->VsetAboutContent ({}, "Title", "Second");
    dialog->VsetAboutContent ("LogoWhiteOnBlack_png", "Title", "Second", decoded);
    auto* screen = dialog->VgetScreen();
    EXPECT_EQ (screen->VgetLogoWidth(), 540);
    EXPECT_EQ (screen->VgetLogoHeight(), 200);
    const auto prepared = paintScreen (*screen);
    ASSERT_EQ (prepared.getBounds(), plain.getBounds());
    // Differences are counted and checked once, so a mismatch gives one failure with a number
    // instead of one for each pixel.
    int differing = 0;
    for (int y = 0; y < plain.getHeight(); ++y)
        for (int x = 0; x < plain.getWidth(); ++x)
            differing += prepared.getPixelAt (x, y) != plain.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);

    // An invalid image decodes the named logo here; an unknown name keeps what is shown.
    dialog->VsetAboutContent ("NoSuchLogo_png", "T", "S", {});
    EXPECT_EQ (screen->VgetLogoWidth(), 540);
    EXPECT_FALSE (VAboutScreen::VdecodeLogo ("NoSuchLogo_png").isValid());
}
