#include "support/VSkipUnlessCI.h"
#include "VMarwenServiceRig.h"

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

using namespace VMarwenServiceTesting;

namespace
{
using VMarwenServiceAnnouncementTest = VNetworkTest;

const juce::String announcedID = juce::String::toHexString (deviceID);

/** A heartbeat as devices send it, with the segments given. */
std::string heartBeat (const std::vector<std::pair<std::string, std::string>>& segments)
{
    return Device::Vframe ("HeartBeat", texts (segments));
}

std::string heartBeatFrom (const std::string& source, const std::string& destination, const std::string& ip,
                           const std::string& controlPort)
{
    return heartBeat ({ { "/Int/SrcMac", source }, { "/Int/DestMac", destination }, { "/Sys/Ip", ip },
                        { "/Sys/CtrlPort", controlPort }, { "/Sys/Status", "0" } });
}

/** True when 127.0.0.2:19150 is free for the device (another test run may hold it). */
bool fixedPortFree()
{
    const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons (19150);
    inet_pton (AF_INET, "127.0.0.2", &local.sin_addr);
    const int reuse = 1;
    setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof (reuse));
    const bool free = ::bind (fd, (sockaddr*) &local, sizeof (local)) == 0;
    ::close (fd);
    return free;
}
} // namespace

// The road of an announcement: heartbeat on UDP, device information over TCP to the
// announced control port, the update connection opened with the subscriptions.
TEST_F (VMarwenServiceAnnouncementTest, HeartBeatFetchesDeviceInfoOnceAndOpensTheUpdateConnection)
{
    if (! VwaitUntil (fixedPortFree, 5000))
        VSKIP_UNLESS_CI ("127.0.0.2:19150 is held by another process");
    Rig rig (19150);
    ASSERT_TRUE (rig.listening && rig.started);
    rig.recorder.subscriptions = { "/Dev/Mute", "/Dev/CurrentPreset" };

    ASSERT_TRUE (rig.device.VsendHeartBeat());
    ASSERT_TRUE (rig.recorder.waitFor ("status"));
    ASSERT_TRUE (VwaitUntil ([&] { return ! rig.received ("Subscribe").empty(); }));

    const auto devInfo = rig.received ("DevInfo");
    ASSERT_EQ (devInfo.size(), 1u);
    EXPECT_EQ (devInfo[0].bytes, "\x1b" "DevInfo /Int/SrcMac:" + pcMacText + std::string (1, '\0')
                                     + ";/Int/DestMac:00-00-00-00-00-00" + std::string (1, '\0') + "\r");
    EXPECT_FALSE (devInfo[0].update);

    const auto updatePort = juce::String (rig.device.VgetUpdatePort());
    EXPECT_EQ (rig.recorder.get(),
               lines ({ "heartbeat " + announcedID, "info " + announcedID + " 127.0.0.2 19150 " + updatePort + " Test Model 10",
                                    "status " + announcedID + " 0" }));

    const auto subscribe = rig.received ("Subscribe");
    ASSERT_EQ (subscribe.size(), 1u);
    EXPECT_TRUE (subscribe[0].update);
    EXPECT_EQ (subscribe[0].bytes, "\x1bSubscribe /Dev/Mute:;/Dev/CurrentPreset:\r");

    // The control connection exists now: the next heartbeat only reports the status.
    rig.recorder.clear();
    ASSERT_TRUE (rig.device.VsendHeartBeat());
    ASSERT_TRUE (rig.recorder.waitFor ("status"));
    EXPECT_EQ (rig.recorder.get(), lines ({ "heartbeat " + announcedID, "status " + announcedID + " 0" }));
    EXPECT_EQ (rig.received ("DevInfo").size(), 1u);
    EXPECT_EQ (rig.received ("Subscribe").size(), 1u);
}

TEST_F (VMarwenServiceAnnouncementTest, DeviceInfoRequestWithoutSubscriptionsOpensUpdateConnectionWithKeepAlive)
{
    Rig rig;
    ASSERT_TRUE (rig.listening);
    ASSERT_TRUE (rig.service->VsendDeviceInfoRequest (&rig.target()));
    EXPECT_EQ (rig.recorder.get ("info").size(), 1);
    ASSERT_TRUE (VwaitUntil ([&] {
        for (auto& message : rig.device.VgetReceived())
            if (message.update)
                return true;
        return false;
    }));
    for (auto& message : rig.device.VgetReceived())
        if (message.update)
        {
            EXPECT_EQ (message.bytes, "\x1bKeepAlive \r");
            break;
        }
}

