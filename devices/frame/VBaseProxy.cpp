/*
 * Runs a proxy's numbered commands, sends its one-letter messages and decides when it is deleted.
 * The overloads with separate arguments pack them into an array for the main
 * VprocessRemoteCommand, which hands the command to a pooled worker or runs it on the calling
 * thread. VstartRemoteCommand goes through a worker too, but reports the outcome to a callback.
 * Lifetime rests on one atomic word, with a released flag in the top bit and the number of holds
 * below it: whoever leaves it released with no holds deletes the proxy.
 */
#include "devices/frame/VBaseProxy.h"

#include "core/VLog.h"
#include "devices/frame/VProxyProcessorPool.h"

namespace
{
const juce::StringArray& baseProxyLetterTable()
{
    // A function-local static is built once, on first use, even when several threads arrive
    // together; after that the table is only read.
    static const juce::StringArray table = []
    {
        juce::StringArray letters;
        // The order fixes the indexes: "a" to "z" take 0 to 25, then "A" to "P" take 26 to 41.
        // Changing either loop would shift the VProxyAction values against their letters.
        for (char c = 'a'; c <= 'z'; ++c)
            letters.add (juce::String::charToString (c));
        for (char c = 'A'; c <= 'P'; ++c)
            letters.add (juce::String::charToString (c));
        return letters;
    }();
    return table;
}
} // namespace

const juce::String& VProxyAction::VgetLetter (int index)
{
    // Static because the function returns a reference, which must outlive the call when the index
    // is out of range.
    static const juce::String none;
    const auto& table = baseProxyLetterTable();
    return index >= 0 && index < table.size() ? table.getReference (index) : none;
}

int VProxyAction::VfindLetter (const juce::String& text)
{
    // The false asks for a case-sensitive match, which the table depends on: "a" is 0 but "A" is
    // 26. A text with a value behind the letter, such as "f@50", is not found.
    return baseProxyLetterTable().indexOf (text, false);
}

//==============================================================================
VBaseProxy::VBaseProxy()
{
    // The table is built before any worker thread can send a letter.
    VProxyAction::VgetLetter (0);
}

VBaseProxy::~VBaseProxy() = default;

void VBaseProxy::VobjectInitialize()
{
    VBaseObject::VobjectInitialize();
    online = false;
}

void VBaseProxy::VobjectClone (VBaseObject*, bool)
{
    VUtility::VlogMessage (1, "VBaseProxy::VobjectClone: Does NOT support object clone for Proxy!");
}

//==============================================================================
bool VBaseProxy::VprocessRemoteCommand (int32_t mode, int32_t command, const VRemoteArguments& arguments)
{
    // Checked before the mode is looked at, so nine or more arguments are refused both on a worker
    // and on the calling thread.
    if (arguments.size() > maxRemoteArguments)
    {
        VUtility::VlogMessageString (1, "VProxyProcessor->run: Invalid number of argument :" + juce::String (arguments.size())
                                            + " Operation Skipped");
        return false;
    }

    if (mode == 0)
    {
        auto* worker = VProxyProcessorPool::VgetInstance()->VgetProcessor();
        if (worker == nullptr)
        {
            VUtility::VlogMessage (1, "VBaseProxy->VprocessRemoteCommand: Cannot create processor. command operation aborted!");
            return false;
        }
        // The worker is given its command before it is started, so that it has something to run
        // when it begins.
        worker->VsetRemoteCommand (this, command, arguments);
        worker->VstartProcessor();
        return true;
    }

    if (mode == 1)
    {
        // Held in a local until the return, so that whatever the proxy needs stays alive for the
        // whole command. It may be null, as it is in this base class.
        const auto held = VholdForCommand();
        return VperformRemoteCommand (command, arguments);
    }

    VUtility::VlogMessage (1, "VBaseProxy->VprocessRemoteCommand: Invalid proxy command mode! command operation aborted!");
    return false;
}

