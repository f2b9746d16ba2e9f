#pragma once

#include "core/VLuaSandbox.h"
#include "lua/VLuaDeviceDriverListener.h"
#include "model/definitions/VLuaDeviceDriverDefinition.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

/**
    Helpers of the Lua driver tests: a driver definition holding a script, clocks for
    the script budget, and a listener that records what processors report.
*/

/** A driver (ID 4500001) running the script, with parameters of those names. */
inline std::shared_ptr<const VLuaDeviceDriverDefinition> VmakeLuaDriver (const juce::String& script,
                                                                         const juce::StringArray& parameterNames = {})
{
    auto driver = std::make_shared<VLuaDeviceDriverDefinition>();
    driver->VsetDefinitionID (4500001);
    driver->VsetLuaScript (script);
    driver->VclearParameters();
    for (const auto& name : parameterNames)
    {
        int index = 0;
        driver->VaddParameter (index)->VsetName (name);
    }
    return driver;
}

/** Script limits whose clock moves 1 ms each time it is read, so a budget of N ms
    ends after N looks at the clock, however fast the machine. */
inline VLuaSandbox::Limits VsteppingScriptLimits (int budgetMs)
{
    auto now = std::make_shared<std::atomic<juce::int64>> (0);
    VLuaSandbox::Limits limits;
    limits.budgetMs = budgetMs;
    limits.clock = [now] { return now->fetch_add (1); };
    return limits;
}

/** Records every report, optionally naming itself in a shared order log. */
class VRecordingDriverListener : public VLuaDeviceDriverListener
{
public:
    explicit VRecordingDriverListener (juce::String nameToLog = {}, juce::StringArray* orderLog = nullptr)
        : name (std::move (nameToLog)), order (orderLog) {}

    void VLuaDeviceDriverDataUpdated (VDSPGenericParameterID*, const juce::var& value, bool create) override
    {
        const juce::ScopedLock sl (lock);
        updates.add (value.toString() + (create ? " create" : ""));
    }

    void VLuaDeviceDriverDataGetState (VDSPGenericParameterID*, juce::var& value) override
    {
        value = stateValue;
    }

    void VLuaDeviceDriverConsoleUpdated (const juce::String& text) override
    {
        const juce::ScopedLock sl (lock);
        consoles.add (text);
        if (order != nullptr)
            order->add (name);
        if (onConsole)
            onConsole();
    }

    juce::StringArray VgetConsoles() const
    {
        const juce::ScopedLock sl (lock);
        return consoles;
    }

    juce::String VgetLastConsole() const
    {
        const juce::ScopedLock sl (lock);
        return consoles.isEmpty() ? juce::String() : consoles[consoles.size() - 1];
    }

    juce::var stateValue;
    std::function<void()> onConsole;

private:
    juce::CriticalSection lock;
    juce::StringArray consoles, updates;
    juce::String name;
    juce::StringArray* order;
};
