/*
 * Holds a parameter's value for several threads: the values sit behind one lock, while flags and
 * counters are atomics that need none. A value from the device enters through VsetProxyValue,
 * which notifies listeners when it differs. A user's value enters through VupdateNetwork, which
 * stores it and counts a request without notifying.
 */
#include "devices/VDSPProxy.h"

#include "core/VLog.h"
#include "devices/VDSPProxyManager.h"
#include "model/params/VDSPPeloraParameterID.h"

VDSPProxy::VDSPProxy (std::unique_ptr<VDSPParameterID> parameter) : parameterID (std::move (parameter)) {}

VDSPProxy::~VDSPProxy() = default;

juce::var VDSPProxy::VgetProxyValue() const
{
    const juce::ScopedLock sl (valueLock);
    return value;
}

bool VDSPProxy::VsetProxyValue (const juce::var& newValue)
{
    bool changed = false;
    {
        const juce::ScopedLock sl (valueLock);
        changed = ! (value == newValue);
        value = newValue;
    }
    // Sent after the lock is released, so notifying does not hold up other users of the value.
    if (changed)
        sendChangeMessage();
    return true;
}

bool VDSPProxy::VsetProxyOnlineFlag (bool newOnline)
{
    // The exchange returns the old flag in one step, so of two threads setting the same new state
    // only one reports the change.
    if (online.exchange (newOnline) == newOnline)
        return false;
    if (! newOnline)
        valueValid = false;
    sendChangeMessage();
    return true;
}

void VDSPProxy::VaddProxyUser() noexcept
{
    ++users;
}

void VDSPProxy::VremoveProxyUser() noexcept
{
    auto current = users.load();
    // A failed exchange reloads the current count, and the loop tries again. Afterwards it holds
    // the count before removal: 2 raises no flag, 1 does, and so does 0, where nothing was
    // removed.
    while (current > 0 && ! users.compare_exchange_weak (current, current - 1))
    {
    }
    if (current <= 1)
        VDSPProxyManager::VraiseReleaseFlag();
}

//==============================================================================
bool VDSPProxy::VupdateNetwork (const juce::var& newValue, bool force)
{
    {
        const juce::ScopedLock sl (valueLock);
        // The type is compared too, because an integer 1 equals a double 1.0 but still counts as a
        // new value here.
        if (! force && value == newValue && value.hasSameTypeAs (newValue))
            return true;
        value = newValue;
        lastWrittenValue = newValue;
        lastWriteForced = force;
        ++writeRequests;
    }
    return true;
}

bool VDSPProxy::VupdateNetworkDelayed (const juce::var& newValue, bool force, int32_t delay)
{
    // The delay is kept even if the value turns out to be unchanged.
    VsetSendDelay (delay);
    return VupdateNetwork (newValue, force);
}

void VDSPProxy::VsetSendDelay (int32_t delay) noexcept
{
    sendDelay = (delay >= 100 && delay <= 2000) ? delay : -1;
}

bool VDSPProxy::VreadProxyDSPValueFromNetwork()
{
    ++readRequests;
    return true;
}

bool VDSPProxy::VisSubscribable() const
{
    auto* firstParty = dynamic_cast<const VDSPPeloraParameterID*> (parameterID.get());
    // A missing or differently typed parameter fails the cast and is not subscribable.
    return firstParty != nullptr && firstParty->VgetDSPType() == 1
        && (firstParty->VgetModuleType() == 1 || firstParty->VgetModuleType() == 9);
}

void VDSPProxy::VenableProxyMeterReading (bool on)
{
    if (! VisSubscribable())
        return;
    if (on)
    {
        ++subscriptions;
        return;
    }
    auto current = subscriptions.load();
    while (current > 0 && ! subscriptions.compare_exchange_weak (current, current - 1))
    {
    }
}

void VDSPProxy::VobtainDSPReadCommandString (juce::String& text)
{
    VUtility::VlogMessage (1, "VDSPProxy::VobtainDSPReadCommandString: obtain string method not defined yet!");
    text.clear();
}

void VDSPProxy::VobtainDSPWriteCommandString (const juce::var&, juce::String& text)
{
    VUtility::VlogMessage (1, "VDSPProxy::VobtainDSPWriteCommandString: obtain string method not defined yet!");
    text.clear();
}

juce::var VDSPProxy::VgetLastWrittenValue() const
{
    const juce::ScopedLock sl (valueLock);
    return lastWrittenValue;
}
