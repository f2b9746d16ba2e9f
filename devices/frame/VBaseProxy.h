#pragma once

#include "devices/frame/VCommandOutcome.h"
#include "model/object/VBaseObject.h"

#include <juce_events/juce_events.h>
#include <atomic>
#include <memory>
#include <cstdint>

class VDeviceProxy;

/** The generic arguments of one remote command, in order; at most eight. */
using VRemoteArguments = juce::Array<juce::var>;

/** Indexes into the action-letter table: "a" to "z" are 0 to 25, "A" to "P" 26 to 41. */
namespace VProxyAction
{
    enum
    {
        identityChanged = 0,   // "a"
        syncStateChanged = 1,  // "b"
        onlineChanged = 2,     // "c"
        nameChanged = 3,       // "d"
        stateWordChanged = 4,  // "e"
        progressChanged = 5,   // "f"
        tcpTestChanged = 6,    // "g"
        udpTestChanged = 7,    // "h"
        designChanged = 8,     // "i"
        firmwareChanged = 9,   // "j"
        equipmentChanged = 10, // "k"
        usbStatus = 11,        // "l"
        usbFinished = 12,      // "m"
        usbFailed = 13,        // "n"
        clockRead = 14,        // "o"
        bridgeOnline = 40,     // "O"
        devicesAdded = 41,     // "P"
        numLetters = 42
    };

    /** The letter text of a table index; empty outside 0..41. */
    const juce::String& VgetLetter (int index);
    /** The index of a whole letter text, or -1. */
    int VfindLetter (const juce::String& text);
}

