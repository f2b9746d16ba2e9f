#pragma once

#include "devices/frame/VBaseProxy.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class VDeviceID;
class VDSPParameterID;
class VNetworkClock;

/**
    The value proxy of one parameter of one device, shared by everything that shows,
    sets or reads that value: panel controls, the DSP device proxies that read the
    device's values and the modules that take their current values from the device.

    It keeps the last known value under its value lock, queues the values that users
    set and sends them on a pooled proxy worker (command 100), reads the value back on
    request (command 101), accepts values reported from elsewhere, and tells its change
    listeners (asynchronously) of every change. A family per kind of parameter
    (`VDSPPeloraProxy` and its siblings) supplies the network read and write; this
    class holds everything they share.

    Writes are spaced: at most one send every 100 ms (or every send delay of 101 to
    2000 ms), and 200 ms after each send; a burst of writes while one is pending
    collapses into one send of the newest value. While a user's write is pending or
    in flight, values reported by the device are dropped (the user's value wins).

    Owned by `VDSPProxyManager`; users hold a pointer and one user count, and the
    manager's tick deletes proxies that nobody counts any more. The value lock is
    never held across a network call, a sleep or a change message.
*/
class VDSPProxy : public VBaseProxy
{
public:
    /** Write states. */
    enum
    {
        writeIdle = 0,
        writePending = 1,
        writeApplying = 2,
        writeInFlight = 3
    };
    /** The two commands a proxy runs on a worker. */
    enum
    {
        commandWrite = 100,
        commandRead = 101
    };

    /** The object types of the value proxy classes, one per kind of parameter: the
        first party's (`VDSPPeloraProxy`), the third-party and generic protocols' and
        the processor platform's (in their families' folders). */
    enum : int32_t
    {
        firstPartyProxyType = 310001,
        thirdPartyProxyType = 310002,
        genericProxyType = 310003,
        platformProxyType = 310004
    };

    static constexpr int minimumSpacingMs = 100;
    static constexpr int maximumSendDelayMs = 2000;
    static constexpr int afterSendPauseMs = 200;

    VDSPProxy();
    ~VDSPProxy() override;

    /** Idle, the integer 0, not valid, no parameter, no device, offline. */
    void VobjectInitialize() override;

    void VaddProxyUser() override;
    /** One user fewer; at 0 (never below) the manager's release flag goes up. */
    void VremoveProxyUser() override;
    bool VhasProxyUsers() const noexcept                    { return users.load() > 0; }
    int32_t VgetProxyUsers() const noexcept                 { return users.load(); }