TEST_F (VMarwenServiceAnnouncementTest, FailedDeviceInfoRequestIsLoggedThenReportedWithTheStatus)
{
    const auto error = Device::Response { Device::Action::reply, Device::Vframe ("Error", "/Int/Error:1"), 0, 0 };
    const auto silent = Device::Response { Device::Action::silent, {}, 0, 0 };
    const auto dropped = Device::Response { Device::Action::drop, {}, 0, 0 };
    const auto notAddressed = Device::Response {
        Device::Action::reply,
        Device::Vframe ("Ok", texts ({ { "/Int/SrcMac", deviceMacText }, { "/Int/DestMac", "01-02-03-04-05-06" } })), 0, 0
    };
    const auto garbage = Device::Response { Device::Action::reply, std::string ("\x1bOk \xff\xfe;;::\r"), 0, 0 };

    struct Case
    {
        const char* name;
        Device::Response answer;
        bool failed;
    };
    const Case cases[] = {
        { "error reply", error, true },
        { "silence", silent, true },
        { "dropped connection", dropped, true },
        // An answer that parses but is not for this PC is no failure of the request.
        { "answer for another PC", notAddressed, false },
        { "malformed answer", garbage, false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        ASSERT_TRUE (rig.listening);
        rig.device.VsetResponse ("DevInfo", c.answer);
        const juce::String logLine ("VMarwenService::vhandleHeartBeatMessage: Error getting device info from device");
        const int loggedBefore = VcountInLog (logLine);
        int loggedBeforeEvent = -1;
        rig.recorder.onFailed = [&] { loggedBeforeEvent = VcountInLog (logLine) - loggedBefore; };

        const int unanswered = rig.device.VgetUnansweredCount();
        ASSERT_TRUE (rig.device.VsendHeartBeat());
        ASSERT_TRUE (rig.moveClockUntil ([&] { return ! rig.recorder.get ("status").isEmpty(); }, unanswered));
        const auto port = juce::String (rig.device.VgetPort());
        if (c.failed)
        {
            EXPECT_EQ (rig.recorder.get(),
                       lines ({ "heartbeat " + announcedID, "failed " + announcedID + " 127.0.0.2", "status " + announcedID + " 0" }));
            EXPECT_EQ (loggedBeforeEvent, 1);
        }
        else
        {
            EXPECT_EQ (rig.recorder.get(), lines ({ "heartbeat " + announcedID, "status " + announcedID + " 0" }));
        }
        EXPECT_TRUE (rig.recorder.get ("info").isEmpty());
    }
}

TEST_F (VMarwenServiceAnnouncementTest, DeviceThatCannotBeReachedIsReportedAsFailed)
{
    Rig rig;
    ASSERT_TRUE (rig.started);
    // A heartbeat that names a control port where nothing listens.
    Device closed ("127.0.0.3");
    ASSERT_TRUE (closed.Vbind());
    rig.udp (heartBeatFrom (deviceMacText, "00-00-00-00-00-00", "127.0.0.3", std::to_string (closed.VgetPort())));
    // The request runs on a worker of its own: its events follow the heartbeat's.
    ASSERT_TRUE (rig.recorder.waitFor ("status"));
    EXPECT_EQ (rig.recorder.get(),
               lines ({ "heartbeat " + announcedID, "failed " + announcedID + " 127.0.0.3", "status " + announcedID + " 0" }));
}

TEST_F (VMarwenServiceAnnouncementTest, HeartBeatsThatAreNotForThisPCOrIncompleteGiveNoEvent)
{
    Rig rig;
    ASSERT_TRUE (rig.started);
    rig.recorder.wantInfo = false;

    const std::string ip = "127.0.0.2";
    const char withZeros[] = "\x1bHeartBeat /Int/SrcMac:\xff\xfe\x00;/Int/DestMac:\x80\x00\r";
    const std::string cases[] = {
        heartBeatFrom (pcMacText, "00-00-00-00-00-00", ip, "19150"),          // the PC's own broadcast
        heartBeatFrom (deviceMacText, "01-02-03-04-05-06", ip, "19150"),      // for another PC
        heartBeatFrom (deviceMacText, "00-00-00-00-00-00", "", "19150"),      // no address
        heartBeatFrom (deviceMacText, "00-00-00-00-00-00", ip, "0"),          // no control port
        heartBeatFrom (deviceMacText, "00-00-00-00-00-00", ip, "70000"),      // no valid control port
        heartBeatFrom ("not a mac", "00-00-00-00-00-00", ip, "19150"),        // unreadable source
        heartBeatFrom ("00-00-00-00-00-00", "00-00-00-00-00-00", ip, "19150"), // device ID 0
        heartBeat ({ { "/Int/SrcMac", deviceMacText }, { "/Int/DestMac", "00-00-00-00-00-00" }, { "/Sys/Ip", ip } }),
        heartBeat ({ { "/Int/DestMac", "00-00-00-00-00-00" }, { "/Sys/Ip", ip }, { "/Sys/CtrlPort", "19150" } }),
        // Hostile bytes: cut, unterminated values, stray separators, a binary tail.
        "\x1bHeartBeat /Int/SrcMac:" + deviceMacText,
        "\x1bHeartBeat /Int/SrcMac:" + deviceMacText + "\r",
        "\x1bHeartBeat /Int/SrcMac\r",
        "\x1bHeartBeat <id /Int/SrcMac:x\r",
        "\x1bHeartBeat ;;;;\r",
        std::string (withZeros, sizeof (withZeros) - 1),
        "\x1bHeartBeat " + std::string (3000, '/') + "\r",
        "",
        "\r",
        "\x1b\r",
    };
    for (auto& bytes : cases)
        rig.udp (bytes);
    EXPECT_TRUE (rig.recorder.get().isEmpty()) << rig.recorder.get().joinIntoString ("|");

    // One addressed to every PC is accepted, and so is one addressed to this PC.
    rig.udp (heartBeatFrom (deviceMacText, "00-00-00-00-00-00", ip, "19150"));
    rig.udp (heartBeatFrom (deviceMacText, pcMacText, ip, "19150"));
    EXPECT_EQ (rig.recorder.get ("status").size(), 2);

    // The same bytes through the socket: the server's threads survive every one of them.
    ASSERT_TRUE (rig.listening);
    for (auto& bytes : cases)
        if (! bytes.empty())
            rig.device.VsendDatagram (bytes);
    ASSERT_TRUE (rig.device.VsendHeartBeat());
    EXPECT_TRUE (rig.recorder.waitFor ("status", 3));
    juce::Thread::sleep (50);
    EXPECT_EQ (rig.recorder.get ("status").size(), 3);
}

TEST_F (VMarwenServiceAnnouncementTest, ListenerFlagsDecideWhatFollowsAHeartBeat)
{
    Rig rig;
    ASSERT_TRUE (rig.started);
    const auto beat = heartBeat ({ { "/Int/SrcMac", deviceMacText }, { "/Int/DestMac", "00-00-00-00-00-00" },
                                   { "/Sys/Ip", "127.0.0.9" }, { "/Sys/CtrlPort", "19150" }, { "/Sys/Status", "7" },
                                   { "/Dev/Model", "Box 4" }, { "/Sys/Gateway", "127.0.0.254" },
                                   { "/Sys/Subnet", "255.0.0.0" }, { "/Sys/Dhcp", "1" } });

    rig.recorder.skip = true;
    rig.udp (beat);
    EXPECT_EQ (rig.recorder.get(), lines ({ "heartbeat " + announcedID }));

    rig.recorder.clear();
    rig.recorder.skip = false;
    rig.recorder.wantInfo = false;
    rig.recorder.wantNetwork = true;
    rig.udp (beat);
    EXPECT_EQ (rig.recorder.get(), lines ({ "heartbeat " + announcedID,
                                                        "network " + announcedID + " Box 4 127.0.0.9 127.0.0.254 255.0.0.0 1",
                                                        "status " + announcedID + " 7" }));
    EXPECT_TRUE (rig.device.VgetReceived().empty());
}

// Values a device pushes on its update connection reach the listeners in order, and a
// hostile message on that connection ends neither the connection nor the service.
TEST_F (VMarwenServiceAnnouncementTest, PushedUpdatesReachTheListenersInOrder)
{
    Rig rig;
    ASSERT_TRUE (rig.listening);
    ASSERT_TRUE (rig.service->VopenDeviceUpdateConnection (&rig.target()));
    ASSERT_TRUE (VwaitUntil ([&] { return rig.device.VgetOpenConnectionCount() == 1; }));

    rig.device.VpushUpdate ("\x1bNoSuchWord /Dev/Mute:1\r");
    rig.device.VpushUpdate ("\x1bUpdate /Dev/Mute:1;/Dev/Mute;;/x:\r");
    rig.device.VpushUpdate (std::string ("\x1bUpdate /Dev/Flash:\xff\r"));
    rig.device.VpushUpdate ("\x1bUpdate /Dev/Mute:1;/Dev/CurrentPreset:12;/DSP/Gain/1/1/0/0/3:-40\r");
    rig.device.VpushUpdate ("\x1bUpdateStr " + texts ({ { "/Dev/Name", "Hall" } }) + "\r");
    ASSERT_TRUE (rig.recorder.waitFor ("update", 4));
    ASSERT_TRUE (rig.recorder.waitFor ("value " + announcedID + " " + keyOf ("/Dev/Name")));

    EXPECT_EQ (rig.recorder.get(),
               lines ({
                   // The malformed one delivers what it could read before the fault.
                   "update " + announcedID, "value " + announcedID + " " + keyOf ("/Dev/Mute") + " 1",
                   "update " + announcedID, "value " + announcedID + " " + keyOf ("/Dev/Flash") + " " + juce::String::charToString (0xff),
                   "update " + announcedID, "value " + announcedID + " " + keyOf ("/Dev/Mute") + " 1",
                   "value " + announcedID + " " + keyOf ("/Dev/CurrentPreset") + " 12",
                   "value " + announcedID + " " + keyOf ("/DSP/Gain/1/1/0/0/3") + " -40",
                   "update " + announcedID, "value " + announcedID + " " + keyOf ("/Dev/Name") + " Hall" }));
    EXPECT_EQ (VcountInLog ("VMarwenService->VmarwenMessageHandler: Invalid command. Skipping message"), 1);
}

TEST_F (VMarwenServiceAnnouncementTest, KeepAliveReplyReportsStatusAndOpensUpdateConnectionUnlessBarred)
{
    for (const int status : { 0, 0x20 })
    {
        SCOPED_TRACE (status);
        Rig rig;
        ASSERT_TRUE (rig.listening);
        rig.device.VsetResponse ("KeepAlive", { Device::Action::builtin, {}, 0, 0 });
        auto identity = rig.device.VgetIdentity();
        identity.status = status;
        rig.device.VsetIdentity (identity);

        // The first request opens the control connection, whose keep-alive goes at once.
        ASSERT_TRUE (rig.service->VsetDeviceName (&rig.target(), "Hall"));
        ASSERT_TRUE (rig.recorder.waitFor ("status"));
        EXPECT_EQ (rig.recorder.get ("status"), lines ({ "status " + announcedID + " " + juce::String (status) }));
        const auto updateOpened = [&] {
            for (auto& message : rig.device.VgetReceived())
                if (message.update)
                    return true;
            return false;
        };
        if (status == 0)
        {
            EXPECT_TRUE (VwaitUntil (updateOpened));
        }
        else
        {
            juce::Thread::sleep (300);
            EXPECT_FALSE (updateOpened());
        }
    }
}

TEST_F (VMarwenServiceAnnouncementTest, UdpCommandsForThisPC)
{
    Rig rig;
    ASSERT_TRUE (rig.started);
    const auto from = [&] (const std::string& destination) {
        return std::vector<std::pair<std::string, std::string>> { { "/Int/SrcMac", deviceMacText },
                                                                   { "/Int/DestMac", destination } };
    };

    // A reset for another device fails until this PC was reset once; later ones call nobody.
    const auto resetFor = [&] (const std::string& destination) { return Device::Vframe ("Reset", texts (from (destination))); };
    const juce::String resetError ("VMarwenService->VudpMessageHandler: Error processing UDP device reset message");
    rig.udp (resetFor ("01-02-03-04-05-06"));
    EXPECT_EQ (VcountInLog (resetError), 1);
    rig.udp (resetFor (pcMacText));
    rig.udp (resetFor ("00-00-00-00-00-00"));
    rig.udp (resetFor ("01-02-03-04-05-06"));
    EXPECT_EQ (VcountInLog (resetError), 1);
    EXPECT_EQ (rig.recorder.get ("reset").size(), 1);

    auto ethernet = from ("00-00-00-00-00-00");
    for (auto segment : std::vector<std::pair<std::string, std::string>> {
             { "/Sys/Ip", "127.0.0.7" }, { "/Sys/Gateway", "127.0.0.1" }, { "/Sys/Subnet", "255.0.0.0" },
             { "/Sys/Dhcp", "1" }, { "/Sys/DNSIp", "127.0.0.53" } })
        ethernet.push_back (segment);
    rig.udp (Device::Vframe ("SetEthernet", texts (ethernet)));
    EXPECT_EQ (rig.recorder.get ("ethernet"), lines ({ "ethernet 127.0.0.7 127.0.0.1 255.0.0.0 1 127.0.0.53" }));

    const juce::String ethernetError ("VMarwenService->VudpMessageHandler: Error processing UDP device ethernet setup message");
    ethernet[1].second = "01-02-03-04-05-06";
    rig.udp (Device::Vframe ("SetEthernet", texts (ethernet)));
    ethernet[1].second = pcMacText;
    ethernet[2].second = "127.0.0.300";
    rig.udp (Device::Vframe ("SetEthernet", texts (ethernet)));
    EXPECT_EQ (VcountInLog (ethernetError), 2);
    EXPECT_EQ (rig.recorder.get ("ethernet").size(), 1);

    rig.udp ("\x1bWhat /Int/SrcMac:x\r");
    EXPECT_EQ (VcountInLog ("VMarwenService->VudpMessageHandler: Invalid command. Skipping message"), 1);
    rig.udp (Device::Vframe ("Get", "/Dev/Mute:"));
    EXPECT_EQ (VcountInLog ("VMarwenService->VudpMessageHandler: Unexpected Message Command for UDP:7"), 1);
}

TEST_F (VMarwenServiceAnnouncementTest, UdpTestsAreAnsweredAndReported)
{
    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);

    // The PC's test goes out; the device's answer comes back on the service's port.
    ASSERT_TRUE (rig.service->VperformUdpTest (&rig.target()));
    ASSERT_TRUE (rig.recorder.waitFor ("udptest"));
    EXPECT_EQ (rig.recorder.get ("udptest"), lines ({ "udptest " + announcedID }));
    ASSERT_FALSE (rig.device.VgetDatagrams().empty());
    EXPECT_EQ (rig.device.VgetDatagrams()[0],
               Device::Vframe ("Run", texts ({ { "/Int/SrcMac", pcMacText }, { "/Int/DestMac", deviceMacText },
                                               { "/Int/UdpTest", "1" } })));

    // A device's test of this PC is answered by broadcast.
    ASSERT_TRUE (rig.device.VsendDatagram (Device::Vframe (
        "Run", texts ({ { "/Int/SrcMac", deviceMacText }, { "/Int/DestMac", pcMacText }, { "/Int/UdpTest", "1" } }))));
    const auto answer = Device::Vframe ("Run", texts ({ { "/Int/SrcMac", pcMacText }, { "/Int/DestMac", deviceMacText },
                                                        { "/Int/UdpTestResp", "1" } }));
    EXPECT_TRUE (VwaitUntil ([&] {
        const auto datagrams = rig.device.VgetDatagrams();
        return std::find (datagrams.begin(), datagrams.end(), answer) != datagrams.end();
    }));
}

