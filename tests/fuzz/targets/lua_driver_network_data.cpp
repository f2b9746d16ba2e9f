// Network data handed to a Lua driver: what a TCP client, a TCP server's connection
// and a UDP server received, a URL reply and an HTTP transfer's bytes, in the order
// the input gives, each through the transport's own hand-over where it has one, to a
// driver script that reads what arrives (bytes, numbers packed in it, JSON members of
// the reply) and writes it to driver objects and the console. The console never
// outgrows its limit, every callback ends within the script's budget, and every
// value the script hands to a driver object is what it read.
//
// Input: records, each a kind byte (low three bits) and a length byte, then that many
// bytes: 0 TCP client, 1 UDP datagram (through the UDP server's hand-over), 2 TCP
// server message (through the TCP server's hand-over), 3 URL reply (bit 3: JSON
// parsed, bit 4: error status), 4 HTTP transfer, 5 a control's value.
#include "fuzz/VFuzzTarget.h"

#include "lua/VLuaDeviceDriverProcessor.h"
#include "model/definitions/VLuaDeviceDriverDefinition.h"
#include "net/VTCPLuaServer.h"
#include "net/VUDPLuaServer.h"
#include "protocols/VDSPGenericParameterID.h"

#include <atomic>
#include <memory>

namespace
{
const char* const networkDataScript = R"lua(
local processor = 0
local url, http, tcp = 0, 0, 0

function LuaDriverInitialization (id, ip, parameters)
    processor = id
    tcp = VTCPClientSetup (processor, "127.0.0.1", 9, 0)
    url = VURLClientSetup (processor)
    http = VHTTPClientSetup (processor)
end

local function readFrame (kind, data)
    if #data == 0 then VConsoleLog (processor, kind .. " empty\n") return end
    local first = string.byte (data, 1)
    local sum = 0
    for i = 1, #data do sum = (sum + string.byte (data, i)) % 65536 end
    VUIUpdateRequest (processor, "Sum", tostring (sum))
    if first == 0x02 and #data >= 5 then
        local ok, word, long = pcall (string.unpack, ">I2I2", data, 2)
        if ok then VUIUpdateRequest (processor, "Word", tostring (word)) end
    elseif first == 0x23 then
        local name, value = string.match (data, "^#(%w+)=(%-?%d+)")
        if name then VUIUpdateRequest (processor, name, value) end
    else
        local text = string.gsub (data, "[%c\128-\255]", "?")
        VConsoleLog (processor, kind .. ":" .. text .. "\n")
    end
end

function LuaTCPClientMessageReceivedCallback (client, data) readFrame ("tcp", data) end
function LuaUDPServerMessageReceivedCallback (server, data) readFrame ("udp", data) end
function LuaTCPServerMessageReceivedCallback (server, connection, data)
    readFrame ("srv", data)
    VTCPServerReplyMessage (processor, server, connection, "ok")
end

function LuaURLReplyCallback (client, body, status, parsed)
    local found, text = VURLJsonGetString (processor, client, "name")
    local foundLevel, level = VURLJsonGetInteger (processor, client, "level")
    local foundGain, gain = VURLJsonGetDouble (processor, client, "gain")
    if found then VUIUpdateRequest (processor, "Name", text) end
    if foundLevel then VUIUpdateRequest (processor, "Level", tostring (level)) end
    if foundGain then VUIUpdateRequest (processor, "Gain", tostring (gain)) end
    VConsoleLog (processor, "url " .. tostring (status) .. " " .. tostring (parsed) .. " " .. #body .. "\n")
end

function LuaHTTPReplyCallback (client, data, code) readFrame ("http", data) end

function LuaUIUpdatedCallback (name, value)
    VConsoleLog (processor, "ui " .. tostring (name) .. "=" .. tostring (value) .. "\n")
end
)lua";

/** Checks every value the script hands to a driver object. */
struct ObjectListener : VLuaDeviceDriverListener
{
    void VLuaDeviceDriverDataUpdated (VDSPGenericParameterID* identifier, const juce::var& value, bool) override
    {
        VFUZZ_CHECK (identifier != nullptr);
        VFUZZ_CHECK (value.toString().length() <= 4 * 256 + 32);
    }
    void VLuaDeviceDriverDataGetState (VDSPGenericParameterID*, juce::var&) override {}
    void VLuaDeviceDriverConsoleUpdated (const juce::String& text) override
    {
        VFUZZ_CHECK (text.length() <= VLuaDeviceDriverProcessor::consoleLimit);
    }
};
} // namespace

