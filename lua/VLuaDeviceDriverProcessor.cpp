/*
 * Runs one device's Lua driver script in a sandbox and connects it with sockets, web requests, a
 * timer, the user interface and a console. Calls from the script enter at `VrunScriptFunction`,
 * which unpacks the arguments and passes them to the matching operation; network, timer and
 * interface events go the other way, through `vcallCallback`, which enters one script function at
 * a time under the processor lock. The script knows its servers and clients by integer handles,
 * whose maps are guarded by the network lock. Script entries run either on the thread that brings
 * them or as jobs on the driver's own thread. A stop sets the stop flag first and only then
 * empties the maps, because setups test that flag under the network lock.
 */
#include "lua/VLuaDeviceDriverProcessor.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VUTF8.h"
#include "lua/VLuaDeviceDriverManager.h"
#include "lua/VLuaScriptInterface.h"
#include "model/definitions/VLuaDeviceDriverDefinition.h"
#include "net/VTCPLuaClient.h"
#include "net/VTCPLuaServer.h"
#include "net/VUDPClient.h"
#include "net/VUDPLuaServer.h"
#include "net/VURLClientConnection.h"
#include "net/VURLCurlClientConnection.h"
#include "protocols/VDSPGenericParameterID.h"

#include <algorithm>

namespace
{
// Lua strings are counted bytes, so the length is carried along and a zero byte inside a message
// does not end it.
std::string vbytesOf (const uint8_t* data, int length)
{
    // A negative length must not reach the cast below, where it would become a huge unsigned size.
    if (data == nullptr || length <= 0)
        return {};
    return std::string (reinterpret_cast<const char*> (data), (size_t) length);
}

// The script receives a JUCE text as its UTF-8 bytes; `vtextOf` is the way back.
std::string vbytesOf (const juce::String& text)
{
    return text.toStdString();
}

juce::String vtextOf (const std::string& bytes)
{
    return VUtility::VstringFromUTF8 (bytes.data(), bytes.size());
}

// An outcome without a message adds nothing, not even the line break, so the caller's prefix then
// stands alone in the console.
juce::String vmessageLine (const VLuaSandbox::Outcome& outcome)
{
    return outcome.hasMessage ? outcome.message + "\n" : juce::String();
}

// The longest waits, in milliseconds, for a thread to end: the first for the driver's own thread,
// the second for the thread of a TCP or UDP server.
constexpr int threadStopTimeoutMs = 10000;
constexpr int serverStopTimeoutMs = 120000;
constexpr int httpClosePauseMs = 30;   // lets a transfer's last pass see the stop

/** The object of the handle, or null with the console text of the case (followed by
    the handle): none in the map, or an entry without an object (which is removed).
    `take` removes the entry and frees its handle. */
template <typename Map>
typename Map::mapped_type vfindScriptObject (Map& objects, VUnique32BitID& handles, juce::CriticalSection& mapLock,
                                             int handle, const juce::String& notFoundText, const juce::String& nullText,
                                             bool take, VLuaDeviceDriverProcessor& processor)
{
    typename Map::mapped_type object;
    bool found = false;
    {
        // Look-up and removal share one hold of the lock, so of two closes of the same handle only
        // one gets the object and the other finds nothing.
        const juce::ScopedLock sl (mapLock);
        const auto entry = objects.find ((uint32_t) handle);
        if (entry != objects.end())
        {
            found = true;
            object = entry->second;
            if (object == nullptr || take)
            {
                // `object` already has its own share, so erasing the entry drops only the map's
                // share and no network object is destroyed while the map lock is held.
                objects.erase (entry);
                // The handle is freed in the same hold of the lock as the entry: it can be given
                // out again at once, and by then the map no longer holds anything under it.
                handles.VreleaseHandle ((uint32_t) handle);
            }
        }
    }
    // Written outside the map lock: the console calls the processor's listeners.
    if (! found)
        processor.VlogToConsole (notFoundText + juce::String (handle));
    else if (object == nullptr)
        processor.VlogToConsole (nullText + juce::String (handle));
    // The returned share keeps the object alive for the caller's operation, even if another thread
    // takes it out of the map meanwhile.
    return object;
}

/** The two texts of a TCP client operation. */
juce::String vtcpNotFound (const char* operation)
{
    return juce::String (operation) + ": Error cannot find client ID : ";
}

juce::String vtcpNull (const char* operation)
{
    return juce::String (operation) + ": Error detected null client object for client ID : ";
}

/** The object the script's handle names now, or null. */
template <typename Map>
const void* vopenScriptObject (const Map& objects, juce::CriticalSection& mapLock, uint32_t handle)
{
    // The result is an address to compare and not a share: the object may be gone once the lock is
    // released, so it must not be used through this pointer.
    const juce::ScopedLock sl (mapLock);
    const auto entry = objects.find (handle);
    return entry != objects.end() ? entry->second.get() : nullptr;
}

/** Whether an event may still reach the script once it holds the processor: the
    object its handle named when the event arrived is still open under that handle.
    Closed meanwhile, or another object opened since under the same (reused) handle:
    the event is dropped. So is an event whose handle named no object on arrival: its
    object was closed (or taken apart by a stop) while the event was on its way, and
    a handle given out again later would name another object. */
template <typename Map>
std::function<bool()> vstillOpen (const Map& objects, juce::CriticalSection& mapLock, uint32_t handle)
{
    // The address is noted on arrival and compared again later. If handle 3 named object A then
    // and names B when the script is free, the addresses differ and the test fails. The returned
    // function refers to the processor's own map and lock, so it must not outlive the processor.
    const auto* source = vopenScriptObject (objects, mapLock, handle);
    return [&objects, &mapLock, handle, source]
    {
        return source != nullptr && vopenScriptObject (objects, mapLock, handle) == source;
    };
}
} // namespace

//==============================================================================
VLuaDeviceDriverProcessor::VLuaDeviceDriverProcessor (const juce::String& ip,
                                                      std::shared_ptr<const VLuaDeviceDriverDefinition> driverToRun,
                                                      const VDeviceGenericParameterID* values,
                                                      VLuaSandbox::Limits limitsToUse)
    : juce::Thread ("LuaDriverProcessor"),
      deviceIP (ip),
      driver (std::move (driverToRun)),
      parameterValues (values != nullptr ? *values : VDeviceGenericParameterID()),
      limits (std::move (limitsToUse))
{
}

// Tears down in the order that lets waiting threads finish: stop flag and event first, then the
// timer, the network objects and the own thread, and last the sandbox, which by then has no entry
// left to come from them.
VLuaDeviceDriverProcessor::~VLuaDeviceDriverProcessor()
{
    stopFlag = true;
    stopEvent.signal();
    stopTimer();
    // Network threads may wait for the processor lock: close them before taking it.
    VcloseAllNetworkObjects();
    // A job still running on the own thread uses this object's members, so the thread has to end
    // before they are destroyed.
    stopThread (threadStopTimeoutMs);

    const juce::ScopedLock sl (lock);
    sandbox.reset();
}

//==============================================================================
void VLuaDeviceDriverProcessor::VstartDriverScript (int newProcessorID)
{
    vstartDriverScript (newProcessorID, false);
}

// Queues the start instead of running it, so it returns before the script has loaded. The thread
// need not run yet: the job stays in the queue until `run` takes it, which is how
// `VrestartWithScript` uses it.
void VLuaDeviceDriverProcessor::VstartDriverScriptOnOwnThread (int newProcessorID)
{
    processorID = newProcessorID;
    // The flag is cleared here and not in the job. A stop that arrives between this call and the
    // job sets it again, and the job then sees that it must not start; clearing it in the job
    // would lose that stop.
    stopFlag = false;
    stopEvent.reset();
    {
        const juce::ScopedLock sl (jobLock);
        // Remembered for `VrestartWithScript`, which starts the new script in the same way as the
        // last one.
        startsOnOwnThread = true;
    }
    // Set before the job is queued, so that from here on `vhandToOwnThread` lines up events of
    // other threads behind the start instead of letting them run ahead of it.
    startQueued = true;
    vqueue ([this, newProcessorID]
            {
                // A stop that came first leaves the driver stopped.
                if (! stopFlag.load())
                    vstartDriverScript (newProcessorID, true);
                // Cleared also when the start was skipped; otherwise events of network threads
                // would go on being sent to the queue.
                startQueued = false;
            });
}

