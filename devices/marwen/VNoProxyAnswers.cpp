#include "devices/marwen/VNoProxyAnswers.h"

VNoProxyAnswers::VNoProxyAnswers (Options toUse)
    : options (std::move (toUse))
{
}

void VNoProxyAnswers::Vnote (uint64_t deviceID, uint32_t address, const juce::String& undefinedModel, int64_t now,
                             bool refusedPlace)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    const Key key { deviceID, address };
    auto found = entries.find (key);
    if (found == entries.end())
    {
        if ((int) entries.size() >= juce::jmax (1, options.maximumEntries))
        {
            entries.erase (order.front());
            order.pop_front();
        }
        found = entries.emplace (key, Entry { -1, 0, {}, order.insert (order.end(), key) }).first;
    }
    else
    {
        order.splice (order.end(), order, found->second.noted);
    }
    auto& entry = found->second;
    entry.steps = juce::jmin (entry.steps + 1, 30);
    const int64_t longest = juce::jmax (0, refusedPlace ? juce::jmin (options.longestBackOffMs, options.refusedLongestBackOffMs)
                                                        : options.longestBackOffMs);
    int64_t backOff = juce::jmax (0, options.firstBackOffMs);
    for (int step = 0; step < entry.steps && backOff < longest; ++step)
        backOff *= 2;
    entry.dueAt = now + juce::jmin (backOff, longest);
    entry.undefinedModel = undefinedModel;
}

void VNoProxyAnswers::Vforget (uint64_t deviceID)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    for (auto it = entries.lower_bound ({ deviceID, 0 }); it != entries.end() && it->first.first == deviceID;)
    {
        order.erase (it->second.noted);
        it = entries.erase (it);
    }
}

bool VNoProxyAnswers::VbacksOff (uint64_t deviceID, uint32_t address, int64_t now)
{
    const Key key { deviceID, address };
    juce::String model;
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        const auto found = entries.find (key);
        if (found == entries.end() || now >= found->second.dueAt)
            return false;
        model = found->second.undefinedModel;
    }
    if (model.isEmpty() || ! options.hasDefinition || ! options.hasDefinition (model))
        return true;
    // Its definition came meanwhile: it is asked at once, and starts afresh.
    const juce::SpinLock::ScopedLockType sl (lock);
    const auto found = entries.find (key);
    if (found != entries.end())
    {
        order.erase (found->second.noted);
        entries.erase (found);
    }
    return false;
}

int VNoProxyAnswers::VgetCount() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return (int) entries.size();
}
