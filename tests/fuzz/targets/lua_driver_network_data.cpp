// Network data handed to a Lua driver: what a TCP client, a TCP server's connection
// and a UDP server received, a URL reply and an HTTP transfer's bytes, in the order
// the input gives, each through the transport's own hand-over where it has one, to a
// driver script that reads what arrives (bytes, numbers packed in it, JSON members of
// the reply) and writes it to driver objects and the console. Checked here:
// - every value the script hands to a driver object is what it read: for a frame
//   the sum of its bytes, the 16-bit number after a first byte 0x02, the name and
//   number of a "#name=number" frame, each worked out here from the bytes handed
//   over; a URL reply sets only the members it names, a level as a whole number;
// - every callback ends within the script's budget: the driver's clock advances one
//   millisecond at each look, and a callback takes no more looks than the budget
//   and the few that end it, also one whose script would loop for ever (a control's
//   value is the count of a loop), which then says so on the console;
// - the console never outgrows its limit.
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
#include <string>
#include <utility>
#include <vector>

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
    local count = tonumber (value)
    if count and count > 0 then
        local i = 0
        while i < count do i = i + 1 end
    end
end
)lua";

/** Records every value the script hands to a driver object. */
struct ObjectListener : VLuaDeviceDriverListener
{
    void VLuaDeviceDriverDataUpdated (VDSPGenericParameterID* identifier, const juce::var& value, bool) override
    {
        VFUZZ_CHECK (identifier != nullptr);
        juce::String name;
        identifier->VgetKeyAttributeString (0, name);
        updates.push_back ({ name, value.toString() });
    }
    std::vector<std::pair<juce::String, juce::String>> updates;
    void VLuaDeviceDriverDataGetState (VDSPGenericParameterID*, juce::var&) override {}
    void VLuaDeviceDriverConsoleUpdated (const juce::String& text) override
    {
        VFUZZ_CHECK (text.length() <= VLuaDeviceDriverProcessor::consoleLimit);
    }
};

using Updates = std::vector<std::pair<juce::String, juce::String>>;

bool isNameCharacter (uint8_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

/** What the script's frame reader hands to driver objects for a frame. */
Updates expectedFrameUpdates (const std::string& frame)
{
    Updates expected;
    if (frame.empty())
        return expected;
    unsigned sum = 0;
    for (const char c : frame)
        sum = (sum + (uint8_t) c) % 65536;
    expected.push_back ({ "Sum", juce::String (sum) });
    const auto first = (uint8_t) frame[0];
    if (first == 0x02 && frame.size() >= 5)
    {
        expected.push_back ({ "Word", juce::String (((unsigned) (uint8_t) frame[1] << 8) | (uint8_t) frame[2]) });
    }
    else if (first == '#')
    {
        size_t at = 1;
        while (at < frame.size() && isNameCharacter ((uint8_t) frame[at]))
            ++at;
        const auto name = frame.substr (1, at - 1);
        if (! name.empty() && at < frame.size() && frame[at] == '=')
        {
            const size_t valueStart = ++at;
            if (at < frame.size() && frame[at] == '-')
                ++at;
            const size_t digitsStart = at;
            while (at < frame.size() && frame[at] >= '0' && frame[at] <= '9')
                ++at;
            if (at > digitsStart)
                expected.push_back ({ juce::String (name), juce::String (frame.substr (valueStart, at - valueStart)) });
        }
    }
    return expected;
}

bool isWholeNumber (const juce::String& text)
{
    const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
    return digits.isNotEmpty() && digits.containsOnly ("0123456789");
}
} // namespace

VFUZZ_TARGET (lua_driver_network_data) (const uint8_t* data, size_t size)
{
    // The looks at the clock that end an entry once the budget is spent: the one
    // that finds it spent, and those of the error's way out.
    constexpr int budgetMs = 200, lookSlack = 16;
    auto driver = std::make_shared<VLuaDeviceDriverDefinition>();
    driver->VsetDefinitionID (4500002);
    driver->VsetLuaScript (networkDataScript);

    auto now = std::make_shared<std::atomic<juce::int64>> (0);
    VLuaSandbox::Limits limits;
    limits.budgetMs = budgetMs;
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
        const std::string frame (reinterpret_cast<const char*> (bytes), length);
        listener.updates.clear();
        const auto before = now->load();
        Updates expected;
        bool checkUpdates = true, looped = false;
        switch (kind & 7)
        {
            case 0:
                processor.VtcpClientMessageReceivedHandler (1, bytes, (int) length);
                expected = expectedFrameUpdates (frame);
                break;
            case 1:
            {
                juce::MemoryBlock block (bytes, length);
                uint8_t result = 0;
                udp->VincomingUDPMessageHandler (block, (int) length, result, 0);
                expected = expectedFrameUpdates (frame);
                break;
            }
            case 2:
            {
                juce::MemoryBlock block (bytes, length), reply;
                int replyLength = 0;
                bool close = false;
                tcpServer->VincomingTCPMessageHandler (3, block, (int) length, reply, replyLength, close);
                expected = expectedFrameUpdates (frame);
                break;
            }
            case 3:
                processor.VurlReplyHandler (1, "http://127.0.0.1/", (kind & 32) == 0, (kind & 16) != 0 ? 500 : 200,
                                            (kind & 8) != 0, text);
                checkUpdates = false;
                for (const auto& update : listener.updates)
                    VFUZZ_CHECK (update.first == "Name" || (update.first == "Level" && isWholeNumber (update.second))
                                 || update.first == "Gain");
                break;
            case 4:
            {
                // The transfer's bytes reach the script as the text's UTF-8.
                const auto reply = juce::String::fromUTF8 ((const char*) bytes, (int) length);
                processor.VcurlReplyHandler (1, 0, reply);
                expected = expectedFrameUpdates (reply.toStdString());
                break;
            }
            default:
            {
                VDSPGenericParameterID object;
                object.VaddKeyAttributeString (text.substring (0, 32));
                processor.VclearConsoleText();
                processor.VuiUpdated (&object, juce::var (text));
                looped = text.trim().getDoubleValue() > 1.0e7 && text.trim().containsOnly ("0123456789.eE+");
                break;
            }
        }
        if (checkUpdates)
            VFUZZ_CHECK (listener.updates == expected);
        VFUZZ_CHECK (now->load() - before <= budgetMs + lookSlack);
        if (looped)
            VFUZZ_CHECK (processor.VgetConsoleText().contains ("ran longer than its time budget of 200 ms"));
        VFUZZ_CHECK (processor.VgetConsoleText().length() <= VLuaDeviceDriverProcessor::consoleLimit);
    }

    processor.VremoveListener (&listener);
    processor.VstopDriver();
    return 0;
}
