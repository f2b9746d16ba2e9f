/*
 * Compares the second-line message classes byte by byte with the tests' own frame encoder. An
 * outgoing message is initialised with its own buffer, loaded with command, data, IDs and link
 * type and then updated, because the update computes length and checksum from what is there. An
 * incoming frame is attached instead: the message reads and writes the caller's vector in place,
 * so that vector must outlive it. The local station is static state that the fixture sets before a
 * test and clears after it. Refusals show in the return value, in untouched outputs and in counted
 * log lines.
 */
#include "../net/VNetTestSupport.h"
#include "VBorelineTestFrames.h"

#include "core/VAddressUtil.h"
#include "core/VSystemSettings.h"
#include "devices/boreline/VBorelineCPUDataLoadMessage.h"
#include "devices/boreline/VBorelineCPUDeviceInfoMessage.h"
#include "devices/boreline/VBorelineCPUMessage.h"
#include "devices/boreline/VBorelineCPUPCDataLoadMessage.h"
#include "devices/boreline/VBorelineCPUPresetInfoMessage.h"
#include "model/identity/VBorelineDeviceID.h"
#include "model/identity/VSystemDevice.h"
#include "model/identity/VMarwenDeviceID.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace VBorelineTestFrames;

namespace
{
constexpr uint64_t stationID = 0x001A2B3C4D5Eull;
constexpr uint64_t borelineDeviceID = 0x0050C2A1B2C3ull;
// borelineDeviceID as bytes, high byte first. Both must change together: sendOverTCP loads these
// bytes into a message, while the expected frames take the number.
const uint8_t deviceIDBytes[6] = { 0x00, 0x50, 0xC2, 0xA1, 0xB2, 0xC3 };

// Copies the finished frame, whose size can be smaller than the buffer: a netlist message has room
// for 1024 data bytes but yields 126 bytes with a segment of 100. A message without a buffer gives
// an empty vector.
Bytes frameOf (const VBorelineMessage& message)
{
    uint32_t size = 0;
    const uint8_t* bytes = message.VgetFrameBuffer (size);
    return bytes != nullptr ? Bytes (bytes, bytes + size) : Bytes();
}

/** What the service's send primitive does: IDs, link type, update. */
Bytes sendOverTCP (VBorelineMessage& message)
{
    // IDs and link type lie within the bytes that the checksum covers, so the update has to come
    // after them.
    message.VloadMessageDeviceIDs (deviceIDBytes);
    message.VsetLinkType (VBorelineMessage::linkTCP);
    message.VupdateMessageLengthAndCRC();
    return frameOf (message);
}

// The expected header of a frame from the station to the device. The default payload type 1 fits
// the CPU messages here; PC data uses 3.
Header toDevice (uint8_t payloadType = 1)
{
    Header h;
    h.payloadType = payloadType;
    h.linkType = 1;
    h.source = stationID;
    h.destination = borelineDeviceID;
    return h;
}

// The same header with the two IDs exchanged, as a device answers.
Header fromDevice (uint8_t payloadType = 1)
{
    Header h;
    h.payloadType = payloadType;
    h.linkType = 1;
    h.source = borelineDeviceID;
    h.destination = stationID;
    return h;
}

std::string repeat (const std::string& s, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

/** The identity that `deviceInfoPayload (0, 255, 1)` describes. */
void fillDeviceRecord (VBorelineDeviceID& record)
{
    // These values and deviceInfoPayload must agree field by field, since the round-trip test
    // writes the record and compares the bytes, then reads the bytes and compares the record.
    const uint8_t ip[] = { 192, 168, 1, 20 }, gateway[] = { 192, 168, 1, 1 }, mask[] = { 255, 255, 255, 0 };
    record.VsetID (borelineDeviceID);
    record.VsetMAC (deviceIDBytes);
    record.VsetAnalogBoardID (7);
    record.VsetAnalogBoardVersion (3);
    record.VsetModelName ("BX-800");
    record.VsetVersion ("2.4.1");
    record.VsetDevicePassword ("pw12");
    record.VsetIPAddress (ip);
    record.VsetGateway (gateway);
    record.VsetSubnetMask (mask);
    record.VsetDeviceName ("Hall A");
    record.VsetDHCP (false);
    record.VsetLastRecalledPreset (12);
    record.VsetUninitialisedMark (0);
    record.VsetBootID (0x1234);
    record.VsetPanelID (5);
    record.VsetPanelVersion (6);
    record.VsetStatusByte (0, 0xAA);
    record.VsetStatusByte (1, 0xBB);
    const uint8_t d1[3][4] = { { 10, 0, 0, 5 }, { 10, 0, 0, 1 }, { 255, 0, 0, 0 } };
    const uint8_t d2[3][4] = { { 10, 1, 0, 5 }, { 10, 1, 0, 1 }, { 255, 255, 0, 0 } };
    auto& dante1 = record.VgetDanteInterface (0);
    std::memcpy (dante1.ipAddress, d1[0], 4);
    std::memcpy (dante1.gateway, d1[1], 4);
    std::memcpy (dante1.subnetMask, d1[2], 4);
    dante1.dhcp = 0;
    auto& dante2 = record.VgetDanteInterface (1);
    std::memcpy (dante2.ipAddress, d2[0], 4);
    std::memcpy (dante2.gateway, d2[1], 4);
    std::memcpy (dante2.subnetMask, d2[2], 4);
    dante2.dhcp = 1;
    record.VsetConsoleApp (9);
    // Written as 255 when false and as 1 when true, hence the 255 in the payload's second
    // argument.
    record.VsetFirmwareUpgradeMode (false);
}

// Provides a local station with the ID stationID, which built frames carry as their source. The
// station is registered statically, so a test that changes it, such as the one about own messages,
// needs no restoring: SetUp registers it anew.
class VBorelineMessageTest : public VNetworkTest
{
protected:
    void SetUp() override
    {
        VNetworkTest::SetUp();
        uint8_t mac[6] {};
        VUtility::VsetMACAddressBytes (stationID, mac);
        station.VsetMAC (mac);
        VBorelineMessage::VsetLocalDevice (&station);
    }

    void TearDown() override
    {
        // Taken back before the fixture's station is destroyed, so that the next test does not
        // start with it.
        VBorelineMessage::VsetLocalDevice (nullptr);
        VNetworkTest::TearDown();
    }

    VBorelineDeviceID station;
};
} // namespace

//==============================================================================
// Building frames

TEST_F (VBorelineMessageTest, BuiltFramesMatchTheEncoder)
{
    // build makes a message from scratch and sends it, so the rows do not share a buffer; expected
    // is the encoder's frame for the same content.
    struct Case
    {
        const char* name;
        std::function<Bytes()> build;
        Bytes expected;
    };

    uint8_t mask[70] {};
    // Sets 24 entries, 0, 3, 6 and so on up to 69, so the first and the last preset are both in
    // the mask.
    for (int i = 0; i < 70; i += 3)
        mask[i] = 1;
    const uint8_t ip[] = { 192, 168, 1, 50 }, gateway[] = { 192, 168, 1, 1 }, subnet[] = { 255, 255, 255, 0 };
    const uint8_t dns[] = { 8, 8, 4, 4 };
    Bytes segment (512);
    for (size_t i = 0; i < segment.size(); ++i)
        segment[i] = (uint8_t) (i * 7);

    const Case cases[] = {
        { "command 0x0027 without data",
          [] { VBorelineCPUCommandMessage m; m.VinitializeMessage(); m.VloadCommand (0x0027, 0, 0); return sendOverTCP (m); },
          standard (toDevice(), Payload().cpu (0x0027)) },
        { "preset recall with the number in the header",
          [] { VBorelineCPUCommandMessage m; m.VinitializeMessage(); m.VloadCommand (0x0031, 17, 0); return sendOverTCP (m); },
          standard (toDevice(), Payload().cpu (0x0031, 17)) },
        { "heartbeat status word by VloadPayloadNubmer",
          [] { VBorelineCPUCommandMessage m; m.VinitializeMessage(); m.VloadCommand (0x8000, 0, 0); m.VloadPayloadNubmer (0xBEEF); return sendOverTCP (m); },
          standard (toDevice(), Payload().cpu (0x8000, 0, 0xBEEF)) },
        { "flashing on",
          [] { VBorelineCPUActionMessage m; m.VinitializeMessage(); m.VloadCommand (0x000D, 0, 0); m.VloadArgument (1); return sendOverTCP (m); },
          standard (toDevice(), Payload().cpu (0x000D).u8 (1)) },
        { "load begin",
          [] { VBorelineCPULoadBeginMessage m; m.VinitializeMessage(); m.VloadCommand (0x0014, 0, 0); m.VloadLoadType(); return sendOverTCP (m); },
          standard (toDevice(), Payload().cpu (0x0014).u8 (0)) },
        { "password",
          [] { VBorelineCPUPasswordMessage m; m.VinitializeMessage(); m.VloadCommand (0x0003, 0, 0); m.VloadPassword ("secret-too-long"); return sendOverTCP (m); },
          standard (toDevice(), Payload().cpu (0x0003).text ("secret-t", 8)) },
        { "DNS server",
          [&] { VBorelineCPUDeviceDNSSetupMessage m; m.VinitializeMessage(); m.VloadCommand (0x004C, 0, 0); m.VloadDNSServer (dns); return sendOverTCP (m); },
          standard (toDevice(), Payload().cpu (0x004C).address (8, 8, 4, 4)) },
        { "clock text fills its 19 bytes",
          [] { VBorelineCPURTCMessage m; m.VinitializeMessage(); m.VloadCommand (0x0045, 0, 0); m.VloadClock ("2024-01-02 03:04:05"); return sendOverTCP (m); },
          standard (toDevice(), Payload().cpu (0x0045).text ("2024-01-02 03:04:05", 19)) },
        { "clock from a time",
          [] { VBorelineCPURTCMessage m; m.VinitializeMessage(); m.VloadCommand (0x0045, 0, 0); m.VloadClock (juce::Time (2024, 0, 2, 3, 4, 5, 0, true)); return sendOverTCP (m); },
          standard (toDevice(), Payload().cpu (0x0045).text ("2024-01-02 03:04:05", 19)) },
        { "40-character name goes as its first 32 bytes",
          [] { VBorelineCPUDeviceNameMessage m; m.VinitializeMessage(); m.VloadCommand (0x000B, 0, 0); m.VloadDeviceName (repeat ("abcdefghij", 4)); return sendOverTCP (m); },
          standard (toDevice(), Payload().cpu (0x000B).text (repeat ("abcdefghij", 4).substr (0, 32), 32)) },
        { "5-character name with 27 zero bytes",
          [] { VBorelineCPUDeviceNameMessage m; m.VinitializeMessage(); m.VloadCommand (0x000B, 0, 0); m.VloadDeviceName ("Lobby"); return sendOverTCP (m); },
          standard (toDevice(), Payload().cpu (0x000B).text ("Lobby", 5).zeros (27)) },
        { "netlist information: size, then hash",
          [] { VBorelineCPUNetlistInfoMessage m; m.VinitializeMessage(); m.VloadCommand (0x0012, 0, 0); m.VloadInfo (2500, "0123456789abcdef0123456789abcdef"); return sendOverTCP (m); },
          standard (toDevice(), Payload().cpu (0x0012).u32 (2500).text ("0123456789abcdef0123456789abcdef", 32)) },
        { "schematic information",
          [] { VBorelineCPUSchematicInfoMessage m; m.VinitializeMessage(); m.VloadCommand (0x001A, 0, 0); m.VloadInfo (0x01020304, "h"); return sendOverTCP (m); },
          standard (toDevice(), Payload().cpu (0x001A).u32 (0x01020304).text ("h", 32)) },
        { "file information: hash, then size",
          [] { VBorelineCPUFileInfoMessage m; m.VinitializeMessage(); m.VloadCommand (0x8043, 0, 0); m.VloadInfo (0x01020304, "h"); return sendOverTCP (m); },
          standard (toDevice(), Payload().cpu (0x8043).text ("h", 32).u32 (0x01020304)) },
        { "Ethernet groups, an omitted value left as it was",
          [&] {
              // An interface group has 13 bytes: address, gateway, mask and the DHCP byte. The
              // expected payload has three of them, 39 bytes behind the CPU header.
              VBorelineCPUEthernetInfoMessage m;
              m.VinitializeMessage();
              m.VloadCommand (0x000C, 0, 0);
              m.VloadInterfaceGroup (0, ip, gateway, subnet, 0);
              // Null pointers leave their fields as they stand, here zero in a new buffer, so
              // group 1 has eight zero bytes before its mask.
              m.VloadInterfaceGroup (1, nullptr, nullptr, subnet, 2);
              m.VloadInterfaceGroup (2, ip, nullptr, nullptr, 1);
              // There is no group 3: the call changes nothing, and the frame ends after group 2.
              m.VloadInterfaceGroup (3, ip, ip, ip, 1);
              return sendOverTCP (m);
          },
          standard (toDevice(), Payload().cpu (0x000C)
                                    .address (192, 168, 1, 50).address (192, 168, 1, 1).address (255, 255, 255, 0).u8 (0)
                                    .zeros (8).address (255, 255, 255, 0).u8 (2)
                                    .address (192, 168, 1, 50).zeros (8).u8 (1)) },
        { "preset enable mask",
          [&] { VBorelineCPUPresetEnableMaskMessage m; m.VinitializeMessage(); m.VloadCommand (0x0010, 0, 0); m.VloadPresetEnableMask (mask); return sendOverTCP (m); },
          standard (toDevice(), Payload().cpu (0x0010).raw (Bytes (mask, mask + 70))) },
        { "time zone",
          [] { VBorelineCPUDeviceTimeZoneSetupMessage m; m.VinitializeMessage(); m.VloadCommand (0x004D, 0, 0); m.VloadTimeZone (1, "(UTC+01:00) Berlin"); return sendOverTCP (m); },
          standard (toDevice(), Payload().cpu (0x004D).u8 (1).text ("(UTC+01:00) Berlin", 80)) },
        { "file information read",
          [] { VBorelineCPUFileInfoReadMessage m; m.VinitializeMessage(); m.VloadCommand (0x0043, 0, 0); m.VloadFileName ("logo.png"); return sendOverTCP (m); },
          standard (toDevice(), Payload().cpu (0x0043).text ("logo.png", 120)) },
        { "file load begin",
          [] { VBorelineCPUFileLoadBeginMessage m; m.VinitializeMessage(); m.VloadCommand (0x003D, 0, 0); m.VloadFileLoadBegin ("logo.png", "hash", 70000); return sendOverTCP (m); },
          standard (toDevice(), Payload().cpu (0x003D).text ("logo.png", 120).text ("hash", 32).u32 (70000)) },
        { "512-byte schematic segment",
          [&] { VBorelineCPUSchematicLoadMessage m; m.VinitializeMessage(); m.VloadCommand (0x001E, 0, 0); m.VreadDataSegment ((uint16_t) 3, segment.data(), (uint16_t) 512); return sendOverTCP (m); },
          standard (toDevice(), Payload().cpu (0x001E, 0, 3).raw (segment)) },
        { "preset segment carries its preset number",
          [&] { VBorelineCPUPresetLoadMessage m; m.VinitializeMessage(); m.VloadCommand (0x002E, 42, 0); m.VreadDataSegment ((uint16_t) 0, segment.data(), (uint16_t) 10); return sendOverTCP (m); },
          standard (toDevice(), Payload().cpu (0x002E, 42, 0).raw (Bytes (segment.begin(), segment.begin() + 10))) },
    };

    for (const auto& c : cases)
    {
        const Bytes built = c.build();
        EXPECT_EQ (hex (built), hex (c.expected)) << c.name;
    }

    // The command frame spelled out: 26 bytes, L = 24, CPU header, end byte.
    const Bytes command = cases[0].build();
    ASSERT_EQ (command.size(), 26u);
    // L counts the bytes from 1 up to the one before the end byte: 18 header bytes and 6 of CPU
    // header make 24, or 0x0018. The literal bytes here do not depend on the encoder, so a mistake
    // shared by encoder and messages would still show.
    EXPECT_EQ (Bytes (command.begin() + 1, command.begin() + 3), (Bytes { 0x00, 0x18 }));
    EXPECT_EQ (Bytes (command.begin() + 19, command.end()), (Bytes { 0x00, 0x27, 0x00, 0x00, 0x00, 0x00, 0x05 }));
    // Cutting is no error: the overlong password and device name above leave no such line, and
    // neither does the call for group 3.
    EXPECT_FALSE (VreadLog().contains ("ERROR")) << VreadLog();
}

// L is 18 plus the payload, and the frame is L + 2 for the start and end bytes. The preset request
// has ten CPU headers, 18 + 60 = 78; the answer has ten records of 71 bytes, 18 + 710 = 728; file
// load begin has 18 + 6 + 120 + 32 + 4 = 180.
TEST_F (VBorelineMessageTest, LengthsOfTheFrameKinds)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<VBorelineMessage>()> make;
        int length;     // L
        int frameSize;  // bytes of an own buffer, and of the frame
    };
    const Case cases[] = {
        { "no payload (the DSP write answer)", [] { return std::make_unique<VBorelineMessage>(); }, 18, 20 },
        { "CPU command", [] { return std::make_unique<VBorelineCPUCommandMessage>(); }, 24, 26 },
        { "preset information request", [] { return std::make_unique<VBorelineCPUPresetInfoMultiRequestMessage>(); }, 78, 80 },
        { "preset information answer", [] { return std::make_unique<VBorelineCPUPresetInfoMultiResponseMessage>(); }, 728, 730 },
        { "device information", [] { return std::make_unique<VBorelineCPUDeviceInfoMessage>(); }, 1048, 1050 },
        { "site-manager information", [] { return std::make_unique<VBorelineCPUDeviceAmbrelInfoMessage>(); }, 1048, 1050 },
        { "short device information", [] { return std::make_unique<VBorelineCPUShortDeviceInfoMessage>(); }, 152, 154 },
        { "file load begin", [] { return std::make_unique<VBorelineCPUFileLoadBeginMessage>(); }, 180, 182 },
    };
    for (const auto& c : cases)
    {
        auto message = c.make();
        ASSERT_TRUE (message->VinitializeMessage()) << c.name;
        uint32_t size = 0;
        // VgetBuffer reports the room, not the frame; for these fixed layouts the two are equal.
        message->VgetBuffer (size);
        EXPECT_EQ ((int) size, c.frameSize) << c.name;
        EXPECT_EQ ((int) message->VupdateMessageLengthAndCRC(), c.length) << c.name;
        const Bytes frame = frameOf (*message);
        ASSERT_EQ ((int) frame.size(), c.frameSize) << c.name;
        EXPECT_EQ (frame[0], 0x04) << c.name;
        EXPECT_EQ (frame.back(), 0x05) << c.name;
        EXPECT_TRUE (message->VvalidateMessageCRC()) << c.name;
    }

    // Every segmented transfer: own buffer capacity + 26, L = 24 + current size.
    struct Transfer
    {
        std::function<std::unique_ptr<VBorelineCPUDataLoadMessage>()> make;
        int capacity;
    };
    const Transfer transfers[] = {
        { [] { return std::make_unique<VBorelineCPUNetlistLoadMessage>(); }, 1024 },
        { [] { return std::make_unique<VBorelineCPUSchematicLoadMessage>(); }, 512 },
        { [] { return std::make_unique<VBorelineCPUPresetLoadMessage>(); }, 512 },
        { [] { return std::make_unique<VBorelineCPUPanelMiniLoadMessage>(); }, 1024 },
        { [] { return std::make_unique<VBorelineCPUFileLoadMessage>(); }, 4096 },
        { [] { return std::make_unique<VBorelineCPUFirmwareLoadMessage>(); }, 512 },
        { [] { return std::make_unique<VBorelineCPUZipFirmwareLoadMessage>(); }, 4096 },
        { [] { return std::make_unique<VBorelineCPU3rdPartyConfigLoadMessage>(); }, 512 },
    };
    for (const auto& t : transfers)
    {
        auto message = t.make();
        ASSERT_TRUE (message->VinitializeMessage());
        uint32_t size = 0;
        message->VgetBuffer (size);
        EXPECT_EQ ((int) size, t.capacity + 26);
        // A full segment fills the own buffer to its end byte: for the netlist 25 + 1024 + 1 =
        // 1050. The last call asks for one byte more and must fail.
        Bytes full ((size_t) t.capacity, 0x5A);
        // The cast to uint16_t picks the overload that copies into the message; the one with
        // pointers copies out of it.
        EXPECT_TRUE (message->VreadDataSegment ((uint16_t) 0, full.data(), (uint16_t) t.capacity));
        EXPECT_EQ ((int) message->VupdateMessageLengthAndCRC(), t.capacity + 24);
        EXPECT_FALSE (message->VreadDataSegment ((uint16_t) 1, full.data(), (uint16_t) (t.capacity + 1)));
    }
}