// Builds a fresh sandbox, registers the host functions, loads the script, runs its top level and
// then calls its initialisation. A step that fails writes its reason to the console and ends the
// start there. The processor lock is held throughout, so an event on another thread waits until
// the initialisation is over; the lock can be taken again by the same thread, which the script's
// own calls rely on.
void VLuaDeviceDriverProcessor::vstartDriverScript (int newProcessorID, bool onOwnThread)
{
    const juce::ScopedLock sl (lock);
    processorID = newProcessorID;
    // A start on the own thread had its flag and event reset when it was queued; resetting them
    // again here would undo a stop made since then.
    if (! onOwnThread)
    {
        stopFlag = false;
        stopEvent.reset();
    }
    {
        const juce::ScopedLock cl (consoleLock);
        console.clear();
    }

    VlogToConsole (bannerText);
    VlogToConsole (" Lua Processor ID : " + juce::String (newProcessorID) + "\n");

    // A new script starts outside any reply callback, so `VURLJsonGet` begins with the last
    // blocking reply.
    inReply = false;
    sandbox.reset();
    // Stopping the driver ends a running entry at its next look at the clock.
    auto sandboxLimits = limits;
    // The test is set on a copy of the limits, so each restart wraps the given stop test once and
    // does not wrap the previous wrapper. The given test may be empty, hence the check before it
    // is called.
    sandboxLimits.stopRequested = [this, alsoAsked = limits.stopRequested]
    { return stopFlag.load() || (alsoAsked && alsoAsked()); };
    sandbox = std::make_unique<VLuaSandbox> (sandboxLimits);
    if (! sandbox->VisOpen())
    {
        VlogToConsole (loadErrorText + sandbox->VgetOpenError() + "\n");
        return;
    }

    // The functions have to be there before the chunk runs, because the script's top-level code
    // may already call them.
    const auto registered = VLuaScriptInterface::VregisterFunctions (*sandbox, *this);
    if (! registered.ok)
    {
        VlogToConsole (loadErrorText + vmessageLine (registered));
        sandbox->VclearStack();
        return;
    }

    // A script given to `VrestartWithScript` takes precedence over the driver's own. An empty one
    // does not count as given, so restarting with an empty text goes back to the driver's script.
    juce::String scriptText = scriptOverride;
    if (scriptText.isEmpty() && driver != nullptr)
        scriptText = driver->VgetLuaScript();

    // The chunk is named by its own text, as the script editor's users know it.
    const auto source = vbytesOf (scriptText);
    const auto loaded = sandbox->VloadText (source, source);
    if (! loaded.ok)
    {
        VlogToConsole (loadErrorText + vmessageLine (loaded));
        sandbox->VclearStack();
        return;
    }

    // Running the chunk is what defines the script's global functions, so it must come before the
    // call of the initialisation and before any callback can find its function.
    const auto ran = sandbox->VrunLoadedChunk();
    if (! ran.ok)
    {
        VlogToConsole (chunkErrorText + vmessageLine (ran));
        sandbox->VclearStack();
        return;
    }

    // The initialisation gets three arguments in this order: the processor ID as a number, the
    // device address as text and the table of parameter values.
    const auto initialised = sandbox->VcallGlobal ("LuaDriverInitialization",
                                                   { Value::Number (newProcessorID), Value::Text (vbytesOf (deviceIP)),
                                                     vbuildParameterTable() });
    if (! initialised.ok)
        VlogToConsole (initErrorText + vmessageLine (initialised));
    else
        // The console's listeners are told of the last line after a start on the own
        // thread (the caller could not read it on return); else they see it with the
        // next change.
        vappendToConsole (completeText, onOwnThread);
    // Each way out after the functions are registered empties the Lua stack, so values left by one
    // entry do not pile up under the next.
    sandbox->VclearStack();
}

// Makes the table the script's initialisation receives: the name at index i comes from the driver
// definition and the value from entry i of the parameter values, so both must list the parameters
// in the same order. A value that cannot be read is left out, and the script then finds nil under
// that name.
VLuaSandbox::Value VLuaDeviceDriverProcessor::vbuildParameterTable() const
{
    auto table = Value::Table();
    for (int i = 0; i < parameterValues.VgetEntryCount(); ++i)
    {
        const auto name = vbytesOf (driver != nullptr ? driver->VgetParameterName (i) : juce::String());
        switch (parameterValues.VgetTypeCode (i))
        {
            case VDeviceGenericParameterID::typeBinary:
            {
                const uint8_t* data = nullptr;
                int size = 0;
                // Binary values become Lua strings with their exact length, zero bytes included.
                if (parameterValues.VgetKeyAttributeBinary (i, data, size))
                    table.Vset (name, Value::Text (vbytesOf (data, size)));
                break;
            }
            case VDeviceGenericParameterID::typeDouble:
            {
                double number = 0;
                if (parameterValues.VgetKeyAttributeDouble (i, number))
                    table.Vset (name, Value::Number (number));
                break;
            }
            case VDeviceGenericParameterID::typeBoolean:
            {
                bool flag = false;
                if (parameterValues.VgetKeyAttributeBoolean (i, flag))
                    table.Vset (name, Value::Boolean (flag));
                break;
            }
            case VDeviceGenericParameterID::typeString:
            {
                juce::String text;
                if (parameterValues.VgetKeyAttributeString (i, text))
                    table.Vset (name, Value::Text (vbytesOf (text)));
                break;
            }
            default:
                break; // the integer kinds and float are not handed to the script
        }
    }
    return table;
}

// Replaces the running script: stops everything as `VstopDriver` does, waits for the own thread to
// end, and starts again under the same processor ID. It must be called from another thread than
// the driver's own, because it waits for that one to finish.
void VLuaDeviceDriverProcessor::VrestartWithScript (const juce::String& script)
{
    stopFlag = true;
    stopEvent.signal();
    stopTimer();
    VcloseAllNetworkObjects();
    stopThread (threadStopTimeoutMs);
    {
        // Taking the processor lock waits for an entry still running on another thread, so the
        // script text does not change during a start that reads it.
        const juce::ScopedLock sl (lock);
        scriptOverride = script;
    }
    bool ownThread = false;
    {
        const juce::ScopedLock sl (jobLock);
        // Jobs left in the queue were meant for the old script. Kept, they would run ahead of the
        // new start.
        jobs.clear();
        ownThread = startsOnOwnThread;
    }
    // The dropped jobs may have included a tick, which would have cleared this mark itself. Left
    // set, it would keep `timerCallback` from ever queuing a tick for the new script.
    tickQueued = false;
    if (! ownThread)
    {
        VstartDriverScript (processorID.load());
        return;
    }
    // The start is queued first: the thread takes it before it looks at the stop
    // flag, which the start clears.
    VstartDriverScriptOnOwnThread (processorID.load());
    startThread();
}

// Polls once a millisecond until the queue is empty and no job runs. A timeout of 0 still looks
// once. Jobs queued while the thread is not running are not taken, so the wait then ends in false;
// with an empty queue it returns true at once.
bool VLuaDeviceDriverProcessor::VwaitForOwnThread (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    for (;;)
    {
        {
            const juce::ScopedLock sl (jobLock);
            // Both are read under the job lock because `run` takes a job out and marks it running
            // in one hold of that lock; read separately, a job just taken could look finished.
            if (jobs.empty() && ! jobRunning)
                return true;
        }
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;
        juce::Thread::sleep (1);
    }
}

// True means the job was queued and the caller is done; false means the caller runs it itself. It
// is false without an own thread, when already on that thread, and for a network thread once the
// start has run. The message thread gets true whenever the own thread runs. A UDP message that
// arrives during the initialisation is therefore queued, while a later one enters the script on
// the server's thread.
bool VLuaDeviceDriverProcessor::vhandToOwnThread (std::function<void()> job)
{
    // An event of another thread that comes before the start has run waits for it
    // in the queue, behind the start.
    if (! isThreadRunning() || juce::Thread::getCurrentThread() == this
        || (! startQueued.load() && ! juce::MessageManager::existsAndIsCurrentThread()))
        return false;
    vqueue (std::move (job));
    return true;
}

void VLuaDeviceDriverProcessor::vqueue (std::function<void()> job)
{
    {
        const juce::ScopedLock sl (jobLock);
        jobs.push_back (std::move (job));
    }
    // Wakes `run` from its idle wait, so the job does not sit there for the rest of the pause.
    notify();
}

// Ends the driver's activity without taking the processor lock, so it can be called while a script
// entry runs. The sandbox stays in place; the stop flag is what keeps later events out of it.
void VLuaDeviceDriverProcessor::VstopDriver()
{
    // The flag goes first. Setups test it under the network lock, so once it is set nothing new
    // can enter the maps after they have been emptied. The event then ends a `VSleep` in progress.
    stopFlag = true;
    stopEvent.signal();
    stopTimer();
    VcloseAllNetworkObjects();
}

