/*
 * Keeps one Lua driver processor per device address and passes the processors' reports on to the
 * application's listeners. Registration builds a processor, enters it in an address map and an ID
 * map and starts its script on its own thread. Removal takes it out of both maps under the lock,
 * then stops it with the lock released. The manager is itself the listener of every processor it
 * registers, and its callbacks arrive on script threads without taking that lock. A single shared
 * instance is created on demand and has to be deleted explicitly.
 */
#include "lua/VLuaDeviceDriverManager.h"

#include "core/VAddressUtil.h"
#include "lua/VLuaDeviceDriverProcessor.h"
#include "net/VListenerCalls.h"

#include <vector>

std::atomic<bool> VLuaDeviceDriverManager::onlineTestMode { false };
std::atomic<bool> VLuaDeviceDriverManager::luaDebugLogging { false };

namespace
{
// A function-local static is constructed on first use, so the lock is ready even if another static
// object asks for the instance during start-up.
juce::CriticalSection& instanceLock()
{
    static juce::CriticalSection lock;
    return lock;
}

VLuaDeviceDriverManager* instance = nullptr;

// Applies to each processor in turn, so removing several that do not respond can take a multiple
// of these 10 seconds.
constexpr int processorStopTimeoutMs = 10000;

/** The address key: first octet highest; 0 for a text that is no address. */
uint32_t vaddressKey (const juce::String& deviceIP)
{
    uint32_t key = 0;
    if (! VUtility::VparseIPAddress (deviceIP, key))
        return 0;
    return key;
}
} // namespace

//==============================================================================
VLuaDeviceDriverManager* VLuaDeviceDriverManager::VgetInstance()
{
    const juce::ScopedLock sl (instanceLock());
    if (instance == nullptr)
        instance = new VLuaDeviceDriverManager();
    return instance;
}

// Unlike VgetInstance this never creates the manager: it returns null before the first creation
// and after deletion. The pointer carries no ownership and must not be used once VdeleteInstance
// has run.
VLuaDeviceDriverManager* VLuaDeviceDriverManager::VfindInstance()
{
    const juce::ScopedLock sl (instanceLock());
    return instance;
}

void VLuaDeviceDriverManager::VdeleteInstance()
{
    VLuaDeviceDriverManager* manager = nullptr;
    {
        const juce::ScopedLock sl (instanceLock());
        manager = instance;
        // Clearing the pointer first means that no other thread can fetch the manager while it
        // shuts down. The slow stopping then happens outside the instance lock, so callers of
        // VfindInstance do not wait for it.
        instance = nullptr;
    }
    if (manager == nullptr)
        return;

    manager->VunregisterAllProcessors();
    delete manager;
}

VLuaDeviceDriverManager::VLuaDeviceDriverManager() = default;

VLuaDeviceDriverManager::~VLuaDeviceDriverManager()
{
    // After VdeleteInstance the maps are already empty and this stops nothing; it covers a manager
    // destroyed in another way.
    VunregisterAllProcessors();
}

//==============================================================================
bool VLuaDeviceDriverManager::VregisterProcessor (const juce::String& deviceIP,
                                                  std::shared_ptr<const VLuaDeviceDriverDefinition> driver,
                                                  const VDeviceGenericParameterID* parameterValues,
                                                  juce::String& errorText)
{
    const juce::ScopedLock sl (lock);
    const uint32_t key = vaddressKey (deviceIP);
    // Key 0 is refused here, so it never enters the map, and lookups with a text that is no
    // address find nothing. Such a text gets the same error as a duplicate.
    if (key == 0 || processorsByAddress.count (key) != 0)
    {
        errorText = "Device Driver already registered for IP address : " + deviceIP;
        return false;
    }

    auto processor = std::make_shared<VLuaDeviceDriverProcessor> (deviceIP, std::move (driver), parameterValues,
                                                                  scriptLimits);
    // The listener is attached before the thread starts, so that the script's first reports are
    // not lost.
    processor->VaddListener (this);
    const uint32_t processorID = processorIDs.VallocateHandle (processor.get());
    // Both maps share ownership of the same processor, so every removal has to clear both entries.
    processorsByAddress[key] = processor;
    processorsByID[processorID] = processor;
    // The script starts on the processor's own thread: no script runs under this
    // lock, nor on the caller's thread (the message thread for the editor and the
    // project).
    processor->startThread();
    processor->VstartDriverScriptOnOwnThread ((int) processorID);
    return true;
}

