// The application's alert boxes on a real (virtual) display: each one shown in a row
// is painted on the screen, its text there in pixels, soon after it appears.
#include "app/VJucePromptService.h"
#include "support/VSkipUnlessCI.h"
#include "support/VTestEnvironment.h"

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
