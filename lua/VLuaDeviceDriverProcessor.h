#pragma once

#include "model/ids/VUnique32BitID.h"
#include "core/VLuaSandbox.h"
#include "lua/VLuaDeviceDriverListener.h"
#include "model/params/VDeviceGenericParameterID.h"
#include "net/VLuaNetworkListener.h"
#include "net/VTCPFramedTimings.h"
#include "net/VTCPServerTimings.h"
#include "net/VURLConnectionListener.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class VDSPGenericParameterID;
class VLuaDeviceDriverDefinition;
class VTCPLuaClient;
class VTCPLuaServer;
class VUDPClient;
class VUDPLuaServer;
class VURLClientConnection;
class VURLCurlClientConnection;

/**
    Runs the driver script of one device: it owns the script's sandboxed Lua state
    with the script interface registered in it, every network object the script
    opens, and the console text the driver editor shows; it calls the script's entry
    function and its callbacks.

    Ownership: the driver definition is held shared (a reload of the library cannot
    free it); the parameter values are copied at construction. The manager creates,
    starts, stops and releases processors; whoever got one from the manager may keep
    it (shared ownership) after the manager let it go.

    Threads and locks: no script runs on the message thread. Once the processor's own
    thread runs (the manager starts it), the start (`VstartDriverScriptOnOwnThread`),
    the timer's ticks and every other event raised on the message thread are handed
    to that thread, which calls the script; the script's effects reach the window
    through the listeners and the timer, which take any thread. Events of the
    network objects' threads and of a control's value run the script on their own
    thread. A processor whose own thread does not run (driven directly) runs each
    entry on its caller. The script always runs under the processor's recursive
    lock, so it never runs on two threads at once; each entry has the sandbox's time
    budget, and stopping the driver ends a running entry at once (the sandbox's stop
    request). The console and every listener call are guarded by a lock of their
    own, never held across a script call: reading the console (`VgetConsoleText`)
    or clearing it does not wait for a running script, and removing a listener
    waits for a call to it in flight on another thread. The network objects' maps have their own small
    lock, never held across a stop or a join, so stopping never waits for the
    processor lock while a network thread holds it. A network object the script
    closes leaves the maps at once (its handle is free again) and is stopped and
    deleted on a thread of its own: the script never joins a network thread while it
    holds the processor lock, which that thread (or the network tick) may be waiting
    for. `VcloseAllNetworkObjects` waits for those threads too.

    Once stopped (`VstopDriver`), the processor runs no script until it is started
    again: events that still arrive are dropped.
*/
class VLuaDeviceDriverProcessor : public VLuaNetworkListener,
                                  public VURLConnectionListener,
                                  public juce::Thread,
                                  public juce::Timer
{
public:
    using Value = VLuaSandbox::Value;

    /** The waits of the network objects the script opens; tests shorten them and hand
        in their own clocks. */
    struct NetworkTimings
    {
        VTCPServerTimings server;
        VTCPFramedTimings client;
    };

    VLuaDeviceDriverProcessor (const juce::String& deviceIP,
                               std::shared_ptr<const VLuaDeviceDriverDefinition> driver,
                               const VDeviceGenericParameterID* parameterValues,
                               VLuaSandbox::Limits limits = {});
    ~VLuaDeviceDriverProcessor() override;

    //==============================================================================
    // Running the script

    /** Builds a new script state, loads the script (the override when set, else the
        driver's), runs it and calls `LuaDriverInitialization` (processor ID, device
        IP, parameter table). Every failure goes to the console. */
    void VstartDriverScript (int processorID);

    /** Hands the start to the processor's own thread (which must run): the caller
        does not wait for the script. The processor ID is set at once. */
    void VstartDriverScriptOnOwnThread (int processorID);

    /** Stops the driver (and its own thread), keeps the text as the script override
        and starts again with the same processor ID: on its own thread again when it
        was started there, else on the caller's. */
    void VrestartWithScript (const juce::String& script);

    /** Waits until every entry handed to the processor's own thread so far has run,
        at most the time given; false when some has not. */
    bool VwaitForOwnThread (int timeoutMs);

    /** Sets the stop flag, stops the timer and closes every network object. */
    void VstopDriver();

    bool VisStopped() const noexcept                { return stopFlag.load(); }

    /** Closes and deletes every network object the script opened (TCP servers, TCP
        clients, UDP servers, the UDP client, URL clients, then HTTP clients); their
        handles are free again. Safe while a network thread waits for the processor
        lock; not from inside a script (it joins the objects' threads). */
    void VcloseAllNetworkObjects();

    //==============================================================================
    // The console

    /** Appends the text (its first 3000 characters at most); past 3000 characters the
        first 1500 are dropped, or as many as bring it back to 3000. Every listener then
        gets the whole console, last added first. */
    void VlogToConsole (const juce::String& text);
    void VclearConsoleText();
    juce::String VgetConsoleText() const;

    static constexpr int consoleLimit = 3000;
    static constexpr int consoleTrim = 1500;

    //==============================================================================
    /** Adds a listener once (null ignored); removes one. Any thread. */
    void VaddListener (VLuaDeviceDriverListener* listener);
    void VremoveListener (VLuaDeviceDriverListener* listener);

    int VgetProcessorID() const noexcept            { return processorID.load(); }
    const juce::String& VgetDeviceIP() const noexcept { return deviceIP; }
    const std::shared_ptr<const VLuaDeviceDriverDefinition>& VgetDriver() const noexcept { return driver; }

    /** The lock every use of the script state holds. */
    juce::CriticalSection& VgetLock() noexcept      { return lock; }

    /** True while `LuaURLReplyCallback` or `LuaHTTPReplyCallback` runs. */
    bool VisInReply() const noexcept                { return inReply.load(); }

    /** Milliseconds left of the running script entry's budget. */
    juce::int64 VgetScriptTimeLeftMs() const;

    /** For the network objects opened from now on. */
    void VsetNetworkTimings (NetworkTimings timings);

    //==============================================================================
    // Events that call the script

    /** A control wrote a value to one of the driver's objects: calls
        `LuaUIUpdatedCallback` (object name = key attribute 0, or "" without one). */
    void VuiUpdated (const VDSPGenericParameterID* identifier, const juce::var& value);

    void VtcpServerConnectionCreatedHandler (int connectionHandle, VTCPProcessor* processor, int port) override;
    void VtcpServerConnectionClosedHandler (int connectionHandle, VTCPProcessor* processor, int port) override;
    void VtcpServerMessageReceivedHandler (int serverHandle, int connectionHandle, const uint8_t* data,
                                           int length) override;
    void VtcpClientMessageReceivedHandler (uint32_t clientHandle, const uint8_t* data, int length) override;
    void VudpServerMessageReceivedHandler (int serverHandle, const uint8_t* data, int length) override;

    /** A URL client's background reply: `LuaURLReplyCallback` (client, body, status,
        parsed), with the in-reply flag set. */
    void VurlReplyHandler (int clientID, const juce::String& url, bool isGet, int status, bool jsonParsed,
                           const juce::String& body) override;
    /** Bytes of an HTTP client's background transfer: `LuaHTTPReplyCallback` (client,
        bytes, 0), with the in-reply flag set. The transfer's code is not passed on. */
    void VcurlReplyHandler (int clientID, int code, const juce::String& bytes) override;

    /** Runs the entries handed to it, idling in 50 ms steps, until told to exit or
        stopped. */
    void run() override;

    /** While the processor's own thread runs: stops the timer and hands the tick to
        that thread, which calls `LuaTimerCallback` and then restarts the timer with
        the interval the script left. Without it: calls `LuaTimerCallback` when the
        processor lock is free at once, else tries again in 10 ms (or stops when no
        interval is set), then restarts the timer likewise. */
    void timerCallback() override;

    //==============================================================================
    // The operations behind the script functions. Each runs on the script's thread
    // under the processor lock, writes its failure texts to the console and returns
    // the function's result. Handles are the script's numbers, written back as given.

    /** A listening server with the idle time-out (0 or less: connections are never
        reported closed); its handle, or 0. */
    uint32_t VTCPServerSetup (int port, int idleTimeoutMs);
    bool VTCPServerClose (int serverHandle);
    bool VTCPServerReplyMessage (int serverHandle, int connectionID, const std::string& data);

    /** A client for the address and port; no connection is opened yet. Its handle, or 0. */
    uint32_t VTCPClientSetup (const juce::String& address, int port, int idleTimeoutMs);
    bool VTCPClientClose (int clientHandle);
    bool VTCPClientIsConnected (int clientHandle);
    bool VTCPClientSendMessage (int clientHandle, const std::string& data);

    uint32_t VUDPServerSetup (int port);
    bool VUDPServerClose (int serverHandle);
    bool VUDPClientSendMessage (const juce::String& address, int port, int localPort, const std::string& data);

    /** A reply of a blocking URL or HTTP request; `ok` false gives the failure results. */
    struct Reply
    {
        bool ok = false;
        juce::String body;
        int status = 400;
        bool json = false;
    };

    /** A URL client (its thread starts with the first background request); its handle. */
    uint32_t VURLClientSetup();
    bool VURLClientClose (int clientHandle);
    /** Blocking GET (`method` empty) or custom request within the script's remaining
        budget; only http and https URLs. No answer at all gives the failure results. */
    Reply VURLSendRequest (int clientHandle, const juce::String& url, bool isGet, const juce::String& method,
                           const juce::String& headers, const juce::String& body);
    /** Queues a background request; false when the URL is already waiting. */
    bool VURLSendBackgroundRequest (int clientHandle, const juce::String& url, bool isGet, const juce::String& method,
                                    const juce::String& headers, const juce::String& body);
    /** A top-level member of the reply being delivered (in a reply callback) or of the
        last blocking reply: `kind` 's' text, 'i' integer, 'd' double. False (and no
        results) when the client is missing; else the found flag and the value. */
    bool VURLJsonGet (int clientHandle, const juce::String& member, char kind, std::vector<Value>& results);

    /** An HTTP client; TLS checks as `LUA_HTTP_VERIFY_TLS` says at each request. */
    uint32_t VHTTPClientSetup();
    bool VHTTPClientClose (int clientHandle);
    /** "user:password" for basic authentication; never logged or shown. */
    bool VHTTPSetPassword (int clientHandle, const juce::String& credentials);
    Reply VHTTPSendRequest (int clientHandle, const juce::String& url, const juce::String& method,
                            const juce::String& header, const juce::String& body);
    bool VHTTPSendBackgroundRequest (int clientHandle, const juce::String& url, const juce::String& method,
                                     const juce::String& header, const juce::String& body);

    /** Below 0 and below 50 only a warning; else (re)starts the timer with the interval. */
    void VStartTimer (int intervalMs);
    void VStopTimer();
    /** Waits, holding the processor lock, at most the script's remaining budget; a
        stop of the driver ends the wait. */
    void VSleep (int milliseconds);

    /** Hands the value of the driver object to the listeners (create flag set). */
    void VUIUpdateRequest (const juce::String& objectName, const juce::String& value);
    /** The value the listeners give for the driver object; "" when none. */
    juce::String VUIGetStatus (const juce::String& objectName);
    /** The script's log text (UTF-8; ill-formed bytes replaced): to the console while
        the online test runs, to the application log while Lua debug logging is on. */
    void VConsoleLog (const std::string& text);

    /** The identifier of a driver object: the device address, the name as key
        attribute 0 and, with `withProtocol`, the driver ID; its key computed. */
    void VfillObjectIdentifier (VDSPGenericParameterID& identifier, const juce::String& objectName,
                                bool withProtocol) const;

    int VgetTimerInterval() const noexcept          { return timerInterval.load(); }

    /** The console texts of the timer. */
    static constexpr const char* negativeTimerText = "*** Warning *** VStartTimer called with negative interval. Ignored!";
    static constexpr const char* shortTimerText = "*** Warning *** VStartTimer inteval cannot be smaller than min interval : ";
    static constexpr int minimumTimerIntervalMs = 50;
    static constexpr int timerRetryMs = 10;

    //==============================================================================
    // Network objects

    /** Takes a bound UDP server into the script's map: gives it a handle, listens to
        it and starts its thread. Returns the handle, or 0 (the server deleted) when
        the processor is stopped or no handle is left. */
    uint32_t VaddUDPServer (std::unique_ptr<VUDPLuaServer> server);
    /** Takes a listening TCP server into the script's map likewise, with the idle
        time-out of its connections (0 or less: never reported closed). */
    uint32_t VaddTCPServer (std::shared_ptr<VTCPLuaServer> server, int idleTimeoutMs);

    /** The script's UDP client, created and started on first use; null while stopped. */
    std::shared_ptr<VUDPClient> VgetUDPClient();

    int VgetUDPServerCount() const;
    bool VhasUDPClient() const;
    int VgetTCPServerCount() const;
    int VgetTCPClientCount() const;
    int VgetURLClientCount() const;
    int VgetHTTPClientCount() const;

    //==============================================================================
    /** The body of script interface function `functionIndex`
        (`VLuaScriptInterface::Index`), given the arguments after the processor ID as
        the function's table reads them. Returns false for the failure results.
        Called under the processor lock; it must not raise Lua errors. */
    virtual bool VrunScriptFunction (int functionIndex, const std::vector<Value>& arguments,
                                     std::vector<Value>& results);

    /** The console texts of the script start. */
    static constexpr const char* bannerText = "-------------------- Start of Lua Driver ---------------------\n";
    static constexpr const char* completeText = "------ Lua Driver Initialization Complete Successfully -------\n";
    static constexpr const char* loadErrorText = "*** Error *** error detected trying to load Lua Script\n";
    static constexpr const char* chunkErrorText = "*** Error *** error detected when trying initialization script by pcall\n";
    static constexpr const char* initErrorText = "*** Error *** error detected when trying to call LuaDriverInitialization\n";

private:
    void vstartDriverScript (int processorID, bool onOwnThread);
    /** Queues an entry for the processor's own thread. */
    void vqueue (std::function<void()> job);
    void vappendToConsole (const juce::String& text, bool notify);
    /** Calls every listener, newest first, noting each call in flight. */
    void vcallListeners (const std::function<void (VLuaDeviceDriverListener&)>& call);
    /** True (the job queued) when the processor's own thread runs and the caller is
        the message thread or comes before the queued start has run: the entry is
        that thread's. */
    bool vhandToOwnThread (std::function<void()> job);
    /** After a tick on the processor's own thread: the timer again with the
        interval the script left, or stopped. */
    void vrearmTimer();
    /** Calls the script function under the processor lock. `stillOpen`, when given, is
        asked once the lock is held: false drops the call (an event of a network object
        the script closed while the event waited for the lock). */
    void vcallCallback (const char* functionName, const char* unknownErrorText, const std::vector<Value>& arguments,
                        bool isReply = false, const std::function<bool()>& stillOpen = {});
    Value vbuildParameterTable() const;
    uint32_t vfindTCPServerHandle (int port) const;
    /** Stops and deletes a network object the script closed, on a thread of its own. */
    void vretire (std::function<void()> stopAndDelete);
    /** Waits for the retiring threads (all, or only those already done). */
    void vjoinRetired (bool all);

    const juce::String deviceIP;
    const std::shared_ptr<const VLuaDeviceDriverDefinition> driver;
    const VDeviceGenericParameterID parameterValues;
    const VLuaSandbox::Limits limits;

    std::atomic<int> processorID { 0 };
    std::unique_ptr<VLuaSandbox> sandbox;
    juce::String scriptOverride;
    std::atomic<bool> stopFlag { false };
    std::atomic<bool> inReply { false };
    std::atomic<int> timerInterval { 0 };
    juce::WaitableEvent stopEvent { true };   // set while stopped; ends `VSleep`

    juce::CriticalSection lock;
    juce::Array<VLuaDeviceDriverListener*, juce::CriticalSection> listeners;
    // The listener calls in flight (listener, calling thread): removing a listener
    // waits for the calls to it.
    juce::CriticalSection callLock;
    std::vector<std::pair<VLuaDeviceDriverListener*, juce::Thread::ThreadID>> callsInFlight;
    juce::WaitableEvent callEnded;
    // Held across a console change and its listener calls, never across a script call.
    juce::CriticalSection consoleOrderLock;

    mutable juce::CriticalSection consoleLock;
    juce::String console;

    // The entries handed to the processor's own thread.
    juce::CriticalSection jobLock;
    std::deque<std::function<void()>> jobs;
    bool jobRunning = false;
    bool startsOnOwnThread = false;
    std::atomic<bool> tickQueued { false };
    std::atomic<bool> startQueued { false };

    // The network objects: each kind numbers its handles from 1 with its own
    // allocator. Held shared, so a script function keeps its object alive outside
    // the map lock while a stop takes the maps apart.
    mutable juce::CriticalSection networkLock;
    VUnique32BitID tcpServerHandles, tcpClientHandles, udpServerHandles, urlClientHandles, httpClientHandles;
    std::map<uint32_t, std::shared_ptr<VTCPLuaServer>> tcpServers;
    std::map<uint32_t, std::shared_ptr<VTCPLuaClient>> tcpClients;
    std::map<uint32_t, std::shared_ptr<VUDPLuaServer>> udpServers;
    std::shared_ptr<VUDPClient> udpClient;
    std::map<uint32_t, std::shared_ptr<VURLClientConnection>> urlClients;
    std::map<uint32_t, std::shared_ptr<VURLCurlClientConnection>> httpClients;
    NetworkTimings networkTimings;

    struct Retiring
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Retiring> retiring;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VLuaDeviceDriverProcessor)
};
