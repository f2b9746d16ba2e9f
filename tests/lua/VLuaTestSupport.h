#pragma once

#include "core/VLuaSandbox.h"
#include "lua/VLuaDeviceDriverListener.h"
#include "lua/VLuaDeviceDriverProcessor.h"
#include "model/definitions/VLuaDeviceDriverDefinition.h"
#include "protocols/VDSPGenericParameterID.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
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

/** Script lines that let a test run Lua in a driver's state, under its lock, with the
    processor ID in `P`: a value written to the driver object "eval" is run as a chunk
    and its results come back as one console line, "= " and the results separated by
    commas, strings quoted with %q. Append the callbacks a test needs. */
inline juce::String VevaluatingDriverScript (const juce::String& moreScript = {})
{
    return juce::String (R"(
        function LuaDriverInitialization (id) P = id end
        function LuaUIUpdatedCallback (name, code)
            if name ~= "eval" then error ("ui " .. name .. " " .. code, 0) end
            local results = table.pack (assert (load (code)) ())
            local parts = {}
            for i = 1, results.n do
                local v = results[i]
                if type (v) == "string" then v = string.format ("%q", v) end
                parts[#parts + 1] = tostring (v)
            end
            error ("= " .. table.concat (parts, ","), 0)
        end
    )") + moreScript;
}

/** Runs the chunk through `VevaluatingDriverScript`'s entry; returns what the console
    gained meanwhile (the console is emptied first). */
inline juce::String VevaluateInDriver (VLuaDeviceDriverProcessor& processor, const juce::String& code)
{
    VDSPGenericParameterID identifier;
    identifier.VaddKeyAttributeString ("eval");
    // A processor whose own thread runs takes its entries there: the start first.
    processor.VwaitForOwnThread (10000);
    processor.VclearConsoleText();
    processor.VuiUpdated (&identifier, juce::var (code));
    processor.VwaitForOwnThread (10000);
    return processor.VgetConsoleText();
}