// The return value only tells whether the command was handed over; its result reaches the callback
// later, on another thread. A refusal for too many arguments returns false without calling it.
bool VBaseProxy::VstartRemoteCommand (int32_t command, const VRemoteArguments& arguments, VCommandDone done)
{
    if (arguments.size() > maxRemoteArguments)
    {
        VUtility::VlogMessageString (1, "VProxyProcessor->run: Invalid number of argument :" + juce::String (arguments.size())
                                            + " Operation Skipped");
        return false;
    }

    // Only one of the run and the drop ever happens; both hold the same callback.
    auto once = std::make_shared<VCommandDone> (std::move (done));
    auto* worker = VProxyProcessorPool::VgetInstance()->VgetProcessor();
    // Two callbacks are handed over: the first runs the command and reports its outcome, the
    // second reports a failure when the task is dropped without a run.
    worker->VsetTask (this,
                      [this, command, arguments, once]
                      {
                          // Opened before the command runs, so that what the operation notes on
                          // the way can be combined with its returned result in Voutcome.
                          VCommandNote::Scope notes;
                          bool result = false;
                          // A std::exception thrown by the command is logged and leaves the result
                          // false, so the callback is still told instead of waiting for an answer
                          // that never comes.
                          try
                          {
                              result = VperformRemoteCommand (command, arguments);
                          }
                          catch (const std::exception& e)
                          {
                              VUtility::VlogMessageString (1, "VProxyProcessor->run: command " + juce::String (command)
                                                                  + " failed: " + e.what());
                          }
                          if (*once)
                              (*once) (notes.Voutcome (result));
                      },
                      [once]
                      {
                          // The caller may pass no callback, and calling an empty std::function
                          // would throw.
                          if (*once)
                              (*once) (VCommandOutcome::failed);
                      });
    worker->VstartProcessor();
    return true;
}

bool VBaseProxy::VprocessRemoteCommand (int32_t mode, int32_t command)
{
    // This and the overloads below call the array version, which is virtual, so a family that
    // overrides that one also receives these calls.
    return VprocessRemoteCommand (mode, command, VRemoteArguments());
}

bool VBaseProxy::VprocessRemoteCommand (int32_t mode, int32_t command, const juce::var& a1)
{
    return VprocessRemoteCommand (mode, command, VRemoteArguments { a1 });
}

bool VBaseProxy::VprocessRemoteCommand (int32_t mode, int32_t command, const juce::var& a1, const juce::var& a2)
{
    return VprocessRemoteCommand (mode, command, VRemoteArguments { a1, a2 });
}

bool VBaseProxy::VprocessRemoteCommand (int32_t mode, int32_t command, const juce::var& a1, const juce::var& a2,
                                        const juce::var& a3)
{
    return VprocessRemoteCommand (mode, command, VRemoteArguments { a1, a2, a3 });
}

bool VBaseProxy::VprocessRemoteCommand (int32_t mode, int32_t command, const juce::var& a1, const juce::var& a2,
                                        const juce::var& a3, const juce::var& a4)
{
    return VprocessRemoteCommand (mode, command, VRemoteArguments { a1, a2, a3, a4 });
}

bool VBaseProxy::VprocessRemoteCommand (int32_t mode, int32_t command, const juce::var& a1, const juce::var& a2,
                                        const juce::var& a3, const juce::var& a4, const juce::var& a5)
{
    return VprocessRemoteCommand (mode, command, VRemoteArguments { a1, a2, a3, a4, a5 });
}

bool VBaseProxy::VprocessRemoteCommand (int32_t mode, int32_t command, const juce::var& a1, const juce::var& a2,
                                        const juce::var& a3, const juce::var& a4, const juce::var& a5,
                                        const juce::var& a6)
{
    return VprocessRemoteCommand (mode, command, VRemoteArguments { a1, a2, a3, a4, a5, a6 });
}

