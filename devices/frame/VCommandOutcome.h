#pragma once

#include <functional>

/** How a command whose starter waits for it ended. */
enum class VCommandOutcome
{
    acknowledged, ///< the unit answered the request itself
    unconfirmed,  ///< it went out with no answer to wait for (a broadcast, or a kind that never answers)
    failed        ///< it did not reach the unit, the unit refused it, or it was dropped without a run
};

/** Called once with the outcome of a command started by `VBaseProxy::VstartRemoteCommand`. */
using VCommandDone = std::function<void (VCommandOutcome)>;

/**
    What a command running on this thread tells the one who waits for it, beyond the
    bool its operation returns.

    An operation that sends a request and then a follow-up (a refresh of the device's
    information after a rename) notes the acknowledgement of the request itself, so
    that the follow-up failing (a unit that now answers only at its new address) does
    not turn it into a failure. A request that fell back to a broadcast, or one of a
    kind the unit never answers, notes that it went out unconfirmed: its `true` then
    means "sent", not "taken".

    The notes go to the innermost `Scope` of the calling thread; without one (every
    command not started through `VstartRemoteCommand`) they go nowhere, so the
    operations' results and the other callers are untouched.
*/
namespace VCommandNote
{
    /** The unit acknowledged the request itself. */
    void VnoteAcknowledged() noexcept;
    /** The request went out without an answer to wait for. */
    void VnoteSentUnconfirmed() noexcept;

    /** Collects the notes of the command run on this thread while it lives. */
    class Scope
    {
    public:
        Scope() noexcept;
        ~Scope();

        /** The outcome of the command whose operation returned `result`: acknowledged
            when noted so, else unconfirmed when noted so, else by the result. */
        VCommandOutcome Voutcome (bool result) const noexcept;

    private:
        friend void VnoteAcknowledged() noexcept;
        friend void VnoteSentUnconfirmed() noexcept;

        Scope* const outer;
        bool acknowledged = false;
        bool unconfirmed = false;

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;
    };
}

/** "acknowledged", "unconfirmed" or "failed", for log lines. */
const char* VgetCommandOutcomeText (VCommandOutcome outcome) noexcept;