//==============================================================================
// Checksum, updates and the header readers

TEST_F (VBorelineMessageTest, ChecksumSumsBytesOneToLWithoutByteThree)
{
    // A command frame whose bytes 1 to 24 (byte 3 left out) add up to 0x1FF.
    Bytes frame = standard (Header(), Payload().cpu (0x0027));
    // With 255 in byte 4, byte 5 gets 511 - 255 - 24 - 1 - 39 = 192. The sum of 0x1FF does not fit
    // in one byte, and the checksum keeps its low eight bits, 0xFF.
    frame[4] = 0xFF;
    frame[5] = (uint8_t) (0x1FF - 0xFF - 24 - 1 - 0x27); // L = 24, payload type 1, command 0x27
    ASSERT_EQ (checksum (frame, 24), 0xFF);

    // Byte 3 holds the checksum itself. Whatever stands there, the computed value stays 0xFF, and
    // validation passes just for the value that matches.
    for (uint8_t byte3 : { (uint8_t) 0x00, (uint8_t) 0x7E, (uint8_t) 0xFF })
    {
        frame[3] = byte3;
        VBorelineCPUCommandMessage message;
        ASSERT_TRUE (message.VinitializeMessage (frame.data(), (uint32_t) frame.size()));
        EXPECT_EQ (message.VcomputeMessageCRC(), 0xFF) << (int) byte3;
        EXPECT_EQ (message.VvalidateMessageCRC(), byte3 == 0xFF) << (int) byte3;
    }
    // The log gives decimal values: 0x7E is 126 and 0xFF is 255. The third round matches, so two
    // lines are expected.
    EXPECT_EQ (VcountInLog ("VBorelineMessage->VvalidateMessageCRC: Invalid CRC value 0 expected 255"), 1);
    EXPECT_EQ (VcountInLog ("VBorelineMessage->VvalidateMessageCRC: Invalid CRC value 126 expected 255"), 1);
}

