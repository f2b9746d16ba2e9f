// The second-line service's device requests against a simulated processor: what
// each request carries, what an answer gives back and what a refusal logs.
#include "net/VNetTestSupport.h"

#include "VBorelineDSPRig.h"
#include "devices/boreline/VBorelineService.h"

#include <gtest/gtest.h>
#include <functional>

using namespace VBorelineDSPRigs;

namespace
{
using VBorelineServiceRequestTest = VNetworkTest;

// Reads a text field of at most width bytes and stops at the first zero, so "abc" in a 32-byte
// field comes back without its padding and a full field needs no terminator. Offsets are not
// checked against the frame: the caller must pass a field that lies inside it.
std::string requestText (const Bytes& b, size_t at, size_t width)
{
    std::string text;
    for (size_t i = 0; i < width && b[at + i] != 0; ++i)
        text += (char) b[at + i];
    return text;
}

const uint8_t requestAddress[4] = { 192, 168, 5, 20 };
const uint8_t requestGateway[4] = { 192, 168, 5, 1 };
const uint8_t requestMask[4] = { 255, 255, 255, 0 };
} // namespace

// Each single request: its command, what its payload carries, and the text it logs
// when the device refuses it (the device answers result code 3 the second time).
TEST_F (VBorelineServiceRequestTest, SingleRequestsCarryTheirFieldsAndLogTheirRefusal)
{
    DSPRig r;
    ASSERT_TRUE (r.listening);
    const auto* target = &r.target;
    uint8_t mask[70];
    // 0x00 at each third index and 0xFF between, so a mask sent one byte off or inverted does not
    // compare equal.
    for (int i = 0; i < 70; ++i)
        mask[i] = i % 3 == 0 ? 0x00 : 0xFF;

    // One row of the table. A null check leaves just the frame's command and type to be tested,
    // and a null refusal skips the look into the log. Some refusals are only the part of the
    // logged line that tells one command from another.
    struct Case
    {
        const char* name;
        uint16_t command;
        std::function<bool (VBorelineService&)> call;
        std::function<void (const Bytes&)> check;
        const char* refusal;
    };
    // In these frames the command stands at 19, a 16-bit parameter at 21, a sequence number at 23
    // and the data from 25 on, with one closing byte. A name cut to 32 characters thus makes 25 +
    // 32 + 1 = 58 bytes, and a password cut to 8 makes 34. Command numbers in the log are hex,
    // padded with spaces to four places.
    const Case cases[] = {
        { "tcp test", 0x0036, [&] (auto& s) { return s.VperformTcpTest (target); }, nullptr, nullptr },
        { "ethernet", 0x000C,
          [&] (auto& s)
          {
              // Group 1 stays at its defaults and is not checked; group 2 has null addresses,
              // which must go out as zeros.
              VBorelineService::EthernetGroup groups[3];
              groups[0] = { requestAddress, requestGateway, requestMask, 1 };
              groups[2] = { nullptr, requestGateway, nullptr, 0 };
              return s.VsendDeviceEthernetSetupRequest (target, groups);
          },
          [] (const Bytes& b)
          {
              // A group takes 13 bytes, three addresses and a flag, so the three start at 25, 38
              // and 51.
              EXPECT_EQ (Bytes (b.begin() + 25, b.begin() + 38), (Bytes { 192, 168, 5, 20, 192, 168, 5, 1, 255, 255, 255, 0, 1 }));
              EXPECT_EQ (Bytes (b.begin() + 51, b.begin() + 64), (Bytes { 0, 0, 0, 0, 192, 168, 5, 1, 0, 0, 0, 0, 0 }));
          },
          "VBorelineService->VsendDeviceEthernetSetupRequest: Error sending IP setup message to device!" },
        { "preset recall", 0x0031, [&] (auto& s) { return s.VsendDevicePresetRecallRequest (target, 5); },
          [] (const Bytes& b) { EXPECT_EQ (rigNumber (b, 21, 2), 5u); },
          "VBorelineService->VsendDevicePresetRecallRequest: Error sending TCP preset recall message to device!" },
        { "mute", 0x002A, [&] (auto& s) { return s.VsendDeviceMuteRequest (target, true); },
          [] (const Bytes& b) { EXPECT_EQ (b[25], 1); },
          "VBorelineService->vtcpSendSimpleCPUActionCommandMessage: Error sending TCP action message to device! Command:0x  2a" },
        { "flash", 0x000D, [&] (auto& s) { return s.VsendDeviceFlashRequest (target, false); },
          [] (const Bytes& b) { EXPECT_EQ (b[25], 0); }, "Command:0x   d" },
        { "password", 0x0003, [&] (auto& s) { return s.VsendDevicePasswordChangeRequest (target, "secret-password"); },
          [] (const Bytes& b) { EXPECT_EQ (requestText (b, 25, 8), "secret-p"); EXPECT_EQ (b.size(), 34u); },
          "VBorelineService->VsendDevicePasswordChangeRequest: Error sending TCP password change message to device!" },
        { "name of 40 characters", 0x000B,
          [&] (auto& s) { return s.VsendDeviceNameChangeRequest (target, "0123456789012345678901234567890123456789"); },
          [] (const Bytes& b) { EXPECT_EQ (requestText (b, 25, 32), "01234567890123456789012345678901"); EXPECT_EQ (b.size(), 58u); },
          "VBorelineService->VsendDeviceNameChangeRequest: Error sending TCP name change message to device!" },
        { "erase", 0x0049, [&] (auto& s) { return s.VsendDeviceClearDataRequest (target); }, nullptr,
          "VBorelineService->vtcpSendSimpleCPUCommandMessage: Error sending simple command request to device!" },
        { "site manager reload", 0x0047, [&] (auto& s) { return s.VsendDeviceSiteManagerConfigReloadRequest (target); }, nullptr,
          "Error sending Site Manager Config Reload command to device" },
        { "site manager clear", 0x0048, [&] (auto& s) { return s.VsendDeviceSiteManagerClearConfigRequest (target); }, nullptr,
          "Error sending Site Manager Config clear command to device" },
        { "netlist run", 0x0027, [&] (auto& s) { return s.VsendDeviceNetlistRunRequest (target); }, nullptr,
          "VBorelineService->VsendDeviceNetlistRunRequest: Error sending netlist run command to device" },
        { "initialise", 0x0050, [&] (auto& s) { return s.VsendDeviceInitializeRequest (target); },
          [] (const Bytes& b) { EXPECT_EQ (b[25], 1); }, "Command:0x  50" },
        { "time zone", 0x004D, [&] (auto& s) { return s.VloadTimeZoneToDevice (target, "Europe/Rome", true); },
          [] (const Bytes& b) { EXPECT_EQ (b[25], 1); EXPECT_EQ (requestText (b, 26, 80), "Europe/Rome"); },
          "VBorelineService->VloadTimeZoneToDevice: Error sending timeZone to device!" },
        { "dns", 0x004C, [&] (auto& s) { return s.VloadDNSIPToDevice (target, requestGateway); },
          [] (const Bytes& b) { EXPECT_EQ (Bytes (b.begin() + 25, b.begin() + 29), (Bytes { 192, 168, 5, 1 })); },
          "VBorelineService->VloadDNSIPToDevice: Error sending DNS ip to device!" },
        { "clock", 0x0045, [&] (auto& s) { return s.VloadRTClockToDevice (target, "2024-02-03 04:05:06 and more"); },
          [] (const Bytes& b) { EXPECT_EQ (requestText (b, 25, 19), "2024-02-03 04:05:06"); },
          "VBorelineService->VloadRTClockToDevice: Error sending Read Time Clock to device!" },
        { "mask", 0x0010, [&] (auto& s) { return s.VloadPresetMaskToDevice (target, mask); },
          [&] (const Bytes& b) { EXPECT_EQ (Bytes (b.begin() + 25, b.begin() + 95), Bytes (mask, mask + 70)); },
          "VBorelineService->VloadPresetMaskToDevice: Error writing Preset mask to device!" },
        { "schematic info", 0x001A, [&] (auto& s) { return s.VloadSchematicInfoToDevice (target, 1234, "abc"); },
          [] (const Bytes& b) { EXPECT_EQ (rigNumber (b, 25, 4), 1234u); EXPECT_EQ (requestText (b, 29, 32), "abc"); },
          "VBorelineService->VloadSchematicInfoToDevice: Error sending Schematic Info Load Request to device!" },
        { "netlist info", 0x0012, [&] (auto& s) { return s.VloadNetlistInfoToDevice (target, 4096, "def"); },
          [] (const Bytes& b) { EXPECT_EQ (rigNumber (b, 25, 4), 4096u); EXPECT_EQ (requestText (b, 29, 32), "def"); },
          "VBorelineService->VloadNetlistInfoToDevice: Error sending Netlist Info Load Request to device!" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = r.device.VgetRequests().size();
        EXPECT_TRUE (c.call (r.service()));
        const auto requests = r.device.VgetRequests();
        ASSERT_EQ (requests.size(), before + 1);
        EXPECT_EQ (rigNumber (requests.back(), 19, 2), c.command);
        EXPECT_EQ (requests.back()[17], 1);
        if (c.check)
            c.check (requests.back());

        // The number counts requests of this command since the rig started, not since this line.
        // The call above was the first, so the next one is refused. This holds while no two rows
        // share a command: a second row with the same one would make its refused call the fourth.
        r.device.VfailCommand (c.command, 2);
        EXPECT_FALSE (c.call (r.service()));
        if (c.refusal != nullptr)
        {
            EXPECT_GE (VcountInLog (c.refusal), 1);
        }
    }
}

TEST_F (VBorelineServiceRequestTest, ReadsFillTheirOutArgumentsOnlyFromAGoodAnswer)
{
    DSPRig r;
    ASSERT_TRUE (r.listening);
    r.device.VsetNetlist ({}, { 4096, "netlisthash" });
    r.device.VsetSchematic ({}, { 777, "schematichash" });

    uint32_t size = 0;
    juce::String hash;
    ASSERT_TRUE (r.service().VsendNetlistInfoRequest (&r.target, size, hash));
    EXPECT_EQ (size, 4096u);
    EXPECT_EQ (hash, "netlisthash");
    ASSERT_TRUE (r.service().VsendSchematicInfoRequest (&r.target, size, hash));
    EXPECT_EQ (size, 777u);
    EXPECT_EQ (hash, "schematichash");

    // The netlist request above was the first 0x0011, so the next one is refused, and the values
    // set here must survive it.
    r.device.VfailCommand (0x0011, 2);
    size = 1;
    hash = "kept";
    EXPECT_FALSE (r.service().VsendNetlistInfoRequest (&r.target, size, hash));
    EXPECT_EQ (size, 1u);
    EXPECT_EQ (hash, "kept");
    EXPECT_EQ (VcountInLog ("VBorelineService->VsendNetlistInfoRequest: Error sending Netlist Info Request to device!"), 1);

    // A file the device holds: its digest and size.
    const Bytes file (5000, 0x5A);
    // The info read needs a file on the device first. The digest is the caller's own text, stored
    // and handed back, not computed from the 5000 bytes.
    ASSERT_TRUE (r.service().VloadFileToDevice (&r.target, "site/panel.cfg", "0123456789abcdef0123456789abcdef", file.data(),
                                                 (uint32_t) file.size()));
    ASSERT_TRUE (r.service().VreadFileInfoFromDevice (&r.target, "site/panel.cfg", hash, size));
    EXPECT_EQ (hash, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ (size, 5000u);

    juce::String clock;
    ASSERT_TRUE (r.service().VreadDeviceRTClock (&r.target, clock));
    EXPECT_EQ (clock.length(), 19);

    // The 9s and the true flag differ from the expected answer, so the checks fail if the call
    // leaves them as they were.
    uint8_t dns[4] = { 9, 9, 9, 9 };
    juce::String zone = "x";
    bool ntp = true;
    juce::StringArray further;
    ASSERT_TRUE (r.service().VreadDeviceAmbrelInfo (&r.target, dns, zone, ntp, further));
    EXPECT_EQ (Bytes (dns, dns + 4), Bytes (4, 0));
    EXPECT_FALSE (ntp);
    EXPECT_EQ (further.size(), 6);
}

TEST_F (VBorelineServiceRequestTest, TransfersMoveTheirBlocksInTheirSegments)
{
    DSPRig r;
    ASSERT_TRUE (r.listening);

    // The current values: preset 70 in every header, 41 segments of 512 bytes.
    Bytes values (VBorelineService::currentValueSize);
    // The pattern repeats after 256 bytes, so the 512-byte segments carry the same contents; their
    // order is shown by the sequence numbers below. 41 * 512 gives 20992 bytes, or 0x5200, the
    // size of the presets used here.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = (uint8_t) (i * 13);
    r.device.VsetCurrentValues (values);
    Bytes read (values.size(), 0);
    ASSERT_TRUE (r.service().VreadCurrentValuesFromDevice (&r.target, read.data()));
    EXPECT_EQ (read, values);
    const auto requests = r.device.VgetRequests();
    // One opening request, 41 for the segments and one closing request.
    ASSERT_EQ (requests.size(), 43u);
    EXPECT_EQ (rigNumber (requests.front(), 19, 2), 0x002Bu);
    EXPECT_EQ (rigNumber (requests.back(), 19, 2), 0x002Fu);
    for (size_t i = 1; i < 42; ++i)
    {
        EXPECT_EQ (rigNumber (requests[i], 19, 2), 0x002Du);
        // Sequence numbers start at 0 while index 0 is the opening request, so request 1 carries 0
        // and request 41 carries 40.
        EXPECT_EQ (rigNumber (requests[i], 23, 2), i - 1);
    }
    for (auto& request : requests)
        EXPECT_EQ (rigNumber (request, 21, 2), 70u);

    // A file of 10000 bytes goes as 4096, 4096 and 1808.
    const Bytes file (10000, 0x33);
    ASSERT_TRUE (r.service().VloadFileToDevice (&r.target, "f.bin", "digest", file.data(), (uint32_t) file.size()));
    std::vector<uint32_t> segments;
    // The list still holds the transfer before this one, so the segments are picked by command.
    // The length at offset 1 is the frame size less two; a segment frame has 25 bytes before its
    // data and one after, so taking 24 from the field leaves the data: 4120 gives 4096.
    for (auto& request : r.device.VgetRequests())
        if (rigNumber (request, 19, 2) == 0x003F)
            segments.push_back (rigNumber (request, 1, 2) - 24);
    EXPECT_EQ (segments, (std::vector<uint32_t> { 4096, 4096, 1808 }));
    EXPECT_EQ (r.device.VgetFile(), file);

    // Netlist, schematic, presets and configuration come back as they went.
    const Bytes netlist (3000, 0x11), schematic (700, 0x22), preset (0x5200, 0x00), config (8192, 0x44);
    // Each block has a fill byte of its own, so one kind stored in another's place would not
    // compare equal.
    ASSERT_TRUE (r.service().VloadNetlistToDevice (&r.target, netlist.data(), (uint32_t) netlist.size()));
    ASSERT_TRUE (r.service().VloadSchematicToDevice (&r.target, schematic.data(), (uint32_t) schematic.size()));
    ASSERT_TRUE (r.service().VloadPresetToDevice (&r.target, 12, preset.data(), (uint32_t) preset.size()));
    ASSERT_TRUE (r.service().Vload3rdPartyConfigToDevice (&r.target, config.data(), (uint32_t) config.size()));
    EXPECT_EQ (r.device.VgetNetlist(), netlist);
    EXPECT_EQ (r.device.VgetPreset (12), preset);
    // The read writes into the caller's memory, which must already have the size passed with it.
    // It starts as zeros, so the comparison fails if nothing arrives.
    Bytes back (700);
    ASSERT_TRUE (r.service().VreadSchematicFromDevice (&r.target, back.data(), 700));
    EXPECT_EQ (back, schematic);
    back.assign (8192, 0);
    ASSERT_TRUE (r.service().Vread3rdPartyConfigFromDevice (&r.target, back.data(), 8192));
    EXPECT_EQ (back, config);
}

// The directory covers 70 presets and is read ten at a time, which makes seven exchanges. The test
// plants a preset in the first group and one in the third, then has the third exchange of a second
// read refused, to show that results gathered before the failure stay and later entries are not
// touched.
TEST_F (VBorelineServiceRequestTest, ThePresetDirectoryStopsAtTheFirstFailedExchange)
{
    DSPRig r;
    ASSERT_TRUE (r.listening);
    Bytes block (0x5200, 0x00);
    const std::string hash = "0123456789abcdef0123456789abcdef";
    // The directory reports the hash found in the preset block itself, 32 characters from offset
    // 33.
    std::copy (hash.begin(), hash.end(), block.begin() + 33);
    r.device.VsetPreset (3, block);
    r.device.VsetPreset (25, block);

    uint8_t states[70];
    juce::String texts[70], hashes[70];
    // 0x77 is neither the 0x00 reported for the stored preset nor the 0xFF of an empty place, so
    // an entry that was not written can be told apart.
    std::fill (std::begin (states), std::end (states), (uint8_t) 0x77);
    ASSERT_TRUE (r.service().VsendPresetInfoRequest (&r.target, states, texts, hashes));
    EXPECT_EQ (states[3], 0x00);
    EXPECT_EQ (hashes[3], juce::String (hash));
    EXPECT_EQ (states[4], 0xFF);
    EXPECT_EQ (states[69], 0xFF);
    EXPECT_EQ (r.device.VgetCommands(), std::vector<uint16_t> (7, 0x000F));

    r.device.VfailCommand (0x000F, 10); // the third exchange of the second directory read
    std::fill (std::begin (states), std::end (states), (uint8_t) 0x77);
    for (auto& h : hashes)
        h = "untouched";
    EXPECT_FALSE (r.service().VsendPresetInfoRequest (&r.target, states, texts, hashes));
    // The call reports failure, yet the entries of the two good exchanges, 0 to 19, are already
    // filled. A caller must go by the return value, not by the arrays.
    EXPECT_EQ (states[3], 0x00);
    EXPECT_EQ (states[19], 0xFF);
    for (int i = 20; i < 70; ++i)
    {
        EXPECT_EQ (states[i], 0x77) << i;
        EXPECT_EQ (hashes[i], "untouched") << i;
    }
    // Seven from the first read and three from the second; going on after the refusal would have
    // made 14.
    EXPECT_EQ (r.device.VgetCommands().size(), 10u);
    EXPECT_EQ (VcountInLog ("VBorelineService->VsendPresetInfoRequest: Error sending Preset Info Request to device!"), 1);
}

// The steps share one rig and their order counts: the silent device and the stopped clients come
// last, because the requests before them need an answer or a running client.
TEST_F (VBorelineServiceRequestTest, DatagramsPCDataAndTheUnansweredRunRequest)
{
    DSPRig r;
    ASSERT_TRUE (r.listening);

    // The UDP test through an interface this PC does not have goes to the device
    // by its address; the reset goes by TCP and then by UDP.
    ASSERT_TRUE (r.service().VperformUdpTest (&r.target, "10.99.99.99"));
    auto datagram = r.rig.device.Vreceive (2000);
    // 26 bytes are a header of 19, six for command, parameter and sequence, and the closing byte;
    // the check also guards the indexing below.
    ASSERT_GE (datagram.size(), 26u);
    EXPECT_EQ (rigNumber (datagram, 19, 2), 0x0037u);
    EXPECT_EQ (datagram[4], 2);
    ASSERT_TRUE (r.service().VsendRemoteResetRequest (&r.target, 0, true));
    EXPECT_EQ (rigNumber (r.device.VgetRequests().back(), 19, 2), 0x0001u);
    datagram = r.rig.device.Vreceive (2000);
    ASSERT_GE (datagram.size(), 26u);
    EXPECT_EQ (rigNumber (datagram, 19, 2), 0x0001u);

    // PC data: one extended frame.
    const Bytes panel (3000, 0x61);
    ASSERT_TRUE (r.service().VloadPCPanelConfigToDevice (&r.target, "panel.xml", panel.data(), (uint32_t) panel.size()));
    const auto extended = r.device.VgetRequests().back();
    EXPECT_EQ (rigNumber (extended, 19, 2), 0x8200u);
    // The size field follows the rule of the standard frame, the whole frame less two: 61 bytes
    // before the data, 3000 of data and one closing byte make 3062, hence 3060.
    EXPECT_EQ (rigNumber (extended, 21, 4), 3060u);
    EXPECT_EQ (extended[17], 3);
    EXPECT_EQ (Bytes (extended.begin() + 61, extended.end() - 1), panel);
    // A size beyond the largest package is refused before anything is allocated.
    const auto sent = r.device.VgetRequests().size();
    // The buffer holds 3000 bytes, so a copy of the stated size would run past it. The sum matters
    // as well: 0xFFFFFFF0 plus 62 bytes of framing wraps to 46 in 32 bits, so a limit has to be
    // applied before anything is added.
    EXPECT_FALSE (r.service().VloadAndroidFirmwareToDevice (&r.target, "AndroidApp.zip", panel.data(), 0xFFFFFFF0u));
    EXPECT_EQ (r.device.VgetRequests().size(), sent);
    EXPECT_EQ (VcountInLog ("VBorelineService->VloadAndroidFirmwareToDevice: Error sending Android Firmware upgrade Request to device!"), 1);

    // The run request is written and not answered: a silent device still takes it.
    r.device.VgetTCP().VsetSilent (true);
    EXPECT_TRUE (r.service().VsendDeviceFirmwareUpgradeRunRequest (&r.target));
    // The call returns without an answer to wait for, so the device's thread may not have recorded
    // the frame yet.
    EXPECT_TRUE (VwaitUntil ([&] { return rigNumber (r.device.VgetRequests().back(), 19, 2) == 0x0029u; }));

    // Without clients nothing goes.
    r.service().VstopClients();
    EXPECT_FALSE (r.service().VperformUdpTest (&r.target));
    EXPECT_EQ (VcountInLog ("VBorelineService->VperformUdpTest: UDP Client not available. Send Aborted!"), 1);
    // The reset tries both ways even when the first fails, so each leaves its own line in the log.
    EXPECT_FALSE (r.service().VsendRemoteResetRequest (&r.target, 0, true));
    EXPECT_EQ (VcountInLog ("VBorelineService->VsendRemoteResetRequest: Error sending TCP remote reset message to device!"), 1);
    EXPECT_EQ (VcountInLog ("VBorelineService->VsendRemoteResetRequest: Error sending UDP remote reset message to device!"), 1);
}

TEST_F (VBorelineServiceRequestTest, AnAnswerToARequestThatExpectsNoneNeverStandsForTheNextReply)
{
    // A device may still answer the run request before it restarts; that answer must
    // not be read as the reply to the next request on the same connection.
    DSPRig r;
    ASSERT_TRUE (r.listening);
    r.device.VsetNetlist ({}, { 4096, "netlisthash" });
    // Clears the commands the simulated device leaves without an answer, so that it replies to the
    // run request here.
    r.device.VgetTCP().VclearUnanswered();
    ASSERT_TRUE (r.service().VsendDeviceFirmwareUpgradeRunRequest (&r.target));
    // No request came before on this rig, so the list may still be empty, and back() on an empty
    // vector is undefined.
    ASSERT_TRUE (VwaitUntil ([&] { return ! r.device.VgetRequests().empty() && rigNumber (r.device.VgetRequests().back(), 19, 2) == 0x0029u; }));
    juce::Thread::sleep (200); // the answer reaches the client's socket unread

    uint32_t size = 0;
    juce::String hash;
    // The unread answer lies ahead of this reply in the stream. Taken for the reply, it would not
    // yield the netlist's size and hash, so the checks below pass only if it was set aside.
    ASSERT_TRUE (r.service().VsendNetlistInfoRequest (&r.target, size, hash));
    EXPECT_EQ (size, 4096u);
    EXPECT_EQ (hash, "netlisthash");
}
