#pragma once

#include "devices/frame/VCommandOutcome.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include <vector>

class VNetworkClock;

/**
    One command a setup tab started and waits for, so that the tab tells the user what
    happened rather than what was queued.

    The tab hands the command over as steps, each starting one remote command with a
    callback (`VBaseProxy::VstartRemoteCommand`, through the physical device), run in
    order, each only after the one before was acknowledged. While it runs the tab is
    covered: the cover says "Waiting for the device ..." in the area the tab names and
    takes the tab's clicks, while the dialog around the tab (its "Done", its tab bar)
    stays usable. The outcome crosses to the message thread and ends in one `Ending`
    handed to the tab:

    - succeeded: the unit acknowledged the last step; or the last step went out
      unconfirmed (a broadcast, an adapter's write) and the unit was then heard with
      what was sent (`heard`) within the bound;
    - unconfirmed: it went out unconfirmed and was not heard within the bound, or the
      command has nothing to hear (a restart);
    - failed: a step failed, or a later step was refused at once;
    - noAnswerYet: the bound passed while a step still ran.

    The bound is `boundMs` from the start, read on the wait's clock (the system's
    unless set). A tab that loses its device, or is destroyed, lets go (`Vabandon`):
    nothing of the tab is touched any more, and an outcome that still arrives is
    logged. `always` runs once with the outcome of the step that ended the command,
    on the message thread, whether or not the tab still waits (a password the unit
    took is remembered even when its tab is gone).

    Owns the cover and its timer; does not own the tab. Message thread only.
*/
class VSetupCommandWait : private juce::Timer,
                          private juce::ComponentListener
{
public:
    static constexpr int boundMs = 15000;
    static constexpr int tickMs = 100;

    enum class Ending { succeeded, unconfirmed, failed, noAnswerYet };

    /** Starts one remote command whose outcome goes to the callback; false when it
        was refused at once (the callback is then never called). */
    using Step = std::function<bool (VCommandDone)>;

    struct Command
    {
        juce::String description;                     ///< for the log: what was asked of which device
        std::vector<Step> steps;                      ///< in order, each after the one before was acknowledged
        std::function<bool()> heard;                  ///< whether the unit is heard with what was sent (none: nothing to hear)
        std::function<void (VCommandOutcome)> always; ///< see the class comment
        std::function<void (Ending)> finished;        ///< the tab's ending, once, while the tab still waits
    };

    /** A wait that covers `tab` while it runs. */
    explicit VSetupCommandWait (juce::Component& tab);
    /** Lets a running command go. */
    ~VSetupCommandWait() override;

    /** Starts the first step. False, with nothing waiting and `finished` never called,
        when it was refused at once or a command runs already. */
    bool Vstart (Command command);
    bool VisBusy() const noexcept                         { return run != nullptr; }
    /** True while the last step went out unconfirmed and the unit is not heard yet. */
    bool VisWaitingToHear() const noexcept                { return run != nullptr && confirming; }
    /** Lets the running command go (see the class comment); nothing when idle. */
    void Vabandon();

    /** The clock the bound is read on (null: the system's). */
    void VsetClock (std::shared_ptr<VNetworkClock> clock);
    /** Where on the tab the busy note is drawn (the section that started the command). */
    void VsetNoteArea (juce::Rectangle<int> area);
    /** The cover shown while a command runs (tests look at it). */
    juce::Component& VgetCover() noexcept;

    /** Looks at the bound and at `heard` now, as each tick does. */
    void Vcheck();

    /** The caption of the busy note, and the messages of an unconfirmed ending and
        of one that passed the bound. */
    static constexpr int busyCaption = 996;
    static constexpr int unconfirmedMessage = 496, noAnswerYetMessage = 498;

    /** The message that tells an ending: `succeeded` or `failed` as the command has
        them (0: none), the broadcast message for an unconfirmed one, the
        not-answered-yet one after the bound. */
    static int VgetEndingMessage (Ending ending, int succeeded, int failed) noexcept;
    /** Shows that message in the information box; nothing for 0. */
    static void VtellEnding (Ending ending, int succeeded, int failed);

private:
    struct Run;
    class Cover;

    void timerCallback() override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    bool vstartStep (size_t index);
    void vstepEnded (size_t index, VCommandOutcome outcome);
    void vfinish (Ending ending);
    /** Forgets the running command, its cover and its timer. */
    void vletGo();
    void vshowCover (bool shown);
    juce::int64 vnow() const;

    /** On the message thread: hands an outcome to the wait that still waits for it,
        or logs it (and runs `always`) when its tab let it go. */
    static void vdeliver (const std::shared_ptr<Run>& run, size_t index, VCommandOutcome outcome);

    juce::Component& tab;
    std::unique_ptr<Cover> cover;
    std::shared_ptr<VNetworkClock> clock;
    std::shared_ptr<Run> run;
    juce::int64 deadline = 0;
    bool confirming = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSetupCommandWait)
};