/**
    The base of every device proxy: numbered remote commands with up to eight generic
    arguments, run on a pooled worker (mode 0) or on the caller's thread (mode 1); the
    one-letter action messages and change messages by which a proxy tells its
    physical device and the setup screens what changed; the online flag.

    Each proxy family answers its own command numbers in `VperformRemoteCommand` and
    passes every other one, arguments unchanged, to its direct base class; the base
    logs the unknown command. Commands handed to a worker may still run after the
    caller has gone on, so a proxy is never deleted directly: its owner calls
    `VreleaseProxy`, and the proxy goes once the last worker or manager that uses it
    has let it go.
*/
class VBaseProxy : public VBaseObject,
                   public juce::ChangeBroadcaster,
                   public juce::ActionBroadcaster
{
public:
    static constexpr int maxRemoteArguments = 8;

    VBaseProxy();
    ~VBaseProxy() override;

    /** Online flag off, GUI object type none, display order -1. */
    void VobjectInitialize() override;
    /** Proxies are never cloned: logs and copies nothing. */
    void VobjectClone (VBaseObject* target, bool deep) override;

    /** Called by a worker around each command it runs; nothing here. */
    virtual void VaddProxyUser() {}
    virtual void VremoveProxyUser() {}

    /** What a command keeps for its whole run: made on the command's thread as it
        begins (on a worker or at once), dropped there as it ends. A proxy whose
        requests go through a service keeps the one it read (`VServiceSlot::Pin`),
        so that the command finishes with it. Nothing here. */
    struct CommandHold
    {
        virtual ~CommandHold() = default;
    };
    virtual std::unique_ptr<CommandHold> VholdForCommand() const    { return nullptr; }

    //==============================================================================
    /** Runs a command. Mode 0: on a worker of the proxy processor pool; true when a
        worker was started (the command's own result is lost). Mode 1: at once on the
        calling thread; the command's result. Other modes are refused (logged). */
    virtual bool VprocessRemoteCommand (int32_t mode, int32_t command, const VRemoteArguments& arguments);

    /** The same with the arguments given one by one (none to eight). */
    bool VprocessRemoteCommand (int32_t mode, int32_t command);
    bool VprocessRemoteCommand (int32_t mode, int32_t command, const juce::var& a1);
    bool VprocessRemoteCommand (int32_t mode, int32_t command, const juce::var& a1, const juce::var& a2);
    bool VprocessRemoteCommand (int32_t mode, int32_t command, const juce::var& a1, const juce::var& a2,
                                const juce::var& a3);
    bool VprocessRemoteCommand (int32_t mode, int32_t command, const juce::var& a1, const juce::var& a2,
                                const juce::var& a3, const juce::var& a4);
    bool VprocessRemoteCommand (int32_t mode, int32_t command, const juce::var& a1, const juce::var& a2,
                                const juce::var& a3, const juce::var& a4, const juce::var& a5);
    bool VprocessRemoteCommand (int32_t mode, int32_t command, const juce::var& a1, const juce::var& a2,
                                const juce::var& a3, const juce::var& a4, const juce::var& a5, const juce::var& a6);
    bool VprocessRemoteCommand (int32_t mode, int32_t command, const juce::var& a1, const juce::var& a2,
                                const juce::var& a3, const juce::var& a4, const juce::var& a5, const juce::var& a6,
                                const juce::var& a7);
    bool VprocessRemoteCommand (int32_t mode, int32_t command, const juce::var& a1, const juce::var& a2,
                                const juce::var& a3, const juce::var& a4, const juce::var& a5, const juce::var& a6,
                                const juce::var& a7, const juce::var& a8);

    /** Runs the command on a worker of the pool, as mode 0 does, and hands its own
        outcome to `done` once, on that worker: acknowledged, unconfirmed or failed as
        the command's operation returned and noted it (`VCommandNote`); failed when
        the command is dropped without a run (the pool's queue overflowed or closed).
        True when a worker took the command; false (logged, `done` never called) when
        it was refused at once. The setup tabs start their commands this way, to tell
        the user what happened; every other caller keeps `VprocessRemoteCommand`. */
    virtual bool VstartRemoteCommand (int32_t command, const VRemoteArguments& arguments, VCommandDone done);

    /** Runs the command on the calling thread. Families answer their numbers for the
        argument count and pass the rest to their base; here every command is unknown
        (logged, false). */
    virtual bool VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments);

    /** Stores the flag; true when it changed. */
    virtual bool VsetProxyOnlineFlag (bool online);
    bool VisProxyOnline() const noexcept { return online.load(); }

    //==============================================================================
    /** Sends the letter of table entry `index` as an action message. */
    void VsendProxyActionMessage (int index);
    /** Sends the letter, "@" and the value in decimal as one action message. */
    void VsendProxyActionMessage (int index, int value);
    /** The change broadcaster's asynchronous change message. */
    void VsendProxyChangeMessage();

    //==============================================================================
    /** Marks one more holder (a worker set up with a command, a manager working on
        the proxy outside its lock). */
    void VacquireProxyUse() noexcept;
    /** Lets go of one hold; deletes the proxy when it was released and this was the
        last hold. */
    static void VreleaseProxyUse (VBaseProxy* proxy) noexcept;
    /** The same for a hold taken on another thread than the message thread: a deletion
        it causes is posted to the message thread, where the proxy's action messages are
        delivered, so that none is delivered while the proxy is being destroyed (at once
        when there is no message loop to post to). */
    static void VreleaseProxyUseOffMessageThread (VBaseProxy* proxy) noexcept;
    /** Gives the proxy up: deleted now when nothing holds it, else by the last holder. */
    static void VreleaseProxy (VBaseProxy* proxy) noexcept;
    /** How many holds are taken (tests). */
    int VgetProxyUseCount() const noexcept { return (int) (uses.load() & useCountMask); }
    /** True once its manager gave the proxy up (`VreleaseProxy`): it lives on only
        for those that still hold it. */
    bool VisGivenUp() const noexcept       { return (uses.load() & releasedFlag) != 0; }

protected:
    std::atomic<bool> online { false };

private:
    static constexpr uint32_t releasedFlag = 0x80000000u;
    static constexpr uint32_t useCountMask = 0x7fffffffu;
    std::atomic<uint32_t> uses { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBaseProxy)
};

/**
    Told by the proxy managers that a device proxy was added, removed or updated. The
    managers call it from the thread that handled the device event, holding the JUCE
    message-manager lock. Every operation is empty here.
*/
class VProxyListener
{
public:
    virtual ~VProxyListener() = default;

    virtual void VproxyAddedHandler (VDeviceProxy*) {}
    virtual void VproxyRemovedHandler (VDeviceProxy*) {}
    virtual void VproxyUpdatedHandler (VDeviceProxy*) {}
};
