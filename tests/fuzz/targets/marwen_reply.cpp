#include "fuzz/VFuzzTarget.h"

#include "devices/marwen/VMarwenBinaryMessage.h"
#include "net/VMarwenNumericMessage.h"
#include "devices/marwen/VMarwenReplyReader.h"
#include "devices/marwen/VMarwenService.h"
#include "devices/marwen/VMarwenStringMessage.h"
#include "model/identity/VMarwenDeviceID.h"

#include <cstdlib>
#include <memory>
#include <vector>

// A message a first-line device sent: a heartbeat, a device-information reply, a UDP
// command, a pushed update or the reply to a request. The bytes go, as one received
// message of exactly their size, through every reader of each message kind, and then
// through the handlers of a service that has no clients and no listeners, so nothing
// leaves the process.

namespace
{
using Bytes = std::vector<uint8_t>;

const juce::String pcMacText ("0A-0B-0C-0D-0E-0F");

/** Aborts when a span a reader handed out lies outside the bytes it was given. */
void inside (const uint8_t* data, int size, const Bytes& bytes, const VMarwenMessage& message)
{
    if (data == nullptr || size <= 0)
        return;
    // Binary values are decoded into the message's own block; the rest point into the input.
    if (dynamic_cast<const VMarwenBinaryMessage*> (&message) != nullptr)
        return;
    if (data < bytes.data() || data + size > bytes.data() + bytes.size())
        std::abort();
}

template <class Message, class Read>
void read (const Bytes& input, Read reader)
{
    Bytes bytes = input;
    Message message;
    if (! bytes.empty() && message.VinterpretMessageBuffer (bytes.data(), (int) bytes.size()))
        reader (message, bytes);
}

template <class Message>
void readAll (const Bytes& input)
{
    read<Message> (input, [] (Message& m, Bytes& bytes) {
        const uint8_t* path = nullptr;
        const uint8_t* value = nullptr;
        int pathLength = 0, valueLength = 0;
        while (m.VinterpretNextSegment (path, pathLength, value, valueLength))
        {
            inside (path, pathLength, bytes, m);
            inside (value, valueLength, bytes, m);
            VMarwenReplyReader::VgetValueText (value, valueLength);
            VMarwenReplyReader::VgetUTF8Text (value, valueLength);
            VMarwenReplyReader::VreadInteger (value, valueLength);
            VMarwenReplyReader::VreadPort (value, valueLength);
        }
    });
    read<Message> (input, [] (Message& m, Bytes&) { VMarwenReplyReader::VreadHeartBeat (m, pcMacText); });
    read<Message> (input, [] (Message& m, Bytes&) {
        VMarwenDeviceID identity;
        juce::int64 id = 0;
        VMarwenReplyReader::VreadDeviceInfo (m, pcMacText, identity, id);
    });
    read<Message> (input, [] (Message& m, Bytes&) { VMarwenReplyReader::VreadEthernetSetup (m, pcMacText); });
    read<Message> (input, [] (Message& m, Bytes&) { VMarwenReplyReader::VreadUdpRun (m, pcMacText); });
    read<Message> (input, [] (Message& m, Bytes&) {
        int32_t size = 0;
        juce::String hash;
        bool sizeFound = false, hashFound = false;
        if (VMarwenReplyReader::VreadFileInfo (m, size, hash, sizeFound, hashFound)
            && (size < 0 || size > VMarwenReplyReader::maximumFileSize))
            std::abort();
    });
    read<Message> (input, [] (Message& m, Bytes& bytes) {
        const uint8_t* value = nullptr;
        int length = 0;
        if (VMarwenReplyReader::VreadBlock (m, "/Dev/PresetInfo", value, length))
        {
            inside (value, length, bytes, m);
            VMarwenReplyReader::PresetDirectory directory;
            VMarwenReplyReader::VreadPresetDirectory (value, length, directory);
        }
    });
    read<Message> (input, [] (Message& m, Bytes& bytes) {
        const uint8_t* value = nullptr;
        int length = 0;
        VMarwenReplyReader::VreadKeyedValue (m, (juce::int64) VMarwenMessage::VgetTargetKey ("/Dev/CurrentPreset"), value, length);
        inside (value, length, bytes, m);
    });
}
} // namespace

VFUZZ_TARGET (marwen_reply) (const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const Bytes input (data, data + size);
    VMarwenMessage::VextractMessageCommand (input.data(), (int) input.size());
    readAll<VMarwenNumericMessage> (input);
    readAll<VMarwenStringMessage> (input);
    readAll<VMarwenBinaryMessage> (input);

    // The service's own entry points, without clients: announcements, UDP commands,
    // keep-alive replies and pushed updates are read and dropped.
    VMarwenService::Options options;
    options.udpServerPort = 0;
    VMarwenService service (options);
    juce::MemoryBlock block (input.data(), input.size());
    uint8_t result = 0;
    // From a loopback sender, which may name loopback addresses as the corpus does.
    service.VudpMessageHandler (block, (int) input.size(), result, 0x7f000001);
    service.VmarwenMessageHandler (0x001122334455LL, "127.0.0.2", options.deviceControlPort, block, (int) input.size());
    service.VmarwenMessageHandler (0x001122334455LL, "127.0.0.2", 1, block, (int) input.size());
    return 0;
}
