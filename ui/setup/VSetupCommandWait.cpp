#include "ui/setup/VSetupCommandWait.h"

#include "core/VLog.h"
#include "net/VNetworkClock.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"

/** What the wait and the callbacks in flight share: the command, and whether the
    tab still waits for it. Touched on the message thread only; the workers only
    hold it on its way there. */
struct VSetupCommandWait::Run
{
    Command command;
    VSetupCommandWait* owner = nullptr; ///< null once the tab let go
    bool ended = false;                 ///< the command's last outcome came (`always` ran)
};

/** Covers the tab while a command runs: a veil over what the tab shows, the busy
    note in the area the tab named, and no clicks or keys for the tab. */
class VSetupCommandWait::Cover : public juce::Component
{
public:
    Cover()
    {
        setAlwaysOnTop (true);
        setWantsKeyboardFocus (true);
        setMouseCursor (juce::MouseCursor::WaitCursor);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::white.withAlpha (0.55f));
        const auto area = noteArea.isEmpty() ? getLocalBounds() : noteArea;
        const auto box = area.withSizeKeepingCentre (juce::jmin (area.getWidth(), 320), 30);
        g.setColour (juce::Colour (0xfffff5cc));
        g.fillRoundedRectangle (box.toFloat(), 4.0f);
        g.setColour (juce::Colours::darkgrey);
        g.drawRoundedRectangle (box.toFloat(), 4.0f, 1.0f);
        g.setColour (juce::Colours::black);
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawFittedText (VUtility::VgetCaptionText (busyCaption), box, juce::Justification::centred, 1);
    }

    juce::Rectangle<int> noteArea;
};

VSetupCommandWait::VSetupCommandWait (juce::Component& tabToCover)
    : tab (tabToCover), cover (std::make_unique<Cover>())
{
    tab.addComponentListener (this);
}

VSetupCommandWait::~VSetupCommandWait()
{
    Vabandon();
    tab.removeComponentListener (this);
}

juce::Component& VSetupCommandWait::VgetCover() noexcept
{
    return *cover;
}

void VSetupCommandWait::VsetClock (std::shared_ptr<VNetworkClock> newClock)
{
    clock = std::move (newClock);
}

void VSetupCommandWait::VsetNoteArea (juce::Rectangle<int> area)
{
    cover->noteArea = area;
    cover->repaint();
}

juce::int64 VSetupCommandWait::vnow() const
{
    return (clock != nullptr ? *clock : VNetworkClock::VgetSystemClock()).VgetMilliseconds();
}

//==============================================================================
bool VSetupCommandWait::Vstart (Command command)
{
    if (run != nullptr || command.steps.empty())
        return false;

    run = std::make_shared<Run>();
    run->command = std::move (command);
    run->owner = this;
    deadline = vnow() + boundMs;
    confirming = false;
    vshowCover (true);
    startTimer (tickMs);
    if (vstartStep (0))
        return true;

    // Refused at once: nothing runs, the tab says so itself.
    vletGo();
    return false;
}

bool VSetupCommandWait::vstartStep (size_t index)
{
    auto& step = run->command.steps[index];
    // The outcome comes on a worker; it reaches the wait, or the log, on the message thread.
    return step ([shared = run, index] (VCommandOutcome outcome)
                 {
                     juce::MessageManager::callAsync ([shared, index, outcome] { vdeliver (shared, index, outcome); });
                 });
}

void VSetupCommandWait::vdeliver (const std::shared_ptr<Run>& shared, size_t index, VCommandOutcome outcome)
{
    if (auto* owner = shared->owner)
    {
        owner->vstepEnded (index, outcome);
        return;
    }
    if (shared->ended)
        return;
    shared->ended = true;
    // A chain let go before its last step ends there: it did not do all it was asked.
    const bool last = index + 1 == shared->command.steps.size();
    const auto ending = last ? outcome : VCommandOutcome::failed;
    VUtility::VlogMessageString (1, "VSetupCommandWait: " + shared->command.description + " ended "
                                        + VgetCommandOutcomeText (ending)
                                        + " after its setup tab had stopped waiting; the dialog was left alone");
    if (shared->command.always)
        shared->command.always (ending);
}

void VSetupCommandWait::vstepEnded (size_t index, VCommandOutcome outcome)
{
    auto& command = run->command;
    if (outcome == VCommandOutcome::acknowledged && index + 1 < command.steps.size())
    {
        if (vstartStep (index + 1))
            return;
        outcome = VCommandOutcome::failed; // the next step was refused at once
    }

    run->ended = true;
    if (command.always)
        command.always (outcome);
    if (run == nullptr)
        return;

    switch (outcome)
    {
        case VCommandOutcome::acknowledged:
            vfinish (Ending::succeeded);
            break;
        case VCommandOutcome::unconfirmed:
            if (! command.heard)
            {
                vfinish (Ending::unconfirmed);
                break;
            }
            confirming = true;
            Vcheck();
            break;
        case VCommandOutcome::failed:
            vfinish (Ending::failed);
            break;
    }
}

void VSetupCommandWait::Vcheck()
{
    if (run == nullptr)
        return;
    if (confirming && run->command.heard())
    {
        vfinish (Ending::succeeded);
        return;
    }
    if (vnow() >= deadline)
        vfinish (confirming ? Ending::unconfirmed : Ending::noAnswerYet);
}

void VSetupCommandWait::vfinish (Ending ending)
{
    auto finished = std::move (run->command.finished);
    if (ending == Ending::noAnswerYet)
        VUtility::VlogMessageString (1, "VSetupCommandWait: " + run->command.description + " not answered within "
                                            + juce::String (boundMs / 1000) + " s; its outcome is left to the device's tile");
    else if (ending == Ending::unconfirmed)
        VUtility::VlogMessageString (2, "VSetupCommandWait: " + run->command.description
                                            + " went out by broadcast and the device was not heard with it");
    // A step still running (no answer yet) reaches only the log from now on.
    vletGo();
    if (finished)
        finished (ending);
}

void VSetupCommandWait::Vabandon()
{
    if (run == nullptr)
        return;
    VUtility::VlogMessageString (3, "VSetupCommandWait: " + run->command.description
                                        + " left running: its setup tab no longer shows the device");
    vletGo();
}

void VSetupCommandWait::vletGo()
{
    run->owner = nullptr;
    run = nullptr;
    confirming = false;
    stopTimer();
    vshowCover (false);
}

int VSetupCommandWait::VgetEndingMessage (Ending ending, int succeeded, int failed) noexcept
{
    switch (ending)
    {
        case Ending::succeeded:   return succeeded;
        case Ending::unconfirmed: return unconfirmedMessage;
        case Ending::noAnswerYet: return noAnswerYetMessage;
        case Ending::failed:      break;
    }
    return failed;
}

void VSetupCommandWait::VtellEnding (Ending ending, int succeeded, int failed)
{
    if (const int message = VgetEndingMessage (ending, succeeded, failed); message != 0)
        VshowInformationMessageBox (VUtility::VgetMessageText (message));
}

//==============================================================================
void VSetupCommandWait::timerCallback()
{
    Vcheck();
}

void VSetupCommandWait::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        cover->setBounds (tab.getLocalBounds());
}

void VSetupCommandWait::vshowCover (bool shown)
{
    if (! shown)
    {
        tab.removeChildComponent (cover.get());
        cover->setVisible (false);
        return;
    }
    cover->setBounds (tab.getLocalBounds());
    tab.addAndMakeVisible (*cover);
    if (cover->isShowing())
        cover->grabKeyboardFocus();
}