TEST_F (VBorelineMessageTest, ChecksumNeverRunsPastTheBuffer)
{
    // 30 bytes whose length field claims 0x0400: the vector ends where the frame does,
    // so a read beyond it shows under the sanitizer build.
    Bytes frame = standard (Header(), Payload().cpu (0x0036).zeros (4));
    ASSERT_EQ (frame.size(), 30u);
    frame[1] = 0x04;
    frame[2] = 0x00;

    VBorelineCPUCommandMessage message;
    // Attaching succeeds, because it checks the room for the message's layout and not the length
    // field. That is left to the functions that use the length.
    ASSERT_TRUE (message.VinitializeMessage (frame.data(), (uint32_t) frame.size()));
    EXPECT_FALSE (message.VvalidateMessageCRC());
    EXPECT_EQ (message.VcomputeMessageCRC(), 0);
    EXPECT_EQ (VcountInLog ("VBorelineMessage->VvalidateMessageCRC: Message length larger than buffer 1024"), 1);
    EXPECT_EQ (VcountInLog ("VBorelineMessage->VcomputeMessageCRC: Message length larger than buffer 1024"), 1);

    // The same for the extended length.
    frame[21] = 0x7F;
    // The extended length stands in bytes 21 to 24, high byte first, so 0x7F in byte 21 claims
    // more than two thousand million bytes. The message sees the change because it works in the
    // caller's vector.
    EXPECT_EQ (message.VcomputeExtendedMessageCRC(), 0);
    EXPECT_EQ (VcountInLog ("VBorelineMessage->VcomputeExtendedMessageCRC: Message length larger than buffer"), 1);
}

TEST_F (VBorelineMessageTest, UpdateNeedsRoomForTheEndByte)
{
    // A 100-byte segment has L = 124: a buffer of 125 bytes is one short, 126 are enough.
    const Bytes data (100, 0x21);
    for (uint32_t size : { 125u, 126u })
    {
        // Zeroed, so that the refused round can show that byte 0 was not even given its start
        // value 0x04.
        Bytes buffer (size, 0);
        VBorelineCPUPresetLoadMessage message;
        ASSERT_TRUE (message.VinitializeMessage (buffer.data(), size));
        message.VloadCommand (0x002E, 1, 0);
        // Accepted in both rounds: the data takes bytes 25 to 124, which 125 bytes still hold. It
        // is the end byte at index 125 that has no room, and the update is what checks it.
        ASSERT_TRUE (message.VsetupCurrentDataSize (100));
        std::fill (buffer.begin() + 25, buffer.begin() + 125, (uint8_t) 0x21);
        const uint16_t length = message.VupdateMessageLengthAndCRC();
        if (size == 125)
        {
            EXPECT_EQ (length, 0);
            EXPECT_EQ (buffer[0], 0) << "a refused update writes nothing";
        }
        else
        {
            EXPECT_EQ (length, 124);
            // No IDs and no link type were loaded, so the expected frame has the encoder's default
            // header.
            EXPECT_EQ (hex (buffer), hex (standard (Header(), Payload().cpu (0x002E, 1).raw (data))));
        }
    }
    EXPECT_EQ (VcountInLog ("VBorelineMessage->VupdateMessageLengthAndCRC: Message length larger than buffer"), 1);

    // Without VinitializeMessage there is no buffer; both updates return 0, the value that stands
    // for a refusal.
    VBorelineCPUCommandMessage uninitialised;
    EXPECT_EQ (uninitialised.VupdateMessageLengthAndCRC(), 0);
    EXPECT_EQ (uninitialised.VupdateExtendedMessageLengthAndCRC(), 0u);
    EXPECT_EQ (VcountInLog ("VBorelineMessage->VupdateMessageLengthAndCRC: Invalid Buffer"), 1);
    EXPECT_EQ (VcountInLog ("VBorelineMessage->VupdateExtendedMessageLengthAndCRC: Invalid Buffer"), 1);
}

