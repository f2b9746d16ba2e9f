// The quit question as a real box on a (virtual) display: a second quit request that
// arrives while it is on the screen, as a quit signal read by the box's own message
// loop does, shows no second box, and the answer on the screen ends the road.
#include "app/VConsoleTestRig.h"
#include "app/VJucePromptService.h"
#include "support/VSkipUnlessCI.h"

using namespace VConsoleTesting;

namespace
{
/** While the quit question's loop runs: once the box shows, asks the Console again
    (keeping its answer and how many modal boxes there were after it), then answers
    every box on the screen with its "No" button. */
class QuitQuestionWatch : private juce::Timer
{
public:
    explicit QuitQuestionWatch (Console& c) : console (c) { startTimer (20); }
    ~QuitQuestionWatch() override { stopTimer(); }

    bool asked = false;
    bool secondAnswer = true;
    int boxesAfterSecondRequest = -1;

private:
    void timerCallback() override
    {
        auto* manager = juce::ModalComponentManager::getInstance();
        auto* alert = dynamic_cast<juce::AlertWindow*> (manager->getModalComponent (0));
        if (alert == nullptr || ! alert->isShowing() || alert->getPeer() == nullptr)
            return;
        if (! asked)
        {
            asked = true;
            secondAnswer = console.VrequestShutdown();
            boxesAfterSecondRequest = manager->getNumModalComponents();
            return;
        }
        // Every box on the screen is answered, so that a second one, if it came,
        // ends too and the road never hangs.
        for (auto* button : alert->getChildren())
            if (auto* b = dynamic_cast<juce::Button*> (button); b != nullptr && b->getButtonText() == "No")
                b->triggerClick();
    }

    Console& console;
};
} // namespace

TEST_F (ConsoleRig, AQuitRequestWhileTheQuitQuestionIsOnScreenShowsNoSecondBox)
{
    if (! VTestEnvironment::VopenTestDisplay())
        VSKIP_UNLESS_CI ("opens real windows: run under xvfb-run");
    auto& started = startedConsole();
    ASSERT_TRUE (started.VnewEmptyProject());

    juce::DocumentWindow window ("Console", juce::Colours::lightgrey, 0);
    window.setContentNonOwned (&started, false);
    window.setBounds (0, 0, 1000, 700);
    window.setVisible (true);

    // The real boxes in place of the scripted ones, for this road.
    auto scripted = VPromptService::Vinstall (std::make_unique<VJucePromptService>());
    bool agreed = false;
    {
        QuitQuestionWatch watch (started);
        agreed = started.VrequestShutdown();
        EXPECT_TRUE (watch.asked);
        EXPECT_FALSE (watch.secondAnswer);
        EXPECT_EQ (watch.boxesAfterSecondRequest, 1);
    }
    VPromptService::Vinstall (std::move (scripted));
    window.clearContentComponent();

    // "No": the project closes unsaved and the application may quit.
    EXPECT_TRUE (agreed);
    EXPECT_EQ (started.VgetProject(), nullptr);
}
