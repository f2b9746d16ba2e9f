/*
 * Keeps a table of back-offs by device ID and address, so a device that made no proxy is not asked
 * again at each heartbeat. `Vnote` extends an entry's wait, `VbacksOff` consults it and `Vforget`
 * drops what is kept for the ID. One spin lock guards the table.
 */
#include "devices/marwen/VNoProxyAnswers.h"

VNoProxyAnswers::VNoProxyAnswers (Options toUse)
    : options (std::move (toUse))
    , entries (options.maximumEntries)
{
}

VBackOff::Key VNoProxyAnswers::vkey (uint64_t deviceID, uint32_t address)
{
    // Each an ID's own at its address.
    return { deviceID, juce::String ((juce::int64) address), 0 };
}

void VNoProxyAnswers::Vnote (uint64_t deviceID, uint32_t address, const juce::String& undefinedModel, int64_t now,
                             bool refusedPlace)
{
    // With the default options a refused place waits 10000, 20000, 40000 and then 60000 ms, where
    // another answer would go on to 80000.
    const VBackOff::Steps steps { options.firstBackOffMs, refusedPlace ? juce::jmin (options.longestBackOffMs, options.refusedLongestBackOffMs)
                                                                       : options.longestBackOffMs };
    const juce::SpinLock::ScopedLockType sl (lock);
    auto& entry = entries.Vuse (vkey (deviceID, address));
    entry.backOff.Vfail (now, steps);
    entry.extra.model = undefinedModel;
}

void VNoProxyAnswers::Vforget (uint64_t deviceID)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    entries.VforgetDevice (deviceID);
}

bool VNoProxyAnswers::VbacksOff (uint64_t deviceID, uint32_t address, int64_t now)
{
    const auto key = vkey (deviceID, address);
    juce::String model;
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        const auto* found = entries.Vfind (key);
        if (found == nullptr || ! found->backOff.VholdsAt (now))
            return false;
        // Copied, because the entry may change or go once the lock is released for
        // `hasDefinition`.
        model = found->extra.model;
    }
    if (model.isEmpty() || ! options.hasDefinition || ! options.hasDefinition (model))
        return true;
    // Its definition came meanwhile: it is asked at once, and starts afresh.
    const juce::SpinLock::ScopedLockType sl (lock);
    // Removed by its key, since `found` may no longer be valid after the unlocked call.
    entries.Vforget (key);
    return false;
}

int VNoProxyAnswers::VgetCount() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return entries.VgetCount();
}