TEST_F (VBorelineMessageTest, StaticReadersTakeTheFieldOrTheirFallback)
{
    Header h = fromDevice();
    // A code other than the fallback 0, so that a real read can be told from a refused one.
    h.resultCode = 20;
    const Bytes frame = standard (h, Payload().cpu (0x800E, 0x0102, 0x0304));
    const uint8_t* f = frame.data();
    const size_t size = frame.size();

    // n is the count a caller gives for the message, which may be its length field. For the
    // command it need only reach the first byte: bytes 19 and 20 are read from n = 19 on. The
    // count alone therefore does not prove that the field is there, which is why the readers also
    // take the size.
    struct Case
    {
        const char* name;
        std::function<uint64_t (int)> read;
        int shortest;       // the first n that is accepted
        uint64_t value;
        uint64_t fallback;
        const char* text;
    };
    const Case cases[] = {
        { "result code", [f, size] (int n) { return VBorelineMessage::VgetResultCode (f, n, size); }, 18, 20, 0,
          "VBorelineMessage->VgetResultCode: Message length too short 17" },
        { "payload type", [f, size] (int n) { return VBorelineMessage::VgetPayloadType (f, n, size); }, 17, 1, 99,
          "VBorelineMessage->VgetPayloadType: Message length too short 16" },
        { "device ID", [f, size] (int n) { return VBorelineMessage::VgetDeviceID (f, n, size); }, 11, borelineDeviceID, 0,
          "VBorelineMessage->VgetDeviceID: Message length too short %10" },
        { "CPU command", [f, size] (int n) { return VBorelineCPUMessage::VgetCPUCommand (f, n, size); }, 19, 0x800E, 0xFFFF,
          "VBorelineCPUMessage->VgetCPUCommand: Message length too short %18" },
        { "preset number", [f, size] (int n) { return VBorelineCPUMessage::VgetCPUPresetNumber (f, n, size); }, 21, 0x0102, 0,
          "VBorelineCPUMessage->VgetCPUPresetNumber: Message length too short %20" },
        { "sequence", [f, size] (int n) { return VBorelineCPUMessage::VgetCPUPayloadSequence (f, n, size); }, 23, 0x0304, 0,
          "VBorelineCPUMessage->VgetCPUPayloadSequence: Message length too short %22" },
    };
    for (const auto& c : cases)
    {
        // One below the limit gives the fallback and one log line; the texts end in that count,
        // such as 17 for the result code, accepted from 18.
        EXPECT_EQ (c.read (c.shortest - 1), c.fallback) << c.name;
        EXPECT_EQ (VcountInLog (c.text), 1) << c.name;
        EXPECT_EQ (c.read (c.shortest), c.value) << c.name;
        EXPECT_EQ (c.read ((int) frame.size()), c.value) << c.name;
    }
    // A null frame gives the fallback 99 although count and size would do.
    EXPECT_EQ (VBorelineMessage::VgetPayloadType (nullptr, 100, 100), 99);
}

TEST_F (VBorelineMessageTest, ReadersNeverReadPastTheBufferWhateverTheCountSays)
{
    // Each buffer ends one byte before the end of the field read: a datagram counted
    // whole (n is its size), or a frame whose length field points one byte past its end.
    const Bytes frame = standard (fromDevice(), Payload().cpu (0x800E, 0x0102, 0x0304));
    using Read = std::function<uint64_t (const uint8_t*, int, size_t)>;
    // size is what the buffer really holds and n what the caller claims. In the preset row n = 21
    // passes the count check, but a buffer of 22 bytes ends before byte 22, the field's second, so
    // the size check has to refuse.
    struct Case
    {
        const char* name;
        size_t size;
        int n;
        Read read;
        uint64_t fallback;
        const char* text;
    };
    const Case cases[] = {
        { "17-byte datagram", 17, 17, [] (const uint8_t* f, int n, size_t s) { return VBorelineMessage::VgetPayloadType (f, n, s); },
          99, "VBorelineMessage->VgetPayloadType: Message runs past its buffer of 17 bytes" },
        { "18-byte datagram", 18, 18, [] (const uint8_t* f, int n, size_t s) { return VBorelineMessage::VgetResultCode (f, n, s); },
          0, "VBorelineMessage->VgetResultCode: Message runs past its buffer of 18 bytes" },
        { "19-byte datagram", 19, 19, [] (const uint8_t* f, int n, size_t s) { return VBorelineCPUMessage::VgetCPUCommand (f, n, s); },
          0xFFFF, "VBorelineCPUMessage->VgetCPUCommand: Message runs past its buffer of 19 bytes" },
        { "count beyond ten bytes", 10, 26, [] (const uint8_t* f, int n, size_t s) { return VBorelineMessage::VgetDeviceID (f, n, s); },
          0, "VBorelineMessage->VgetDeviceID: Message runs past its buffer of 10 bytes" },
        { "length one past the end, command", 20, 19,
          [] (const uint8_t* f, int n, size_t s) { return VBorelineCPUMessage::VgetCPUCommand (f, n, s); },
          0xFFFF, "VBorelineCPUMessage->VgetCPUCommand: Message runs past its buffer of 20 bytes" },
        { "length one past the end, preset", 22, 21,
          [] (const uint8_t* f, int n, size_t s) { return VBorelineCPUMessage::VgetCPUPresetNumber (f, n, s); },
          0, "VBorelineCPUMessage->VgetCPUPresetNumber: Message runs past its buffer of 22 bytes" },
        { "length one past the end, sequence", 24, 23,
          [] (const uint8_t* f, int n, size_t s) { return VBorelineCPUMessage::VgetCPUPayloadSequence (f, n, s); },
          0, "VBorelineCPUMessage->VgetCPUPayloadSequence: Message runs past its buffer of 24 bytes" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A heap block of exactly the received size, so a read past it shows.
        std::unique_ptr<uint8_t[]> bytes (new uint8_t[c.size]);
        std::memcpy (bytes.get(), frame.data(), c.size);
        EXPECT_EQ (c.read (bytes.get(), c.n, c.size), c.fallback);
        EXPECT_EQ (VcountInLog (c.text), 1);
    }

    // A station's own frame cut before its source ID is not taken for its own.
    std::unique_ptr<uint8_t[]> cut (new uint8_t[10]);
    std::memcpy (cut.get(), frame.data(), 10);
    EXPECT_FALSE (VBorelineMessage::VisOwnMessage (cut.get(), 26, 10));
}

TEST_F (VBorelineMessageTest, OwnMessagesAreThoseOfTheLocalStation)
{
    // The PC's own record is the local station, as the service registers it.
    const juce::StringArray macs { "00-1A-2B-3C-4D-5E" };
    // The MAC text is parsed to the same ID as stationID, so the frames of toDevice count as the
    // station's own.
    VSystemDevice::VloadSystemDevice (std::make_unique<VBorelineDeviceID>(), "192.168.1.9", macs[0], macs);
    ASSERT_NE (VSystemDevice::VgetSystemDevice(), nullptr);
    // Replaces the fixture's station. The record is released in the next line, before the ID is
    // read, so the messages must hold a copy of the ID and not depend on the record.
    VBorelineMessage::VsetLocalDevice (VSystemDevice::VgetSystemDevice());
    VSystemDevice::VreleaseSystemDevice();
    EXPECT_EQ (VBorelineMessage::VgetLocalDeviceID(), stationID) << "the ID outlives the record";

    const Bytes own = standard (toDevice(), Payload().cpu (0x000E));
    const Bytes other = standard (fromDevice(), Payload().cpu (0x800E));
    // own has the station as its source and other has it as its destination; the source decides.
    EXPECT_TRUE (VBorelineMessage::VisOwnMessage (own.data(), (int) own.size(), own.size()));
    EXPECT_FALSE (VBorelineMessage::VisOwnMessage (other.data(), (int) other.size(), other.size()));
    // The source ID ends at byte 10, so a count of 10 is one too small and the frame is not
    // claimed.
    EXPECT_FALSE (VBorelineMessage::VisOwnMessage (own.data(), 10, own.size()));

    // Built frames carry the station as source; without a station both IDs may be zero.
    VBorelineCPUCommandMessage message;
    message.VinitializeMessage();
    // Null stands for no destination: bytes 11 to 16 become zero, while the source is still the
    // station.
    message.VloadMessageDeviceIDs (nullptr);
    message.VupdateMessageLengthAndCRC();
    const Bytes built = frameOf (message);
    EXPECT_EQ (VBorelineMessage::VgetDeviceID (built.data(), 26, built.size()), stationID);
    EXPECT_EQ (Bytes (built.begin() + 11, built.begin() + 17), Bytes (6, 0));

    // Without a station no ID can match, so even the station's own frame is foreign.
    VBorelineMessage::VsetLocalDevice (nullptr);
    EXPECT_FALSE (VBorelineMessage::VisOwnMessage (own.data(), (int) own.size(), own.size()));
    // Loading the IDs again also rewrites the source, which is now zero because no station is
    // registered.
    message.VloadMessageDeviceIDs (deviceIDBytes);
    message.VupdateMessageLengthAndCRC();
    const Bytes anonymous = frameOf (message);
    EXPECT_EQ (VBorelineMessage::VgetDeviceID (anonymous.data(), 26, anonymous.size()), 0u);
}

//==============================================================================
// Attaching received frames

TEST_F (VBorelineMessageTest, AttachingAReceivedFrameClearsOnlyItsResultCode)
{
    Header h = fromDevice();
    h.resultCode = 20;
    Bytes frame = standard (h, Payload().cpu (0x800B).text ("Stage", 32));
    const Bytes received = frame;

    VBorelineCPUDeviceNameMessage message;
    uint16_t position = 0;
    ASSERT_TRUE (message.VinitializeMessage (position, frame.data(), (uint32_t) frame.size()));
    // The position behind the payload: 19 bytes of header, 6 of CPU header and 32 of text give 57,
    // the index of the end byte.
    EXPECT_EQ (position, 19 + 38);
    // Byte 18 counts in the checksum, and byte 3 stays as received. A frame with a result code
    // must therefore be validated, and the code read, before it is attached.
    EXPECT_EQ (frame[18], 0);
    EXPECT_EQ (Bytes (frame.begin(), frame.begin() + 18), Bytes (received.begin(), received.begin() + 18));
    EXPECT_EQ (Bytes (frame.begin() + 19, frame.end()), Bytes (received.begin() + 19, received.end()));

    uint16_t command = 0, preset = 1, sequence = 1;
    message.VreadCommand (command, preset, sequence);
    EXPECT_EQ (command, 0x800B);
    EXPECT_EQ (message.VreadDeviceName(), "Stage");
    EXPECT_EQ (message.VreadMessageLength(), 56);
}

TEST_F (VBorelineMessageTest, FramesShorterThanTheirLayoutAreRefused)
{
    const Bytes deviceInfo = standard (fromDevice(), deviceInfoPayload (1, 255, 1));
    // The first record is a CPU header and 65 bytes, the other nine are 71 zero bytes each: 710
    // together, and 730 with the frame.
    const Bytes presetAnswer = standard (fromDevice(), Payload().cpu (0x800F).zeros (65).raw (Bytes (9 * 71, 0)));
    ASSERT_EQ (deviceInfo.size(), 1050u);
    ASSERT_EQ (presetAnswer.size(), 730u);

    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<VBorelineMessage>()> make;
        Bytes frame;
    };
    // The segment row needs just its CPU header: 26 bytes are accepted and 25 are not, as a
    // segment may be empty.
    const Case cases[] = {
        { "device information", [] { return std::make_unique<VBorelineCPUDeviceInfoMessage>(); }, deviceInfo },
        { "preset information answer", [] { return std::make_unique<VBorelineCPUPresetInfoMultiResponseMessage>(); }, presetAnswer },
        { "device name", [] { return std::make_unique<VBorelineCPUDeviceNameMessage>(); },
          standard (fromDevice(), Payload().cpu (0x000B).text ("x", 32)) },
        { "segment without its CPU header", [] { return std::make_unique<VBorelineCPUNetlistLoadMessage>(); },
          standard (fromDevice(), Payload().cpu (0x0015)) },
    };
    for (const auto& c : cases)
    {
        // One byte short: refused, and the message has no buffer afterwards.
        Bytes shorter (c.frame.begin(), c.frame.end() - 1);
        auto message = c.make();
        // Given an own buffer first, so that the refused attachment has something to drop. A
        // message must not go on with its old buffer after a failure, as its caller would then
        // read stale bytes.
        ASSERT_TRUE (message->VinitializeMessage()) << c.name;
        EXPECT_FALSE (message->VinitializeMessage (shorter.data(), (uint32_t) shorter.size())) << c.name;
        EXPECT_FALSE (message->VisInitialised()) << c.name;
        EXPECT_TRUE (VreadLog().contains ("VBorelineMessage->VinitializeMessage: Buffer too short for this message "
                                          + juce::String ((int) shorter.size())))
            << c.name;

        Bytes whole = c.frame;
        EXPECT_TRUE (message->VinitializeMessage (whole.data(), (uint32_t) whole.size())) << c.name;
    }
}

