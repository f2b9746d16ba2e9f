#include "devices/VDSPProxy.h"

#include "model/params/VDSPParameterID.h"

VDSPProxy::VDSPProxy (std::unique_ptr<VDSPParameterID> parameter) : parameterID (std::move (parameter)) {}

VDSPProxy::~VDSPProxy() = default;

juce::var VDSPProxy::VgetProxyValue() const
{
    const juce::ScopedLock sl (valueLock);
    return value;
}

bool VDSPProxy::VsetProxyValue (const juce::var& newValue)
{
    const juce::ScopedLock sl (valueLock);
    value = newValue;
    return true;
}

bool VDSPProxy::VsetProxyOnlineFlag (bool newOnline)
{
    if (online.exchange (newOnline) == newOnline)
        return false;
    if (! newOnline)
        valueValid = false;
    return true;
}

void VDSPProxy::VaddProxyUser() noexcept
{
    ++users;
}

void VDSPProxy::VremoveProxyUser() noexcept
{
    auto current = users.load();
    while (current > 0 && ! users.compare_exchange_weak (current, current - 1))
    {
    }
}