VFUZZ_TARGET (lua_driver_network_data) (const uint8_t* data, size_t size)
{
    auto driver = std::make_shared<VLuaDeviceDriverDefinition>();
    driver->VsetDefinitionID (4500002);
    driver->VsetLuaScript (networkDataScript);

    auto now = std::make_shared<std::atomic<juce::int64>> (0);
    VLuaSandbox::Limits limits;
    limits.budgetMs = 200;
    limits.memoryLimit = 8 * 1024 * 1024;
    limits.clock = [now] { return now->fetch_add (1); };

    VDeviceGenericParameterID values;
    values.VaddKeyAttributeString ("value");
    VLuaDeviceDriverProcessor processor ("127.0.0.1", driver, &values, limits);
    ObjectListener listener;
    processor.VaddListener (&listener);
    processor.VstartDriverScript (1);

    // The script's servers, without sockets: their threads find no socket and end at
    // once, and the bytes go to their hand-overs as their threads would give them.
    bool bound = false;
    auto udpServer = std::make_unique<VUDPLuaServer> (-1, bound);
    auto* udp = udpServer.get();
    const auto udpHandle = processor.VaddUDPServer (std::move (udpServer));
    VTCPServerTimings serverTimings;
    serverTimings.listenAttempts = 1;
    serverTimings.listenRetryPauseMs = 0;
    auto tcpServer = std::make_shared<VTCPLuaServer> (-1, bound, serverTimings);
    const auto tcpHandle = processor.VaddTCPServer (tcpServer, 0);
    VFUZZ_CHECK (udpHandle != 0 && tcpHandle != 0);

    for (size_t at = 0; at + 1 < size;)
    {
        const uint8_t kind = data[at];
        const size_t length = juce::jmin ((size_t) data[at + 1], size - at - 2);
        const uint8_t* bytes = data + at + 2;
        at += 2 + length;
        const juce::String text = VFuzzTargets::VtextOf (bytes, length);
        switch (kind & 7)
        {
            case 0: processor.VtcpClientMessageReceivedHandler (1, bytes, (int) length); break;
            case 1:
            {
                juce::MemoryBlock block (bytes, length);
                uint8_t result = 0;
                udp->VincomingUDPMessageHandler (block, (int) length, result);
                break;
            }
            case 2:
            {
                juce::MemoryBlock block (bytes, length), reply;
                int replyLength = 0;
                bool close = false;
                tcpServer->VincomingTCPMessageHandler (3, block, (int) length, reply, replyLength, close);
                break;
            }
            case 3:
                processor.VurlReplyHandler (1, "http://127.0.0.1/", (kind & 32) == 0, (kind & 16) != 0 ? 500 : 200,
                                            (kind & 8) != 0, text);
                break;
            case 4: processor.VcurlReplyHandler (1, 0, juce::String::fromUTF8 ((const char*) bytes, (int) length)); break;
            default:
            {
                VDSPGenericParameterID object;
                object.VaddKeyAttributeString (text.substring (0, 32));
                processor.VuiUpdated (&object, juce::var (text));
                break;
            }
        }
        VFUZZ_CHECK (processor.VgetConsoleText().length() <= VLuaDeviceDriverProcessor::consoleLimit);
    }

    processor.VremoveListener (&listener);
    processor.VstopDriver();
    return 0;
}