    using VBaseProxy::VprocessRemoteCommand;
    /** Refused in every form (logged): value proxies start their workers themselves. */
    bool VprocessRemoteCommand (int32_t mode, int32_t command, const VRemoteArguments& arguments) override;
    /** Without arguments: 100 writes, 101 reads (true whatever the family returned),
        anything else is refused (logged, false). With arguments: the base. */
    bool VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments) override;

    /** False when unchanged; going offline makes the value invalid. Sends a change message. */
    bool VsetProxyOnlineFlag (bool online) override;
    bool VisOnline() const noexcept                         { return VisProxyOnline(); }

    //==============================================================================
    /** Binds the proxy to a copy of the parameter; here only the user count is reset.
        The families keep the copy when the parameter is of their kind. */
    virtual void VinitializeDSPProxyObject (VDSPParameterID& parameter);

    /** The identity of the device the services address, not owned; null when unknown.
        The families look it up once and cache it. */
    virtual VDeviceID* VgetTargetDevice()                   { return targetDevice.load(); }
    /** Sets the cached identity (the families' look-up, tests). */
    void VsetTargetDevice (VDeviceID* device) noexcept      { targetDevice = device; }
    /** Forgets the device identity (its device proxy is going away). */
    virtual void VclearTargetDevice()                       { targetDevice = nullptr; }

    /** Keeps the delay for this and later writes when it lies in 100..2000 ms (else no
        delay), then `VupdateNetwork`. */
    bool VupdateNetworkDelayed (const juce::var& value, bool force, uint32_t delayMs);
    /** Keeps the delay for later writes when it lies in 100..2000 ms, else none (-1). */
    void VsetSendDelay (int64_t delayMs) noexcept;
    /** Queues the value for the device when it differs from the current one (or force
        is set) and starts a worker unless one is already waiting to send. False when
        no worker could be had. */
    virtual bool VupdateNetwork (const juce::var& value, bool force);
    /** Applies a value from elsewhere (a read, a service, a driver): dropped while a
        user's write is pending or in flight; announced by a change message. True. */
    virtual bool VsetProxyValue (const juce::var& value);

    /** The request texts without sending; here they are not defined (logged, emptied). */
    virtual void VobtainDSPWriteCommandString (const juce::var& value, juce::String& text);
    virtual void VobtainDSPReadCommandString (juce::String& text);
    /** Counts a meter subscription of a kind whose device sends meters on request;
        false (nothing asked) for the other kinds. */
    virtual bool VrequestMeterReading (bool) { return false; }
    /** Whether a value read from the device as text is kept as that text (a kind whose
        values are decimals, as its own reads keep them) rather than converted by the
        parameter's data type. */
    virtual bool VkeepsValueText() const     { return false; }

    /** Starts a worker that reads the value from the device; returns at once. */
    bool VreadProxyDSPValueFromNetwork();

    /** The users' requests so far (tests, status): values `VupdateNetwork` accepted for
        sending (equal values without force are not counted), the newest of them and
        its force flag, and read requests. */
    int32_t VgetWriteRequestCount() const noexcept          { return writeRequests.load(); }
    juce::var VgetLastWrittenValue() const;
    bool VwasLastWriteForced() const noexcept               { return lastWriteForced.load(); }
    int32_t VgetReadRequestCount() const noexcept           { return readRequests.load(); }

    /** A copy of the value, taken under the value lock. */
    juce::var VgetProxyValue() const;
    /** Whether a value from the device (or a family rule) made the value meaningful. */
    bool VisValueValid() const noexcept                     { return valueValid.load(); }
    /** Sets the valid flag; a change message the first time. */
    void VmarkValueValid();
    int32_t VgetWriteState() const;
    /** The send delay in force, -1 for none. */
    int32_t VgetSendDelay() const noexcept                  { return sendDelay.load(); }

    /** The proxy's own copy of the parameter identifier; null before binding. */
    VDSPParameterID* VgetParameterID() const noexcept       { return parameterID.get(); }

    /** The clock the spacing reads and sleeps on; null restores the system clock. For
        tests; set it while no proxy is working. */
    static void VsetClock (VNetworkClock* clock) noexcept;

protected:
    /** The family's network write (inside `vrunWriteFrame`'s spacing) and read. */
    virtual bool vDSPWrite() = 0;
    virtual bool vDSPRead() = 0;

    /** Spacing before a send: sleeps the whole spacing period when the last send was
        too recent, then stamps the send time. */
    void vwaitForSendSlot();
    /** Copies the pending value out and marks it in flight; false when nothing is pending. */
    bool vtakePendingValue (juce::var& value);
    /** Ends a write in flight: true (and a change message) when nothing newer came. */
    bool vfinishWrite();
    /** The pause after a send, then `vfinishWrite`. */
    void vpauseAndFinishWrite();
    /** A successful read: applies the value, optionally sets online, marks it valid
        and ends a write left in flight. */
    void vcompleteRead (const juce::var& value, bool setOnline);

    /** Replaces the parameter copy. */
    void vsetParameter (std::unique_ptr<VDSPParameterID> parameter);
    static VNetworkClock& vclock();
    /** Starts a worker with the command; false when none could be had. */
    bool vstartWorker (int32_t command);

private:
    mutable juce::CriticalSection valueLock;
    juce::var value;
    int32_t writeState = writeIdle;
    std::atomic<bool> valueValid { false };
    std::atomic<int32_t> users { 0 };
    std::atomic<juce::int64> lastSendTime { 0 };
    std::atomic<int32_t> sendDelay { -1 };
    juce::var lastWrittenValue;
    std::atomic<int32_t> writeRequests { 0 };
    std::atomic<bool> lastWriteForced { false };
    std::atomic<int32_t> readRequests { 0 };
    std::unique_ptr<VDSPParameterID> parameterID;
    std::atomic<VDeviceID*> targetDevice { nullptr };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPProxy)
};
