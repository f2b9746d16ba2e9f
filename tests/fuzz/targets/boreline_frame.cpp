/*
 * Feeds one input to the frame readers and stops the process when a reader hands out a span or a
 * size beyond its buffer. The raw bytes first go to static readers under three different length
 * counts. The same input is then run through one message class after another: attach the bytes, do
 * the frame-level reads, call the class's own accessors, and only then the calls that rewrite the
 * buffer. Values returned by the accessors are mostly dropped, since the reading itself is what is
 * tested. A few numbers the accessors need, such as a full transfer size and a preset start, are
 * taken from the input too.
 */
#include "fuzz/VFuzzTarget.h"

#include "devices/boreline/VBorelineCPUDataLoadMessage.h"
#include "devices/boreline/VBorelineCPUDeviceInfoMessage.h"
#include "devices/boreline/VBorelineCPUMessage.h"
#include "devices/boreline/VBorelineCPUPCDataLoadMessage.h"
#include "devices/boreline/VBorelineCPUPresetInfoMessage.h"
#include "model/identity/VBorelineDeviceID.h"
#include "model/identity/VMarwenDeviceID.h"

#include <climits>
#include <cstdlib>
#include <vector>

// A received second-line frame: the static readers of the raw bytes, then the bytes
// attached to every message class and read through its accessors. Each class gets its
// own copy of exactly the input's size (attaching writes the result code), so any read
// or write beyond the received bytes shows under the sanitizers.

namespace
{
using Bytes = std::vector<uint8_t>;

/** Reads every byte of a span a reader handed out, so a span past the buffer shows. */
void touch (const uint8_t* data, size_t size, const Bytes& buffer)
{
    // An empty span passes whatever its pointer is, null included, so the bounds test below only
    // judges spans that have bytes.
    if (size == 0)
        return;
    if (data < buffer.data() || data + size > buffer.data() + buffer.size())
        std::abort();
    // Volatile keeps the compiler from dropping the loop, whose sum nobody uses; without it the
    // sanitizers might see no reads at all.
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum = (uint8_t) (sum + data[i]);
}

/** Attaches the bytes and runs the frame-level reads and the update. */
bool attach (VBorelineMessage& message, Bytes& bytes)
{
    // Without bytes the message would make its own buffer: nothing was received.
    if (bytes.empty() || ! message.VinitializeMessage (bytes.data(), (uint32_t) bytes.size()))
        return false;
    // The result is dropped on purpose: a frame with a wrong checksum still goes on to the
    // accessors, so mutated inputs are not stopped here.
    message.VvalidateMessageCRC();
    message.VcomputeMessageCRC();
    message.VcomputeExtendedMessageCRC();
    message.VreadMessageLength();
    message.VreadExtendedMessageLength();
    uint32_t frameSize = 0;
    const uint8_t* frame = message.VgetFrameBuffer (frameSize);
    touch (frame, frameSize, bytes);
    return true;
}

/** The update and fit after the class's own reads (they rewrite the buffer). */
void finish (VBorelineMessage& message)
{
    message.VupdateMessageLengthAndCRC();
    message.VupdateExtendedMessageLengthAndCRC();
    message.VfitBufferToMessage();
}

// Builds a big-endian 32-bit number, with zeros for bytes past the end. For example, the two bytes
// 12 34 read at 0 give 0x12340000.
uint32_t numberAt (const uint8_t* data, size_t size, size_t at)
{
    uint32_t value = 0;
    for (size_t i = at; i < at + 4; ++i)
        value = (value << 8) | (i < size ? data[i] : 0u);
    return value;
}

// Takes one message class through the whole sequence; when the bytes don't attach, neither the
// read nor the final rewriting happens.
template <class Message, class Read>
void run (const Bytes& input, Read read)
{
    // Declared before the message so that it is destroyed after it: the message works on these
    // bytes and must not outlive them.
    Bytes bytes = input;
    Message message;
    if (attach (message, bytes))
    {
        read (message, bytes);
        finish (message);
    }
}

// Adds the reads shared by the classes that carry a file in segments: one that copies a segment
// out and one that points into the frame.
template <class Message>
void runTransfer (const Bytes& input, uint32_t fullSize)
{
    run<Message> (input, [fullSize] (Message& m, Bytes& bytes) {
        auto* payload = m.VgetDataPayload();
        // Exactly as large as the payload's capacity, and on the heap, so a copy that runs over
        // shows at once. Without a payload it is empty.
        Bytes destination (payload != nullptr ? payload->VgetCapacity() : 0u);
        m.VsetupFullMessageSize (fullSize);
        uint16_t segment = 0, size = 0;
        // The size is judged only after a successful read; a reported size above the destination's
        // means the reader claims more than it had room for.
        if (m.VreadDataSegment (&segment, destination.data(), &size) && size > destination.size())
            std::abort();
        const uint8_t* data = nullptr;
        // This reader gives a pointer instead of a copy, so its span is checked against the
        // received bytes.
        if (m.VgetDataSegmentSizeAndBufferFromMessage (segment, data, size))
            touch (data, size, bytes);
        m.VsetupCurrentDataSize (size);
    });
}
} // namespace

