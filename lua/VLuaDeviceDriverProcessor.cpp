#include "lua/VLuaDeviceDriverProcessor.h"

#include "lua/VLuaScriptInterface.h"
#include "model/definitions/VLuaDeviceDriverDefinition.h"
#include "net/VListenerCalls.h"
#include "net/VUDPClient.h"
#include "net/VUDPLuaServer.h"
#include "protocols/VDSPGenericParameterID.h"

namespace
{
std::string vbytesOf (const uint8_t* data, int length)
{
    if (data == nullptr || length <= 0)
        return {};
    return std::string (reinterpret_cast<const char*> (data), (size_t) length);
}

std::string vbytesOf (const juce::String& text)
{
    return text.toStdString();
}

juce::String vmessageLine (const VLuaSandbox::Outcome& outcome)
{
    return outcome.hasMessage ? outcome.message + "\n" : juce::String();
}

constexpr int threadStopTimeoutMs = 10000;
constexpr int serverStopTimeoutMs = 120000;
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

VLuaDeviceDriverProcessor::~VLuaDeviceDriverProcessor()
{
    stopFlag = true;
    stopTimer();
    // Network threads may wait for the processor lock: close them before taking it.
    VcloseAllNetworkObjects();
    stopThread (threadStopTimeoutMs);

    const juce::ScopedLock sl (lock);
    sandbox.reset();
}

//==============================================================================
void VLuaDeviceDriverProcessor::VstartDriverScript (int newProcessorID)
{
    const juce::ScopedLock sl (lock);
    processorID = newProcessorID;
    stopFlag = false;
    {
        const juce::ScopedLock cl (consoleLock);
        console.clear();
    }

    VlogToConsole (bannerText);
    VlogToConsole (" Lua Processor ID : " + juce::String (newProcessorID) + "\n");

    inReply = false;
    sandbox.reset();
    sandbox = std::make_unique<VLuaSandbox> (limits);
    if (! sandbox->VisOpen())
    {
        VlogToConsole (loadErrorText + sandbox->VgetOpenError() + "\n");
        return;
    }

    const auto registered = VLuaScriptInterface::VregisterFunctions (*sandbox, *this);
    if (! registered.ok)
    {
        VlogToConsole (loadErrorText + vmessageLine (registered));
        sandbox->VclearStack();
        return;
    }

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

    const auto ran = sandbox->VrunLoadedChunk();
    if (! ran.ok)
    {
        VlogToConsole (chunkErrorText + vmessageLine (ran));
        sandbox->VclearStack();
        return;
    }

    const auto initialised = sandbox->VcallGlobal ("LuaDriverInitialization",
                                                   { Value::Number (newProcessorID), Value::Text (vbytesOf (deviceIP)),
                                                     vbuildParameterTable() });
    if (! initialised.ok)
        VlogToConsole (initErrorText + vmessageLine (initialised));
    else
        vappendToConsole (completeText, false); // listeners see it with the next change
    sandbox->VclearStack();
}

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

void VLuaDeviceDriverProcessor::VrestartWithScript (const juce::String& script)
{
    stopFlag = true;
    stopTimer();
    VcloseAllNetworkObjects();
    stopThread (threadStopTimeoutMs);
    {
        const juce::ScopedLock sl (lock);
        scriptOverride = script;
    }
    VstartDriverScript (processorID.load());
}

void VLuaDeviceDriverProcessor::VstopDriver()
{
    stopFlag = true;
    stopTimer();
    VcloseAllNetworkObjects();
}

void VLuaDeviceDriverProcessor::VcloseAllNetworkObjects()
{
    // Taken out under the map lock, stopped outside it: a network thread may be
    // waiting for the processor lock and must be able to finish.
    std::map<uint32_t, std::unique_ptr<VUDPLuaServer>> servers;
    std::shared_ptr<VUDPClient> client;
    {
        const juce::ScopedLock sl (networkLock);
        servers.swap (udpServers);
        client = std::move (udpClient);
    }

    // TCP servers and TCP clients close here, before the UDP servers.

    for (auto& entry : servers)
    {
        if (auto& server = entry.second)
        {
            server->VstopServer();
            server->stopThread (serverStopTimeoutMs);
            // The server's listener list may change only while its thread is stopped.
            server->VremoveLuaListener (this);
            server.reset();
        }
        const juce::ScopedLock sl (networkLock);
        udpServerHandles.VreleaseHandle (entry.first);
    }

    if (client != nullptr)
        client->VstopClient();

    // URL clients and HTTP clients close here, last.
}

//==============================================================================
void VLuaDeviceDriverProcessor::VlogToConsole (const juce::String& text)
{
    vappendToConsole (text, true);
}

void VLuaDeviceDriverProcessor::VclearConsoleText()
{
    const juce::ScopedLock sl (lock);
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

void VLuaDeviceDriverProcessor::vappendToConsole (const juce::String& text, bool notify)
{
    const juce::ScopedLock sl (lock);
    juce::String whole;
    {
        const juce::ScopedLock cl (consoleLock);
        console += text;
        if (console.length() > consoleLimit)
            console = console.substring (consoleTrim);
        whole = console;
    }

    if (notify)
        VUtility::VcallListenersNewestFirst (listeners, [&] (VLuaDeviceDriverListener& listener)
                                             { listener.VLuaDeviceDriverConsoleUpdated (whole); });
}

//==============================================================================
void VLuaDeviceDriverProcessor::VaddListener (VLuaDeviceDriverListener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void VLuaDeviceDriverProcessor::VremoveListener (VLuaDeviceDriverListener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

juce::int64 VLuaDeviceDriverProcessor::VgetScriptTimeLeftMs() const
{
    const juce::ScopedLock sl (lock);
    return sandbox != nullptr ? sandbox->VgetTimeLeftMs() : (juce::int64) limits.budgetMs;
}

bool VLuaDeviceDriverProcessor::VrunScriptFunction (int, const std::vector<Value>&, std::vector<Value>&)
{
    // The bodies of the network, URL, HTTP, timer, user-interface and log functions
    // join here; until then each gives its failure results.
    return false;
}

//==============================================================================
void VLuaDeviceDriverProcessor::vcallCallback (const char* functionName, const char* unknownErrorText,
                                               const std::vector<Value>& arguments, bool isReply)
{
    if (stopFlag.load())
        return;

    const juce::ScopedLock sl (lock);
    if (stopFlag.load() || sandbox == nullptr || ! sandbox->VisOpen())
        return;

    if (isReply)
        inReply = true;
    const auto outcome = sandbox->VcallGlobal (functionName, arguments);
    if (isReply)
        inReply = false;

    if (! outcome.ok)
        VlogToConsole (outcome.hasMessage ? outcome.message + "\n" : juce::String (unknownErrorText));
    sandbox->VclearStack();
}

void VLuaDeviceDriverProcessor::VuiUpdated (const VDSPGenericParameterID* identifier, const juce::var& value)
{
    juce::String objectName;
    if (identifier != nullptr && identifier->VgetKeyAttributeCount() > 0)
        identifier->VgetKeyAttributeString (0, objectName);

    vcallCallback ("LuaUIUpdatedCallback", "Unknown Error when trying to call LuaUIUpdatedCallback\n",
                   { Value::Text (vbytesOf (objectName)), Value::Text (vbytesOf (value.toString())) });
}

uint32_t VLuaDeviceDriverProcessor::vfindTCPServerHandle (int) const
{
    // TCP servers join with their script functions, each found here by its port;
    // until then no connection belongs to a server of the script.
    return 0;
}

void VLuaDeviceDriverProcessor::VtcpServerConnectionCreatedHandler (int connectionHandle, VTCPProcessor*, int port)
{
    vcallCallback ("LuaTCPServerConnectionCreatedCallback",
                   "Unknown Error when trying to call LuaTCPServerConnectionCreatedCallback\n",
                   { Value::Number (vfindTCPServerHandle (port)), Value::Number (connectionHandle) });
}

void VLuaDeviceDriverProcessor::VtcpServerConnectionClosedHandler (int connectionHandle, VTCPProcessor*, int port)
{
    vcallCallback ("LuaTCPServerConnectionClosedCallback",
                   "Unknown Error when trying to call LuaTCPServerConnectionClosedCallback\n",
                   { Value::Number (vfindTCPServerHandle (port)), Value::Number (connectionHandle) });
}

void VLuaDeviceDriverProcessor::VtcpServerMessageReceivedHandler (int serverHandle, int connectionHandle,
                                                                  const uint8_t* data, int length)
{
    vcallCallback ("LuaTCPServerMessageReceivedCallback",
                   "Unknown Error when trying to call LuaTCPServerMessageReceivedCallback\n",
                   { Value::Number (serverHandle), Value::Number (connectionHandle), Value::Text (vbytesOf (data, length)) });
}

void VLuaDeviceDriverProcessor::VtcpClientMessageReceivedHandler (uint32_t clientHandle, const uint8_t* data, int length)
{
    vcallCallback ("LuaTCPClientMessageReceivedCallback",
                   "Unknown Error when trying to call LuaTCPClientMessageReceivedCallback\n",
                   { Value::Number (clientHandle), Value::Text (vbytesOf (data, length)) });
}

void VLuaDeviceDriverProcessor::VudpServerMessageReceivedHandler (int serverHandle, const uint8_t* data, int length)
{
    vcallCallback ("LuaUDPServerMessageReceivedCallback",
                   "Unknown Error when trying to call LuaUDPServerMessageReceivedCallback\n",
                   { Value::Number (serverHandle), Value::Text (vbytesOf (data, length)) });
}

void VLuaDeviceDriverProcessor::VurlReplyHandler (int clientID, const juce::String&, bool, int status, bool jsonParsed,
                                                  const juce::String& body)
{
    vcallCallback ("LuaURLReplyCallback", "Unknown Error when trying to call LuaURLReplyCallback\n",
                   { Value::Number (clientID), Value::Text (vbytesOf (body)), Value::Number (status),
                     Value::Boolean (jsonParsed) },
                   true);
}

void VLuaDeviceDriverProcessor::VhttpReplyHandler (int clientID, int status, const juce::String& bytes)
{
    vcallCallback ("LuaHTTPReplyCallback", "Unknown Error when trying to call LuaHTTPReplyCallback\n",
                   { Value::Number (clientID), Value::Text (vbytesOf (bytes)), Value::Number (status) }, true);
}

void VLuaDeviceDriverProcessor::run()
{
    while (! threadShouldExit() && ! stopFlag.load())
        wait (50);
}

void VLuaDeviceDriverProcessor::timerCallback()
{
    if (stopFlag.load())
    {
        stopTimer();
        return;
    }
    // The timer's own text names the handler, not the script function.
    vcallCallback ("LuaTimerCallback", "Unknown Error when trying to call LuaTimerHandler\n", {});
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
        server->VaddLuaListener (this);
        server->startThread();
        udpServers[handle] = std::move (server);
    }
    return handle;
}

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

int VLuaDeviceDriverProcessor::VgetUDPServerCount() const
{
    const juce::ScopedLock sl (networkLock);
    return (int) udpServers.size();
}

bool VLuaDeviceDriverProcessor::VhasUDPClient() const
{
    const juce::ScopedLock sl (networkLock);
    return udpClient != nullptr;
}