// Stops and releases the script's network objects by kind, then waits for those the script closed
// earlier. The stop flag should be set before the call, as the callers here do; otherwise a setup
// could fill the maps again straight after the swap.
void VLuaDeviceDriverProcessor::VcloseAllNetworkObjects()
{
    // Taken out under the map lock, stopped outside it: a network thread may be
    // waiting for the processor lock and must be able to finish.
    std::map<uint32_t, std::shared_ptr<VTCPLuaServer>> closingTCPServers;
    std::map<uint32_t, std::shared_ptr<VTCPLuaClient>> closingTCPClients;
    std::map<uint32_t, std::shared_ptr<VUDPLuaServer>> closingUDPServers;
    std::shared_ptr<VUDPClient> client;
    std::map<uint32_t, std::shared_ptr<VURLClientConnection>> closingURLClients;
    std::map<uint32_t, std::shared_ptr<VURLCurlClientConnection>> closingHTTPClients;
    {
        const juce::ScopedLock sl (networkLock);
        // Swapping empties the members within one hold of the lock, so a second call finds nothing
        // to stop, and a script still running gets "cannot find" for its old handles.
        closingURLClients.swap (urlClients);
        closingHTTPClients.swap (httpClients);
        closingTCPServers.swap (tcpServers);
        closingTCPClients.swap (tcpClients);
        closingUDPServers.swap (udpServers);
        client = std::move (udpClient);
    }

    // The network objects' threads are stopped before this processor goes, and a
    // call in flight may wait for the script lock its caller holds: leaving their
    // listener lists does not wait for such a call (here nor in the script's closes).
    for (auto& entry : closingTCPServers)
    {
        if (auto& server = entry.second)
        {
            // The listener leaves before the server stops, so connections that end because of the
            // stop are not reported to the script.
            server->VremoveLuaListener (this, false);
            server->VstopServer();
            server->stopThread (serverStopTimeoutMs);
            server.reset();
        }
        // The lock is taken for the release alone and not during the stop above, since a thread
        // being stopped may need it in a handler. The handle is freed after its object has been
        // stopped, so it cannot name a new object before then.
        const juce::ScopedLock sl (networkLock);
        tcpServerHandles.VreleaseHandle (entry.first);
    }

    for (auto& entry : closingTCPClients)
    {
        if (auto& tcpClient = entry.second)
        {
            tcpClient->VcloseAllConnections();
            tcpClient->VstopClient();
            tcpClient->VremoveListener (this, false);
            tcpClient.reset();
        }
        const juce::ScopedLock sl (networkLock);
        tcpClientHandles.VreleaseHandle (entry.first);
    }

    for (auto& entry : closingUDPServers)
    {
        if (auto& server = entry.second)
        {
            server->VremoveLuaListener (this, false);
            server->VstopServer();
            server->stopThread (serverStopTimeoutMs);
            server.reset();
        }
        const juce::ScopedLock sl (networkLock);
        udpServerHandles.VreleaseHandle (entry.first);
    }

    // There is a single UDP client for the whole processor, with no handle to release and no
    // listener to take off here.
    if (client != nullptr)
        client->VstopClient();

    for (auto& entry : closingURLClients)
    {
        if (auto& urlClient = entry.second)
        {
            urlClient->VstopConnection();
            urlClient->VremoveURLConnectionListener (this, false);
            urlClient.reset();   // cancels a request in hand, stops the thread
        }
        const juce::ScopedLock sl (networkLock);
        urlClientHandles.VreleaseHandle (entry.first);
    }

    for (auto& entry : closingHTTPClients)
    {
        if (auto& httpClient = entry.second)
        {
            httpClient->VstopConnection();
            httpClient->VremoveURLConnectionListener (this, false);
            // The pause is made for each client in turn, so closing three HTTP clients takes at
            // least 90 ms.
            juce::Thread::sleep (httpClosePauseMs);
            httpClient.reset();
        }
        const juce::ScopedLock sl (networkLock);
        httpClientHandles.VreleaseHandle (entry.first);
    }

    // Objects the script closed itself are no longer in the maps; their helper threads hold them.
    // Waiting for all of these threads means that no stop begun by this processor is still running
    // when the method returns.
    vjoinRetired (true);
}

// Runs the stop and release of a closed network object on a helper thread. A script closes objects
// while it holds the processor lock, and perhaps from a callback on the object's own thread;
// waiting there could block on a thread that needs the lock, or on itself.
void VLuaDeviceDriverProcessor::vretire (std::function<void()> stopAndDelete)
{
    // Finished helpers are collected on each new close, so the list does not grow with a script
    // that opens and closes often.
    vjoinRetired (false);
    // The helper and the list entry each hold a share of this mark, so it stays valid whichever of
    // the two goes first.
    auto done = std::make_shared<std::atomic<bool>> (false);
    std::thread thread ([job = std::move (stopAndDelete), done]
                        {
                            job();
                            // Set as the helper's last act, so joining a helper that shows it
                            // takes next to no time.
                            done->store (true);
                        });
    const juce::ScopedLock sl (networkLock);
    retiring.push_back ({ std::move (thread), std::move (done) });
}