TEST_F (VBorelineMessageTest, FitBufferToMessageMakesAnExactOwnBuffer)
{
    VBorelineCPUNetlistLoadMessage reply;
    ASSERT_TRUE (reply.VinitializeMessage());
    // The full buffer has 1050 bytes; fitting cuts it to 452 + 26 = 478, and the length is 452 +
    // 24 = 476.
    ASSERT_TRUE (reply.VsetupCurrentDataSize (452));
    ASSERT_TRUE (reply.VfitBufferToMessage());
    uint32_t size = 0;
    reply.VgetBuffer (size);
    EXPECT_EQ (size, 478u);
    EXPECT_EQ (reply.VupdateMessageLengthAndCRC(), 476);

    // Fitting an attached frame replaces it with an own buffer: the caller's bytes stay.
    Bytes received = standard (fromDevice(), Payload().cpu (0x8011).u32 (7).text ("h", 32));
    // The frame has 62 bytes; the 138 behind it play a receive buffer larger than its message.
    received.resize (200, 0xEE);
    VBorelineCPUNetlistInfoMessage info;
    ASSERT_TRUE (info.VinitializeMessage (received.data(), (uint32_t) received.size()));
    ASSERT_TRUE (info.VfitBufferToMessage());
    info.VgetBuffer (size);
    EXPECT_EQ (size, 62u);
    EXPECT_EQ (received[199], 0xEE);
    // The size is written to the new buffer. Byte 28, the low byte of the size in the received
    // frame, keeps its 7.
    info.VloadInfo (9, "new");
    EXPECT_EQ (received[28], 7);

    EXPECT_FALSE (VBorelineCPUPCDataLoadMessage().VfitBufferToMessage());
    EXPECT_EQ (VcountInLog ("VBorelineMessage->VfitBufferToMessage: Extended message cannot own its buffer"), 1);
}

//==============================================================================
// CPU payloads

TEST_F (VBorelineMessageTest, ReceivedFixedPayloadsReadBack)
{
    const Bytes clock = standard (fromDevice(), Payload().cpu (0x8046).text ("2024-01-02 03:04:05", 19));
    // 4 + 1 + 27 bytes fill the field of 32. The text behind 0xFF must not appear in the name.
    const Bytes name = standard (fromDevice(), Payload().cpu (0x800B).text ("Hall", 4).u8 (0xFF).text ("junk", 27));
    const Bytes file = standard (fromDevice(), Payload().cpu (0x8043).text ("abc", 32).u32 (123456));
    const Bytes netlist = standard (fromDevice(), Payload().cpu (0x8011).u32 (123456).text ("abc", 32));
    const Bytes zone = standard (fromDevice(), Payload().cpu (0x004D).u8 (1).text ("(UTC) Dublin", 80));
    const Bytes begin = standard (fromDevice(), Payload().cpu (0x003D).text ("a.bin", 120).text ("h", 32).u32 (9));
    // Two empty groups of 13 bytes stand before the third, so reading group 2 has to skip 26
    // bytes.
    const Bytes ether = standard (fromDevice(), Payload().cpu (0x000C).zeros (13).zeros (13).address (10, 2, 0, 7).address (10, 2, 0, 1).address (255, 255, 0, 0).u8 (1));
    const Bytes action = standard (fromDevice(), Payload().cpu (0x002A).u8 (1));

    // Shared by the attached messages: the next attach replaces the bytes under the previous one.
    // Read a message before attaching another.
    Bytes copy;
    auto attach = [&copy] (VBorelineMessage& m, const Bytes& frame) {
        copy = frame;
        return m.VinitializeMessage (copy.data(), (uint32_t) copy.size());
    };

    VBorelineCPURTCMessage rtc;
    ASSERT_TRUE (attach (rtc, clock));
    EXPECT_EQ (rtc.VreadClock(), "2024-01-02 03:04:05");

    VBorelineCPUDeviceNameMessage deviceName;
    ASSERT_TRUE (attach (deviceName, name));
    EXPECT_EQ (deviceName.VreadDeviceName(), "Hall") << "a text ends at the first 0xFF";

    uint32_t size = 0;
    juce::String hash;
    VBorelineCPUFileInfoMessage fileInfo;
    ASSERT_TRUE (attach (fileInfo, file));
    // File information has the hash first and then the size, netlist information the other way
    // round; both give the same outputs here.
    fileInfo.VreadInfo (size, hash);
    EXPECT_EQ (size, 123456u);
    EXPECT_EQ (hash, "abc");

    VBorelineCPUNetlistInfoMessage netlistInfo;
    ASSERT_TRUE (attach (netlistInfo, netlist));
    netlistInfo.VreadInfo (size, hash);
    EXPECT_EQ (size, 123456u);
    EXPECT_EQ (hash, "abc");

    uint8_t ntp = 0;
    juce::String timeZone;
    VBorelineCPUDeviceTimeZoneSetupMessage zoneMessage;
    ASSERT_TRUE (attach (zoneMessage, zone));
    zoneMessage.VreadTimeZone (ntp, timeZone);
    EXPECT_EQ (ntp, 1);
    EXPECT_EQ (timeZone, "(UTC) Dublin");

    juce::String fileName;
    VBorelineCPUFileLoadBeginMessage beginMessage;
    ASSERT_TRUE (attach (beginMessage, begin));
    beginMessage.VreadFileLoadBegin (fileName, hash, size);
    EXPECT_EQ (fileName, "a.bin");
    EXPECT_EQ (hash, "h");
    EXPECT_EQ (size, 9u);

    uint8_t address[4] {}, gateway[4] {}, mask[4] {}, dhcp = 0;
    VBorelineCPUEthernetInfoMessage etherMessage;
    ASSERT_TRUE (attach (etherMessage, ether));
    ASSERT_TRUE (etherMessage.VreadInterfaceGroup (2, address, gateway, mask, dhcp));
    EXPECT_EQ (VUtility::VgetIPAddressString (address), "10.2.0.7");
    EXPECT_EQ (VUtility::VgetIPAddressString (mask), "255.255.0.0");
    EXPECT_EQ (dhcp, 1);
    // Groups go from 0 to 2, and one more is refused.
    EXPECT_FALSE (etherMessage.VreadInterfaceGroup (3, address, gateway, mask, dhcp));

    VBorelineCPUActionMessage actionMessage;
    ASSERT_TRUE (attach (actionMessage, action));
    EXPECT_EQ (actionMessage.VreadArgument(), 1);
}

