// The second-line TCP transfers and information requests, answered by the input in
// place of the device (no socket). A read transfer copies a segment into the caller's
// buffer, which is exactly as large as the transfer, only when its number and length
// are the ones asked for: when the read succeeds, the buffer holds what the accepted
// replies carried, segment by segment. The information readers return texts within
// their fields.
//
// Input: an operation byte, the transfer's size (two bytes, big-endian), then one
// reply record per request: a kind byte (bits 0-1) and its fields:
//   0  raw reply bytes: a length byte, then that many bytes;
//   1  a reply frame to the request: a result code byte, a data length byte (x 8),
//      then the data, which the record repeats as often as needed;
//   2  as 1 with a segment number of the input (one byte);
//   3  as 1 as an extended frame.
// A request without a record left gets no reply.
#include "fuzz/VFuzzTarget.h"

#include "devices/boreline/VBorelineService.h"
#include "devices/VBorelineTestFrames.h"
#include "model/identity/VBorelineDeviceID.h"

#include <map>
#include <vector>

namespace TF = VBorelineTestFrames;

namespace
{
uint32_t transferNumber (const uint8_t* frame, int length, int at, int width)
{
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | (at + i < length ? frame[at + i] : 0);
    return value;
}

struct ReplyScript
{
    const uint8_t* data;
    size_t size, at;
    std::map<std::pair<uint16_t, uint16_t>, std::vector<uint8_t>> carried; ///< data sent per request command and segment number, the last reply's

    uint8_t next() { return at < size ? data[at++] : 0; }

    int Vanswer (const void* request, int requestLength, void* reply, int capacity)
    {
        if (at >= size)
            return 0;
        const auto* frame = static_cast<const uint8_t*> (request);
        const uint8_t kind = next();
        TF::Bytes answer;
        if ((kind & 3) == 0)
        {
            const size_t length = juce::jmin ((size_t) next(), size - at);
            answer.assign (data + at, data + at + length);
            at += length;
        }
        else
        {
            TF::Header h;
            h.linkType = 1;
            h.source = ((uint64_t) transferNumber (frame, requestLength, 11, 2) << 32) | transferNumber (frame, requestLength, 13, 4);
            h.destination = ((uint64_t) transferNumber (frame, requestLength, 5, 2) << 32) | transferNumber (frame, requestLength, 7, 4);
            h.resultCode = next();
            const size_t length = (size_t) next() * 8;
            const auto command = (uint16_t) (transferNumber (frame, requestLength, 19, 2) | 0x8000);
            const auto preset = (uint16_t) transferNumber (frame, requestLength, 21, 2);
            auto sequence = (uint16_t) transferNumber (frame, requestLength, 23, 2);
            if ((kind & 3) == 2)
                sequence = next();
            std::vector<uint8_t> bytes;
            const size_t available = size - at;
            for (size_t i = 0; i < length; ++i)
                bytes.push_back (available > 0 ? data[at + i % available] : (uint8_t) i);
            at += juce::jmin (length, available);
            TF::Payload payload;
            payload.cpu (command, preset, sequence).raw (bytes);
            answer = (kind & 3) == 3 ? TF::extended (h, payload.bytes) : TF::standard (h, payload);
            carried[{ (uint16_t) (command & 0x7FFF), sequence }] = bytes;
        }
        const int n = juce::jmin ((int) answer.size(), capacity);
        if (n > 0)
            std::memcpy (reply, answer.data(), (size_t) n);
        return n;
    }
};

/** A text read from a field of that many bytes has no more characters. */
bool textWithin (const juce::String& text, int fieldBytes)
{
    return text.length() <= fieldBytes;
}
} // namespace

VFUZZ_TARGET (boreline_transfer_replies) (const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    ReplyScript script { data, size, 3, {} };
    VBorelineService::Options options;
    options.useInterfaces = false;
    options.busyRetryDelayMs = 0;
    options.exchange = [&script] (const void* frame, int length, void* reply, int capacity)
    { return script.Vanswer (frame, length, reply, capacity); };
    VBorelineService service (options);

    VBorelineDeviceID device;
    device.VsetID (0x0050C2A1B2C3ull);
    uint8_t address[4] = { 127, 0, 0, 2 };
    device.VsetIPAddress (address);

    const uint32_t total = juce::jmin ((uint32_t) ((data[1] << 8) | data[2]), (uint32_t) 16384);
    std::vector<uint8_t> buffer (total);
    uint8_t* into = buffer.empty() ? nullptr : buffer.data();
    uint32_t segmentSize = 0;
    uint16_t dataCommand = 0;
    bool ok = false;
    switch (data[0] % 11)
    {
        case 0: ok = service.VreadNetlistFromDevice (&device, into, total); segmentSize = 1024; dataCommand = 0x0015; break;
        case 1: ok = service.VreadSchematicFromDevice (&device, into, total); segmentSize = 512; dataCommand = 0x001D; break;
        case 2: ok = service.VreadPresetFromDevice (&device, 3, into, total); segmentSize = 512; dataCommand = 0x002D; break;
        case 3: ok = service.VreadPanelMiniFromDevice (&device, into, total); segmentSize = 1024; dataCommand = 0x0034; break;
        case 4:
        {
            uint32_t infoSize = 0;
            juce::String hash;
            if (service.VsendSchematicInfoRequest (&device, infoSize, hash))
                VFUZZ_CHECK (textWithin (hash, 32));
            if (service.VsendNetlistInfoRequest (&device, infoSize, hash))
                VFUZZ_CHECK (textWithin (hash, 32));
            return 0;
        }
        case 5:
        {
            uint32_t infoSize = 0;
            juce::String hash;
            if (service.VreadFileInfoFromDevice (&device, "panel.xml", hash, infoSize))
                VFUZZ_CHECK (textWithin (hash, 32));
            return 0;
        }
        case 6:
        {
            juce::String clock;
            if (service.VreadDeviceRTClock (&device, clock))
                VFUZZ_CHECK (textWithin (clock, 19));
            return 0;
        }
        case 7:
        {
            uint8_t dns[4] = {};
            juce::String zone;
            bool ntp = false;
            juce::StringArray further;
            if (service.VreadDeviceAmbrelInfo (&device, dns, zone, ntp, further))
            {
                VFUZZ_CHECK (textWithin (zone, 80));
                for (const auto& text : further)
                    VFUZZ_CHECK (textWithin (text, 33));
            }
            return 0;
        }
        case 8:
        {
            // A load: the replies only acknowledge, nothing is copied in.
            for (size_t i = 0; i < buffer.size(); ++i)
                buffer[i] = (uint8_t) i;
            service.VloadSchematicToDevice (&device, into, total);
            return 0;
        }
        case 9:
            service.VperformTcpTest (&device);
            return 0;
        default:
        {
            std::vector<uint8_t> values (VBorelineService::currentValueSize);
            service.VreadCurrentValuesFromDevice (&device, values.data());
            return 0;
        }
    }

    if (ok)
    {
        for (uint32_t offset = 0, segment = 0; offset < total; offset += segmentSize, ++segment)
        {
            const auto found = script.carried.find ({ dataCommand, (uint16_t) segment });
            VFUZZ_CHECK (found != script.carried.end());
            const uint32_t length = juce::jmin (segmentSize, total - offset);
            VFUZZ_CHECK (found->second.size() >= length);
            VFUZZ_CHECK (std::memcmp (buffer.data() + offset, found->second.data(), length) == 0);
        }
    }
    return 0;
}