VFUZZ_TARGET (boreline_frame) (const uint8_t* data, size_t size)
{
    // The readers are given n as every caller counts it: L as the length field says
    // (which may point past the received bytes), L as the bytes allow, and the whole
    // datagram size. Whatever n says, nothing past the received bytes may be read.
    const int whole = (int) (size < (size_t) INT_MAX ? size : (size_t) INT_MAX);
    // Below two bytes the count is 0 and not negative; a datagram of 10 bytes gives 8.
    const int fromBytes = size < 2 ? 0 : whole - 2;
    // Big-endian from bytes 1 and 2, so 01 2C gives 300 even when only 10 bytes came in.
    const int fromField = size < 3 ? 0 : (int) ((data[1] << 8) | data[2]);
    for (const int n : { fromField, fromBytes, whole })
    {
        VBorelineMessage::VgetResultCode (data, n, size);
        VBorelineMessage::VgetPayloadType (data, n, size);
        VBorelineMessage::VgetDeviceID (data, n, size);
        VBorelineMessage::VisOwnMessage (data, n, size);
        VBorelineCPUMessage::VgetCPUCommand (data, n, size);
        VBorelineCPUMessage::VgetCPUPresetNumber (data, n, size);
        VBorelineCPUMessage::VgetCPUPayloadSequence (data, n, size);
    }

    const Bytes input (data, data + size);
    // Overlaps the frame's own first bytes, so the fuzzer can reach any 32-bit size, far above
    // what the frame holds.
    const uint32_t fullSize = numberAt (data, size, 0);
    // Ranges from 0 to 79, past the 70 slots of the preset arrays below: a last byte of 75 gives
    // 75, while 255 gives 15.
    const int first = size > 0 ? data[size - 1] % 80 : 0;

    // No reads of its own: this covers the frame-level calls and the rewriting on the base class
    // alone.
    run<VBorelineMessage> (input, [] (VBorelineMessage&, Bytes&) {});
    run<VBorelineCPUMessage> (input, [] (VBorelineCPUMessage& m, Bytes&) {
        uint16_t c, p, s;
        m.VreadCommand (c, p, s);
    });
    run<VBorelineCPUCommandMessage> (input, [] (VBorelineCPUCommandMessage& m, Bytes&) {
        uint16_t c, p, s;
        m.VreadCommand (c, p, s);
        m.VloadPayloadNubmer (s);
    });
    run<VBorelineCPUActionMessage> (input, [] (VBorelineCPUActionMessage& m, Bytes&) { m.VreadArgument(); });
    run<VBorelineCPULoadBeginMessage> (input, [] (VBorelineCPULoadBeginMessage& m, Bytes&) { m.VloadLoadType(); });
    run<VBorelineCPUPasswordMessage> (input, [] (VBorelineCPUPasswordMessage& m, Bytes&) { m.VreadPassword(); });
    run<VBorelineCPUDeviceDNSSetupMessage> (input, [] (VBorelineCPUDeviceDNSSetupMessage& m, Bytes&) {
        uint8_t address[4];
        m.VreadDNSServer (address);
    });
    run<VBorelineCPURTCMessage> (input, [] (VBorelineCPURTCMessage& m, Bytes&) { m.VreadClock(); });
    run<VBorelineCPUDeviceNameMessage> (input, [] (VBorelineCPUDeviceNameMessage& m, Bytes&) {
        m.VloadDeviceName (m.VreadDeviceName());
    });

    // One reader serves the three info messages below, which it takes through a reference to their
    // common base.
    auto readInfo = [] (VBorelineCPUDesignInfoMessage& m, Bytes&) {
        uint32_t infoSize = 0;
        juce::String hash;
        m.VreadInfo (infoSize, hash);
    };
    run<VBorelineCPUSchematicInfoMessage> (input, readInfo);
    run<VBorelineCPUNetlistInfoMessage> (input, readInfo);
    run<VBorelineCPUFileInfoMessage> (input, readInfo);

    run<VBorelineCPUEthernetInfoMessage> (input, [] (VBorelineCPUEthernetInfoMessage& m, Bytes&) {
        uint8_t address[4], gateway[4], mask[4], dhcp = 0;
        // Starts at -1 so that a negative group number is asked for as well.
        for (int group = -1; group <= 3; ++group)
            m.VreadInterfaceGroup (group, address, gateway, mask, dhcp);
    });
    run<VBorelineCPUPresetEnableMaskMessage> (input, [] (VBorelineCPUPresetEnableMaskMessage& m, Bytes&) {
        uint8_t mask[70];
        m.VreadPresetEnableMask (mask);
    });
    run<VBorelineCPUDeviceTimeZoneSetupMessage> (input, [] (VBorelineCPUDeviceTimeZoneSetupMessage& m, Bytes&) {
        uint8_t ntp = 0;
        juce::String zone;
        m.VreadTimeZone (ntp, zone);
    });
    run<VBorelineCPUFileInfoReadMessage> (input, [] (VBorelineCPUFileInfoReadMessage& m, Bytes&) { m.VreadFileName(); });
    run<VBorelineCPUFileLoadBeginMessage> (input, [] (VBorelineCPUFileLoadBeginMessage& m, Bytes&) {
        juce::String name, hash;
        uint32_t fileSize = 0;
        m.VreadFileLoadBegin (name, hash, fileSize);
    });

    run<VBorelineCPUPresetInfoMultiRequestMessage> (input, [first] (VBorelineCPUPresetInfoMultiRequestMessage& m, Bytes&) {
        m.VloadMultiCommand (first);
    });
    run<VBorelineCPUPresetInfoMultiResponseMessage> (input, [first] (VBorelineCPUPresetInfoMultiResponseMessage& m, Bytes&) {
        // The arrays have 70 entries whatever the start is, so the reader has to keep its writes
        // inside them even for a start of 70 or more.
        uint8_t states[70];
        juce::String texts[70], hashes[70];
        m.VreadPresetInfo (first, states, texts, hashes);
    });

    runTransfer<VBorelineCPUDataLoadMessage> (input, fullSize);
    runTransfer<VBorelineCPUNetlistLoadMessage> (input, fullSize);
    runTransfer<VBorelineCPUSchematicLoadMessage> (input, fullSize);
    runTransfer<VBorelineCPUPresetLoadMessage> (input, fullSize);
    runTransfer<VBorelineCPUPanelMiniLoadMessage> (input, fullSize);
    runTransfer<VBorelineCPUFileLoadMessage> (input, fullSize);
    runTransfer<VBorelineCPUFirmwareLoadMessage> (input, fullSize);
    runTransfer<VBorelineCPUZipFirmwareLoadMessage> (input, fullSize);
    runTransfer<VBorelineCPU3rdPartyConfigLoadMessage> (input, fullSize);

    run<VBorelineCPUPCDataLoadMessage> (input, [] (VBorelineCPUPCDataLoadMessage& m, Bytes& bytes) {
        juce::String name;
        const uint8_t* pcData = nullptr;
        uint32_t pcSize = 0;
        if (m.VgetDataSizeAndBufferFromMessage (name, pcData, pcSize))
            touch (pcData, pcSize, bytes);
    });

    run<VBorelineCPUDeviceInfoMessage> (input, [] (VBorelineCPUDeviceInfoMessage& m, Bytes&) {
        // The same bytes are read into both kinds of device identity, and then the second-line
        // record is handed back to the message.
        VBorelineDeviceID record;
        m.VreadDeviceInfo (record);
        VMarwenDeviceID firstLine;
        m.VreadDeviceInfo (firstLine);
        m.VloadDeviceInfo (record);
    });
    run<VBorelineCPUDeviceAmbrelInfoMessage> (input, [] (VBorelineCPUDeviceAmbrelInfoMessage& m, Bytes&) {
        uint8_t dns[4], ntp = 0;
        juce::String zone;
        m.VreadDNSServer (dns);
        m.VreadTimeZone (ntp, zone);
        // Runs from -1 up to and including the count, so the indexes just outside a zero-based
        // list are tried too.
        for (int i = -1; i <= VBorelineCPUDeviceAmbrelInfoPayload::numFurtherTexts; ++i)
            m.VreadFurtherText (i);
    });
    run<VBorelineCPUShortDeviceInfoMessage> (input, [] (VBorelineCPUShortDeviceInfoMessage& m, Bytes&) {
        uint16_t c, p, s;
        m.VreadCommand (c, p, s);
    });
    return 0;
}