TEST_F (VBorelineMessageTest, TextsAreCutToTheirFieldNeverInsideACharacter)
{
    // 31 ASCII bytes and a two-byte character: the character does not fit and goes whole.
    const juce::String name = juce::String (repeat ("a", 31)) + juce::String::fromUTF8 ("\xc3\xa9");
    // 31 + 2 bytes are one more than the field's 32. Cutting at byte 32 would leave half a
    // character, so the last byte of the field stays zero instead.
    VBorelineCPUDeviceNameMessage message;
    message.VinitializeMessage();
    message.VloadCommand (0x000B, 0, 0);
    message.VloadDeviceName (name);
    EXPECT_EQ (hex (sendOverTCP (message)), hex (standard (toDevice(), Payload().cpu (0x000B).text (repeat ("a", 31), 32))));
    EXPECT_EQ (message.VreadDeviceName(), juce::String (repeat ("a", 31)));

    // A shorter UTF-8 name goes whole and reads back.
    const juce::String umlaut = juce::String::fromUTF8 ("Saal \xc3\xbc");
    // The same message again, with 7 bytes in place of 31: the rest of the old name must be
    // cleared, or it would follow the new one when read.
    message.VloadDeviceName (umlaut);
    EXPECT_EQ (message.VreadDeviceName(), umlaut);
}

TEST_F (VBorelineMessageTest, OperationsWithoutTheirPayloadLogAndDoNothing)
{
    // The plain CPU message has an empty payload and not even a CPU header, so the three calls
    // below have nothing to work on.
    VBorelineCPUMessage bare;
    ASSERT_TRUE (bare.VinitializeMessage());
    uint16_t command = 1, preset = 1, sequence = 1;
    bare.VloadCommand (0x0001, 0, 0);
    bare.VreadCommand (command, preset, sequence);
    bare.VloadPayloadNubmer (1);
    // Started at 1, so the 0 shows that a refused read resets its output.
    EXPECT_EQ (command, 0);
    // Header bytes alone, without a CPU header: the refused calls have added nothing.
    EXPECT_EQ (bare.VupdateMessageLengthAndCRC(), 18);

    // The base of the segmented transfers has no data area of its own, so even a one-byte segment
    // is refused.
    VBorelineCPUDataLoadMessage dataBase;
    ASSERT_TRUE (dataBase.VinitializeMessage());
    const uint8_t byte = 1;
    EXPECT_FALSE (dataBase.VsetupCurrentDataSize (1));
    dataBase.VsetupFullMessageSize (1);
    EXPECT_FALSE (dataBase.VreadDataSegment ((uint16_t) 0, &byte, (uint16_t) 1));
    const uint8_t* data = nullptr;
    uint16_t size = 0;
    EXPECT_FALSE (dataBase.VgetDataSegmentSizeAndBufferFromMessage (sequence, data, size));

    for (const char* text : { "VBorelineCPUMessage->VloadCommand: Null payload. Command aborted!",
                              "VBorelineCPUMessage->VreadCommand: Null payload. Command aborted!",
                              "VBorelineCPUMessage->VloadPayloadNubmer: Null payload. Command aborted!",
                              "VBorelineCPUDataLoadMessage->VsetupCurrentDataSize: Null payload. Command aborted!",
                              "VBorelineCPUDataLoadMessage->VsetupFullMessageSize: Null payload. Command aborted!",
                              "VBorelineCPUDataLoadMessage->VreadDataSegment: Null payload. Command aborted!",
                              "VBorelineCPUDataLoadMessage->VgetDataSegmentSizeAndBufferFromMessage: Null payload. Command aborted!" })
        EXPECT_EQ (VcountInLog (text), 1) << text;
}

TEST_F (VBorelineMessageTest, PresetInformationRequestAsksFromTheFirstNumberUpTo69)
{
    struct Case
    {
        int first;
        int asked;
    };
    // asked is the smaller of 10 and 70 - first: 65 asks for 65 to 69, five presets, and 70 for
    // none.
    for (const auto& c : { Case { 0, 10 }, Case { 60, 10 }, Case { 65, 5 }, Case { 69, 1 }, Case { 70, 0 } })
    {
        Payload expected;
        // Unused places stay as six zero bytes, so the request keeps its 60 bytes of payload.
        for (int i = 0; i < 10; ++i)
            if (i < c.asked)
                expected.cpu (0x000F, (uint16_t) (c.first + i), 0);
            else
                expected.zeros (6);

        VBorelineCPUPresetInfoMultiRequestMessage request;
        ASSERT_TRUE (request.VinitializeMessage());
        request.VloadMultiCommand (c.first);
        EXPECT_EQ (hex (sendOverTCP (request)), hex (standard (toDevice(), expected))) << "first " << c.first;
    }
    EXPECT_EQ (VcountInLog ("VBorelineCPUPresetInfoMultiRequestMessage->VloadMultiCommand: Invalid preset ID. Command aborted!"), 1);
}

TEST_F (VBorelineMessageTest, PresetInformationAnswerFillsTheCallersTables)
{
    Payload answer;
    // Record 3 gets 0xFF, a state that its index could not give; the others hold their index, so a
    // record in a wrong place is seen.
    for (int i = 0; i < 10; ++i)
        answer.cpu (0x800F, (uint16_t) (60 + i), 0)
            .u8 (i == 3 ? 0xFF : (uint8_t) i)
            .text ("text " + std::to_string (60 + i), 32)
            .text ("hash" + std::to_string (60 + i), 32);
    Bytes frame = standard (fromDevice(), answer);
    ASSERT_EQ (frame.size(), 730u);

    VBorelineCPUPresetInfoMultiResponseMessage response;
    ASSERT_TRUE (response.VinitializeMessage (frame.data(), (uint32_t) frame.size()));

    uint8_t states[70];
    // 0x11 marks the entries that the answer must leave alone.
    std::fill (std::begin (states), std::end (states), (uint8_t) 0x11);
    juce::String texts[70], hashes[70];
    ASSERT_TRUE (response.VreadPresetInfo (60, states, texts, hashes));
    // The tables are indexed by preset number, not by record: record 0 goes to 60, and 59 is
    // untouched.
    EXPECT_EQ (states[59], 0x11);
    EXPECT_EQ (states[60], 0);
    EXPECT_EQ (states[63], 0xFF);
    EXPECT_EQ (states[69], 9);
    EXPECT_EQ (texts[61], "text 61");
    EXPECT_EQ (hashes[60], "hash60");
    EXPECT_EQ (hashes[69], "hash69");

    // Near the end only the entries below 70 are filled; a first number of 70 is refused.
    std::fill (std::begin (states), std::end (states), (uint8_t) 0x11);
    // The same frame read from 65: record 0 now lands at 65 although its CPU header says 60, so
    // the place follows the argument. Records 5 to 9 would go to 70 and above, behind the tables,
    // and are left out.
    ASSERT_TRUE (response.VreadPresetInfo (65, states, texts, hashes));
    EXPECT_EQ (states[64], 0x11);
    EXPECT_EQ (states[65], 0);
    EXPECT_EQ (states[69], 4);
    EXPECT_FALSE (response.VreadPresetInfo (70, states, texts, hashes));
}

//==============================================================================
// Segmented transfers

TEST_F (VBorelineMessageTest, IncomingSegmentSizesFollowTheFullSize)
{
    Bytes netlist (2500);
    for (size_t i = 0; i < netlist.size(); ++i)
        netlist[i] = (uint8_t) (i * 13 + 1);

    struct Case
    {
        uint16_t segment;
        size_t from, size;
    };
    // A segment's size is the smaller of 1024 and what is left of 2500: segment 2 starts at 2048
    // and has 452 bytes, segment 3 would start at 3072 and has none.
    for (const auto& c : { Case { 0, 0, 1024 }, Case { 1, 1024, 1024 }, Case { 2, 2048, 452 }, Case { 3, 0, 0 } })
    {
        const Bytes data (netlist.begin() + (long) c.from, netlist.begin() + (long) (c.from + c.size));
        Bytes frame = standard (fromDevice(), Payload().cpu (0x8015, 0, c.segment).raw (data));

        VBorelineCPUNetlistLoadMessage reply;
        ASSERT_TRUE (reply.VinitializeMessage());
        // The size of an incoming segment is derived from this full size and the sequence, so it
        // has to be set before the segment is read.
        reply.VsetupFullMessageSize (2500);
        uint32_t bufferSize = 0;
        // The frame is copied into the message's own buffer, as a receive would do, in place of
        // attaching it.
        uint8_t* buffer = reply.VgetBuffer (bufferSize);
        ASSERT_LE (frame.size(), bufferSize);
        std::memcpy (buffer, frame.data(), frame.size());

        Bytes destination (1024, 0xEE);
        uint16_t segment = 99, size = 99;
        ASSERT_TRUE (reply.VreadDataSegment (&segment, destination.data(), &size)) << c.segment;
        EXPECT_EQ (segment, c.segment);
        EXPECT_EQ (size, c.size);
        EXPECT_EQ (Bytes (destination.begin(), destination.begin() + (long) c.size), data);
        // Looks at the first byte behind a short segment. A full segment leaves none, so its last
        // byte is compared instead of indexing past the vector.
        EXPECT_EQ (destination[c.size == 1024 ? 1023 : c.size], c.size == 1024 ? data.back() : 0xEE) << "nothing beyond the segment";

        const uint8_t* position = nullptr;
        // Goes by the length field, L - 24, and gives the place in the message at byte 25 instead
        // of copying. For these frames both ways lead to the same size.
        ASSERT_TRUE (reply.VgetDataSegmentSizeAndBufferFromMessage (segment, position, size));
        EXPECT_EQ (size, c.size);
        EXPECT_EQ (position, buffer + 25);
    }
}