bool VLuaDeviceDriverManager::VunregisterProcessor (const juce::String& deviceIP, juce::String& errorText)
{
    ProcessorPtr processor;
    {
        const juce::ScopedLock sl (lock);
        const uint32_t key = vaddressKey (deviceIP);
        const auto found = key != 0 ? processorsByAddress.find (key) : processorsByAddress.end();
        if (found == processorsByAddress.end())
        {
            errorText = "Cannot find Lua processor for IP address : " + deviceIP;
            return false;
        }

        // This copy keeps the processor alive once both map entries are gone, so that it can still
        // be stopped below.
        processor = found->second;
        processorsByAddress.erase (found);
        if (processor == nullptr)
        {
            errorText = "Processor is nullptr for IP address : " + deviceIP;
            return false;
        }

        const auto processorID = (uint32_t) processor->VgetProcessorID();
        processorsByID.erase (processorID);
        // The lock ends here because stopping may wait for a running script. If that script's
        // listener looked up a processor while the lock was held, each side would wait for the
        // other.
        processorIDs.VreleaseHandle (processorID);
    }

    vstopProcessor (processor);
    return true;
}

bool VLuaDeviceDriverManager::VunregisterAllProcessors()
{
    std::vector<ProcessorPtr> processors;
    {
        const juce::ScopedLock sl (lock);
        // Takes the processors out of the map under the lock and releases their IDs, so they can
        // be stopped afterwards without it. Null entries have nothing to stop and are dropped by
        // the clear.
        for (auto& entry : processorsByAddress)
        {
            if (entry.second != nullptr)
            {
                processorIDs.VreleaseHandle ((uint32_t) entry.second->VgetProcessorID());
                processors.push_back (std::move (entry.second));
            }
        }
        processorsByAddress.clear();
        processorsByID.clear();
        // The flag is shared by the whole class and is switched off only here, not when a single
        // processor is removed.
        onlineTestMode = false;
    }

    for (auto& processor : processors)
        vstopProcessor (processor);
    return true;
}

// Call it without holding the manager's lock, and never from the processor's own thread, since
// stopThread would then wait for its caller. A listener must therefore not unregister the
// processor that is just calling it.
void VLuaDeviceDriverManager::vstopProcessor (const ProcessorPtr& processor)
{
    processor->VstopDriver();
    // After the timeout JUCE ends the thread by force, so this wait is bounded.
    processor->stopThread (processorStopTimeoutMs);
    processor->VremoveListener (this);
    // A script call that began before the stop ends within its budget; once it has,
    // the stopped processor calls no listener of ours again.
    const juce::ScopedLock waitForScript (processor->VgetLock());
}

//==============================================================================
VLuaDeviceDriverManager::ProcessorPtr VLuaDeviceDriverManager::VgetProcessor (const juce::String& deviceIP) const
{
    const juce::ScopedLock sl (lock);
    const auto found = processorsByAddress.find (vaddressKey (deviceIP));
    // The shared pointer keeps the processor object alive for the caller even if it is
    // unregistered meanwhile, but by then it may already be stopped.
    return found != processorsByAddress.end() ? found->second : nullptr;
}

VLuaDeviceDriverManager::ProcessorPtr VLuaDeviceDriverManager::VgetProcessorByID (int processorID) const
{
    const juce::ScopedLock sl (lock);
    const auto found = processorsByID.find ((uint32_t) processorID);
    return found != processorsByID.end() ? found->second : nullptr;
}

int VLuaDeviceDriverManager::VgetNumProcessors() const
{
    const juce::ScopedLock sl (lock);
    return (int) processorsByAddress.size();
}

void VLuaDeviceDriverManager::VsetScriptLimits (VLuaSandbox::Limits limits)
{
    // VregisterProcessor reads the limits under the same lock, so it cannot see a half-replaced
    // set.
    const juce::ScopedLock sl (lock);
    scriptLimits = std::move (limits);
}

//==============================================================================
void VLuaDeviceDriverManager::VaddListener (VLuaDeviceDriverListener* listener)
{
    // A listener added twice is held once, so it gets each report once and a single removal is
    // enough.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void VLuaDeviceDriverManager::VremoveListener (VLuaDeviceDriverListener* listener)
{
    VUtility::VremoveListener (listeners, listener);
}

// Runs on the reporting script's thread while that processor's lock is held, so a slow listener
// holds up the script.
void VLuaDeviceDriverManager::VLuaDeviceDriverDataUpdated (VDSPGenericParameterID* identifier, const juce::var& value,
                                                           bool create)
{
    VUtility::VcallListenersNewestFirst (listeners, [&] (VLuaDeviceDriverListener& listener)
                                         { listener.VLuaDeviceDriverDataUpdated (identifier, value, create); });
}

void VLuaDeviceDriverManager::VLuaDeviceDriverDataGetState (VDSPGenericParameterID* identifier, juce::var& value)
{
    // The value travels by reference, so what a listener writes into it goes back to the asking
    // script.
    VUtility::VcallListenersNewestFirst (listeners, [&] (VLuaDeviceDriverListener& listener)
                                         { listener.VLuaDeviceDriverDataGetState (identifier, value); });
}

void VLuaDeviceDriverManager::VLuaDeviceDriverConsoleUpdated (const juce::String& consoleText)
{
    VUtility::VcallListenersNewestFirst (listeners, [&] (VLuaDeviceDriverListener& listener)
                                         { listener.VLuaDeviceDriverConsoleUpdated (consoleText); });
}
