#pragma once

#include "model/ids/VUnique32BitID.h"
#include "core/VLuaSandbox.h"
#include "lua/VLuaDeviceDriverListener.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <unordered_map>

class VDeviceGenericParameterID;
class VLuaDeviceDriverDefinition;
class VLuaDeviceDriverProcessor;

/**
    The one registry of running Lua driver processors: one per driven device, keyed
    by its IPv4 address and by a processor ID (from 1, freed IDs first). It creates,
    starts, finds, stops and releases processors, and passes their events on to the
    application's listeners, last added first.

    Ownership: processors are shared. The manager holds each while it is registered;
    `VgetProcessor` hands out a share, so a caller (a control's value on a proxy
    thread) keeps its processor alive for its call even when the processor is
    unregistered meanwhile; a processor is deleted when its last holder lets go.

    Locks: registration, removal and look-ups run under the manager's lock, and
    registration runs the script's start under it too (the manager's lock before a
    processor's lock). A processor leaves the maps under the lock and is stopped once
    the lock is released, so a script still running can finish. Callers of
    `VgetProcessor` hold no lock of their own. Listener forwarding takes no lock.

    The console echo flag and the Lua debug logging flag are process-wide.
*/
class VLuaDeviceDriverManager : public VLuaDeviceDriverListener
{
public:
    using ProcessorPtr = std::shared_ptr<VLuaDeviceDriverProcessor>;

    /** The process's manager, created on first call. */
    static VLuaDeviceDriverManager* VgetInstance();
    /** The process's manager when it exists, else null (creates none). */
    static VLuaDeviceDriverManager* VfindInstance();
    /** Unregisters every processor and deletes the process's manager; the next
        `VgetInstance` makes a new one. Nothing when none exists. */
    static void VdeleteInstance();

    VLuaDeviceDriverManager();
    ~VLuaDeviceDriverManager() override;

    //==============================================================================
    /** Creates a processor for the device address, registers it and starts its script
        (which runs its initialisation before this returns). False, with "Device Driver
        already registered for IP address : " + the text, when the text is not an
        address, is 0.0.0.0 or already has a processor. A script that fails to load or
        start still leaves the processor registered; the failure is in its console. */
    bool VregisterProcessor (const juce::String& deviceIP, std::shared_ptr<const VLuaDeviceDriverDefinition> driver,
                             const VDeviceGenericParameterID* parameterValues, juce::String& errorText);

    /** Stops and releases the processor of the address. False, with "Cannot find Lua
        processor for IP address : " + the text, when there is none. */
    bool VunregisterProcessor (const juce::String& deviceIP, juce::String& errorText);

    /** Stops and releases every processor and clears the console echo flag; true. */
    bool VunregisterAllProcessors();

    /** The processor of the address, or null (also for a text that is no address). */
    ProcessorPtr VgetProcessor (const juce::String& deviceIP) const;
    /** The processor with that ID, or null. */
    ProcessorPtr VgetProcessorByID (int processorID) const;
    int VgetNumProcessors() const;

    /** Adds a listener once (null ignored); removes one. */
    void VaddListener (VLuaDeviceDriverListener* listener);
    void VremoveListener (VLuaDeviceDriverListener* listener);

    /** The limits of the scripts of processors registered from now on (tests shorten
        the budget). */
    void VsetScriptLimits (VLuaSandbox::Limits limits);

    //==============================================================================
    /** While set, scripts' log texts are appended to their processor's console (the
        driver editor's online test). */
    static void VsetOnlineTestMode (bool on) noexcept   { onlineTestMode = on; }
    static bool VisOnlineTestMode() noexcept            { return onlineTestMode.load(); }
    /** While set, scripts' log texts also go to the application log. */
    static void VsetLuaDebugLogging (bool on) noexcept  { luaDebugLogging = on; }
    static bool VisLuaDebugLogging() noexcept           { return luaDebugLogging.load(); }

    //==============================================================================
    // Passed on to every listener, last added first.
    void VLuaDeviceDriverDataUpdated (VDSPGenericParameterID* identifier, const juce::var& value, bool create) override;
    void VLuaDeviceDriverDataGetState (VDSPGenericParameterID* identifier, juce::var& value) override;
    void VLuaDeviceDriverConsoleUpdated (const juce::String& consoleText) override;

private:
    void vstopProcessor (const ProcessorPtr& processor);

    mutable juce::CriticalSection lock;
    VUnique32BitID processorIDs;
    std::unordered_map<uint32_t, ProcessorPtr> processorsByAddress;
    std::unordered_map<uint32_t, ProcessorPtr> processorsByID;
    juce::Array<VLuaDeviceDriverListener*, juce::CriticalSection> listeners;
    VLuaSandbox::Limits scriptLimits;

    static std::atomic<bool> onlineTestMode;
    static std::atomic<bool> luaDebugLogging;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VLuaDeviceDriverManager)
};