TEST_F (VBorelineMessageTest, BadIncomingSegmentsAreRefused)
{
    struct Case
    {
        const char* name;
        Bytes frame;
        const char* text;
        // Set where the length field itself is wrong. The third row has a valid length of 475, so
        // the reader that goes by the length is not expected to refuse it.
        bool sizeFromLengthRefused;
    };
    Bytes lengthBelow24 = standard (fromDevice(), Payload().cpu (0x8015).zeros (2));
    // A segment's size is L - 24, which would fall below zero here.
    lengthBelow24[2] = 23;
    Bytes claimsMore = standard (fromDevice(), Payload().cpu (0x8015, 0, 0).zeros (100));
    claimsMore[1] = 0x04; // L = 0x0400 + 124 over a frame of 126 bytes
    const Case cases[] = {
        { "L below 24", lengthBelow24, "Message length too short 23", true },
        { "L beyond the received bytes", claimsMore, "Message length larger than buffer 1148", true },
        { "fewer bytes than the segment needs", standard (fromDevice(), Payload().cpu (0x8015, 0, 2).zeros (451)),
          "Segment shorter than expected 451", false },
    };
    for (auto c : cases)
    {
        VBorelineCPUNetlistLoadMessage message;
        ASSERT_TRUE (message.VinitializeMessage (c.frame.data(), (uint32_t) c.frame.size())) << c.name;
        message.VsetupFullMessageSize (2500);

        Bytes destination (1024, 0xEE);
        uint16_t segment = 0, size = 0;
        EXPECT_FALSE (message.VreadDataSegment (&segment, destination.data(), &size)) << c.name;
        EXPECT_EQ (size, 0) << c.name;
        EXPECT_EQ (destination, Bytes (1024, 0xEE)) << c.name;
        EXPECT_TRUE (VreadLog().contains ("VBorelineCPUDataLoadMessage->VreadDataSegment: " + juce::String (c.text))) << c.name;

        const uint8_t* data = nullptr;
        if (c.sizeFromLengthRefused)
        {
            EXPECT_FALSE (message.VgetDataSegmentSizeAndBufferFromMessage (segment, data, size)) << c.name;
            EXPECT_EQ (data, nullptr) << c.name;
        }
    }
    EXPECT_EQ (VcountInLog ("VBorelineCPUDataLoadMessage->VgetDataSegmentSizeAndBufferFromMessage: Message length too short 23"), 1);

    // A segment above the transfer's capacity is refused too.
    Bytes tooLong = standard (fromDevice(), Payload().cpu (0x801D).zeros (513));
    VBorelineCPUSchematicLoadMessage schematic;
    ASSERT_TRUE (schematic.VinitializeMessage (tooLong.data(), (uint32_t) tooLong.size()));
    const uint8_t* data = nullptr;
    uint16_t segment = 0, size = 0;
    // The schematic transfer takes 512 bytes. No full size was set for this message, so the
    // capacity is the upper bound that catches the 513 bytes.
    EXPECT_FALSE (schematic.VgetDataSegmentSizeAndBufferFromMessage (segment, data, size));
    EXPECT_EQ (VcountInLog ("VgetDataSegmentSizeAndBufferFromMessage: Segment larger than capacity 513"), 1);
}

TEST_F (VBorelineMessageTest, OutgoingSegmentAboveCapacityKeepsThePreviousSegment)
{
    Bytes data (1025, 0x33);
    VBorelineCPUNetlistLoadMessage message;
    ASSERT_TRUE (message.VinitializeMessage());
    message.VloadCommand (0x0016, 0, 0);
    ASSERT_TRUE (message.VreadDataSegment ((uint16_t) 4, data.data(), (uint16_t) 100));
    const Bytes before = sendOverTCP (message);

    // New content in the source: had the refused call copied even a part, 0x44 would show among
    // the 0x33.
    std::fill (data.begin(), data.end(), (uint8_t) 0x44);
    EXPECT_FALSE (message.VreadDataSegment ((uint16_t) 5, data.data(), (uint16_t) 1025));
    EXPECT_EQ (VcountInLog ("VBorelineCPUDataLoadMessage->VreadDataSegment: Segment larger than capacity 1025"), 1);
    EXPECT_EQ (message.VgetDataPayload()->VgetCurrentSize(), 100);
    // Sequence 4 and the 100 old bytes are still in place, so the message can be sent again after
    // a refusal.
    EXPECT_EQ (hex (sendOverTCP (message)), hex (before));
    EXPECT_EQ (hex (before), hex (standard (toDevice(), Payload().cpu (0x0016, 0, 4).fill (100, 0x33))));

    // A borrowed buffer smaller than the capacity bounds the segment as well.
    Bytes small (26 + 10, 0);
    // 36 bytes: 25 before the data, 10 of data and the end byte. Ten bytes fit exactly and eleven
    // do not, although the class would take 1024.
    VBorelineCPUNetlistLoadMessage onSmall;
    ASSERT_TRUE (onSmall.VinitializeMessage (small.data(), (uint32_t) small.size()));
    EXPECT_TRUE (onSmall.VreadDataSegment ((uint16_t) 0, data.data(), (uint16_t) 10));
    EXPECT_FALSE (onSmall.VreadDataSegment ((uint16_t) 0, data.data(), (uint16_t) 11));
    EXPECT_FALSE (onSmall.VsetupCurrentDataSize (1025));
}

//==============================================================================
// PC data

TEST_F (VBorelineMessageTest, PCDataNeedsACallerBufferAndIsExtended)
{
    VBorelineCPUPCDataLoadMessage withoutBuffer;
    EXPECT_FALSE (withoutBuffer.VinitializeMessage());
    EXPECT_EQ (VcountInLog ("VBorelineMessage->VinitializeMessage: Message cannot create buffer for Extended message. Need to provie buffer to this message."), 1);
    // Without a buffer the later update has nothing to work on and returns 0.
    EXPECT_EQ (withoutBuffer.VupdateExtendedMessageLengthAndCRC(), 0u);

    Bytes file (1000);
    // The pattern repeats after 251 bytes, which is no power of two, so data shifted by 256 or 512
    // bytes would differ.
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = (uint8_t) (i % 251);
    // An extended frame needs 62 bytes besides its data: 61 before it and the end byte. The 0xEE
    // shows places that the message should have written.
    Bytes buffer (1062, 0xEE);
    VBorelineCPUPCDataLoadMessage message;
    ASSERT_TRUE (message.VinitializeMessage (buffer.data(), (uint32_t) buffer.size()));
    message.VloadCommand (0x8200, 0, 0);
    ASSERT_TRUE (message.VloadData ("panel.xml", file.data(), (uint32_t) file.size()));
    message.VloadMessageDeviceIDs (deviceIDBytes);
    message.VsetLinkType (VBorelineMessage::linkTCP);
    // E is the data plus 60, and the frame is E + 2, as in a standard frame.
    EXPECT_EQ (message.VupdateExtendedMessageLengthAndCRC(), 1060u);

    // The four zeros keep the place of the extended length at bytes 21 to 24, which the encoder
    // fills in.
    Bytes payload = Payload().u16 (0x8200).zeros (4).text ("panel.xml", 32).u32 (1000).raw (file).bytes;
    EXPECT_EQ (hex (frameOf (message)), hex (extended (toDevice (3), payload)));
    EXPECT_EQ (message.VreadExtendedMessageLength(), 1060u);

    // One byte less and the data does not fit.
    Bytes shorter (1061, 0);
    VBorelineCPUPCDataLoadMessage tooSmall;
    // Attaching succeeds, as the buffer has room for the layout; the data is what does not fit.
    ASSERT_TRUE (tooSmall.VinitializeMessage (shorter.data(), (uint32_t) shorter.size()));
    EXPECT_FALSE (tooSmall.VloadData ("panel.xml", file.data(), (uint32_t) file.size()));
    EXPECT_EQ (VcountInLog ("VBorelineCPUPCDataLoadMessage->VloadData: Data larger than buffer 1000"), 1);
}

