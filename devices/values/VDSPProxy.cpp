/*
 * Holds what the kinds of value proxy share: the last known value, the write states and the
 * spacing of sends. A user's value enters through VupdateNetwork, which marks it pending and
 * starts a pooled worker; the worker comes back through VperformRemoteCommand into the family's
 * vDSPWrite, for which the protected helpers take the value, mark it in flight and return the
 * state to idle. Reported values enter through VsetProxyValue and give way to a user's write. The
 * value and the write state are guarded by valueLock, which is released before a worker is started
 * or a change message is sent.
 */
#include "devices/values/VDSPProxy.h"

#include "core/VLog.h"
#include "core/VMemoryUtil.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/params/VDSPParameterID.h"
#include "net/VNetworkClock.h"

namespace
{
std::atomic<VNetworkClock*> dspProxyClock { nullptr };

/** Same type and equal: different variant types always differ. */
bool dspProxySameValue (const juce::var& a, const juce::var& b)
{
    // The types are compared first, so the integer 5 and the double 5.0 count as different and
    // replacing one by the other is treated as a change.
    if (a.isVoid() != b.isVoid() || a.isInt() != b.isInt() || a.isInt64() != b.isInt64() || a.isBool() != b.isBool()
        || a.isDouble() != b.isDouble() || a.isString() != b.isString() || a.isBinaryData() != b.isBinaryData())
        return false;
    if (a.isBinaryData())
        return VUtility::VsameBytes (*a.getBinaryData(), *b.getBinaryData());
    return a.equalsWithSameType (b);
}
} // namespace

VDSPProxy::VDSPProxy() = default;

VDSPProxy::~VDSPProxy() = default;

void VDSPProxy::VsetClock (VNetworkClock* clock) noexcept
{
    dspProxyClock = clock;
}

VNetworkClock& VDSPProxy::vclock()
{
    // The pointer is loaded once, so a reset to null between the test and the use cannot be
    // dereferenced.
    if (auto* clock = dspProxyClock.load())
        return *clock;
    return VNetworkClock::VgetSystemClock();
}

void VDSPProxy::VobjectInitialize()
{
    {
        const juce::ScopedLock sl (valueLock);
        writeState = writeIdle;
        // This is an integer variant. On a fresh proxy an unforced write of the integer 0
        // therefore counts as unchanged, while 0.0 or the text "0" is queued.
        value = 0;
    }
    valueValid = false;
    parameterID.reset();
    targetDevice = nullptr;
    VBaseProxy::VobjectInitialize();
}

//==============================================================================
void VDSPProxy::VaddProxyUser()
{
    ++users;
}

void VDSPProxy::VremoveProxyUser()
{
    auto current = users.load();
    // A failed exchange reloads the current count and tries again. When two threads remove a user
    // at a count of 1, one brings it to 0 and the other sees 0 and stops, so the count cannot
    // become negative.
    while (current > 0 && ! users.compare_exchange_weak (current, current - 1))
    {
    }
    // The local still holds the count from before the decrement: 1 means that the last user has
    // just left, 0 that there was none.
    if (current <= 1)
        VDSPProxyManager::VraiseReleaseFlag();
}

bool VDSPProxy::VprocessRemoteCommand (int32_t, int32_t, const VRemoteArguments&)
{
    VUtility::VlogMessage (1, "VDSPProxy->VprocessRemoteCommand: DSPProxy does not support this calling method!");
    return false;
}

bool VDSPProxy::VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments)
{
    if (! arguments.isEmpty())
        return VBaseProxy::VperformRemoteCommand (command, arguments);
    if (command == commandRead)
    {
        vDSPRead();
        return true;
    }
    if (command == commandWrite)
    {
        vDSPWrite();
        return true;
    }
    VUtility::VlogMessage (1, "VDSPProxy->VperformRemoteCommand: DSPProxy does not support this calling method!");
    return false;
}

bool VDSPProxy::VsetProxyOnlineFlag (bool newOnline)
{
    // Setting and comparing are one atomic step, so of two threads reporting the same change one
    // sends the message and the other returns false.
    if (online.exchange (newOnline) == newOnline)
        return false;
    if (! newOnline)
        valueValid = false;
    VsendProxyChangeMessage();
    return true;
}

void VDSPProxy::VinitializeDSPProxyObject (VDSPParameterID&)
{
    users = 0;
}

//==============================================================================
bool VDSPProxy::vstartWorker (int32_t command)
{
    auto* pool = VProxyProcessorPool::VgetInstance();
    auto* worker = pool != nullptr ? pool->VgetProcessor() : nullptr;
    if (worker == nullptr)
        return false;
    worker->VsetRemoteCommand (this, command, VRemoteArguments());
    return worker->VstartProcessor();
}

bool VDSPProxy::VupdateNetworkDelayed (const juce::var& newValue, bool force, uint32_t delayMs)
{
    VsetSendDelay ((int64_t) delayMs);
    return VupdateNetwork (newValue, force);
}

void VDSPProxy::VsetSendDelay (int64_t delayMs) noexcept
{
    // The range is tested on the 64-bit value before the cast, so a huge delay cannot wrap into
    // the range: 100 and 2000 are kept, 99 and 2001 give -1.
    sendDelay = (delayMs >= minimumSpacingMs && delayMs <= maximumSendDelayMs) ? (int32_t) delayMs : -1;
}