// Collects helper threads: with `all` false only those whose work is done, so the call hardly
// waits; with `all` true every one in the list, however long its stop takes.
void VLuaDeviceDriverProcessor::vjoinRetired (bool all)
{
    std::vector<Retiring> joining;
    {
        const juce::ScopedLock sl (networkLock);
        for (auto it = retiring.begin(); it != retiring.end();)
        {
            if (all || it->done->load())
            {
                joining.push_back (std::move (*it));
                it = retiring.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }
    // The joins happen outside the network lock. A helper may be waiting for a network thread that
    // needs this lock in its handler, and holding it here would block all three.
    for (auto& entry : joining)
        if (entry.thread.joinable())
            entry.thread.join();
}

//==============================================================================
void VLuaDeviceDriverProcessor::VlogToConsole (const juce::String& text)
{
    vappendToConsole (text, true);
}

void VLuaDeviceDriverProcessor::VclearConsoleText()
{
    // The order lock is held over both steps, so no other text gets in between. Appending an empty
    // text changes nothing in the console but tells the listeners that it is now empty.
    const juce::ScopedLock sl (consoleOrderLock);
    {
        const juce::ScopedLock cl (consoleLock);
        console.clear();
    }
    vappendToConsole ({}, true);
}

juce::String VLuaDeviceDriverProcessor::VgetConsoleText() const
{
    const juce::ScopedLock cl (consoleLock);
    return console;
}

// The single way text gets into the console. The order lock is held during the listener calls,
// while the text's own lock covers only the change, so `VgetConsoleText` does not wait for a slow
// listener.
void VLuaDeviceDriverProcessor::vappendToConsole (const juce::String& text, bool notify)
{
    // Changes and their calls keep their order: the last call has the whole console.
    const juce::ScopedLock sl (consoleOrderLock);
    juce::String whole;
    {
        // What a script logs or raises is cut to the console's size, and the console
        // never stays past its limit, however much comes at once.
        const juce::ScopedLock cl (consoleLock);
        // An overlong text keeps its beginning. After the cut the console is at most twice its
        // limit long, before the trimming below.
        console += text.length() > consoleLimit ? text.substring (0, consoleLimit) : text;
        const int length = console.length();
        // The oldest text goes first, and at least `consoleTrim` characters at a time, so a full
        // console is not cut again for each new line. Were the limit 1000 and the trim 200, a
        // length of 1100 would drop max(200, 100) = 200 and leave 900; a length of 1900 would drop
        // max(200, 900) = 900 and leave 1000.
        if (length > consoleLimit)
            console = console.substring (juce::jmax (consoleTrim, length - consoleLimit));
        whole = console;
    }

    if (notify)
        vcallListeners ([&] (VLuaDeviceDriverListener& listener) { listener.VLuaDeviceDriverConsoleUpdated (whole); });
}

// Used for console, update and status calls alike. Each call is entered in `callsInFlight` while
// it lasts, which is what lets `VremoveListener` know when a listener can be let go.
void VLuaDeviceDriverProcessor::vcallListeners (const std::function<void (VLuaDeviceDriverListener&)>& call)
{
    // Newest first, over a copy: a listener may add or remove listeners (itself too)
    // during its call; one removed before its turn is skipped.
    std::vector<VLuaDeviceDriverListener*> snapshot;
    {
        const juce::ScopedLock sl (listeners.getLock());
        snapshot.assign (listeners.begin(), listeners.end());
    }
    const auto caller = juce::Thread::getCurrentThreadId();
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
    {
        {
            // Checking the membership and noting the call are one step under this lock. A removal
            // therefore either comes first and the listener is skipped, or it finds the noted call
            // and waits for it.
            const juce::ScopedLock sl (callLock);
            if (*it == nullptr || ! listeners.contains (*it))
                continue;
            callsInFlight.push_back ({ *it, caller });
        }
        // Made without the call lock, so the listener may add or remove listeners, or cause
        // further calls, from inside.
        call (**it);
        {
            const juce::ScopedLock sl (callLock);
            // Only one matching entry is erased. Nested calls to the same listener on the same
            // thread have an entry each, and the outer one must stay until the outer call returns.
            const auto entry = std::find (callsInFlight.begin(), callsInFlight.end(), std::make_pair (*it, caller));
            if (entry != callsInFlight.end())
                callsInFlight.erase (entry);
        }
        callEnded.signal();
    }
}

//==============================================================================
void VLuaDeviceDriverProcessor::VaddListener (VLuaDeviceDriverListener* listener)
{
    // A listener added twice is stored once, so one removal is enough to end its calls.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

// Returns once no other thread is inside a call to this listener. The caller must hold no lock
// that such a call may need, or both would wait for each other.
void VLuaDeviceDriverProcessor::VremoveListener (VLuaDeviceDriverListener* listener)
{
    listeners.removeFirstMatchingValue (listener);
    // A call to it that began on another thread before the removal ends before the
    // caller may free it; no call begins after it. Only calls to this listener are
    // waited for, and not one the caller itself is in (a listener leaving during its
    // call).
    const auto caller = juce::Thread::getCurrentThreadId();
    for (;;)
    {
        {
            const juce::ScopedLock sl (callLock);
            const bool inFlight = std::any_of (callsInFlight.begin(), callsInFlight.end(), [&] (const auto& entry)
                                               { return entry.first == listener && entry.second != caller; });
            if (! inFlight)
                return;
        }
        // The wait is bounded, so a signal taken by another remover, or one meant for another
        // listener's call, costs no more than a further look at the list.
        callEnded.wait (5);
    }
}

// Called from a script function, this takes a lock its thread already holds. Called from
// elsewhere, it waits until the running entry ends. Before the first start there is no sandbox,
// and the full budget is given.
juce::int64 VLuaDeviceDriverProcessor::VgetScriptTimeLeftMs() const
{
    const juce::ScopedLock sl (lock);
    return sandbox != nullptr ? sandbox->VgetTimeLeftMs() : (juce::int64) limits.budgetMs;
}

// Setups copy the timings when they create an object, so a change affects servers and clients
// opened afterwards and not those already open.
void VLuaDeviceDriverProcessor::VsetNetworkTimings (NetworkTimings timings)
{
    const juce::ScopedLock sl (networkLock);
    networkTimings = std::move (timings);
}

// Maps a function index to its operation and turns the answer into Lua values. The cases read
// their arguments by position, so the caller must supply as many as the case uses, with the right
// types. A false return means there are no results to hand over; an operation that merely failed
// usually returns true here, with false or handle 0 as its result.
bool VLuaDeviceDriverProcessor::VrunScriptFunction (int functionIndex, const std::vector<Value>& arguments,
                                                    std::vector<Value>& results)
{
    const auto number = [&] (size_t i) { return VLuaSandbox::VtruncateToInt32 (arguments[i].number); };
    const auto bytes = [&] (size_t i) -> const std::string& { return arguments[i].text; };
    const auto text = [&] (size_t i) { return vtextOf (arguments[i].text); };
    const auto giveFlag = [&] (bool flag) { results = { Value::Boolean (flag) }; return true; };
    const auto giveHandle = [&] (uint32_t handle) { results = { Value::Number (handle) }; return true; };
    const auto giveReply = [&] (const Reply& reply, bool withJsonFlag)
    {
        // No answer leaves `results` untouched. Otherwise the script gets the body and the status,
        // and for URL clients also whether the body was parsed as JSON: a body, 200 and true, for
        // instance.
        if (! reply.ok)
            return false;
        results = { Value::Text (vbytesOf (reply.body)), Value::Number (reply.status) };
        if (withJsonFlag)
            results.push_back (Value::Boolean (reply.json));
        return true;
    };

    using I = VLuaScriptInterface::Index;
    switch (functionIndex)
    {
        case I::tcpServerSetup:        return giveHandle (VTCPServerSetup (number (0), number (1)));
        case I::tcpServerClose:        return giveFlag (VTCPServerClose (number (0)));
        case I::tcpServerReplyMessage: return giveFlag (VTCPServerReplyMessage (number (0), number (1), bytes (2)));
        case I::tcpClientSetup:        return giveHandle (VTCPClientSetup (text (0), number (1), number (2)));
        case I::tcpClientClose:        return giveFlag (VTCPClientClose (number (0)));
        case I::tcpClientIsConnected:  return giveFlag (VTCPClientIsConnected (number (0)));
        case I::tcpClientSendMessage:  return giveFlag (VTCPClientSendMessage (number (0), bytes (1)));
        case I::udpServerSetup:        return giveHandle (VUDPServerSetup (number (0)));
        case I::udpServerClose:        return giveFlag (VUDPServerClose (number (0)));
        case I::udpClientSendMessage:  return giveFlag (VUDPClientSendMessage (text (0), number (1), number (2), bytes (3)));

        case I::uiUpdateRequest:       VUIUpdateRequest (text (0), text (1)); return giveFlag (true);
        case I::uiGetStatus:           results = { Value::Text (vbytesOf (VUIGetStatus (text (0)))) }; return true;
        case I::startTimer:            VStartTimer (number (0)); return giveFlag (true);
        case I::stopTimer:             VStopTimer(); return giveFlag (true);
        case I::sleep:                 VSleep (number (0)); return giveFlag (true);
        case I::consoleLog:            VConsoleLog (bytes (0)); return giveFlag (true);

        case I::urlClientSetup:        return giveHandle (VURLClientSetup());
        case I::urlClientClose:        return giveFlag (VURLClientClose (number (0)));
        case I::urlSendGetRequest:     return giveReply (VURLSendRequest (number (0), text (1), true, {}, {}, {}), true);
        case I::urlSendRequest:
            return giveReply (VURLSendRequest (number (0), text (1), false, text (2), text (3), text (4)), true);
        case I::urlSendBackgroundGetRequest:
            return giveFlag (VURLSendBackgroundRequest (number (0), text (1), true, {}, {}, {}));
        case I::urlSendBackgroundRequest:
            return giveFlag (VURLSendBackgroundRequest (number (0), text (1), false, text (2), text (3), text (4)));
        // The letter picks the type to read: 's' text, 'i' a whole number, 'd' a floating point
        // number.
        case I::urlJsonGetString:      return VURLJsonGet (number (0), text (1), 's', results);
        case I::urlJsonGetInteger:     return VURLJsonGet (number (0), text (1), 'i', results);
        case I::urlJsonGetDouble:      return VURLJsonGet (number (0), text (1), 'd', results);
        case I::httpClientSetup:       return giveHandle (VHTTPClientSetup());
        case I::httpClientClose:       return giveFlag (VHTTPClientClose (number (0)));
        case I::httpSetPassword:       return giveFlag (VHTTPSetPassword (number (0), text (1)));
        case I::httpSendRequest:
            return giveReply (VHTTPSendRequest (number (0), text (1), text (2), text (3), text (4)), false);
        case I::httpSendBackgroundRequest:
            return giveFlag (VHTTPSendBackgroundRequest (number (0), text (1), text (2), text (3), text (4)));

        default:
            return false;
    }
}

//==============================================================================
// TCP servers

uint32_t VLuaDeviceDriverProcessor::VTCPServerSetup (int port, int idleTimeoutMs)
{
    // Handle 0 stands for failure in all the setups, so a script can test the result alone. The
    // console text gives the reason here.
    if (port <= 0)
    {
        VlogToConsole ("VTCPServerSetup: Error setup TCP server at Port : " + juce::String (port));
        return 0;
    }

    VTCPServerTimings timings;
    {
        // Copied under the lock because `VsetNetworkTimings` may replace the timings from another
        // thread.
        const juce::ScopedLock sl (networkLock);
        timings = networkTimings.server;
    }
    bool listening = false;
    auto server = std::make_shared<VTCPLuaServer> (port, listening, timings);
    // The constructor reports through `listening` whether the port was opened. If not, the server
    // is dropped here without ever having had a handle or a listener.
    if (! listening)
    {
        VlogToConsole ("VTCPServerSetup: Error creating TCP Server Port : " + juce::String (port));
        return 0;
    }
    return VaddTCPServer (std::move (server), idleTimeoutMs);
}

uint32_t VLuaDeviceDriverProcessor::VaddTCPServer (std::shared_ptr<VTCPLuaServer> server, int idleTimeoutMs)
{
    if (server == nullptr)
        return 0;

    uint32_t handle = 0;
    {
        const juce::ScopedLock sl (networkLock);
        // Tested in the same hold of the lock as the insertion. A stop that empties the maps comes
        // either before, and the server is refused, or after, and the server is among those it
        // stops.
        if (stopFlag.load())
            return 0;
        handle = tcpServerHandles.VallocateHandle (server.get());
        if (handle == 0)
            return 0;
        // The server learns its handle, and the map its server, before the thread starts below;
        // otherwise an early message could carry no valid handle and be dropped as closed.
        server->VsetServerHandle ((int) handle);
        tcpServers[handle] = server;
    }
    // The listener and the idle limit are in place before the thread starts, so the first
    // connection is already reported and timed.
    server->VaddLuaListener (this);
    server->VsetProcessorIdleLimit (idleTimeoutMs);
    server->startThread();
    return handle;
}

// The handle is free as soon as the server is taken from the map, so the script may open another
// server while the old one is still stopping. True means the close was begun, not that the thread
// has ended.
bool VLuaDeviceDriverProcessor::VTCPServerClose (int serverHandle)
{
    auto server = vfindScriptObject (tcpServers, tcpServerHandles, networkLock, serverHandle,
                                     "VTCPServerClose: Error cannot find server ID : ",
                                     "VTCPServerClose: Error detected null server object for server ID : ", true, *this);
    if (server == nullptr)
        return false;

    server->VremoveLuaListener (this, false);
    vretire ([server]() mutable
             {
                 server->VstopServer();
                 server->stopThread (serverStopTimeoutMs);
                 server.reset();
             });
    return true;
}

bool VLuaDeviceDriverProcessor::VTCPServerReplyMessage (int serverHandle, int connectionID, const std::string& data)
{
    auto server = vfindScriptObject (tcpServers, tcpServerHandles, networkLock, serverHandle,
                                     "VTCPServerReplyMessage: Error cannot find server ID : ",
                                     "VTCPServerReplyMessage: Error detected null server object for server ID : ", false,
                                     *this);
    // The share found above keeps the server in existence while the message is sent, with the
    // network lock already released.
    return server != nullptr && server->VsendMessageToConnection (connectionID, data.data(), (int) data.size());
}

// Connection events bring only a port, so the handle is found by comparing bound ports. A server
// already closed gives 0, which names no entry in the map; `vstillOpen` then finds no source and
// the event is dropped.
uint32_t VLuaDeviceDriverProcessor::vfindTCPServerHandle (int port) const
{
    const juce::ScopedLock sl (networkLock);
    for (const auto& entry : tcpServers)
        if (entry.second != nullptr && entry.second->VgetBoundPort() == port)
            return entry.first;
    return 0;
}

//==============================================================================
// TCP clients

uint32_t VLuaDeviceDriverProcessor::VTCPClientSetup (const juce::String& address, int port, int idleTimeoutMs)
{
    // A missing address or a port of 0 or less is refused before any client is created.
    if (address.isEmpty() || port <= 0)
    {
        VlogToConsole ("VTCPClientSetup: Invalid TCP IP and Port : " + address + ":" + juce::String (port));
        return 0;
    }

    VTCPFramedTimings timings;
    {
        const juce::ScopedLock sl (networkLock);
        timings = networkTimings.client;
    }
    auto client = std::make_shared<VTCPLuaClient> (address, port, timings);
    client->VsetIdleTimeout (idleTimeoutMs);

    uint32_t handle = 0;
    {
        const juce::ScopedLock sl (networkLock);
        // As with the servers, a client that arrives after a stop is refused while the lock is
        // held, and since it was never started it can simply be released.
        if (stopFlag.load())
            return 0;
        handle = tcpClientHandles.VallocateHandle (client.get());
        if (handle == 0)
            return 0;
        client->VsetClientHandle (handle);
        tcpClients[handle] = client;
    }
    // The listener is added before the client starts, so no early message is missed. The returned
    // handle says that the client exists, not that it is connected; `VTCPClientIsConnected`
    // answers that.
    client->VaddListener (this);
    client->VstartClient();
    return handle;
}


bool VLuaDeviceDriverProcessor::VTCPClientClose (int clientHandle)
{
    auto client = vfindScriptObject (tcpClients, tcpClientHandles, networkLock, clientHandle,
                                     vtcpNotFound ("VTCPClientClose"), vtcpNull ("VTCPClientClose"), true, *this);
    if (client == nullptr)
        return false;

    // The connections are closed at once, on the script's thread, while the wait for the client to
    // stop is left to the helper.
    client->VcloseAllConnections();
    client->VremoveListener (this, false);
    vretire ([client]() mutable
             {
                 client->VstopClient();
                 client.reset();
             });
    return true;
}

bool VLuaDeviceDriverProcessor::VTCPClientIsConnected (int clientHandle)
{
    auto client = vfindScriptObject (tcpClients, tcpClientHandles, networkLock, clientHandle,
                                     vtcpNotFound ("VTCPClientIsConnected"), vtcpNull ("VTCPClientIsConnected"), false, *this);
    // False covers an unknown handle as well as a client without a connection; only the first also
    // writes to the console.
    return client != nullptr && client->VisConnected();
}

bool VLuaDeviceDriverProcessor::VTCPClientSendMessage (int clientHandle, const std::string& data)
{
    auto client = vfindScriptObject (tcpClients, tcpClientHandles, networkLock, clientHandle,
                                     vtcpNotFound ("VTCPClientSendMessage"), vtcpNull ("VTCPClientSendMessage"), false, *this);
    if (client == nullptr)
        return false;
    bool created = false;
    return client->VsendMessage (data.data(), (int) data.size(), created);
}

//==============================================================================
// UDP

uint32_t VLuaDeviceDriverProcessor::VUDPServerSetup (int port)
{
    if (port <= 0)
    {
        VlogToConsole ("VUDPServerSetup: Invalid UDP Server Port : " + juce::String (port));
        return 0;
    }
    // Set by the constructor to tell whether the port could be bound. On false the server goes no
    // further than this method.
    bool bound = false;
    auto server = std::make_unique<VUDPLuaServer> (port, bound);
    if (! bound)
    {
        VlogToConsole ("VUDPServerSetup: Error creating UDP Server Port : " + juce::String (port));
        return 0;
    }
    return VaddUDPServer (std::move (server));
}

bool VLuaDeviceDriverProcessor::VUDPServerClose (int serverHandle)
{
    auto server = vfindScriptObject (udpServers, udpServerHandles, networkLock, serverHandle,
                                     "VUDPServerClose: Error cannot find server ID : ",
                                     "VUDPServerClose: Error detected null server object for server ID : ", true, *this);
    if (server == nullptr)
        return false;

    // No new event of the closed server reaches the script; those already waiting
    // are dropped when they find it closed.
    server->VremoveLuaListener (this, false);
    vretire ([server]() mutable
             {
                 server->VstopServer();
                 server->stopThread (serverStopTimeoutMs);
                 server.reset();
             });
    return true;
}

bool VLuaDeviceDriverProcessor::VUDPClientSendMessage (const juce::String& address, int port, int localPort,
                                                       const std::string& data)
{
    // All sends share one client, created by the first of them. After a stop there is none, and
    // the send fails without a console text; a send that was tried and failed does write one.
    auto client = VgetUDPClient();
    if (client == nullptr)
        return false;
    if (client->VsendMessage (address, port, localPort, data.data(), (unsigned int) data.size()))
        return true;
    VlogToConsole ("VUDPClientSendMessage: Error sending UDP message to remote " + address + ":" + juce::String (port));
    return false;
}

//==============================================================================
// URL clients

namespace
{
juce::String vurlNotFound (const char* operation)
{
    return juce::String (operation) + ": Error cannot find client ID : ";
}

juce::String vurlNull (const char* operation)
{
    return juce::String (operation) + ": Error detected null URL client object for client ID : ";
}

/** The wait of a blocking request: the script's remaining budget less a tenth (at
    most 100 ms), so that the script can still act on the failure; at least 1 ms. */
int vrequestTimeoutMs (juce::int64 timeLeftMs)
{
    // With 5000 ms left the margin is 100 and the wait 4900; with 500 left it is 50 and the wait
    // 450; with 5 left the division gives 0 and the whole 5 are used. The limits below keep the
    // result within a positive int.
    const auto margin = juce::jmin ((juce::int64) 100, timeLeftMs / 10);
    return (int) juce::jlimit ((juce::int64) 1, (juce::int64) std::numeric_limits<int>::max(), timeLeftMs - margin);
}
} // namespace

uint32_t VLuaDeviceDriverProcessor::VURLClientSetup()
{
    auto client = std::make_shared<VURLClientConnection>();
    uint32_t handle = 0;
    {
        const juce::ScopedLock sl (networkLock);
        if (stopFlag.load())
            return 0;
        handle = urlClientHandles.VallocateHandle (client.get());
        if (handle != 0)
        {
            client->VsetHandle ((int) handle);
            urlClients[handle] = client;
        }
    }
    // Written after the network lock is released, because the console calls listeners. A setup
    // refused by the stop flag has already returned above without a text.
    if (handle == 0)
    {
        VlogToConsole ("VURLClientSetup: Error creating URL Client");
        return 0;
    }
    client->VaddURLConnectionListener (this);
    return handle;
}

bool VLuaDeviceDriverProcessor::VURLClientClose (int clientHandle)
{
    auto client = vfindScriptObject (urlClients, urlClientHandles, networkLock, clientHandle,
                                     vurlNotFound ("VURLClientClose"), vurlNull ("VURLClientClose"), true, *this);
    if (client == nullptr)
        return false;
    // The connection is told to stop and this listener leaves at once, so the slower release below
    // has nothing more to report to the script.
    client->VstopConnection();
    client->VremoveURLConnectionListener (this, false);
    // Deleting cancels a request in hand and stops the thread, which may be this one.
    vretire ([client]() mutable { client.reset(); });
    return true;
}

VLuaDeviceDriverProcessor::Reply VLuaDeviceDriverProcessor::VURLSendRequest (int clientHandle, const juce::String& url,
                                                                             bool isGet, const juce::String& method,
                                                                             const juce::String& headers,
                                                                             const juce::String& body)
{
    // The console texts name the function the script called, so the two kinds of request are told
    // apart although they share this method.
    const char* operation = isGet ? "VLuaDeviceDriverProcessor::VURLSendGetRequest"
                                  : "VLuaDeviceDriverProcessor::VURLSendRequest";
    auto client = vfindScriptObject (urlClients, urlClientHandles, networkLock, clientHandle, vurlNotFound (operation),
                                     vurlNull (operation), false, *this);
    Reply reply;
    // Only web resources: the stream would open file URLs as local files.
    if (client == nullptr || ! VURLClientConnection::VisFetchableUrl (url))
        return reply;

    // The request blocks the script entry, which keeps the processor lock meanwhile, so it gets
    // only what is left of the entry's budget. With nothing left, no request is sent.
    const auto timeLeft = VgetScriptTimeLeftMs();
    if (timeLeft <= 0)
        return reply;

    int status = 0;
    bool json = false;
    const auto received = isGet ? client->VsendGetRequest (url, status, json, vrequestTimeoutMs (timeLeft))
                                : client->VsendRequest (url, method, headers, body, status, json,
                                                        vrequestTimeoutMs (timeLeft));
    // Any positive status counts as an answer. A 404 therefore reaches the script with its body,
    // whereas a failed request gives it no results at all.
    if (status <= 0)
        return reply;   // no answer (refused, cut or out of time)
    reply.ok = true;
    reply.body = received;
    reply.status = status;
    reply.json = json;
    return reply;
}

bool VLuaDeviceDriverProcessor::VURLSendBackgroundRequest (int clientHandle, const juce::String& url, bool isGet,
                                                           const juce::String& method, const juce::String& headers,
                                                           const juce::String& body)
{
    // Does not wait for an answer; the reply is delivered later through `VurlReplyHandler`, which
    // calls the script's `LuaURLReplyCallback`.
    const char* operation = isGet ? "VLuaDeviceDriverProcessor::VURLSendBackgroundGetRequest"
                                  : "VLuaDeviceDriverProcessor::VURLSendBackgroundRequest";
    auto client = vfindScriptObject (urlClients, urlClientHandles, networkLock, clientHandle, vurlNotFound (operation),
                                     vurlNull (operation), false, *this);
    if (client == nullptr || ! VURLClientConnection::VisFetchableUrl (url))
        return false;
    return isGet ? client->VsendBackgroundGetRequest (url) : client->VsendBackgroundRequest (url, method, headers, body);
}

bool VLuaDeviceDriverProcessor::VURLJsonGet (int clientHandle, const juce::String& member, char kind,
                                             std::vector<Value>& results)
{
    // `inReply` is changed under this same lock, so the choice between the two replies holds for
    // the whole look-up.
    const juce::ScopedLock sl (lock);
    const char* operation = kind == 's' ? "VURLJsonGetString" : kind == 'i' ? "VURLJsonGetInteger" : "VURLJsonGetDouble";
    auto client = vfindScriptObject (urlClients, urlClientHandles, networkLock, clientHandle, vurlNotFound (operation),
                                     vurlNull (operation), false, *this);
    if (client == nullptr)
        return false;

    // In a reply callback the reply being delivered, else the last blocking one.
    const bool background = inReply.load();
    switch (kind)
    {
        case 's':
        {
            juce::String value;
            const bool found = client->VjsonGetString (member, background, value);
            // A member that is not there gives the script false and an empty value, not an error,
            // so it should test the flag before it uses the value.
            results = { Value::Boolean (found), Value::Text (vbytesOf (found ? value : juce::String())) };
            return true;
        }
        case 'i':
        {
            juce::int64 value = 0;
            const bool found = client->VjsonGetInteger (member, ! background, value);
            // Whole numbers are held within 32 bits: 3000000000 becomes 2147483647, and
            // -3000000000 becomes -2147483648. They do not wrap round to the other sign.
            const auto clamped = juce::jlimit ((juce::int64) std::numeric_limits<int32_t>::min(),
                                               (juce::int64) std::numeric_limits<int32_t>::max(), value);
            results = { Value::Boolean (found), Value::Number (found ? (double) clamped : 0.0) };
            return true;
        }
        default:
        {
            double value = 0;
            const bool found = client->VjsonGetDouble (member, ! background, value);
            results = { Value::Boolean (found), Value::Number (found ? value : 0.0) };
            return true;
        }
    }
}

//==============================================================================
// HTTP clients

namespace
{
// This text and the next one serve both cases, an unknown handle and an entry without an object,
// so the console does not tell the two apart.
const char* const httpSetPasswordText =
    "VLuaDeviceDriverProcessor::VHTTPClientSetPassword: Error detected null URL client object for client ID : ";
const char* const httpAsyncText =
    "VLuaDeviceDriverProcessor::VHTTPSendAsyncRequest: Error detected null URL client object for client ID : ";
} // namespace

uint32_t VLuaDeviceDriverProcessor::VHTTPClientSetup()
{
    auto client = std::make_shared<VURLCurlClientConnection>();
    uint32_t handle = 0;
    {
        const juce::ScopedLock sl (networkLock);
        // Refused under the network lock after a stop, as in the other setups; here neither this
        // case nor a missing handle writes a console text.
        if (stopFlag.load())
            return 0;
        handle = httpClientHandles.VallocateHandle (client.get());
        if (handle == 0)
            return 0;
        client->VsetHandle ((int) handle);
        httpClients[handle] = client;
    }
    client->VaddURLConnectionListener (this);
    return handle;
}

bool VLuaDeviceDriverProcessor::VHTTPClientClose (int clientHandle)
{
    // The text's spelling is what drivers' authors know from the console.
    auto client = vfindScriptObject (httpClients, httpClientHandles, networkLock, clientHandle,
                                     vurlNotFound ("VHTTLClientClose"), vurlNull ("VHTTLClientClose"), true, *this);
    if (client == nullptr)
        return false;
    // The transfer is told to stop now, and the helper pauses before it releases the client, so
    // the script itself does not wait.
    client->VstopConnection();
    client->VremoveURLConnectionListener (this, false);
    vretire ([client]() mutable
             {
                 juce::Thread::sleep (httpClosePauseMs);
                 client.reset();
             });
    return true;
}

bool VLuaDeviceDriverProcessor::VHTTPSetPassword (int clientHandle, const juce::String& credentials)
{
    auto client = vfindScriptObject (httpClients, httpClientHandles, networkLock, clientHandle, httpSetPasswordText,
                                     httpSetPasswordText, false, *this);
    if (client == nullptr)
        return false;
    client->VsetPassword (credentials);
    return true;
}

VLuaDeviceDriverProcessor::Reply VLuaDeviceDriverProcessor::VHTTPSendRequest (int clientHandle, const juce::String& url,
                                                                              const juce::String& method,
                                                                              const juce::String& header,
                                                                              const juce::String& body)
{
    auto client = vfindScriptObject (httpClients, httpClientHandles, networkLock, clientHandle,
                                     vurlNotFound ("VLuaDeviceDriverProcessor::VHTTPSendRequest"),
                                     vurlNull ("VLuaDeviceDriverProcessor::VHTTPSendRequest"), false, *this);
    Reply reply;
    if (client == nullptr || ! VURLClientConnection::VisFetchableUrl (url))
        return reply;
    const auto timeLeft = VgetScriptTimeLeftMs();
    if (timeLeft <= 0)
        return reply;

    // Read for each request, so a change of the setting applies to the next one without a new
    // client. The sense is reversed: with verification on, unverified peers are not accepted.
    client->VsetAcceptUnverifiedPeers (! VSystemSettings::get().VisLuaHttpVerifyTLS());
    int code = 400;
    const auto received = client->VsendRequest (url, method, header, body, code, vrequestTimeoutMs (timeLeft));
    // Once a request has been tried the script gets results, even when it failed. This differs
    // from the URL clients, where a request without an answer gives none.
    reply.ok = true;
    // Only code 200 passes its body on. Any other code, such as 204 or 404, reaches the script as
    // 400 with an empty body.
    reply.body = code == 200 ? received : juce::String();
    reply.status = code == 200 ? 200 : 400;
    return reply;
}

bool VLuaDeviceDriverProcessor::VHTTPSendBackgroundRequest (int clientHandle, const juce::String& url,
                                                            const juce::String& method, const juce::String& header,
                                                            const juce::String& body)
{
    auto client = vfindScriptObject (httpClients, httpClientHandles, networkLock, clientHandle, httpAsyncText,
                                     httpAsyncText, false, *this);
    if (client == nullptr || ! VURLClientConnection::VisFetchableUrl (url))
        return false;
    // Set before each background request too, since the same client may have been used under the
    // earlier setting.
    client->VsetAcceptUnverifiedPeers (! VSystemSettings::get().VisLuaHttpVerifyTLS());
    return client->VsendBackgroundRequest (url, method, header, body);
}

//==============================================================================
// Timer, user interface and log

void VLuaDeviceDriverProcessor::VStartTimer (int intervalMs)
{
    // A refused interval leaves things as they are: a timer already running goes on with its old
    // interval.
    if (intervalMs < 0)
    {
        VlogToConsole (negativeTimerText);
        return;
    }
    if (intervalMs < minimumTimerIntervalMs)
    {
        VlogToConsole (shortTimerText + juce::String (minimumTimerIntervalMs) + ". Timer ignored!");
        return;
    }
    stopTimer();
    // Kept apart from the JUCE timer, which is stopped during a tick and for retries;
    // `vrearmTimer` takes the interval from here to start it again.
    timerInterval = intervalMs;
    startTimer (intervalMs);
}

void VLuaDeviceDriverProcessor::VStopTimer()
{
    stopTimer();
    // Zero is the mark for no timer. When a script stops the timer from inside its own tick,
    // `vrearmTimer` finds this value after the tick and does not start it again.
    timerInterval = 0;
}

void VLuaDeviceDriverProcessor::VSleep (int milliseconds)
{
    if (milliseconds <= 0)
        return;
    // No script entry may outlast its budget, a sleeping one included.
    const auto wait = juce::jmin ((juce::int64) milliseconds, VgetScriptTimeLeftMs());
    // Waits on the stop event instead of sleeping, so that a stop wakes the script at once. With
    // 800 ms of budget left, a sleep of 5000 waits at most 800.
    if (wait > 0)
        stopEvent.wait ((int) wait);
}

void VLuaDeviceDriverProcessor::VfillObjectIdentifier (VDSPGenericParameterID& identifier,
                                                       const juce::String& objectName, bool withProtocol) const
{
    // A device address that cannot be parsed is entered as 0.
    uint32_t address = 0;
    if (! VUtility::VparseIPAddress (deviceIP, address))
        address = 0;
    identifier.VsetDeviceID (address);
    identifier.VaddKeyAttributeString (objectName);
    identifier.VsetKeyAttributeString (0, objectName);
    // Updates carry the driver's definition ID as their protocol, or 0 without a driver; status
    // queries leave the protocol unset.
    if (withProtocol)
    {
        bool changed = false;
        identifier.VsetProtocolID (driver != nullptr ? driver->VgetDefinitionID() : 0, changed);
    }
    // Computed last, after the device, the name and the protocol have been set.
    identifier.VcomputeParameterKey();
}

void VLuaDeviceDriverProcessor::VUIUpdateRequest (const juce::String& objectName, const juce::String& value)
{
    VDSPGenericParameterID identifier;
    VfillObjectIdentifier (identifier, objectName, true);
    // The value goes out as text, whatever it looks like. The identifier lives on this stack
    // frame, so a listener may use its pointer only during the call.
    const juce::var wrapped (value);
    vcallListeners ([&] (VLuaDeviceDriverListener& listener)
                    { listener.VLuaDeviceDriverDataUpdated (&identifier, wrapped, true); });
}

juce::String VLuaDeviceDriverProcessor::VUIGetStatus (const juce::String& objectName)
{
    VDSPGenericParameterID identifier;
    VfillObjectIdentifier (identifier, objectName, false);
    juce::var value;
    // The listeners all write to the same value and are called newest first, so if several answer,
    // the one added earliest decides. If none does, the value stays void and the script gets an
    // empty text.
    vcallListeners ([&] (VLuaDeviceDriverListener& listener)
                    { listener.VLuaDeviceDriverDataGetState (&identifier, value); });
    return value.isVoid() || value.isUndefined() ? juce::String() : value.toString();
}

void VLuaDeviceDriverProcessor::VConsoleLog (const std::string& bytes)
{
    // No more than the console can show goes on, to the console or to the log.
    const size_t shown = juce::jmin (bytes.size(), (size_t) consoleLimit * 4);
    const auto text = VUtility::VstringFromUTF8 (bytes.data(), shown);
    // The two flags are independent: a text may go to the console, to the log, to both, or to
    // neither, in which case it is dropped.
    if (VLuaDeviceDriverManager::VisOnlineTestMode())
        VlogToConsole (text);
    if (VLuaDeviceDriverManager::VisLuaDebugLogging())
        VUtility::VlogMessageString (1, "Lua Log : " + text);
}

//==============================================================================
void VLuaDeviceDriverProcessor::vcallCallback (const char* functionName, const char* unknownErrorText,
                                               const std::vector<Value>& arguments, bool isReply,
                                               const std::function<bool()>& stillOpen)
{
    // The way into the script for all its callbacks. Arguments are copied into a queued job, but
    // the function name and the error text are kept as plain pointers, so callers must pass string
    // literals. Events after a stop are dropped here, before they take up room in the queue.
    if (stopFlag.load())
        return;
    // The message thread runs no script: the entry is the driver's own thread's.
    if (vhandToOwnThread ([this, functionName, unknownErrorText, arguments, isReply, stillOpen]
                          { vcallCallback (functionName, unknownErrorText, arguments, isReply, stillOpen); }))
        return;

    // Lets one callback into the script at a time. A network thread waits here while another entry
    // runs.
    const juce::ScopedLock sl (lock);
    // Asked again because the wait for the lock may have been long: the driver can have been
    // stopped meanwhile, or a restart can have failed to open its sandbox.
    if (stopFlag.load() || sandbox == nullptr || ! sandbox->VisOpen())
        return;
    // The script may have closed the event's object while the event waited here.
    if (stillOpen && ! stillOpen())
        return;

    // Marks the time during which `VURLJsonGet` reads the reply being delivered. It is set and
    // cleared under the processor lock, so it does not leak into another entry.
    if (isReply)
        inReply = true;
    const auto outcome = sandbox->VcallGlobal (functionName, arguments);
    if (isReply)
        inReply = false;

    // A failing callback is reported and nothing more: the sandbox stays and the next event is
    // tried again.
    if (! outcome.ok)
        VlogToConsole (outcome.hasMessage ? outcome.message + "\n" : juce::String (unknownErrorText));
    sandbox->VclearStack();
}

void VLuaDeviceDriverProcessor::VuiUpdated (const VDSPGenericParameterID* identifier, const juce::var& value)
{
    juce::String objectName;
    // Without an identifier or key the script is still called, with an empty object name.
    if (identifier != nullptr && identifier->VgetKeyAttributeCount() > 0)
        identifier->VgetKeyAttributeString (0, objectName);

    vcallCallback ("LuaUIUpdatedCallback", "Unknown Error when trying to call LuaUIUpdatedCallback\n",
                   { Value::Text (vbytesOf (objectName)), Value::Text (vbytesOf (value.toString())) });
}

// Network events reach the script only while the object that sent them is open: an
// event that waited for the processor lock while the script closed its object is dropped.

void VLuaDeviceDriverProcessor::VtcpServerConnectionCreatedHandler (int connectionHandle, VTCPProcessor*, int port)
{
    // The handle is looked up when the event arrives, not when the script is free, because by then
    // the port may belong to another server.
    const auto serverHandle = vfindTCPServerHandle (port);
    vcallCallback ("LuaTCPServerConnectionCreatedCallback",
                   "Unknown Error when trying to call LuaTCPServerConnectionCreatedCallback\n",
                   { Value::Number (serverHandle), Value::Number (connectionHandle) }, false,
                   vstillOpen (tcpServers, networkLock, serverHandle));
}

void VLuaDeviceDriverProcessor::VtcpServerConnectionClosedHandler (int connectionHandle, VTCPProcessor*, int port)
{
    const auto serverHandle = vfindTCPServerHandle (port);
    vcallCallback ("LuaTCPServerConnectionClosedCallback",
                   "Unknown Error when trying to call LuaTCPServerConnectionClosedCallback\n",
                   { Value::Number (serverHandle), Value::Number (connectionHandle) }, false,
                   vstillOpen (tcpServers, networkLock, serverHandle));
}

void VLuaDeviceDriverProcessor::VtcpServerMessageReceivedHandler (int serverHandle, int connectionHandle,
                                                                  const uint8_t* data, int length)
{
    // The bytes are copied into the arguments here, so the sender's buffer need only last for this
    // call even when the event is queued.
    vcallCallback ("LuaTCPServerMessageReceivedCallback",
                   "Unknown Error when trying to call LuaTCPServerMessageReceivedCallback\n",
                   { Value::Number (serverHandle), Value::Number (connectionHandle), Value::Text (vbytesOf (data, length)) },
                   false, vstillOpen (tcpServers, networkLock, (uint32_t) serverHandle));
}

void VLuaDeviceDriverProcessor::VtcpClientMessageReceivedHandler (uint32_t clientHandle, const uint8_t* data, int length)
{
    vcallCallback ("LuaTCPClientMessageReceivedCallback",
                   "Unknown Error when trying to call LuaTCPClientMessageReceivedCallback\n",
                   { Value::Number (clientHandle), Value::Text (vbytesOf (data, length)) }, false,
                   vstillOpen (tcpClients, networkLock, clientHandle));
}

void VLuaDeviceDriverProcessor::VudpServerMessageReceivedHandler (int serverHandle, const uint8_t* data, int length)
{
    vcallCallback ("LuaUDPServerMessageReceivedCallback",
                   "Unknown Error when trying to call LuaUDPServerMessageReceivedCallback\n",
                   { Value::Number (serverHandle), Value::Text (vbytesOf (data, length)) }, false,
                   vstillOpen (udpServers, networkLock, (uint32_t) serverHandle));
}

void VLuaDeviceDriverProcessor::VurlReplyHandler (int clientID, const juce::String&, bool, int status, bool jsonParsed,
                                                  const juce::String& body)
{
    // Passes `isReply` as true, so that during the callback the script's JSON look-ups read this
    // reply and not the last blocking one.
    vcallCallback ("LuaURLReplyCallback", "Unknown Error when trying to call LuaURLReplyCallback\n",
                   { Value::Number (clientID), Value::Text (vbytesOf (body)), Value::Number (status),
                     Value::Boolean (jsonParsed) },
                   true);
}

void VLuaDeviceDriverProcessor::VcurlReplyHandler (int clientID, int, const juce::String& bytes)
{
    // The third argument is always 0; the number this handler receives is not passed on to the
    // script.
    vcallCallback ("LuaHTTPReplyCallback", "Unknown Error when trying to call LuaHTTPReplyCallback\n",
                   { Value::Number (clientID), Value::Text (vbytesOf (bytes)), Value::Number (0) }, true);
}

// The driver's own thread: takes jobs one at a time in the order they were queued, so the script's
// start comes before the events that waited for it.
void VLuaDeviceDriverProcessor::run()
{
    while (! threadShouldExit())
    {
        std::function<void()> job;
        {
            const juce::ScopedLock sl (jobLock);
            if (! jobs.empty())
            {
                job = std::move (jobs.front());
                jobs.pop_front();
                // Marked in the same hold of the lock that takes the job out, so
                // `VwaitForOwnThread` has no moment in which the job is neither queued nor
                // running.
                jobRunning = true;
            }
        }
        if (job == nullptr)
        {
            // Looked at only when the queue is empty. Jobs queued before a stop are still taken,
            // but a callback among them returns at once on the stop flag.
            if (stopFlag.load())
                break;
            // `vqueue` ends this wait early; the 50 ms bound how long a stop can go unnoticed, as
            // setting the flag does not wake the thread.
            wait (50);
            continue;
        }

        // An exception that left this loop would end the thread and, with it, the driver's
        // callbacks; it is logged and the next job is taken.
        try
        {
            job();
        }
        catch (const std::exception& failure)
        {
            VUtility::VlogMessageString (1, juce::String ("VLuaDeviceDriverProcessor::run: ") + failure.what());
        }
        catch (...)
        {
            VUtility::VlogMessage (1, "VLuaDeviceDriverProcessor::run: unknown failure");
        }
        // Reached after a failed job as well, so a failure does not leave the driver looking busy.
        const juce::ScopedLock sl (jobLock);
        jobRunning = false;
    }
}

void VLuaDeviceDriverProcessor::vrearmTimer()
{
    // The script may have changed the interval; the next tick comes one interval
    // after this one ended.
    const int interval = timerInterval.load();
    // An interval below 1 means the script stopped the timer, perhaps during the tick that has
    // just ended.
    if (interval < 1 || stopFlag.load())
        stopTimer();
    else
        startTimer (interval);
}

// Called by JUCE on the message thread. With an own thread the tick is queued there; without one
// the script runs here, provided no other thread is in it.
void VLuaDeviceDriverProcessor::timerCallback()
{
    if (stopFlag.load())
    {
        stopTimer();
        return;
    }

    if (isThreadRunning())
    {
        // The tick is the driver's own thread's: the window goes on meanwhile.
        stopTimer();
        // At most one tick waits or runs at a time, so a script slower than its interval does not
        // build up a backlog.
        if (! tickQueued.exchange (true))
            vqueue ([this]
                    {
                        // Runs on the own thread already, so `vcallCallback` enters the script
                        // directly and does not queue itself again.
                        vcallCallback ("LuaTimerCallback", "Unknown Error when trying to call LuaTimerHandler\n", {});
                        // Cleared before the timer is started again; the other way round, a quick
                        // next tick could find the mark still set and be lost.
                        tickQueued = false;
                        vrearmTimer();
                    });
        return;
    }

    // The message thread never waits for a script running on another thread.
    const juce::ScopedTryLock tryLock (lock);
    if (! tryLock.isLocked())
    {
        // The script was busy, so the tick is not dropped but tried again shortly, unless the
        // running entry has stopped the timer meanwhile.
        if (timerInterval.load() < 1)
            stopTimer();
        else
            startTimer (timerRetryMs);
        return;
    }

    // The timer's own text names the handler, not the script function.
    vcallCallback ("LuaTimerCallback", "Unknown Error when trying to call LuaTimerHandler\n", {});
    vrearmTimer();
}

//==============================================================================
uint32_t VLuaDeviceDriverProcessor::VaddUDPServer (std::unique_ptr<VUDPLuaServer> server)
{
    if (server == nullptr)
        return 0;

    uint32_t handle = 0;
    {
        const juce::ScopedLock sl (networkLock);
        if (stopFlag.load())
            return 0;
        handle = udpServerHandles.VallocateHandle (server.get());
        if (handle == 0)
            return 0;
        server->VsetHandle ((int) handle);
        // The thread starts before the server is in the map, but the network lock is still held. A
        // handler for an early message needs that lock in `vstillOpen`, so it waits until the
        // entry is there and is not dropped as closed.
        server->VaddLuaListener (this);
        server->startThread();
        udpServers[handle] = std::move (server);
    }
    return handle;
}

// Creates the client on first use. Doing so under the lock makes simultaneous first sends share
// one client, and testing the stop flag there keeps a late send from creating one that nobody
// would stop.
std::shared_ptr<VUDPClient> VLuaDeviceDriverProcessor::VgetUDPClient()
{
    const juce::ScopedLock sl (networkLock);
    if (stopFlag.load())
        return {};
    if (udpClient == nullptr)
    {
        udpClient = std::make_shared<VUDPClient>();
        udpClient->VstartClient();
    }
    return udpClient;
}

// Like the other counts below, this gives what the script has open now. An object it has closed no
// longer counts, even while its helper thread is still stopping it.
int VLuaDeviceDriverProcessor::VgetUDPServerCount() const
{
    const juce::ScopedLock sl (networkLock);
    return (int) udpServers.size();
}

// True from the first UDP send until the network objects are closed; opening a UDP server does not
// create the client.
bool VLuaDeviceDriverProcessor::VhasUDPClient() const
{
    const juce::ScopedLock sl (networkLock);
    return udpClient != nullptr;
}

int VLuaDeviceDriverProcessor::VgetTCPServerCount() const
{
    const juce::ScopedLock sl (networkLock);
    return (int) tcpServers.size();
}

int VLuaDeviceDriverProcessor::VgetTCPClientCount() const
{
    const juce::ScopedLock sl (networkLock);
    return (int) tcpClients.size();
}

int VLuaDeviceDriverProcessor::VgetURLClientCount() const
{
    const juce::ScopedLock sl (networkLock);
    return (int) urlClients.size();
}

int VLuaDeviceDriverProcessor::VgetHTTPClientCount() const
{
    const juce::ScopedLock sl (networkLock);
    return (int) httpClients.size();
}