bool VBaseProxy::VprocessRemoteCommand (int32_t mode, int32_t command, const juce::var& a1, const juce::var& a2,
                                        const juce::var& a3, const juce::var& a4, const juce::var& a5,
                                        const juce::var& a6, const juce::var& a7)
{
    return VprocessRemoteCommand (mode, command, VRemoteArguments { a1, a2, a3, a4, a5, a6, a7 });
}

bool VBaseProxy::VprocessRemoteCommand (int32_t mode, int32_t command, const juce::var& a1, const juce::var& a2,
                                        const juce::var& a3, const juce::var& a4, const juce::var& a5,
                                        const juce::var& a6, const juce::var& a7, const juce::var& a8)
{
    return VprocessRemoteCommand (mode, command, VRemoteArguments { a1, a2, a3, a4, a5, a6, a7, a8 });
}

// Reached when no derived class has answered the number: the end of the chain, where the command
// fails.
bool VBaseProxy::VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments)
{
    VUtility::VlogMessageString (1, "VBaseProxy->VperformRemoteCommand: unknown command with " + juce::String (arguments.size())
                                        + " argument :" + juce::String (command));
    return false;
}

bool VBaseProxy::VsetProxyOnlineFlag (bool newOnline)
{
    // The exchange stores the flag and returns the old one in a single step, so when two threads
    // set the same new value only one of them is told it changed.
    return online.exchange (newOnline) != newOnline;
}

//==============================================================================
void VBaseProxy::VsendProxyActionMessage (int index)
{
    // An index outside the table gives an empty letter, and then nothing is sent.
    const auto& letter = VProxyAction::VgetLetter (index);
    if (letter.isNotEmpty())
        sendActionMessage (letter);
}

void VBaseProxy::VsendProxyActionMessage (int index, int value)
{
    const auto& letter = VProxyAction::VgetLetter (index);
    // Index 5 with the value 40 is sent as "f@40", so a receiver has to split at the "@" before
    // looking up the letter.
    if (letter.isNotEmpty())
        sendActionMessage (letter + "@" + juce::String (value));
}

void VBaseProxy::VsendProxyChangeMessage()
{
    sendChangeMessage();
}

//==============================================================================
void VBaseProxy::VacquireProxyUse() noexcept
{
    uses.fetch_add (1);
}

// fetch_sub returns the word as it was before: 0x80000001 means released with one hold, the one
// now let go. With 0x80000002 another holder remains, and with 1 the owner has not released the
// proxy yet.
void VBaseProxy::VreleaseProxyUse (VBaseProxy* proxy) noexcept
{
    if (proxy == nullptr)
        return;
    // The last hold of a released proxy deletes it.
    if (proxy->uses.fetch_sub (1) == (releasedFlag | 1u))
        delete proxy;
}

void VBaseProxy::VreleaseProxyUseOffMessageThread (VBaseProxy* proxy) noexcept
{
    if (proxy == nullptr)
        return;
    // The hold is dropped on the calling thread in any case; only the deletion that may follow is
    // moved.
    if (proxy->uses.fetch_sub (1) != (releasedFlag | 1u))
        return;
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    // When the call is already on the message thread, or the post fails, control falls through to
    // the direct delete, so the proxy is not leaked.
    if (messageManager != nullptr && ! messageManager->isThisTheMessageThread()
        && juce::MessageManager::callAsync ([proxy] { delete proxy; }))
        return;
    delete proxy;
}

void VBaseProxy::VreleaseProxy (VBaseProxy* proxy) noexcept
{
    if (proxy == nullptr)
        return;
    // Setting the flag and reading the holds is one atomic step on the same word the holders count
    // down, so either this call sees no holds or the last holder sees the flag, and just one of
    // them deletes.
    if ((proxy->uses.fetch_or (releasedFlag) & useCountMask) == 0)
        delete proxy;
}
