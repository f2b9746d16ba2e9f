// The application's alert boxes on a real (virtual) display: each one shown in a row
// is painted on the screen, its text there in pixels, soon after it appears.
#include "app/VJucePromptService.h"
#include "support/VSilentLookAndFeel.h"
#include "support/VSkipUnlessCI.h"
#include "support/VTestEnvironment.h"
#include "support/VWindowSystemInput.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/dialogs/VWindowOwnerHint.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
/** Pixels of the area near the colour (each channel within 40). */
int pixelsNear (const juce::Image& image, juce::Colour colour)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - colour.getRed()) < 40 && std::abs (p.getGreen() - colour.getGreen()) < 40
                && std::abs (p.getBlue() - colour.getBlue()) < 40)
                ++count;
        }
    return count;
}

/** Watches the modal alert while its loop runs: once it is on the screen, the
    screen is read every 20 ms until the alert's text shows in its own text colour;
    then the alert is closed. One that stays blank while the message thread serves
    the watch's timer 100 times (paints and timers share that thread, so the box
    has had every chance to paint) is closed too. */
class AlertWatch : private juce::Timer
{
public:
    AlertWatch()  { startTimer (20); }
    ~AlertWatch() override { stopTimer(); }

    bool painted = false;
    int ticksToPaint = -1;

private:
    void timerCallback() override
    {
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
        if (alert == nullptr || ! alert->isShowing() || alert->getPeer() == nullptr)
            return;
        ++ticksShown;

        const auto shot = VTestEnvironment::VcaptureScreenArea (alert->getScreenBounds());
        const auto textColour = alert->findColour (juce::AlertWindow::textColourId);
        const auto background = alert->findColour (juce::AlertWindow::backgroundColourId);
        // The text's strokes: many pixels of the text colour where the box is painted
        // in its own background.
        if (shot.isValid() && pixelsNear (shot, textColour) > 100 && pixelsNear (shot, background) > shot.getWidth() * 10)
        {
            painted = true;
            ticksToPaint = ticksShown;
            alert->exitModalState (1);
        }
        else if (ticksShown > 100)
        {
            alert->exitModalState (1);
        }
    }

    int ticksShown = 0;
};
} // namespace

TEST (ConsoleAlertsOnScreen, FiftyQuestionsInARowAreEachPainted)
{
    if (! VTestEnvironment::VopenTestDisplay())
        VSKIP_UNLESS_CI ("opens real windows: run under xvfb-run");

    // A window behind the questions, as the main window is.
    juce::DocumentWindow behind ("behind", juce::Colours::darkgrey, 0);
    behind.setBounds (0, 0, 900, 700);
    behind.setVisible (true);

    VJucePromptService service;
    int painted = 0;
    int slowest = 0;
    for (int i = 0; i < 50; ++i)
    {
        AlertWatch watch;
        service.VshowAlert (VPromptService::Icon::question, "Please Select",
                            "Do you wish to save the hardware's run-time parameter settings? (" + juce::String (i) + ")",
                            { "Yes", "No" });
        EXPECT_TRUE (watch.painted) << "question " << i << " stayed blank through 100 ticks of the message thread";
        if (watch.painted)
        {
            ++painted;
            slowest = juce::jmax (slowest, watch.ticksToPaint);
        }
    }
    std::cout << "[          ] " << painted << " of 50 questions painted, the slowest after " << slowest << " ticks\n";
}

namespace
{
/** While a prompt's modal loop runs: once the box is on the screen, records the
    owner its native window names, clicks the dialog behind it where the box does not
    cover it, lets the message thread serve the click, records whether the box is
    still stacked above the dialog and still the modal window, and closes it. */
class BoxOverDialogWatch : private juce::Timer
{
public:
    BoxOverDialogWatch (juce::Component& dialogWindow) : dialog (dialogWindow) { startTimer (20); }
    ~BoxOverDialogWatch() override { stopTimer(); }