TEST_F (VBorelineMessageTest, ReceivedPCDataIsCheckedAgainstItsExtendedLength)
{
    const Bytes file (300, 0x42);
    const Bytes good = extended (fromDevice (3), Payload().u16 (0x8202).zeros (4).text ("logo.png", 32).u32 (300).raw (file).bytes);

    Bytes copy = good;
    VBorelineCPUPCDataLoadMessage message;
    ASSERT_TRUE (message.VinitializeMessage (copy.data(), (uint32_t) copy.size()));
    juce::String name;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE (message.VgetDataSizeAndBufferFromMessage (name, data, size));
    EXPECT_EQ (name, "logo.png");
    EXPECT_EQ (size, 300u);
    // data points into copy, so it is read before the loop below overwrites the vector.
    EXPECT_EQ (Bytes (data, data + size), file);

    struct Case
    {
        const char* name;
        int at;
        uint8_t value;
        const char* text;
    };
    // n stands in bytes 57 to 60 and E in bytes 21 to 24, high byte first. Byte 60 goes from 44 to
    // 45 and makes n 301; 0x80 in byte 57 adds 2147483648 to 300; 0x10 in byte 23 turns E from
    // 360, 0x0168, into 0x1068, 4200.
    const Case cases[] = {
        { "n + 60 above E", 60, 45, "Data size larger than message 301" },      // n = 301
        { "n far above E", 57, 0x80, "Data size larger than message 2147483948" },
        { "E beyond the buffer", 23, 0x10, "Message length larger than buffer 4200" },
    };
    for (const auto& c : cases)
    {
        copy = good;
        copy[(size_t) c.at] = c.value;
        VBorelineCPUPCDataLoadMessage bad;
        ASSERT_TRUE (bad.VinitializeMessage (copy.data(), (uint32_t) copy.size()));
        EXPECT_FALSE (bad.VgetDataSizeAndBufferFromMessage (name, data, size)) << c.name;
        // A refusal also clears the outputs, which still held the values of the good frame.
        EXPECT_EQ (data, nullptr) << c.name;
        EXPECT_EQ (size, 0u) << c.name;
        EXPECT_TRUE (VreadLog().contains ("VBorelineCPUPCDataLoadMessage->VgetDataSizeAndBufferFromMessage: " + juce::String (c.text))) << c.name;
    }
}

//==============================================================================
// Device records

TEST_F (VBorelineMessageTest, DeviceInformationRoundTripsThroughTheIdentity)
{
    VBorelineDeviceID record;
    fillDeviceRecord (record);

    VBorelineCPUDeviceInfoMessage message;
    ASSERT_TRUE (message.VinitializeMessage());
    message.VloadCommand (0x800E, 0, 0);
    ASSERT_TRUE (message.VloadDeviceInfo (record));
    message.VloadMessageDeviceIDs (deviceIDBytes);
    message.VsetLinkType (VBorelineMessage::linkTCP);
    ASSERT_EQ (message.VupdateMessageLengthAndCRC(), 1048);
    Header h = toDevice();
    EXPECT_EQ (hex (frameOf (message)), hex (standard (h, deviceInfoPayload (0, 255, 1))));

    record.VsetFirmwareUpgradeMode (true);
    message.VloadDeviceInfo (record);
    // The flag is byte 206 of the payload, which starts at 19. Just the byte is checked; length
    // and checksum were not updated again after the reload.
    EXPECT_EQ (frameOf (message)[19 + 206], 1) << "FW_UPGRADE set is written as 1";

    // Reading a device's record back gives the same identity.
    Bytes received = standard (fromDevice(), deviceInfoPayload (0, 255, 1));
    VBorelineCPUDeviceInfoMessage reply;
    ASSERT_TRUE (reply.VinitializeMessage (received.data(), (uint32_t) received.size()));
    VBorelineDeviceID read;
    // The return value is the device's upgrade mode, not success, so false is right for a record
    // that was read.
    EXPECT_FALSE (reply.VreadDeviceInfo (read));
    // Set back, because the write check above turned it on; otherwise the two records would
    // differ.
    record.VsetFirmwareUpgradeMode (false);
    EXPECT_TRUE (read.VisEqual (record));
    EXPECT_EQ (read.VgetID(), borelineDeviceID);
    EXPECT_EQ (read.VgetDevicePassword(), "pw12");
    EXPECT_EQ (read.VgetBroadcastText(), "192.168.1.255");
    EXPECT_EQ (read.VgetIPAddressText(), "192.168.1.20");
    EXPECT_EQ (read.VgetStatusByte (0), 0xAA);
    EXPECT_EQ (read.VgetStatusByte (1), 0xBB);
    EXPECT_EQ (read.VgetLastRecalledPreset(), 12);
    EXPECT_EQ (read.VgetConsoleApp(), 9);
}

TEST_F (VBorelineMessageTest, DeviceInformationFlagsAndForeignIdentities)
{
    // The DHCP bytes count as on when they are not 0, as 1, 2 and 7 show. Upgrade mode is on for 1
    // alone; 2 and 255 both mean off.
    struct Case
    {
        uint8_t dhcp, firmwareUpgrade, dante2Dhcp;
        bool dhcpOn, upgrade, dante2On;
    };
    const Case cases[] = {
        { 2, 2, 7, true, false, true },
        { 1, 1, 0, true, true, false },
        { 0, 255, 1, false, false, true },
    };
    for (const auto& c : cases)
    {
        Bytes frame = standard (fromDevice(), deviceInfoPayload (c.dhcp, c.firmwareUpgrade, c.dante2Dhcp));
        VBorelineCPUDeviceInfoMessage message;
        ASSERT_TRUE (message.VinitializeMessage (frame.data(), (uint32_t) frame.size()));
        VBorelineDeviceID record;
        EXPECT_EQ (message.VreadDeviceInfo (record), c.upgrade);
        EXPECT_EQ (record.VisFirmwareUpgradeMode(), c.upgrade);
        EXPECT_EQ (record.VgetDHCP(), c.dhcpOn);
        EXPECT_EQ (record.VgetDanteInterface (1).VgetDHCP(), c.dante2On);
    }

    // A first-line identity is neither read into nor written from.
    Bytes frame = standard (fromDevice(), deviceInfoPayload (1, 1, 1));
    VBorelineCPUDeviceInfoMessage message;
    ASSERT_TRUE (message.VinitializeMessage (frame.data(), (uint32_t) frame.size()));
    VMarwenDeviceID firstLine;
    firstLine.VsetDeviceName ("Before");
    // False covers two cases, upgrade mode off and an identity of another type, so the name and ID
    // are checked to see that nothing was read.
    EXPECT_FALSE (message.VreadDeviceInfo (firstLine));
    EXPECT_EQ (firstLine.VgetDeviceName(), "Before");
    EXPECT_EQ (firstLine.VgetID(), 0u);
    // Taken after attaching, which may itself change the result code byte.
    const Bytes unchanged = frame;
    EXPECT_FALSE (message.VloadDeviceInfo (firstLine));
    EXPECT_EQ (frame, unchanged);

    // A new identity starts its two status bytes at 255 and 1.
    VBorelineDeviceID fresh;
    EXPECT_EQ (fresh.VgetStatusByte (0), 255);
    EXPECT_EQ (fresh.VgetStatusByte (1), 1);
}

TEST_F (VBorelineMessageTest, SiteManagerInformationReads)
{
    // 91 bytes up to the DNS address, three texts of 33, one of 6, two of 33 and 768 zeros: 91 +
    // 99 + 6 + 66 + 768 = 1030, and 1050 with the frame.
    Payload p;
    p.cpu (0x804F).u8 (1).text ("(UTC+09:00) Tokyo", 80).address (1, 1, 1, 1);
    for (int i = 0; i < 3; ++i)
        p.text ("text" + std::to_string (i), 33);
    // Text 3 is shorter than its neighbours, so an offset of 33 times the index holds up to text 3
    // and is 27 bytes too far for text 4.
    p.text ("abcdef", 6).text ("text4", 33).text (repeat ("z", 33), 33).zeros (768);
    Bytes frame = standard (fromDevice(), p);
    ASSERT_EQ (frame.size(), 1050u);

    VBorelineCPUDeviceAmbrelInfoMessage message;
    ASSERT_TRUE (message.VinitializeMessage (frame.data(), (uint32_t) frame.size()));
    uint8_t dns[4] {};
    message.VreadDNSServer (dns);
    EXPECT_EQ (VUtility::VgetIPAddressString (dns), "1.1.1.1");
    uint8_t ntp = 0;
    juce::String zone;
    message.VreadTimeZone (ntp, zone);
    EXPECT_EQ (ntp, 1);
    EXPECT_EQ (zone, "(UTC+09:00) Tokyo");
    EXPECT_EQ (message.VreadFurtherText (0), "text0");
    EXPECT_EQ (message.VreadFurtherText (3), "abcdef");
    // The text fills its 33 bytes without a closing zero, so the reader has to stop at the field's
    // end.
    EXPECT_EQ (message.VreadFurtherText (5), juce::String (repeat ("z", 33)));
    // Texts go from 0 to 5; a further index gives an empty string.
    EXPECT_EQ (message.VreadFurtherText (6), "");
}