juce::var VDSPProxy::VgetLastWrittenValue() const
{
    const juce::ScopedLock sl (valueLock);
    return lastWrittenValue;
}

bool VDSPProxy::VupdateNetwork (const juce::var& newValue, bool force)
{
    {
        const juce::ScopedLock sl (valueLock);
        if (! force && dspProxySameValue (value, newValue))
            return true;
        if (writeState == writeApplying)
            return true;
        lastWrittenValue = newValue;
        lastWriteForced = force;
        ++writeRequests;
        // With 3 pending, further calls with 4 and 5 start no new worker; the one already started
        // finds 5 when it takes the value.
        if (writeState == writePending)
        {
            value = newValue; // the worker already started sends the newest value
            return true;
        }
        value = newValue;
        writeState = writePending;
    }
    if (vstartWorker (commandWrite))
        return true;
    VUtility::VlogMessage (1, "VDSPProxy->VupdateNetwork: Cannot get processor.");
    return false;
}

bool VDSPProxy::VsetProxyValue (const juce::var& newValue)
{
    {
        const juce::ScopedLock sl (valueLock);
        if (dspProxySameValue (value, newValue))
            return true;
        if (writeState == writeApplying)
        {
            value = newValue; // the announcement in progress covers it
            return true;
        }
        if (writeState != writeIdle)
            return true; // a user's write is pending or in flight and wins
        value = newValue;
        writeState = writeApplying;
    }
    VsendProxyChangeMessage();
    const juce::ScopedLock sl (valueLock);
    if (writeState == writeApplying)
        writeState = writeIdle;
    return true;
}

void VDSPProxy::VobtainDSPWriteCommandString (const juce::var&, juce::String& text)
{
    VUtility::VlogMessage (1, "VDSPProxy::VobtainDSPWriteCommandString: obtain string method not defined yet!");
    text.clear();
}

void VDSPProxy::VobtainDSPReadCommandString (juce::String& text)
{
    VUtility::VlogMessage (1, "VDSPProxy::VobtainDSPReadCommandString: obtain string method not defined yet!");
    text.clear();
}

bool VDSPProxy::VreadProxyDSPValueFromNetwork()
{
    ++readRequests;
    if (vstartWorker (commandRead))
        return true;
    VUtility::VlogMessage (1, "VDSPProxy->VreadProxyDSPValueFromNetwork: Cannot get processor.");
    return false;
}

juce::var VDSPProxy::VgetProxyValue() const
{
    const juce::ScopedLock sl (valueLock);
    return value;
}

int32_t VDSPProxy::VgetWriteState() const
{
    const juce::ScopedLock sl (valueLock);
    return writeState;
}

void VDSPProxy::VmarkValueValid()
{
    if (! valueValid.exchange (true))
        VsendProxyChangeMessage();
}

//==============================================================================
void VDSPProxy::vwaitForSendSlot()
{
    auto& clock = vclock();
    const auto delay = sendDelay.load();
    const int period = delay > minimumSpacingMs ? delay : minimumSpacingMs;
    // With a last send at 1000 and a period of 100, a call at 1099 sleeps the full 100 and a call
    // at 1100 goes straight on.
    if (lastSendTime.load() + period > clock.VgetMilliseconds())
        clock.Vsleep (period);
    lastSendTime = clock.VgetMilliseconds();
}

bool VDSPProxy::vtakePendingValue (juce::var& out)
{
    const juce::ScopedLock sl (valueLock);
    // Two workers cannot send the same value: the first moves the state to in flight, and the
    // second finds nothing pending.
    if (writeState != writePending)
        return false;
    out = value;
    writeState = writeInFlight;
    return true;
}

bool VDSPProxy::vfinishWrite()
{
    {
        const juce::ScopedLock sl (valueLock);
        // A pending state here means that a newer value was queued during the send. It must stay
        // pending, or the worker started for it would find nothing to take.
        if (writeState != writeInFlight && writeState != writeIdle)
            return false;
        writeState = writeIdle;
    }
    VsendProxyChangeMessage();
    return true;
}

void VDSPProxy::vpauseAndFinishWrite()
{
    // The state stays in flight during the pause, so VsetProxyValue still drops what the device
    // reports in that time.
    vclock().Vsleep (afterSendPauseMs);
    vfinishWrite();
}

void VDSPProxy::vcompleteRead (const juce::var& readValue, bool setOnline)
{
    // The value is applied before the valid flag goes up, so a listener woken by the flag finds
    // the new value. The closing vfinishWrite also accepts the idle state, so it announces the
    // read even when the value was equal.
    VsetProxyValue (readValue);
    if (setOnline)
        VsetProxyOnlineFlag (true);
    VmarkValueValid();
    vfinishWrite();
}

void VDSPProxy::vsetParameter (std::unique_ptr<VDSPParameterID> parameter)
{
    // The previous copy is deleted here, so a pointer obtained earlier from VgetParameterID must
    // not be used afterwards.
    parameterID = std::move (parameter);
}
