#include "VMarwenServiceRig.h"

#include "core/VAddressUtil.h"
#include "devices/marwen/VMarwenDiscovery.h"

#include <map>

using namespace VMarwenServiceTesting;

namespace
{
using VMarwenHeartbeatAddressTest = VNetworkTest;

std::string heartBeatFrom (const std::string& source, const std::string& destination, const std::string& ip,
                           const std::string& controlPort)
{
    return Device::Vframe ("HeartBeat", texts ({ { "/Int/SrcMac", source }, { "/Int/DestMac", destination },
                                                { "/Sys/Ip", ip }, { "/Sys/CtrlPort", controlPort },
                                                { "/Sys/Status", "0" } }));
}
} // namespace

// Where a heartbeat says its unit is decides where the application connects: from the
// LAN, no datagram may send it to the PC's own loopback services, nor anyone to an
// address where no unit can be. Each such heartbeat is ignored (no event, no request),
// one line a sender and address however often it comes; the rule's own table beside.
TEST_F (VMarwenHeartbeatAddressTest, AHeartbeatNamingAnAddressWhereNoUnitCanBeAsksNothing)
{
    const std::vector<uint32_t> broadcasts { VUtility::VgetIPAddressValue ("192.168.1.255") };
    struct Row { const char* sender; const char* named; bool mayName; };
    const Row rows[] = {
        { "10.99.0.2", "10.99.0.7", true },
        { "10.99.0.2", "127.0.0.250", false },      // the PC's own local services
        { "10.99.0.2", "127.0.0.1", false },
        { "0.0.0.0", "127.0.0.2", false },           // a sender unknown is not the PC itself
        { "127.0.0.1", "127.0.0.2", true },          // the PC's own simulated units
        { "127.0.0.1", "0.0.0.0", false },           // a lease pending: 0.0.0.0 reaches the PC
        { "10.99.0.2", "0.0.0.0", false },
        { "10.99.0.2", "224.0.0.251", false },
        { "10.99.0.2", "239.255.255.250", false },
        { "10.99.0.2", "255.255.255.255", false },
        { "10.99.0.2", "192.168.1.255", false },     // an interface's directed broadcast
        { "10.99.0.2", "192.168.1.254", true },
        { "10.99.0.2", "not an address", false },
    };
    for (const auto& row : rows)
        EXPECT_EQ (VMarwenDiscovery::VmayNameUnitAddress (VUtility::VgetIPAddressValue (row.sender),
                                                          VUtility::VgetIPAddressValue (row.named), broadcasts),
                   row.mayName)
            << row.sender << " naming " << row.named;

    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);
    const auto port = std::to_string (rig.device.VgetPort());
    const auto lan = VUtility::VgetIPAddressValue ("10.99.0.2");
    for (int n = 0; n < 3; ++n)
    {
        rig.udp (heartBeatFrom (deviceMacText, "00-00-00-00-00-00", "127.0.0.2", port), lan);
        rig.udp (heartBeatFrom (deviceMacText, "00-00-00-00-00-00", "0.0.0.0", port));
        rig.udp (heartBeatFrom (deviceMacText, "00-00-00-00-00-00", "255.255.255.255", port), lan);
    }
    EXPECT_TRUE (rig.recorder.get().isEmpty()) << rig.recorder.get().joinIntoString ("|");
    EXPECT_EQ (VcountInLog ("a heartbeat from 10.99.0.2 names 127.0.0.2, where no unit can be; ignored"), 1);
    EXPECT_EQ (VcountInLog ("names 0.0.0.0, where no unit can be"), 1);

    // The same heartbeat from the unit's own loopback address is asked, and it alone.
    rig.udp (heartBeatFrom (deviceMacText, "00-00-00-00-00-00", "127.0.0.2", port));
    ASSERT_TRUE (rig.recorder.waitFor ("status"));
    EXPECT_EQ (rig.received ("DevInfo").size(), 1u);
}

// A flood of malformed datagrams writes a line a kind, not a line a datagram: every
// error of the first-line datagram path is a repeated line.
TEST_F (VMarwenHeartbeatAddressTest, MalformedDatagramsWriteNoLineEach)
{
    Rig rig;
    ASSERT_TRUE (rig.started);
    rig.recorder.wantInfo = false;
    const std::string cases[] = {
        "\x1bHeartBeat /Int/Src\xc3\x28Mac:x;/Sys/Ip:127.0.0.2\r",     // a target that is not UTF-8
        "\x1bHeartBeat <id /Int/SrcMac:x\r",                            // an unterminated message ID
        "\x1bHeartBeat /Int/SrcMac:\xff\r",                             // a value that cannot be read
        "\x1bHeartBeat " + std::string (300, 'a') + ":1\r",             // a target past its bound
        "\x1bWhat /Int/SrcMac:x\r",                                     // no command of the port
        "\x1bGet /Dev/Mute:\r",                                         // a command not sent here
        heartBeatFrom (deviceMacText, "00-00-00-00-00-00", "127.0.0.2", "0"),
    };
    constexpr int rounds = 50;
    for (int round = 0; round < rounds; ++round)
        for (const auto& bytes : cases)
            rig.udp (bytes);
    // Each line without its time and level: a kind's text, and how often it was written.
    std::map<juce::String, int> counts;
    for (const auto& line : juce::StringArray::fromLines (VreadLog()))
        if (line.isNotEmpty())
            ++counts[line.fromFirstOccurrenceOf ("* ", false, false).upToFirstOccurrenceOf (" (repeated", false, false)];
    // A slow machine may pass a kind's gap once during the flood, never once a round.
    for (const auto& [line, count] : counts)
        EXPECT_LE (count, 2) << line;
    EXPECT_FALSE (counts.empty());
}