TEST_F (VMarwenServiceAnnouncementTest, QueryOfADeviceKnownByAddressReportsOnlyTheExpectedDevice)
{
    Rig rig;
    ASSERT_TRUE (rig.listening);
    VMarwenDeviceID identity;
    ASSERT_TRUE (rig.service->VsendWanDeviceInfoQueryRequest (deviceID, "127.0.0.2", identity));
    EXPECT_EQ (rig.recorder.get ("info"),
               lines ({ "info " + announcedID + " 127.0.0.2 " + juce::String (rig.device.VgetPort()) + " "
                        + juce::String (rig.device.VgetUpdatePort()) + " Test Model 11" }));
    EXPECT_EQ (identity.VgetDeviceName(), "Test Device");

    // A reply from another device than the one expected fills the identity but reports nothing.
    rig.recorder.clear();
    VMarwenDeviceID other;
    EXPECT_TRUE (rig.service->VsendWanDeviceInfoQueryRequest (deviceID + 1, "127.0.0.2", other));
    EXPECT_TRUE (rig.recorder.get ("info").isEmpty());
}

TEST_F (VMarwenServiceAnnouncementTest, UdpTestThroughOneInterfaceFallsBackToAnyInterface)
{
    Rig rig;
    ASSERT_TRUE (rig.listening);
    EXPECT_TRUE (rig.service->VperformUdpTestOnInterface (&rig.target(), "127.0.0.1"));
    EXPECT_TRUE (rig.service->VperformUdpTestOnInterface (&rig.target(), "127.0.0.5"));
    EXPECT_TRUE (rig.recorder.waitFor ("udptest", 2));
    EXPECT_EQ (rig.device.VgetDatagrams().size(), 2u);
}