    juce::Component* box = nullptr;
    unsigned long owner = 0;
    bool clicked = false;
    bool aboveAfterClick = false;
    bool modalAfterClick = false;
    bool closed = false;

private:
    void timerCallback() override
    {
        auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        auto* alert = modal != nullptr && modal != &dialog ? modal->getTopLevelComponent() : nullptr;
        if (alert == nullptr || alert == &dialog || ! alert->isShowing() || alert->getPeer() == nullptr)
            return;
        if (box == nullptr)
        {
            box = alert;
            owner = VWindowOwnerHint::VgetOwnerWindowID (*alert);
            // A point of the dialog beside the box.
            const auto target = dialog.getScreenBounds().getTopLeft() + juce::Point<int> (30, 60);
            if (! alert->getScreenBounds().contains (target))
            {
                VWindowSystemInput::VmovePointer (target);
                VWindowSystemInput::VclickTimes (1, 1);
                clicked = true;
            }
            return;
        }
        // A few turns later: the click has been served.
        if (++turnsAfterClick < 10)
            return;
        aboveAfterClick = VWindowSystemInput::VisStackedAbove (alert->getPeer()->getNativeHandle(),
                                                               dialog.getPeer()->getNativeHandle());
        modalAfterClick = alert == box;
        closed = true;
        alert->exitModalState (1);
    }

    juce::Component& dialog;
    int turnsAfterClick = 0;
};
} // namespace

// A box or a text box of the prompt service opened over a dialog names the dialog as
// its owner (WM_TRANSIENT_FOR), and the dialog names the main window, so a window
// manager keeps each above the window it blocks. A click on the dialog beside the box
// leaves the box above it and modal. (The test display has no window manager: the
// stacking after the click shows only what the application itself does.)
TEST (ConsoleAlertsOnScreen, ABoxOverADialogNamesTheDialogAsItsOwnerAndStaysAboveAfterAClick)
{
    if (! VTestEnvironment::VopenTestDisplay())
        VSKIP_UNLESS_CI ("opens real windows: run under xvfb-run");

    // The click on a blocked window rings nothing.
    VSilentLookAndFeel silent;
    silent.VmakeDefault();

    juce::DocumentWindow mainWindow ("main", juce::Colours::darkgrey, 0);
    mainWindow.setBounds (0, 0, 1000, 800);
    mainWindow.setVisible (true);

    juce::Component content;
    content.setSize (700, 500);
    VJuceModalDialogLauncher launcher;
    VModalDialogLauncher::Launch launch;
    launch.content = &content;
    launch.title = "Export Project Design Drawings";
    launcher.VlaunchDialog (launch);
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return content.isShowing(); }, 5000));
    auto* dialog = content.findParentComponentOfClass<juce::DialogWindow>();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (VWindowOwnerHint::VgetOwnerWindowID (*dialog), VWindowOwnerHint::VgetNativeWindowID (mainWindow))
        << "the dialog names the main window";

    VJucePromptService service;
    struct Row
    {
        const char* kind;
        std::function<void()> open;
    };
    const Row rows[] = {
        { "alert", [&] { service.VshowAlert (VPromptService::Icon::info, "Information",
                                             "Successfully saved DXF files to Directory:\n\n/tmp", { "Ok" }); } },
        { "question", [&] { service.VshowAlert (VPromptService::Icon::question, "Please Select", "Proceed?", { "Yes", "No" }); } },
        { "text box", [&] { juce::String value ("page"); service.VaskForText ("Rename Page", "Please enter new page name", value); } },
        { "folder chooser", [&] { juce::File folder; service.VchooseFolder ("Choose a directory to save files ...", {}, folder); } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.kind);
        BoxOverDialogWatch watch (*dialog);
        row.open();
        ASSERT_TRUE (watch.closed);
        EXPECT_EQ (watch.owner, VWindowOwnerHint::VgetNativeWindowID (*dialog)) << "the box names the dialog it blocks";
        EXPECT_TRUE (watch.clicked);
        EXPECT_TRUE (watch.aboveAfterClick);
        EXPECT_TRUE (watch.modalAfterClick);
    }

    // The box that does not wait names its owner too.
    service.VshowAlertAsync (VPromptService::Icon::info, "Information", "Saved.", "Ok");
    juce::AlertWindow* async = nullptr;
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] {
        async = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
        return async != nullptr && async->isShowing();
    }, 5000));
    EXPECT_EQ (VWindowOwnerHint::VgetOwnerWindowID (*async), VWindowOwnerHint::VgetNativeWindowID (*dialog));
    async->exitModalState (0);

    ASSERT_TRUE (launcher.VendDialog (content, 0));
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return ! content.isShowing(); }, 5000));

    // With no dialog open, a box names the main window.
    BoxOverDialogWatch overMain (mainWindow);
    service.VshowAlert (VPromptService::Icon::warning, "Warning Detected.", "Error Saving Project to File.", { "Ok", "Cancel" });
    ASSERT_TRUE (overMain.closed);
    EXPECT_EQ (overMain.owner, VWindowOwnerHint::VgetNativeWindowID (mainWindow));
}
