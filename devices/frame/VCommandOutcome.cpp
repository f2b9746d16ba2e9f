/*
 * Keeps a per-thread chain of scopes that collect what a running command notes, and turns those
 * notes plus the command's bool result into one outcome.
 */
#include "devices/frame/VCommandOutcome.h"

namespace
{
thread_local VCommandNote::Scope* currentCommandNotes = nullptr;
} // namespace

VCommandNote::Scope::Scope() noexcept
    : outer (currentCommandNotes)
{
    // Scopes nest: each remembers the one before it and puts it back when destroyed, so they must
    // end in reverse order on the thread that made them.
    currentCommandNotes = this;
}

VCommandNote::Scope::~Scope()
{
    currentCommandNotes = outer;
}

VCommandOutcome VCommandNote::Scope::Voutcome (bool result) const noexcept
{
    if (acknowledged)
        return VCommandOutcome::acknowledged;
    if (unconfirmed)
        return VCommandOutcome::unconfirmed;
    return result ? VCommandOutcome::acknowledged : VCommandOutcome::failed;
}

void VCommandNote::VnoteAcknowledged() noexcept
{
    if (auto* notes = currentCommandNotes)
        notes->acknowledged = true;
}

void VCommandNote::VnoteSentUnconfirmed() noexcept
{
    if (auto* notes = currentCommandNotes)
        notes->unconfirmed = true;
}

const char* VgetCommandOutcomeText (VCommandOutcome outcome) noexcept
{
    switch (outcome)
    {
        case VCommandOutcome::acknowledged: return "acknowledged";
        case VCommandOutcome::unconfirmed:  return "unconfirmed";
        case VCommandOutcome::failed:       break;
    }
    return "failed";
}