TEST_F (VMarwenServiceAnnouncementTest, AHeartbeatNeverWaitsForDeviceInformationAndTheRequestsAreBounded)
{
    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);
    // The device keeps every answer to itself: a request waits until the clock moves.
    rig.device.VsetResponse ("DevInfo", Device::Response { Device::Action::silent, {}, 0, 0 });
    const auto port = std::to_string (rig.device.VgetPort());
    auto macOf = [] (int n) { return juce::String::formatted ("00-EE-00-00-%02X-%02X", (n >> 8) & 0xff, n & 0xff).toStdString(); };

    // The first heartbeat hands its request to a worker and returns.
    std::atomic<bool> returned { false };
    std::thread first ([&] { rig.udp (heartBeatFrom (macOf (0), "00-00-00-00-00-00", "127.0.0.2", port)); returned = true; });
    const bool returnedAtOnce = VwaitUntil ([&] { return returned.load(); }, 10000);
    if (! returnedAtOnce)
        rig.moveClockUntil ([&] { return returned.load(); }, 0, 0);
    first.join();
    ASSERT_TRUE (returnedAtOnce);
    ASSERT_TRUE (VwaitUntil ([&] { return rig.service->VgetDeviceInfoRequestCounts().running == 1; }));
    EXPECT_TRUE (rig.recorder.get ("status").isEmpty());

    // The same device again: its request runs already, so its status comes at once.
    rig.udp (heartBeatFrom (macOf (0), "00-00-00-00-00-00", "127.0.0.2", port));
    EXPECT_EQ (rig.recorder.get ("status").size(), 1);

    // Three hundred more devices: four requests run, 256 wait, the rest ask again later
    // (their status comes at once).
    for (int n = 1; n <= 3; ++n)
        rig.udp (heartBeatFrom (macOf (n), "00-00-00-00-00-00", "127.0.0.2", port));
    ASSERT_TRUE (VwaitUntil ([&] { return rig.service->VgetDeviceInfoRequestCounts().running == 4; }));
    for (int n = 4; n <= 300; ++n)
        rig.udp (heartBeatFrom (macOf (n), "00-00-00-00-00-00", "127.0.0.2", port));
    const auto counts = rig.service->VgetDeviceInfoRequestCounts();
    EXPECT_EQ (counts.waiting, VMarwenDiscovery::maximumWaitingDeviceInfoRequests);
    EXPECT_EQ (counts.workers, VMarwenDiscovery::deviceInfoWorkers);
    EXPECT_EQ (rig.recorder.get ("status").size(), 1 + 300 - (VMarwenDiscovery::maximumWaitingDeviceInfoRequests + 3));

    // Once the device's silence has lasted past the reply limit, every request fails
    // and reports its failure, then its heartbeat's status.
    const int requests = 1 + 3 + VMarwenDiscovery::maximumWaitingDeviceInfoRequests;
    ASSERT_TRUE (rig.moveClockUntil ([&] { return rig.recorder.get ("failed").size() == requests; }, 0, 0));
    ASSERT_TRUE (VwaitUntil ([&] { return rig.recorder.get ("status").size() == 1 + 300 + 1; }));
    EXPECT_LE (rig.service->VgetDeviceInfoRequestCounts().workers, VMarwenDiscovery::deviceInfoWorkers);
    const auto events = rig.recorder.get();
    const auto firstFailed = events.indexOf ("failed " + juce::String::toHexString ((juce::int64) 0x00EE00000000LL) + " 127.0.0.2");
    ASSERT_GE (firstFailed, 0);
    EXPECT_GT (events.indexOf ("status " + juce::String::toHexString ((juce::int64) 0x00EE00000000LL) + " 0", false, firstFailed + 1),
               firstFailed);
}
