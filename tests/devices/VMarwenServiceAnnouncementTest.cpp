#include "support/VSkipUnlessCI.h"
#include "VMarwenServiceRig.h"
#include "VProxyTestSupport.h"

#include "core/VOpenFileLimit.h"
#include "core/VXmlReader.h"
#include "net/VTCPMarwenRequestPoller.h"
#include "support/VLogCapture.h"

#include <mutex>
#include <numeric>
#include <set>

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

/** While it lives, the first-line proxy manager hears the rig's service in place of
    the rig's recorder, on a clock the test moves by hand (`now`). */
struct ManagerListening
{
    explicit ManagerListening (Rig& r) : rig (r)
    {
        manager->VsetClock ([this] { return now; });
        rig.service->VremoveDeviceServiceListener (&rig.recorder);
        rig.service->VaddDeviceServiceListener (manager);
    }
    ~ManagerListening() { rig.service->VremoveDeviceServiceListener (manager); }

    Rig& rig;
    VMarwenDeviceProxyManager* const manager = VMarwenDeviceProxyManager::VgetInstance();
    int64_t now = 1000000;
};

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
    // One more valid heartbeat, of another device, after them all: once its status
    // is heard, a late case would have added a status of its own.
    const juce::String otherID = juce::String::toHexString (deviceID + 1);
    rig.device.VsendDatagram (heartBeatFrom ("00-11-22-33-44-56", "00-00-00-00-00-00", ip, "19150"));
    ASSERT_TRUE (rig.recorder.waitFor ("status " + otherID));
    EXPECT_EQ (rig.recorder.get ("status " + announcedID).size(), 3);
    EXPECT_EQ (rig.recorder.get ("status").size(), 4);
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
            // The reply's status is told after the update connection it would open:
            // with the bar none was opened, so the one asked for now is opened anew
            // (an open one is not opened again).
            EXPECT_TRUE (rig.service->VopenDeviceUpdateConnection (&rig.target()));
            EXPECT_TRUE (VwaitUntil (updateOpened));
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

// Each test of this PC is answered by broadcast, so datagrams from anyone must not
// make one broadcast each: the same answer goes at most once a second of the
// service's clock, at most 10 different ones a second, and the refused ones make
// one repeated line.
TEST_F (VMarwenServiceAnnouncementTest, UdpTestAnswersAreBoundedEverySecond)
{
    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);
    VTraceRecorder trace;
    const auto askFrom = [&] (const std::string& mac)
    {
        rig.udp (Device::Vframe ("Run", texts ({ { "/Int/SrcMac", mac }, { "/Int/DestMac", pcMacText }, { "/Int/UdpTest", "1" } })));
    };
    const auto macOf = [] (int n) { return juce::String::formatted ("02-00-00-00-%02X-%02X", n / 256, n % 256).toStdString(); };
    const auto answers = [&]
    {
        int count = 0;
        for (const auto& entry : trace.VgetEntries())
            count += entry.kind == VNetworkTrace::kindSend
                     && std::string ((const char*) entry.bytes.getData(), entry.bytes.getSize()).find ("/Int/UdpTestResp")
                            != std::string::npos;
        return count;
    };
    const juce::String refused ("VMarwenService::vsendUdpTestResponse: Too many UDP tests to answer, answer not sent");

    // One sender asking again and again: once a second.
    for (int i = 0; i < 50; ++i)
        askFrom (deviceMacText);
    EXPECT_EQ (answers(), 1);
    rig.clock->Vadvance (999);
    askFrom (deviceMacText);
    EXPECT_EQ (answers(), 1);
    rig.clock->Vadvance (1);
    askFrom (deviceMacText);
    EXPECT_EQ (answers(), 2);

    // Many senders: ten different answers a second.
    rig.clock->Vadvance (1000);
    for (int n = 0; n < 300; ++n)
        askFrom (macOf (n));
    EXPECT_EQ (answers(), 12);
    rig.clock->Vadvance (999);
    askFrom (macOf (0));
    askFrom (macOf (300));
    EXPECT_EQ (answers(), 12);
    rig.clock->Vadvance (1);
    askFrom (macOf (301));
    EXPECT_EQ (answers(), 13);

    EXPECT_EQ (VcountInLog (refused), 1);
    rig.clock->Vadvance (10000);
    askFrom (macOf (301));
    askFrom (macOf (301));
    EXPECT_EQ (VcountInLog (refused + " (repeated 342 times)"), 1) << VreadLog();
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

namespace
{
/** A device ID's MAC text, one of many invented ones. */
std::string inventedMac (int n)
{
    return juce::String::formatted ("00-EE-00-00-%02X-%02X", (n >> 8) & 0xff, n & 0xff).toStdString();
}

juce::String inventedID (int n)
{
    return juce::String::toHexString ((juce::int64) (0x00EE00000000LL + n));
}
} // namespace

// Units whose control service accepts the connection and never answers hold a place
// each until their bound passes; a heartbeat hands its request over and returns, and
// a unit that answers is asked at once, not after them. (Sixteen units to an address:
// one address runs no more at once.)
TEST_F (VMarwenServiceAnnouncementTest, ANewUnitIsAskedAtOnceWhileSixtyFourUnitsLeaveTheirRequestsUnanswered)
{
    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);
    std::vector<std::unique_ptr<VSilentListeners>> hung;
    for (int group = 0; group < 4; ++group)
    {
        hung.push_back (std::make_unique<VSilentListeners> (16, ("127.0.0." + std::to_string (3 + group)).c_str()));
        ASSERT_TRUE (hung.back()->ok);
    }
    auto addressOf = [] (int n) { return "127.0.0." + std::to_string (3 + n / 16); };
    auto portOf = [&] (int n) { return std::to_string (hung[(size_t) n / 16]->ports[(size_t) n % 16]); };

    // Each from its own address, as units send: one sender runs no more at once either.
    auto from = [&] (int n) { return VUtility::VgetIPAddressValue (addressOf (n)); };
    for (int n = 0; n < 64; ++n)
        rig.udp (heartBeatFrom (inventedMac (n), "00-00-00-00-00-00", addressOf (n), portOf (n)), from (n));
    ASSERT_TRUE (VwaitUntil ([&] { return rig.service->VgetDeviceInfoRequestCounts().inFlight == 64; }));
    EXPECT_TRUE (rig.recorder.get ("status").isEmpty());

    // One of them again: its address is asked already, so its status comes at once.
    rig.udp (heartBeatFrom (inventedMac (0), "00-00-00-00-00-00", addressOf (0), portOf (0)), from (0));
    EXPECT_EQ (rig.recorder.get ("status"), lines ({ "status " + inventedID (0) + " 0" }));

    ASSERT_TRUE (rig.device.VsendHeartBeat());
    ASSERT_TRUE (rig.recorder.waitFor ("status " + announcedID));
    EXPECT_EQ (rig.recorder.get ("info").size(), 1);
    // A request's place is given back just after its handler has reported.
    auto counts = rig.service->VgetDeviceInfoRequestCounts();
    EXPECT_TRUE (VwaitUntil ([&]
    {
        counts = rig.service->VgetDeviceInfoRequestCounts();
        return counts.inFlight == 64;
    })) << counts.inFlight;
    EXPECT_EQ (counts.waiting, 0);
    EXPECT_EQ (counts.threads, 1);
    EXPECT_EQ (counts.asked, 65);

    // Their bound passes: each reports its failure, then its heartbeat's status.
    rig.clock->Vadvance (VMarwenDiscovery::deviceInfoReplyIdleMs);
    ASSERT_TRUE (VwaitUntil ([&] { return rig.recorder.get ("status").size() == 1 + 1 + 64; }));
    EXPECT_EQ (rig.recorder.get ("failed").size(), 64);
    const auto events = rig.recorder.get();
    for (int n : { 0, 63 })
    {
        const auto failed = events.indexOf ("failed " + inventedID (n) + " " + addressOf (n));
        ASSERT_GE (failed, 0);
        EXPECT_EQ (events[failed + 1], "status " + inventedID (n) + " 0");
    }
    EXPECT_TRUE (VwaitUntil ([&]
    {
        counts = rig.service->VgetDeviceInfoRequestCounts();
        return counts.inFlight + counts.waiting == 0;
    })) << counts.inFlight << " in flight, " << counts.waiting << " waiting";
    // The 64 failures came within one repeat gap: each of their lines is written once.
    EXPECT_EQ (VcountInLog ("VMarwenService::vhandleHeartBeatMessage: Error getting device info from device"), 1);
    EXPECT_EQ (VcountInLog ("VMarwenService->VudpMessageHandler: Error processing heartbeat message"), 1);
    EXPECT_EQ (VcountInLog ("VTCPMarwenClientConnection->VsendMessageAndGetReply: Timeout on Read. Abort Read!"), 1);
}

// One host sends heartbeats, each naming an address never asked, every one of them a
// port that takes the request's connection and never answers; a unit announces itself
// from its own address once among every thousand of them, a second passing each time.
// The places of the requests are shared by their sender as by their address, and a
// sender that holds nothing takes a waiting place from the one that holds the most: the
// unit is asked within one exchange's bound, whether the flood's sender is a host or
// unknown (0, which counts as one sender).
TEST_F (VMarwenServiceAnnouncementTest, AUnitIsAskedWhileOneSenderNamesTenThousandNewAddresses)
{
    VUtility::VraiseOpenFileLimit();
    // One port on every loopback address: its connections are made and never taken.
    juce::StreamingSocket everywhere;
    ASSERT_TRUE (everywhere.createListener (0));
    const auto port = std::to_string (everywhere.getBoundPort());
    for (const juce::String flooder : { "127.0.0.77", "" })
    {
        SCOPED_TRACE (flooder);
        Rig rig;
        ASSERT_TRUE (rig.listening && rig.started);
        const uint32_t floodSender = flooder.isEmpty() ? 0 : VUtility::VgetIPAddressValue (flooder);
        const auto unitBeat = Device::VheartBeatFrame (rig.device.VgetIdentity());
        const auto start = rig.clock->VgetMilliseconds();
        for (int n = 0; n < 10000; ++n)
        {
            const auto address = "127.1." + std::to_string (n / 250) + "." + std::to_string (1 + n % 250);
            rig.udp (heartBeatFrom (inventedMac (n), "00-00-00-00-00-00", address, port), floodSender);
            if (n % 1000 == 999)
            {
                rig.udp (unitBeat, VUtility::VgetIPAddressValue ("127.0.0.2"));
                rig.clock->Vadvance (1000);
            }
        }
        ASSERT_TRUE (VwaitUntil ([&] { return rig.device.VcountReceived ("DevInfo") >= 1; }));
        EXPECT_LE (rig.received ("DevInfo").front().clockTime - start, VTCPMarwenRequestPoller::Options().exchangeLimitMs);
        EXPECT_TRUE (rig.recorder.waitFor ("info " + announcedID));
        // The flood ran no more than one sender's share at once.
        EXPECT_LE (rig.service->VgetDeviceInfoRequestCounts().inFlight, 16 + 1);
    }
}

// An answer's update connection whose connect never completes (its port's queue is
// full, and the connect waits as long as the test may run) holds up no other request:
// another device's answer, coming while that connect waits, is read and reported.
TEST_F (VMarwenServiceAnnouncementTest, AFinishWhoseUpdateConnectionNeverAcceptsDoesNotDelayAnotherExchangesReply)
{
    VUnansweringListener hanging;
    ASSERT_TRUE (hanging.ok);
    Rig rig (0, "127.0.0.2", false, [] (VMarwenService::Options& options) { options.timings.connectTimeoutMs = 600000; });
    ASSERT_TRUE (rig.listening && rig.started);
    Device other ("127.0.0.1");
    Device::Identity otherIdentity;
    otherIdentity.mac = "00-11-22-33-44-66";
    otherIdentity.updatePort = hanging.port;
    other.VsetIdentity (otherIdentity);
    other.VsetClock (rig.clock.get());
    ASSERT_TRUE (other.Vlisten());
    const auto otherID = juce::String::toHexString ((juce::int64) 0x001122334466LL);

    // The rig's device takes its request and answers only when told.
    rig.device.VqueueResponse ("DevInfo", { Device::Action::silent, {}, 0, 0 });
    ASSERT_TRUE (rig.device.VsendHeartBeat());
    ASSERT_TRUE (VwaitUntil ([&] { return rig.device.VcountReceived ("DevInfo") == 1; }));
    rig.udp (Device::VheartBeatFrame (other.VgetIdentity()), VUtility::VgetIPAddressValue ("127.0.0.1"));
    ASSERT_TRUE (rig.recorder.waitFor ("info " + otherID));

    rig.device.VpushToAll (Device::VdeviceInfoFrame (rig.device.VgetIdentity(), pcMacText));
    EXPECT_TRUE (rig.recorder.waitFor ("info " + announcedID, 1, 20000));
    EXPECT_TRUE (rig.recorder.waitFor ("status " + otherID));
}

// An answered unit whose connections wait for a worker to open them (every worker busy
// with an update connection whose connect never completes, for holders at two addresses,
// as one address takes half the workers at most) is not asked again by its next
// heartbeats: it has its answer, and its connections are on their way.
TEST_F (VMarwenServiceAnnouncementTest, AUnitWhoseConnectionsWaitToBeOpenedIsNotAskedAgain)
{
    VUnansweringListener hanging, hangingElsewhere ("127.0.0.3");
    ASSERT_TRUE (hanging.ok && hangingElsewhere.ok);
    Rig rig (0, "127.0.0.2", false, [] (VMarwenService::Options& options) { options.timings.connectTimeoutMs = 600000; });
    ASSERT_TRUE (rig.listening && rig.started);
    std::vector<std::unique_ptr<Device>> holders;
    for (int n = 0; n < VMarwenDiscovery::connectionOpenerWorkers; ++n)
    {
        // Its update port is a hanging listener's, at its own address.
        const bool first = n % 2 == 0;
        const std::string address = first ? "127.0.0.1" : "127.0.0.3";
        auto holder = std::make_unique<Device> (address);
        Device::Identity identity;
        identity.mac = "00-11-22-33-44-" + std::to_string (10 + n);
        identity.updatePort = first ? hanging.port : hangingElsewhere.port;
        holder->VsetIdentity (identity);
        holder->VsetClock (rig.clock.get());
        ASSERT_TRUE (holder->Vlisten());
        rig.udp (Device::VheartBeatFrame (holder->VgetIdentity()), VUtility::VgetIPAddressValue (address));
        ASSERT_TRUE (VwaitUntil ([&] { return holder->VcountReceived ("DevInfo") == 1; }));
        ASSERT_TRUE (VwaitUntil ([&] { return holder->VgetAcceptedCount() == 2; }))
            << "the request's connection and the control connection; the update connection hangs";
        holders.push_back (std::move (holder));
    }

    ASSERT_TRUE (rig.device.VsendHeartBeat());
    ASSERT_TRUE (rig.recorder.waitFor ("info " + announcedID));
    for (int beat = 2; beat <= 4; ++beat)
    {
        rig.clock->Vadvance (1000);
        ASSERT_TRUE (rig.device.VsendHeartBeat());
        ASSERT_TRUE (rig.recorder.waitFor ("status " + announcedID, beat));
    }
    EXPECT_EQ (rig.device.VcountReceived ("DevInfo"), 1);
}

// Devices of any number claiming one address cost one request per step of its
// back-off: 10 s after a failure, then 20 s.
TEST_F (VMarwenServiceAnnouncementTest, ManyDevicesClaimingOneAddressCostOneRequestPerBackOffStep)
{
    Rig rig;
    ASSERT_TRUE (rig.started);
    VRefusingPort refused;
    ASSERT_TRUE (refused.ok);
    const auto port = std::to_string (refused.port);

    int heard = 0;
    auto burst = [&]
    {
        for (int i = 0; i < 100; ++i, ++heard)
            rig.udp (heartBeatFrom (inventedMac (heard), "00-00-00-00-00-00", "127.0.0.1", port));
        // Every heartbeat ends with its status, at once or after its request.
        return VwaitUntil ([&] { return rig.recorder.get ("status").size() == heard; });
    };
    struct Step { int advanceMs; int asked; };
    const Step steps[] = { { 0, 1 }, { 9999, 1 }, { 1, 2 }, { 19999, 2 }, { 1, 3 } };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.advanceMs);
        rig.clock->Vadvance (step.advanceMs);
        ASSERT_TRUE (burst());
        EXPECT_EQ (rig.service->VgetDeviceInfoAskedCount ("127.0.0.1", refused.port), step.asked);
        EXPECT_EQ (rig.recorder.get ("failed").size(), step.asked);
    }
    EXPECT_EQ (rig.service->VgetDeviceInfoRequestCounts().addresses, 1);
}

// Devices invented at a real unit's address: the unit is asked once, reported as the
// device it says it is, and gets one control connection, its own; the invented IDs
// open none and their claims back off as any that do not answer.
TEST_F (VMarwenServiceAnnouncementTest, DevicesInventedAtARealUnitsAddressOpenNoConnectionOfTheirOwn)
{
    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);
    const auto port = std::to_string (rig.device.VgetPort());
    for (int n = 0; n < 100; ++n)
        rig.udp (heartBeatFrom (inventedMac (n), "00-00-00-00-00-00", "127.0.0.2", port));
    ASSERT_TRUE (VwaitUntil ([&] { return rig.recorder.get ("status").size() == 100; }));
    EXPECT_EQ (rig.device.VcountReceived ("DevInfo"), 1);
    EXPECT_EQ (rig.recorder.get ("info"), lines ({ "info " + announcedID + " 127.0.0.2 " + juce::String (port) + " "
                                                   + juce::String (rig.device.VgetUpdatePort()) + " Test Model 10" }));
    ASSERT_TRUE (VwaitUntil ([&] { return rig.device.VgetAcceptedCount() == 3; }));

    // More invented heartbeats within the back-off, and the unit's own: none is asked,
    // and the unit's control connection stands.
    for (int n = 0; n < 100; ++n)
        rig.udp (heartBeatFrom (inventedMac (n), "00-00-00-00-00-00", "127.0.0.2", port));
    ASSERT_TRUE (rig.device.VsendHeartBeat());
    ASSERT_TRUE (rig.recorder.waitFor ("status " + announcedID));
    EXPECT_EQ (rig.device.VcountReceived ("DevInfo"), 1);
    EXPECT_EQ (rig.service->VgetDeviceInfoAskedCount ("127.0.0.2", rig.device.VgetPort()), 1);
    EXPECT_EQ (rig.device.VgetAcceptedCount(), 3);   // the request's, the control and the update connection
}

// An answer's connections open on a worker, which first asks the listeners whether the
// device is still at the address: where they say it is not, nothing is opened, and the
// device, holding no connection, is asked again by its next heartbeat.
TEST_F (VMarwenServiceAnnouncementTest, AnAnswersConnectionsOpenOnlyWhereTheListenersStillPlaceTheDevice)
{
    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);
    rig.recorder.refuseOpen = true;
    ASSERT_TRUE (rig.device.VsendHeartBeat());
    ASSERT_TRUE (rig.recorder.waitFor ("status " + announcedID));
    ASSERT_TRUE (VwaitUntil ([&] { return rig.recorder.opensChecked.load() == 1; }));
    ASSERT_TRUE (VwaitUntil ([&]
    {
        const auto opens = rig.service->VgetConnectionOpenCounts();
        return opens.waiting == 0 && opens.running == 0;
    }));
    EXPECT_EQ (rig.device.VgetAcceptedCount(), 1) << "the request's connection only";
    EXPECT_EQ (rig.device.VcountReceived ("KeepAlive"), 0);

    rig.recorder.refuseOpen = false;
    rig.clock->Vadvance (1000);
    ASSERT_TRUE (rig.device.VsendHeartBeat());
    ASSERT_TRUE (VwaitUntil ([&] { return rig.device.VcountReceived ("DevInfo") == 2; }));
    ASSERT_TRUE (VwaitUntil ([&] { return rig.device.VgetAcceptedCount() == 4; }))
        << "the second request's, the control and the update connection";
    ASSERT_TRUE (VwaitUntil ([&]
    {
        const auto opens = rig.service->VgetConnectionOpenCounts();
        return opens.waiting == 0 && opens.running == 0;
    }));
    // The second job looks before its connects and again once they ran.
    EXPECT_EQ (rig.recorder.opensChecked.load(), 3);
}

// The answer's events in order (the answer, then the heartbeat's status), and the
// device's control connection opened only once the answer has come.
TEST_F (VMarwenServiceAnnouncementTest, TheAnswerOpensTheControlConnectionAndReportsInOrder)
{
    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);
    rig.device.VsetResponse ("DevInfo", Device::Response { Device::Action::silent, {}, 0, 0 });
    ASSERT_TRUE (rig.device.VsendHeartBeat());
    ASSERT_TRUE (VwaitUntil ([&] { return rig.device.VcountReceived ("DevInfo") == 1; }));

    // Until the device answers, the request's connection is all there is.
    EXPECT_EQ (rig.device.VgetAcceptedCount(), 1);
    EXPECT_EQ (rig.device.VcountReceived ("KeepAlive"), 0);
    EXPECT_EQ (rig.recorder.get(), lines ({ "heartbeat " + announcedID }));

    rig.device.VpushToAll (Device::VdeviceInfoFrame (rig.device.VgetIdentity(), pcMacText));
    ASSERT_TRUE (rig.recorder.waitFor ("status"));
    const auto port = juce::String (rig.device.VgetPort());
    const auto updatePort = juce::String (rig.device.VgetUpdatePort());
    EXPECT_EQ (rig.recorder.get(), lines ({ "heartbeat " + announcedID,
                                            "info " + announcedID + " 127.0.0.2 " + port + " " + updatePort + " Test Model 10",
                                            "status " + announcedID + " 0" }));

    // The control connection, a new one, keeps the device alive from now on.
    auto keepAlives = [&]
    {
        std::vector<Device::Received> control;
        for (auto& message : rig.received ("KeepAlive"))
            if (! message.update)
                control.push_back (message);
        return control;
    };
    ASSERT_TRUE (VwaitUntil ([&] { return ! keepAlives().empty(); }));
    const auto devInfo = rig.received ("DevInfo");
    ASSERT_EQ (devInfo.size(), 1u);
    EXPECT_GT (keepAlives()[0].connection, devInfo[0].connection);
    EXPECT_EQ (rig.service->VgetDeviceInfoRequestCounts().inFlight, 0);

    // While it lives the device is not asked again.
    rig.recorder.clear();
    ASSERT_TRUE (rig.device.VsendHeartBeat());
    ASSERT_TRUE (rig.recorder.waitFor ("status"));
    EXPECT_EQ (rig.recorder.get(), lines ({ "heartbeat " + announcedID, "status " + announcedID + " 0" }));
    EXPECT_EQ (rig.device.VcountReceived ("DevInfo"), 1);
}

namespace
{
/** The first-line proxy manager on a service's events, its listener calls made
    without the message thread (the test's own thread waits meanwhile). */
class VMarwenNewcomerTest : public VProxyTest
{
protected:
    void SetUp() override
    {
        VProxyTest::SetUp();
        VDeviceProxyManager::VsetListenerCallsLockMessageThread (false);
    }
    void TearDown() override
    {
        VDeviceProxyManager::VsetListenerCallsLockMessageThread (true);
        VProxyTest::TearDown();
    }
};
} // namespace

// Fakes hold every place for devices known only from heartbeats, and every place for a
// request in flight, and keep announcing: a real unit that starts announcing is asked
// as soon as a request's place frees, before any fake is asked again.
TEST_F (VMarwenNewcomerTest, ANewcomerIsAskedWhileFakesHoldEveryPlaceAndAnnounce)
{
    VUtility::VraiseOpenFileLimit();
    const int places = VProxyAdmission::defaultHeardOnlyCap;
    static_assert (VProxyAdmission::defaultHeardOnlyCap == VMarwenDiscovery::maximumDeviceInfoRequestsInFlight);
    // Sixteen to an address, as one address runs no more requests at once.
    std::vector<std::unique_ptr<VSilentListeners>> fakes;
    for (int group = 0; group < places / 16; ++group)
    {
        fakes.push_back (std::make_unique<VSilentListeners> (16, ("127.0.1." + std::to_string (1 + group)).c_str()));
        ASSERT_TRUE (fakes.back()->ok);
    }
    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);
    auto me = rig.device.VgetIdentity();
    me.model = proxyTestModel;
    rig.device.VsetIdentity (me);

    ManagerListening listening (rig);
    auto* manager = listening.manager;
    auto& now = listening.now;

    auto announceFakes = [&]
    {
        for (int n = 0; n < places; ++n)
        {
            Device::Identity fake;
            fake.mac = inventedMac (n);
            fake.ip = "127.0.1." + std::to_string (1 + n / 16);
            fake.controlPort = fakes[(size_t) n / 16]->ports[(size_t) n % 16];
            fake.model = proxyTestModel;
            // Each from the address it names, sixteen to a sender as to an address.
            rig.udp (Device::VheartBeatFrame (fake), VUtility::VgetIPAddressValue (fake.ip));
        }
        now += 1000;
    };
    announceFakes();
    EXPECT_EQ (manager->VgetAdmission().VgetHeardOnlyCount(), places);
    ASSERT_TRUE (VwaitUntil ([&] { return rig.service->VgetDeviceInfoRequestCounts().inFlight == places; }));

    ASSERT_TRUE (rig.device.VsendHeartBeat());
    ASSERT_TRUE (VwaitUntil ([&] { return rig.service->VgetDeviceInfoRequestCounts().waiting == 1; }));
    announceFakes();
    EXPECT_EQ (manager->VfindDeviceProxy ((uint64_t) deviceID), nullptr);
    EXPECT_EQ (rig.device.VcountReceived ("DevInfo"), 0);

    // The fakes' requests reach their bound together; the newcomer goes first.
    rig.clock->Vadvance (VMarwenDiscovery::deviceInfoReplyIdleMs);
    ASSERT_TRUE (VwaitUntil ([&] { return manager->VfindDeviceProxy ((uint64_t) deviceID) != nullptr; }));
    EXPECT_EQ (rig.device.VcountReceived ("DevInfo"), 1);
    EXPECT_EQ (manager->VgetAdmission().VgetHeardOnlyCount(), places);
    EXPECT_EQ (rig.service->VgetDeviceInfoRequestCounts().asked, places + 1);
}

namespace
{
/** Counts one device's status events and keep-alive answers (after the service has
    noted them) and ignores every other event. `count` takes both, as a status listener
    does; `heardStatuses` only the statuses the service reports of its own (one per
    heartbeat), so that a keep-alive answer that comes between two heartbeats does not
    move a count a test waits on for its heartbeats. */
struct VStatusCounter : VMarwenDeviceServiceListener
{
    explicit VStatusCounter (juce::int64 id) : device (id) {}

    VAnnouncementVerdict VcheckDeviceHeartBeat (const VAnnouncement&) override { return {}; }
    void VDeviceInfoRequestFailed (juce::int64, const juce::String&, const juce::String&, const juce::String&,
                                   bool) override {}
    void VDeviceStatusReceived (juce::int64 id, int32_t) override
    {
        if (id == device)
        {
            ++heardStatuses;
            ++count;
        }
    }
    /** An answer counts as a status too, as it does by default. */
    void VDeviceKeepAliveReplyReceived (juce::int64 id, int32_t, int) override
    {
        {
            const std::lock_guard<std::mutex> held (answeredLock);
            answeredIDs.insert (id);
            ++keepAlivesOf[id];
        }
        if (id == device)
        {
            ++keepAlives;
            ++count;
        }
    }
    /** Whether a keep-alive of the ID's connection was answered. */
    bool answered (juce::int64 id) const
    {
        const std::lock_guard<std::mutex> held (answeredLock);
        return answeredIDs.count (id) != 0;
    }
    /** The keep-alives of the ID's connections answered so far. */
    int answeredCount (juce::int64 id) const
    {
        const std::lock_guard<std::mutex> held (answeredLock);
        const auto found = keepAlivesOf.find (id);
        return found != keepAlivesOf.end() ? found->second : 0;
    }
    void VDeviceLocalProgressUpdate (juce::int64, bool, bool, const juce::String&, double) override {}
    void VDeviceInfoReceived (juce::int64, VMarwenDeviceID&, bool, bool) override {}
    void VDeviceUdpTestResponseReceived (juce::int64) override {}
    void VDeviceUpdateReceived (juce::int64) override {}

    const juce::int64 device;
    std::atomic<int> count { 0 }, keepAlives { 0 }, heardStatuses { 0 };
    mutable std::mutex answeredLock;
    std::set<juce::int64> answeredIDs;
    std::map<juce::int64, int> keepAlivesOf;
};

/** The rig's device as a unit of a built-in model that answers its keep-alives as units
    do, with its update port and status; its identity. */
Device::Identity actAsUnit (Rig& rig)
{
    auto me = rig.device.VgetIdentity();
    me.model = proxyTestModel;
    rig.device.VsetIdentity (me);
        rig.device.VsetResponse ("KeepAlive", { Device::Action::builtin, {}, 0, 0 });
    return me;
}

/** A unit the first-line manager holds: the rig's device acting as a unit, with a
    counter of its statuses and keep-alive answers listening beside the manager; and an
    impostor at 127.0.0.66 that announces the unit's MAC with settings of its own and
    answers as a unit does. */
struct HeldUnitScene
{
    explicit HeldUnitScene (Rig& rigToUse) : rig (rigToUse), me (actAsUnit (rig)), listening (rig)
    {
        fake = me;
        fake.ip = "127.0.0.66";
        fake.gateway = "127.0.0.99";
        fake.subnet = "255.255.0.0";
        fake.name = "Impostor";
        fake.controlPort = 0;
        fake.updatePort = 0;
        impostor.VsetIdentity (fake);
        impostorListening = impostor.Vlisten() && impostor.VlistenUpdates();
        fake = impostor.VgetIdentity();
        rig.service->VaddDeviceServiceListener (&counter);
    }
    ~HeldUnitScene() { rig.service->VremoveDeviceServiceListener (&counter); }

    /** The unit announces itself; true once it is confirmed and has answered a keep-alive. */
    bool hold()
    {
        rig.udp (Device::VheartBeatFrame (me));
        return VwaitUntil ([&]
        {
            proxy = listening.manager->VfindDeviceProxy ((uint64_t) deviceID);
            return proxy != nullptr && proxy->VisConfirmed() && counter.keepAlives.load() >= 1;
        });
    }

    Rig& rig;
    const Device::Identity me;
    Device impostor { "127.0.0.66" };
    Device::Identity fake;
    bool impostorListening = false;
    ManagerListening listening;
    VStatusCounter counter { deviceID };
    VDeviceProxy* proxy = nullptr;
};
} // namespace

// At 50,000 heartbeats a second from one socket the system drops half of what comes at
// the socket, and a held unit's heartbeats with it, while its control connection still
// answers every keep-alive. The flood goes through the service's datagram handler
// (300 invented devices a second); of the unit's heartbeats only the one right after
// each keep-alive answer gets through, the worst moment for it to restart the
// countdown. A minute of ticks later the unit has never been offline and its
// connections were never opened again.
TEST_F (VMarwenNewcomerTest, AUnitWhoseKeepAlivesAreAnsweredStaysOnlineWhileAFloodCarriesOffItsHeartbeats)
{
    VSystemSettings::get().offlineTolerance = 3;
    VRefusingPort refusing;
    ASSERT_TRUE (refusing.ok);
    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);
    const auto me = actAsUnit (rig);
    const auto unitHeartBeat = Device::VheartBeatFrame (me);

    auto* manager = VMarwenDeviceProxyManager::VgetInstance();
    std::atomic<int64_t> now { 1000000 };
    manager->VsetClock ([&] { return now.load(); });
    // The proxies talk to the unit through the rig's service; the next attempt of a
    // failed online check waits in the pool on a clock nothing moves.
    manager->VsetService (rig.service.get());
    manager->VsetWaitClock (std::make_shared<VManualClock>());
    VStatusCounter statuses (deviceID);
    rig.service->VremoveDeviceServiceListener (&rig.recorder);
    // Listeners are called newest first: the counter hears an event after the manager.
    rig.service->VaddDeviceServiceListener (&statuses);
    rig.service->VaddDeviceServiceListener (manager);
    struct Leave
    {
        ~Leave()
        {
            rig.service->VremoveDeviceServiceListener (manager);
            rig.service->VremoveDeviceServiceListener (&statuses);
            // The proxies' work ends before the rig's service goes.
            VProxyProcessorPool::VdeleteInstance();
            VMarwenDeviceProxyManager::VdeleteInstance();
            VDSPProxyManager::VdeleteInstance();
        }
        Rig& rig;
        VMarwenDeviceProxyManager* manager;
        VStatusCounter& statuses;
    } leave { rig, manager, statuses };

    auto controlKeepAlives = [&]
    {
        std::vector<Device::Received> control;
        for (auto& message : rig.received ("KeepAlive"))
            if (! message.update)
                control.push_back (message);
        return control;
    };
    // Every keep-alive answer and every heartbeat of the unit handed over gives one
    // status: the counter has them all once the answers have been handled.
    int heartBeats = 0;
    auto answersHandled = [&] (size_t answers)
    {
        const auto received = controlKeepAlives().size();
        return received >= answers && statuses.count.load() == heartBeats + (int) received;
    };

    // The unit announces itself, is asked, and its control connection starts asking.
    rig.udp (unitHeartBeat);
    ++heartBeats;
    VDeviceProxy* proxy = nullptr;
    ASSERT_TRUE (VwaitUntil ([&]
    {
        proxy = manager->VfindDeviceProxy ((uint64_t) deviceID);
        return proxy != nullptr && proxy->VisProxyOnline() && answersHandled (1);
    }));
    // Its online check (a proxy worker's exchanges on the control connection) ends
    // before the clock moves, which would take an exchange in flight past its reply
    // limit: the unit holds no design, so the check fails and its next attempt waits.
    auto* pool = VProxyProcessorPool::VgetInstance();
    ASSERT_TRUE (VwaitUntil ([&] { return pool->VgetScheduledCount() == 1 && pool->VgetBusyCount() == 0; }));
    // The update connection may come after the unit is online: counted from when the
    // unit holds both.
    ASSERT_TRUE (VwaitUntil ([&] { return rig.device.VholdsControlAndUpdate(); }));
    const int accepted = rig.device.VgetAcceptedCount();
    auto answered = controlKeepAlives();
    juce::int64 lastAnswerAt = answered.back().clockTime;
    const int periodMs = VTCPMarwenTimings().periodicIntervalMs;

    // More invented devices each second than there are places for devices known only
    // from heartbeats.
    const int floodPerSecond = 300;
    int invented = 0, offlineTicks = 0;
    for (int second = 1; second <= 60; ++second)
    {
        for (int n = 0; n < floodPerSecond; ++n, ++invented)
        {
            Device::Identity fake;
            fake.mac = juce::String::formatted ("02-0A-00-%02X-%02X-%02X", (invented >> 16) & 0xff, (invented >> 8) & 0xff,
                                                invented & 0xff).toStdString();
            fake.ip = "127.0.0.1";
            fake.controlPort = refusing.port;
            fake.model = proxyTestModel;
            rig.udp (Device::VheartBeatFrame (fake));
        }
        now += 1000;
        rig.clock->Vadvance (1000);

        // The control connection asks again once the period has passed on its clock.
        if (rig.clock->VgetMilliseconds() > lastAnswerAt + periodMs)
        {
            const auto before = answered.size();
            ASSERT_TRUE (VwaitUntil ([&] { return answersHandled (before + 1); })) << "second " << second;
            answered = controlKeepAlives();
            lastAnswerAt = answered.back().clockTime;
            rig.udp (unitHeartBeat);
            ++heartBeats;
        }

        proxy->VnetworkTimerCallback();
        offlineTicks += proxy->VisProxyOnline() ? 0 : 1;
    }

    EXPECT_EQ (offlineTicks, 0);
    EXPECT_TRUE (proxy->VisProxyOnline());
    EXPECT_GE (answered.size(), 10u);
    EXPECT_EQ (rig.device.VgetAcceptedCount(), accepted) << "the unit's connections were opened again";
}

// 65 units answer from one address, each on a port of its own: 64 are taken as
// answered. The 65th, asked while the address held 63, answers only after the 64th
// was taken: its answer is dropped (logged once), opens no connection and makes no
// answered device; it keeps its heard-only proxy (its tile) and is not asked again
// however often it announces. Once one of the 64 is removed it is asked and taken.
TEST_F (VMarwenNewcomerTest, OneAddressAnswersForAtMostSixtyFourDevicesAndARemovalFreesAPlace)
{
    VUtility::VraiseOpenFileLimit();
    VLogCapture log;
    Rig rig;
    ASSERT_TRUE (rig.started);
    constexpr int bound = VProxyAdmission::answeredPerAddress;
    const juce::String address ("127.0.0.5");
    std::vector<std::unique_ptr<Device>> units;
    std::vector<uint64_t> ids;
    for (int n = 0; n <= bound; ++n)
    {
        units.push_back (std::make_unique<Device> (address.toStdString(), 600000));
        Device::Identity identity;
        identity.mac = juce::String::formatted ("00-AC-00-00-00-%02X", n).toStdString();
        identity.model = "MTC-10";
        units.back()->VsetIdentity (identity);
        ASSERT_TRUE (units.back()->Vlisten() && units.back()->VlistenUpdates()) << n;
        ids.push_back (0x00AC00000000ull + (uint64_t) n);
    }
    auto& extra = *units.back();

    ManagerListening listening (rig);
    auto* manager = listening.manager;
    auto& now = listening.now;
    // A request a heartbeat queued has ended, its answer taken or dropped, once none
    // waits or runs.
    auto settled = [&]
    {
        const auto counts = rig.service->VgetDeviceInfoRequestCounts();
        return counts.inFlight == 0 && counts.waiting == 0;
    };
    auto announce = [&] (int n)
    {
        now += 1000;
        rig.udp (Device::VheartBeatFrame (units[(size_t) n]->VgetIdentity()));
    };
    const auto value = VUtility::VgetIPAddressValue (address);
    auto confirmed = [&] (int n)
    {
        auto* proxy = manager->VfindDeviceProxy (ids[(size_t) n]);
        return proxy != nullptr && proxy->VisConfirmed();
    };

    for (int n = 0; n < bound - 1; ++n)
        announce (n);
    ASSERT_TRUE (VwaitUntil ([&] { return manager->VgetAdmission().VgetAnsweredCountFrom (value) == bound - 1 && settled(); }));
    extra.VqueueResponse ("DevInfo", { Device::Action::silent, {}, 0, 0 });
    announce (bound);
    ASSERT_TRUE (VwaitUntil ([&] { return extra.VcountReceived ("DevInfo") == 1; }));
    announce (bound - 1);
    ASSERT_TRUE (VwaitUntil ([&] { return manager->VgetAdmission().VgetAnsweredCountFrom (value) == bound; }));
    extra.VpushToAll (Device::VdeviceInfoFrame (extra.VgetIdentity(), pcMacText));
    ASSERT_TRUE (VwaitUntil (settled));
    for (int n = 0; n < bound; ++n)
        EXPECT_TRUE (confirmed (n)) << n;
    EXPECT_EQ (log.count ("VMarwenDeviceProxyManager::VtakeAnswer: 64 devices answered from 127.0.0.5;"), 1);

    for (int beat = 0; beat < 3; ++beat)
    {
        announce (bound);
        ASSERT_TRUE (VwaitUntil (settled));
    }
    EXPECT_EQ (rig.service->VgetDeviceInfoAskedCount (address, extra.VgetPort()), 1);
    EXPECT_EQ (extra.VcountReceived ("DevInfo"), 1);
    EXPECT_EQ (extra.VgetAcceptedCount(), 1) << "the request's connection only";
    ASSERT_NE (manager->VfindDeviceProxy (ids.back()), nullptr);
    EXPECT_TRUE (manager->VgetAdmission().VisHeardOnly (ids.back()));
    EXPECT_FALSE (confirmed (bound));
    EXPECT_EQ (manager->VgetAdmission().VgetAnsweredCountFrom (value), bound);

    // One of the 64 goes: the 65th is asked at its next heartbeat and takes the place.
    manager->VfindDeviceProxy (ids[0])->VsetProxyOnlineFlag (false);
    ASSERT_TRUE (manager->VremoveOfflineProxy (ids[0]));
    EXPECT_EQ (manager->VgetAdmission().VgetAnsweredCountFrom (value), bound - 1);
    rig.clock->Vadvance (VMarwenDiscovery::deviceInfoLongestBackOffMs);
    announce (bound);
    ASSERT_TRUE (VwaitUntil ([&] { return confirmed (bound); }));
    EXPECT_EQ (extra.VcountReceived ("DevInfo"), 2);
    EXPECT_FALSE (manager->VgetAdmission().VisHeardOnly (ids.back()));
    EXPECT_EQ (manager->VgetAdmission().VgetAnsweredCountFrom (value), bound);
}


// A unit is confirmed at 127.0.0.2 and answers its control connection's keep-alives.
// An impostor at 127.0.0.66 announces the unit's MAC and answers as a unit would, and
// heartbeats name the unit's own address with another control port and another
// gateway. The impostor's first heartbeat has the unit asked (on its held port), the
// next the impostor; both answer: the impostor's address is in conflict with the
// unit's (one line a gap naming the ID and both addresses) and is not asked again;
// nothing moves the unit or rewrites its settings or its synchronisation state; the
// other port is never asked and is ignored (a line of its own). The conflict lasts
// while the impostor names the unit and the unit was heard within the offline time;
// then it gives way, and the impostor, asked, takes the device.
TEST_F (VMarwenNewcomerTest, AHeldUnitKeepsItsAddressAndAnImpostorNamingItIsAConflict)
{
    VLogCapture log;
    VRefusingPort refusing;
    ASSERT_TRUE (refusing.ok);
    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);
    HeldUnitScene scene (rig);
    ASSERT_TRUE (scene.impostorListening);
    const auto& me = scene.me;
    const auto& fake = scene.fake;
    auto& impostor = scene.impostor;
    auto ownAddressOtherPort = me;
    ownAddressOtherPort.controlPort = refusing.port;
    ownAddressOtherPort.gateway = "127.0.0.99";
    auto* manager = scene.listening.manager;
    auto& now = scene.listening.now;
    ASSERT_TRUE (scene.hold());
    auto* proxy = scene.proxy;
    auto settings = [&]
    {
        const auto* identity = proxy->VgetIdentity();
        return proxy->VgetDeviceIPText() + " " + VUtility::VgetIPAddressString (identity->VgetGateway()) + " "
               + VUtility::VgetIPAddressString (identity->VgetSubnetMask()) + " " + juce::String ((int) identity->VgetDHCP())
               + " sync " + juce::String (proxy->VgetSyncState());
    };
    // The check that follows its confirmation writes its synchronisation state: the
    // state held is the one written then, not the one before it.
    auto* pool = VProxyProcessorPool::VgetInstance();
    ASSERT_TRUE (VwaitUntil ([&]
    {
        return proxy->VgetSyncStateWrites() > 0 && pool->VgetBusyCount() == 0 && pool->VgetWaitingCount() == 0;
    }));
    const auto held = settings();
    ASSERT_TRUE (held.startsWith ("127.0.0.2 "));
    const auto askedBefore = rig.service->VgetDeviceInfoRequestCounts().asked;

    const auto settled = [&]
    {
        return VwaitUntil ([&] { const auto c = rig.service->VgetDeviceInfoRequestCounts(); return c.inFlight == 0 && c.waiting == 0; });
    };
    const int unitAsked = rig.device.VcountReceived ("DevInfo");
    // Each heartbeat past the interval at which a known device is asked again.
    for (int beat = 0; beat < 5; ++beat)
    {
        now += 11000;
        rig.udp (Device::VheartBeatFrame (fake));
        ASSERT_TRUE (settled());
        // Past the duplicate window of the impostor's beat, which the first time is
        // taken (the contest's), so that the unit's own beat is weighed.
        now += 200;
        rig.udp (Device::VheartBeatFrame (ownAddressOtherPort));
        ASSERT_TRUE (settled());
    }
    // The unit once, about the impostor; the impostor once.
    EXPECT_EQ (rig.service->VgetDeviceInfoRequestCounts().asked, askedBefore + 2);
    EXPECT_EQ (rig.device.VcountReceived ("DevInfo"), unitAsked + 1);
    EXPECT_EQ (impostor.VcountReceived ("DevInfo"), 1);
    EXPECT_EQ (impostor.VgetAcceptedCount(), 1) << "the request's connection only";
    EXPECT_EQ (settings(), held);
    EXPECT_EQ (manager->VfindDeviceProxy ((uint64_t) deviceID), proxy);
    // From the second heartbeat on, a gap of the manager's clock apart: a line each time.
    const juce::String conflict ("VMarwenDeviceProxyManager::VcheckAnchor: ID conflict: device " + announcedID
                                 + " answers at its address 127.0.0.2 and at 127.0.0.66;");
    const juce::String otherPort ("VMarwenDeviceProxyManager::VkeepsHeldAddress: device " + announcedID + " is held at 127.0.0.2:"
                                  + juce::String (rig.device.VgetPort()) + ", where it answers; ignored what names it at 127.0.0.2:"
                                  + juce::String (refusing.port));
    EXPECT_EQ (log.count (conflict), 4);
    EXPECT_EQ (log.count (otherPort), 5);
    EXPECT_EQ (proxy->VgetConflictAddress(), VUtility::VgetIPAddressValue ("127.0.0.66"));

    // The unit goes away: its keep-alives are no longer answered. The impostor, which
    // kept naming the unit, is still in conflict with its address while the unit was
    // heard within the offline time; then the conflict gives way, and the impostor,
    // asked, takes the device.
    rig.device.VsetResponse ("KeepAlive", { Device::Action::silent, {}, 0, 0 });
    rig.device.VsetResponse ("DevInfo", { Device::Action::drop, {}, 0, 0 });
    rig.clock->Vadvance (2 * VTCPMarwenTimings().periodicIntervalMs + 1);
    for (int beat = 0; beat < 2; ++beat)
    {
        now += 5000;
        rig.udp (Device::VheartBeatFrame (fake));
        ASSERT_TRUE (settled());
    }
    EXPECT_EQ (impostor.VcountReceived ("DevInfo"), 1);
    EXPECT_EQ (proxy->VgetDeviceIPText(), "127.0.0.2");
    EXPECT_EQ (proxy->VgetConflictAddress(), VUtility::VgetIPAddressValue ("127.0.0.66"));
    now += (10 + VSystemSettings::get().offlineTolerance + 1) * 1000;
    for (int beat = 0; beat < 5 && proxy->VgetDeviceIPText() != "127.0.0.66"; ++beat)
    {
        now += 1000;
        rig.udp (Device::VheartBeatFrame (fake));
        VwaitUntil ([&] { const auto c = rig.service->VgetDeviceInfoRequestCounts(); return c.inFlight == 0 && c.waiting == 0; });
    }
    EXPECT_EQ (proxy->VgetDeviceIPText(), "127.0.0.66");
    EXPECT_EQ (proxy->VgetConflictAddress(), 0u);
}

namespace
{
/** The keep-alives the rig's unit got on its update connection, or on its control one. */
int keepAlivesOn (const Rig& rig, bool update)
{
    int count = 0;
    for (const auto& message : rig.received ("KeepAlive"))
        count += message.update == update ? 1 : 0;
    return count;
}
int controlKeepAlives (const Rig& rig) { return keepAlivesOn (rig, false); }

/** The rig's device as a unit of a model without an online check, an impostor at
    127.0.0.66 that announces the unit's MAC and answers as a unit does, the
    first-line manager listening on a clock the test moves, and a counter of the
    unit's keep-alive answers. */
struct AnchorScene
{
    static constexpr const char* unitModel = "MTC-10";

    explicit AnchorScene (Rig& rigToUse) : rig (rigToUse), counterListening (rig, counter), listening (rig)
    {
        me = rig.device.VgetIdentity();
        me.model = unitModel;
        me.name = "Real unit";
        rig.device.VsetIdentity (me);
        rig.device.VsetResponse ("KeepAlive", { Device::Action::builtin, {}, 0, 0 });
        me = rig.device.VgetIdentity();
        fake = me;
        fake.ip = impostorAddress;
        fake.name = "Impostor";
        fake.controlPort = 0;
        fake.updatePort = 0;
        impostor.VsetIdentity (fake);
        // On the unit's control port, as every unit listens on the same.
        impostorListening = impostor.Vlisten (rig.device.VgetPort()) && impostor.VlistenUpdates();
        fake = impostor.VgetIdentity();
        // The manager drops connections of the service it listens to.
        listening.manager->VsetService (rig.service.get());
    }
    ~AnchorScene() { listening.manager->VsetService (nullptr); }

    /** The impostor carries a serial number of its own, which tells it from the unit. */
    void impostorOfAnotherSerialNumber()
    {
        fake.serial = "IMPO0001";
        impostor.VsetIdentity (fake);
        fake = impostor.VgetIdentity();
    }

    VDeviceProxy* proxy() const { return listening.manager->VfindDeviceProxy ((uint64_t) deviceID); }
    juce::String address() const
    {
        auto* p = proxy();
        return p != nullptr ? p->VgetDeviceIPText() : juce::String();
    }
    /** No request of a heartbeat waits or runs, and, once the unit has dropped its
        connections (none made since), no ask over the one held waits to be carried out:
        it fails at once, and a second on the manager's clock lets the service find that
        out; an ask over a connection that stays silent ends by the service's clock alone. */
    bool settled() const
    {
        const auto counts = rig.service->VgetDeviceInfoRequestCounts();
        const bool askFailsAtOnce = connectionsDropped && rig.device.VgetOpenConnectionCount() == 0;
        return counts.inFlight == 0 && counts.waiting == 0 && ! (askFailsAtOnce && rig.service->VhasHeldAskPending());
    }
    /** A heartbeat of `who` a second later on the manager's clock, its requests ended. */
    bool beat (const Device::Identity& who)
    {
        listening.now += 1000;
        rig.udp (Device::VheartBeatFrame (who));
        return VwaitUntil ([this] { return settled(); });
    }
    /** Heartbeats of `who` until `done` (a few at most). */
    bool beatUntil (const Device::Identity& who, const std::function<bool()>& done)
    {
        for (int n = 0; n < 5; ++n)
            if (! beat (who) || done())
                return done();
        return false;
    }
    /** The unit announces itself and holds its connection, its keep-alives answered,
        and the job that opened its connections has ended: while a job of the device
        waits or runs, what names the device asks nothing, so a scene that goes on
        before it ends would hear nothing asked. The unit itself has seen the request's
        connection close and holds the two the application keeps (control and update),
        every keep-alive it answered has been taken, and the update connection has sent
        its first periodic keep-alive after the one that opened it, so a scene can count
        the unit's connections from here: on a busy machine the unit's loop notices the
        close some time after the application made it, and an answer taken late, or the
        update connection's first keep-alive written late (after the unit dropped its
        connections, say), has the update connection opened again. */
    bool hold()
    {
        return beatUntil (me, [this] { return proxy() != nullptr && proxy()->VisConfirmed(); })
               && VwaitUntil ([this] { return counter.keepAlives.load() >= 1; })
               && VwaitUntil ([this]
                              {
                                  const auto opens = rig.service->VgetConnectionOpenCounts();
                                  return opens.waiting == 0 && opens.running == 0
                                         && rig.device.VholdsControlAndUpdate()
                                         && counter.keepAlives.load() == controlKeepAlives (rig)
                                         && keepAlivesOn (rig, true) >= 2;
                              });
    }
    /** A unit's confirmed entry in the known-device file, as an earlier run left it,
        and the device made from it. */
    static bool remember (const Device::Identity& unit, const std::string& address)
    {
        VMarwenDeviceID identity;
        uint8_t bytes[6] {};
        VUtility::VparseMACAddress (juce::String (unit.mac), bytes);
        identity.VsetMAC (bytes);
        identity.VsetID (VUtility::VgetMACAddressValue (bytes));
        VUtility::VparseIPAddress (juce::String (address), bytes);
        identity.VsetIPAddress (bytes);
        identity.VsetControlPort ((uint32_t) unit.controlPort);
        identity.VsetUpdatePort ((uint32_t) unit.updatePort);
        identity.VsetDeviceName (unit.name);
        identity.VsetModelName (unit.model);
        identity.VsetSerialNumber (unit.serial);
        juce::MemoryOutputStream text;
        identity.VwriteXMLWithFlag (text, VDeviceProxy::confirmedAttribute);
        const auto entry = VUtility::VparseXml (text.toString());
        uint64_t id = 0;
        VKnownDeviceEntry known;
        known.id = identity.VgetID();
        known.confirmed = true;
        return entry != nullptr && VDeviceFamilies::VfindFamily (VDeviceFamily::firstLine)->VaddKnownDevice (*entry, known, id)
               && id == identity.VgetID();
    }
    /** The unit comes up as `moved` at that device's address, its keep-alives
        answered there; `there` is its identity there. */
    bool comeUp (Device& moved, Device::Identity& there)
    {
        there = me;
        there.ip = moved.VgetAddress().toStdString();
        there.controlPort = there.updatePort = 0;
        moved.VsetIdentity (there);
        moved.VsetResponse ("KeepAlive", { Device::Action::builtin, {}, 0, 0 });
        if (! (moved.Vlisten (rig.device.VgetPort()) && moved.VlistenUpdates()))
            return false;
        there = moved.VgetIdentity();
        return true;
    }
    /** The unit is away: nothing it is asked is answered. */
    void away (bool dropConnections)
    {
        rig.device.VsetResponse ("DevInfo", { Device::Action::drop, {}, 0, 0 });
        rig.device.VsetResponse ("KeepAlive", { Device::Action::silent, {}, 0, 0 });
        if (dropConnections)
            rig.device.VresetAll();
        connectionsDropped = dropConnections;
    }
    /** The unit is back, once a request that failed at its address has backed off
        (`afterBackOff`). */
    void back (bool afterBackOff = true)
    {
        rig.device.VsetResponse ("DevInfo", { Device::Action::builtin, {}, 0, 0 });
        rig.device.VsetResponse ("KeepAlive", { Device::Action::builtin, {}, 0, 0 });
        if (afterBackOff)
            rig.clock->Vadvance (VMarwenDiscovery::deviceInfoFirstBackOffMs);
    }

    /** The impostor's device acts as a second unit of its own (another MAC, name and
        serial number), its keep-alives answered; its identity. */
    Device::Identity secondUnit()
    {
        auto second = fake;
        second.mac = "00-11-22-33-44-66";
        second.name = "Second unit";
        second.serial = "SIM00002";
        impostor.VsetIdentity (second);
        impostor.VsetResponse ("KeepAlive", { Device::Action::builtin, {}, 0, 0 });
        return impostor.VgetIdentity();
    }
    static constexpr uint64_t secondUnitID = 0x001122334466ull;

    static constexpr const char* impostorAddress = "127.0.0.66";
    /** The counter listens before the manager: the service calls its newest listener
        first, so a keep-alive the counter has seen is one the manager has taken too. */
    struct CounterListening
    {
        CounterListening (Rig& r, VStatusCounter& c) : rig (r), counter (c) { rig.service->VaddDeviceServiceListener (&counter); }
        ~CounterListening() { rig.service->VremoveDeviceServiceListener (&counter); }
        Rig& rig;
        VStatusCounter& counter;
    };
    Rig& rig;
    VStatusCounter counter { deviceID };
    CounterListening counterListening;
    ManagerListening listening;
    Device::Identity me, fake;
    Device impostor { impostorAddress };
    bool impostorListening = false;
    bool connectionsDropped = false;
};

/** The offline time of a first-line device: its countdown's base and the tolerance, and
    the tick that finds it out. */
int64_t firstLineOfflineMs()
{
    return (10 + VSystemSettings::get().offlineTolerance + 1) * 1000;
}

/**
    A scene on the application's one clock: each second moves the manager's (anchors,
    conflicts) and the service's (requests, openers, keep-alives) alike. A unit counts as
    connected when its proxy is at `address` and its device holds the control and the
    update connection.
*/
struct OneClock
{
    explicit OneClock (AnchorScene& s) : scene (s) {}

    void second()
    {
        scene.listening.now += 1000;
        scene.rig.clock->Vadvance (1000);
    }
    void pass (int64_t ms)
    {
        scene.listening.now += ms;
        scene.rig.clock->Vadvance ((int) ms);
    }
    int64_t now() const { return scene.listening.now; }
    /** A heartbeat of `who`, its request ended and the connections its answer asked
        for opened. */
    bool heartbeat (const Device::Identity& who)
    {
        scene.rig.udp (Device::VheartBeatFrame (who));
        return VwaitUntil ([this]
                           {
                               const auto opens = scene.rig.service->VgetConnectionOpenCounts();
                               return scene.settled() && opens.waiting == 0 && opens.running == 0;
                           });
    }
    /** Whether the ID's proxy is at `address` and its control connection is held there,
        its first keep-alive answered (more than `answeredBefore` of the ID's were). */
    bool connected (uint64_t id, const juce::String& address, int answeredBefore) const
    {
        auto* proxy = scene.listening.manager->VfindDeviceProxy (id);
        return proxy != nullptr && proxy->VisProxyOnline() && proxy->VgetDeviceIPText() == address
               && scene.rig.service->VholdsControlConnection ((juce::int64) id, address, scene.rig.device.VgetPort())
               && VwaitUntil ([&] { return scene.counter.answeredCount ((juce::int64) id) > answeredBefore; });
    }
    /** The unit (`deviceID` at 127.0.0.2) lost its connections: the client's next
        keep-alive finds them gone, and its next look drops them. */
    bool lost()
    {
        pass (VTCPMarwenTimings().periodicIntervalMs + 1);
        return dropped();
    }
    /** The client's looks, once a second, have dropped the unit's connections that
        failed (the scene's seconds outrun them). */
    bool dropped()
    {
        return VTestEnvironment::VrunMessageLoopUntil (
            [this] { return ! scene.rig.service->VholdsControlConnection (deviceID, "127.0.0.2", scene.rig.device.VgetPort()); }, 20000);
    }
    /** A heartbeat of the unit each second until it is connected at 127.0.0.2 (a few
        at most; `after` hears each one's number): when it was, -1 for never. */
    int64_t heartbeatsUntilConnected (const std::function<void (int)>& after = {})
    {
        const int answered = scene.counter.answeredCount (deviceID);
        for (int n = 0; n < 12; ++n)
        {
            second();
            if (! heartbeat (scene.me))
                return -1;
            if (after)
                after (n);
            if (connected ((uint64_t) deviceID, "127.0.0.2", answered))
                return now();
        }
        return -1;
    }

    AnchorScene& scene;
};
} // namespace

// However a unit's hold was lost (it went silent for two periods, its connections
// dropped, or a new run starts from its remembered entry while it is away), an impostor
// that announces its MAC from another address and answers as a unit does takes the
// device, as before. The unit comes back: its heartbeat naming its anchor is asked at
// once and, its serial number the remembered one and the impostor's another, its answer
// brings the device back there; the impostor's connections there are closed, the
// impostor is not asked again however often it announces, the device shows the
// conflict, and one line names the ID and both addresses. A copy of the unit's serial
// number witnesses nothing: the network cannot tell the two apart, so the one that holds
// the device keeps it, the other address is the conflict the user settles, and nothing
// moves back and forth.
TEST_F (VMarwenNewcomerTest, HoweverItsHoldWasLostAUnitThatComesBackOutlastsAnImpostor)
{
    enum class Lost { silent, dropped, freshStart };
    const auto run = [] (Lost lost, bool copiesSerial)
    {
        const auto row = std::string (lost == Lost::silent ? "silent" : lost == Lost::dropped ? "dropped" : "fresh start")
                         + (copiesSerial ? ", the impostor copying the serial number" : "");
        VLogCapture log;
        Rig rig;
        ASSERT_TRUE (rig.listening && rig.started) << row;
        AnchorScene scene (rig);
        ASSERT_TRUE (scene.impostorListening) << row;
        if (! copiesSerial)
            scene.impostorOfAnotherSerialNumber();
        auto& now = scene.listening.now;

        if (lost == Lost::freshStart)
        {
            // A new run: the unit is remembered, confirmed, and away.
            scene.away (false);
            ASSERT_TRUE (AnchorScene::remember (scene.me, "127.0.0.2")) << row;
            ASSERT_NE (scene.proxy(), nullptr) << row;
            EXPECT_EQ (scene.proxy()->VgetAnchorAddress(), VUtility::VgetIPAddressValue ("127.0.0.2")) << row;
            // The impostor's first heartbeat asks the remembered address first.
            ASSERT_TRUE (scene.beat (scene.fake)) << row;
            EXPECT_EQ (scene.impostor.VcountReceived ("DevInfo"), 0) << row;
            EXPECT_EQ (rig.device.VcountReceived ("DevInfo"), 1) << row;
        }
        else
        {
            ASSERT_TRUE (scene.hold()) << row;
            scene.away (lost == Lost::dropped);
            rig.clock->Vadvance (2 * VTCPMarwenTimings().periodicIntervalMs + 1);
            now += firstLineOfflineMs();
        }

        // The impostor answers: with the anchor silent it takes the device.
        ASSERT_TRUE (scene.beatUntil (scene.fake, [&] { return scene.address() == AnchorScene::impostorAddress; })) << row;
        // Its name is taken only where it carries the unit's serial number.
        EXPECT_EQ (scene.proxy()->VgetDeviceName(), copiesSerial ? "Impostor" : "Real unit") << row;
        ASSERT_TRUE (VwaitUntil ([&] { return scene.impostor.VgetOpenConnectionCount() >= 2; })) << row;

        // The unit comes back and announces itself at its own address. The holder's
        // keep-alive that the clock's move made due is answered first: the hold is
        // judged as it stands after that move, however late the service's threads run.
        const int keptAlive = scene.counter.keepAlives.load();
        scene.back();
        ASSERT_TRUE (VwaitUntil ([&] { return scene.counter.keepAlives.load() > keptAlive; })) << row;
        const auto unitAt = copiesSerial ? juce::String (AnchorScene::impostorAddress) : juce::String ("127.0.0.2");
        const auto conflictAt = copiesSerial ? juce::String ("127.0.0.2") : juce::String (AnchorScene::impostorAddress);
        if (copiesSerial)
        {
            // Both answer with the same serial number: the conflict shows, the holder keeps it.
            ASSERT_TRUE (scene.beatUntil (scene.me, [&] { return scene.proxy()->VgetConflictAddress() != 0; })) << row;
            EXPECT_EQ (scene.proxy()->VgetDeviceName(), "Impostor") << row;
        }
        else
        {
            ASSERT_TRUE (scene.beatUntil (scene.me, [&] { return scene.address() == "127.0.0.2"; })) << row;
            EXPECT_EQ (scene.proxy()->VgetDeviceName(), "Real unit") << row;
        }
        auto& otherOne = copiesSerial ? rig.device : scene.impostor;
        const int otherAsked = otherOne.VcountReceived ("DevInfo");
        for (int n = 0; n < 5; ++n)
        {
            ASSERT_TRUE (scene.beat (scene.fake)) << row;
            ASSERT_TRUE (scene.beat (scene.me)) << row;
            EXPECT_EQ (scene.address(), unitAt) << row << ", beat " << n;
        }
        EXPECT_EQ (otherOne.VcountReceived ("DevInfo"), otherAsked) << row;
        EXPECT_EQ (scene.proxy()->VgetConflictAddress(), VUtility::VgetIPAddressValue (conflictAt)) << row;
        EXPECT_EQ (scene.proxy()->VgetAnchorAddress(), VUtility::VgetIPAddressValue (unitAt)) << row;
        // One line, and the count of its repeats while the other address names the device.
        const auto conflictLine = "VMarwenDeviceProxyManager::VcheckAnchor: ID conflict: device " + announcedID
                                  + " answers at its address " + unitAt + " and at " + conflictAt + ";";
        EXPECT_EQ (log.count (conflictLine) - log.count (conflictLine + " it stays at " + unitAt + ", and " + conflictAt
                                                         + " is not asked while it names the device (repeated"),
                   1)
            << row << log.text();
        if (! copiesSerial)
        {
            // The connections the impostor's answer opened go with the next network tick.
            EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return scene.impostor.VgetOpenConnectionCount() == 0; }, 20000))
                << row;

            // The impostor goes quiet for the offline time: the conflict ends.
            now += firstLineOfflineMs() + 1;
            ASSERT_TRUE (scene.beat (scene.me)) << row;
            EXPECT_EQ (scene.proxy()->VgetConflictAddress(), 0u) << row;
        }
    };
    for (const auto& [lost, copiesSerial] : { std::make_pair (Lost::silent, false), std::make_pair (Lost::dropped, false),
                                              std::make_pair (Lost::freshStart, false), std::make_pair (Lost::dropped, true) })
    {
        run (lost, copiesSerial);
        // The next row starts with a manager of its own, as a new run does.
        // The proxies' commands still running end before their manager goes.
        VProxyProcessorPool::VdeleteInstance();
        VMarwenDeviceProxyManager::VdeleteInstance();
    }
}

// A held unit stops (its connections reset) and comes up at a new address: DHCP, its
// own panel, a moved cable. Heard there, its anchor counts as answering only by the time
// since it was last heard: the anchor is asked, does not answer, and the unit is
// followed within one exchange bound of its first heartbeat there, however soon it is
// heard again; nothing is a conflict, and its old address keeps none of its connections.
TEST_F (VMarwenNewcomerTest, AUnitReAddressedWhileTheApplicationRunsIsFollowedWithoutAConflict)
{
    const auto run = [] (int64_t silentMs)
    {
        const auto row = "heard again after " + std::to_string (silentMs) + " ms";
        VLogCapture log;
        Rig rig;
        ASSERT_TRUE (rig.listening && rig.started) << row;
        AnchorScene scene (rig);
        ASSERT_TRUE (scene.hold()) << row;
        Device moved ("127.0.0.67");
        Device::Identity there;
        ASSERT_TRUE (scene.comeUp (moved, there)) << row;
        scene.away (true);
        ASSERT_TRUE (VwaitUntil ([&] { return rig.device.VgetOpenConnectionCount() == 0; })) << row;

        // Each heartbeat a second after the last on the manager's clock.
        scene.listening.now += silentMs - 1000;
        const auto firstHeard = scene.listening.now + 1000;
        ASSERT_TRUE (scene.beatUntil (there, [&] { return scene.address() == "127.0.0.67"; })) << row;
        EXPECT_LE (scene.listening.now - firstHeard, (int64_t) VMarwenDiscovery::deviceInfoReplyIdleMs) << row;
        for (int n = 0; n < 3; ++n)
            ASSERT_TRUE (scene.beat (there)) << row;
        EXPECT_EQ (scene.address(), "127.0.0.67") << row;
        EXPECT_EQ (scene.proxy()->VgetDeviceName(), "Real unit") << row;
        EXPECT_EQ (scene.proxy()->VgetConflictAddress(), 0u) << row;
        EXPECT_EQ (log.count ("ID conflict"), 0) << row;
    };
    for (const int64_t silentMs : { 1000, 5000, 13000, 15000, 30000 })
    {
        run (silentMs);
        // The next row starts with a manager of its own, as a new run does.
        // The proxies' commands still running end before their manager goes.
        VProxyProcessorPool::VdeleteInstance();
        VMarwenDeviceProxyManager::VdeleteInstance();
    }
}

// After a real move (while the unit ran, or after it was silent past the offline
// time), a host takes the unit's old address and answers for its MAC. With another
// serial number it is told from the unit; with the unit's own serial number nothing
// tells them apart, and the unit, held and answering at its new address, keeps the
// device. Either way the device stays at the unit's new address, which becomes its
// anchor, the entry keeps its serial number and name, and the old address is the
// conflict's.
TEST_F (VMarwenNewcomerTest, AfterARealMoveAnImpostorAtTheOldAddressIsToldByItsSerialNumber)
{
    const auto run = [] (bool copiesSerial, int64_t silentMs)
    {
        const auto row = std::string (copiesSerial ? "same serial number" : "another serial number")
                         + (silentMs > 0 ? ", the unit silent " + std::to_string (silentMs) + " ms before it moved" : "");
        VLogCapture log;
        Rig rig;
        ASSERT_TRUE (rig.listening && rig.started) << row;
        AnchorScene scene (rig);
        ASSERT_TRUE (scene.hold()) << row;
        Device moved ("127.0.0.67");
        Device::Identity there;
        ASSERT_TRUE (scene.comeUp (moved, there)) << row;
        scene.away (true);
        ASSERT_TRUE (VwaitUntil ([&] { return rig.device.VgetOpenConnectionCount() == 0; })) << row;
        const int answered = scene.counter.keepAlives.load();
        // Silent that long on the manager's clock before it is heard at its new address.
        scene.listening.now += silentMs;
        ASSERT_TRUE (scene.beatUntil (there, [&] { return scene.address() == "127.0.0.67"; })) << row;
        ASSERT_TRUE (VwaitUntil ([&] { return scene.counter.keepAlives.load() > answered; })) << row;
        // Its control and update connections there, the request's closed, and the job
        // that opened them ended: the count stands from here.
        ASSERT_TRUE (VwaitUntil ([&]
                                 {
                                     const auto opens = rig.service->VgetConnectionOpenCounts();
                                     return opens.waiting == 0 && opens.running == 0 && moved.VholdsControlAndUpdate();
                                 }))
            << row;
        const int acceptedThere = moved.VgetAcceptedCount();

        // An impostor takes the old address.
        auto old = scene.me;
        old.name = "Impostor";
        old.serial = copiesSerial ? scene.me.serial : "IMPO0001";
        rig.device.VsetIdentity (old);
        rig.device.VsetResponse ("DevInfo", { Device::Action::builtin, {}, 0, 0 });
        rig.device.VsetResponse ("KeepAlive", { Device::Action::builtin, {}, 0, 0 });
        // The old address's request failed as the unit left: it is asked once that backs off.
        rig.clock->Vadvance (VMarwenDiscovery::deviceInfoFirstBackOffMs);
        // The anchor was asked about the unit's new address as it moved: it is asked
        // about it again once the interval has passed (a heartbeat of each a second).
        const auto settledOn = [&]
        {
            return scene.proxy()->VgetConflictAddress() == VUtility::VgetIPAddressValue ("127.0.0.2")
                   && scene.address() == "127.0.0.67";
        };
        for (int n = 0; n < 8 && (n < 3 || ! settledOn()); ++n)
        {
            ASSERT_TRUE (scene.beat (rig.device.VgetIdentity())) << row;
            ASSERT_TRUE (scene.beat (there)) << row;
        }
        auto* proxy = scene.proxy();
        const auto* identity = dynamic_cast<const VMarwenDeviceID*> (proxy->VgetIdentity());
        ASSERT_NE (identity, nullptr) << row;
        EXPECT_EQ (scene.address(), "127.0.0.67") << row;
        EXPECT_EQ (proxy->VgetDeviceName(), "Real unit") << row;
        EXPECT_EQ (identity->VgetSerialNumber(), juce::String (scene.me.serial)) << row;
        EXPECT_EQ (proxy->VgetAnchorAddress(), VUtility::VgetIPAddressValue ("127.0.0.67")) << row;
        EXPECT_EQ (proxy->VgetConflictAddress(), VUtility::VgetIPAddressValue ("127.0.0.2")) << row;
        // The unit's connections at its new address were never closed: it still answers there.
        const int keptAlive = scene.counter.keepAlives.load();
        rig.clock->Vadvance (VTCPMarwenTimings().periodicIntervalMs + 1);
        EXPECT_TRUE (VwaitUntil ([&] { return scene.counter.keepAlives.load() > keptAlive; })) << row;
        EXPECT_EQ (moved.VgetAcceptedCount(), acceptedThere) << row;
    };
    for (const auto& [copiesSerial, silentMs] : std::vector<std::pair<bool, int64_t>> { { false, 0 }, { true, 0 }, { true, 30000 } })
    {
        run (copiesSerial, silentMs);
        // The proxies' commands still running end before their manager goes.
        VProxyProcessorPool::VdeleteInstance();
        VMarwenDeviceProxyManager::VdeleteInstance();
    }
}

// A held unit whose port refuses new connections while it runs (its clients' places
// taken by other PCs or a control system, a full accept queue), and an impostor that
// announces its ID at 127.0.0.66 and answers as a unit does. The anchor is asked on a new
// connection, which is refused, and over its held connection, whose keep-alive is
// answered: the anchor answers. The impostor, asked once the anchor has answered, is
// the conflict's; the device stays, no connection of the unit is dropped or opened
// again, and its keep-alives go on being answered.
TEST_F (VMarwenNewcomerTest, AUnitWhosePortRefusesNewConnectionsWhileItsHeldConnectionAnswersKeepsItsDevice)
{
    VLogCapture log;
    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);
    AnchorScene scene (rig);
    ASSERT_TRUE (scene.impostorListening);
    ASSERT_TRUE (scene.hold());
    auto* proxy = scene.proxy();
    const int accepted = rig.device.VgetAcceptedCount();
    const int open = rig.device.VgetOpenConnectionCount();
    rig.device.VstopListening();

    // The impostor's first heartbeat has the anchor asked both ways; the keep-alive over
    // the held connection is answered.
    const int keptAlive = controlKeepAlives (rig);
    const int answered = scene.counter.keepAlives.load();
    ASSERT_TRUE (scene.beat (scene.fake));
    ASSERT_TRUE (VwaitUntil ([&] { return controlKeepAlives (rig) == keptAlive + 1 && scene.counter.keepAlives.load() > answered; }));
    const auto impostorAddress = VUtility::VgetIPAddressValue (AnchorScene::impostorAddress);
    ASSERT_TRUE (scene.beatUntil (scene.fake, [&] { return proxy->VgetConflictAddress() == impostorAddress; }));
    for (int n = 0; n < 3; ++n)
    {
        ASSERT_TRUE (scene.beat (scene.fake));
        ASSERT_TRUE (scene.beat (scene.me));
    }
    EXPECT_EQ (scene.address(), "127.0.0.2");
    EXPECT_EQ (proxy->VgetDeviceName(), "Real unit");
    EXPECT_EQ (proxy->VgetConflictAddress(), impostorAddress);
    EXPECT_EQ (scene.impostor.VcountReceived ("DevInfo"), 1);
    EXPECT_EQ (scene.impostor.VgetAcceptedCount(), 1) << "the request's connection only";
    EXPECT_EQ (rig.device.VgetAcceptedCount(), accepted);
    EXPECT_EQ (rig.device.VgetOpenConnectionCount(), open);
    EXPECT_EQ (log.count ("ID conflict: device " + announcedID + " answers at its address 127.0.0.2 and at 127.0.0.66;"), 1);

    // Its keep-alives go on being answered on the connection it holds.
    const int before = scene.counter.keepAlives.load();
    rig.clock->Vadvance (VTCPMarwenTimings().periodicIntervalMs + 1);
    EXPECT_TRUE (VwaitUntil ([&] { return scene.counter.keepAlives.load() > before; }));
    EXPECT_EQ (scene.address(), "127.0.0.2");
}


// The same unit and impostor as both announce themselves each second, from their own
// addresses, the impostor's heartbeat a moment before or after the unit's: the ID's two
// heartbeats are no duplicates of each other, however close they come. Whether or not the
// unit's port takes new connections, the impostor is asked the second after its first
// heartbeat (the anchor's reply came in between) and is the conflict's, with its line;
// the device stays with the unit, and the anchor is asked once in the whole run, as once
// an interval allows.
TEST_F (VMarwenNewcomerTest, AnImpostorHeartbeatingJustAfterTheUnitIsAskedAndShownInConflict)
{
    const auto run = [] (bool refusing, int64_t afterUnitMs)
    {
        const auto row = std::string (refusing ? "the unit's port refusing" : "the unit's port answering")
                         + ", the impostor " + std::to_string (afterUnitMs) + " ms after the unit";
        VLogCapture log;
        Rig rig;
        ASSERT_TRUE (rig.listening && rig.started) << row;
        AnchorScene scene (rig);
        ASSERT_TRUE (scene.impostorListening) << row;
        ASSERT_TRUE (scene.hold()) << row;
        auto* proxy = scene.proxy();
        const int open = rig.device.VgetOpenConnectionCount();
        if (refusing)
            rig.device.VstopListening();
        const int accepted = rig.device.VgetAcceptedCount();
        const int port = rig.device.VgetPort();
        const int anchorAsked = rig.service->VgetDeviceInfoAskedCount ("127.0.0.2", port);
        OneClock clock (scene);
        const int keptAliveBefore = controlKeepAlives (rig), answeredBefore = scene.counter.keepAlives.load();
        // Its requests ended, and every keep-alive the unit got (the held ask's too)
        // answered and taken.
        const auto beatFrom = [&] (const Device::Identity& who, const char* sender)
        {
            rig.udp (Device::VheartBeatFrame (who), VUtility::VgetIPAddressValue (sender));
            return VwaitUntil ([&]
                               {
                                   return scene.settled() && ! rig.service->VhasHeldAskPending()
                                          && scene.counter.keepAlives.load() - answeredBefore
                                                 == controlKeepAlives (rig) - keptAliveBefore;
                               });
        };
        const auto impostorAddress = VUtility::VgetIPAddressValue (AnchorScene::impostorAddress);
        int seconds = 0, inConflictAfter = -1;
        // Ten seconds: the conflict's line is written once in them.
        for (; seconds < 10; ++seconds)
        {
            const bool impostorFirst = afterUnitMs < 0;
            clock.pass (1000 - std::abs (afterUnitMs));
            ASSERT_TRUE (impostorFirst ? beatFrom (scene.fake, AnchorScene::impostorAddress) : beatFrom (scene.me, "127.0.0.2")) << row;
            clock.pass (std::abs (afterUnitMs));
            ASSERT_TRUE (impostorFirst ? beatFrom (scene.me, "127.0.0.2") : beatFrom (scene.fake, AnchorScene::impostorAddress)) << row;
            if (inConflictAfter < 0 && proxy->VgetConflictAddress() == impostorAddress)
                inConflictAfter = seconds;
        }
        EXPECT_EQ (inConflictAfter, 1) << row;
        EXPECT_EQ (scene.impostor.VcountReceived ("DevInfo"), 1) << row;
        EXPECT_EQ (log.count ("ID conflict: device " + announcedID + " answers at its address 127.0.0.2 and at 127.0.0.66;"), 1) << row;
        EXPECT_EQ (proxy->VgetConflictAddress(), impostorAddress) << row;
        EXPECT_EQ (scene.address(), "127.0.0.2") << row;
        EXPECT_EQ (proxy->VgetDeviceName(), "Real unit") << row;
        EXPECT_EQ (rig.service->VgetDeviceInfoAskedCount ("127.0.0.2", port) - anchorAsked, 1) << row;
        // Nothing of the unit's was dropped or opened again; an answering port took the
        // request's connection only.
        EXPECT_EQ (rig.device.VgetAcceptedCount(), accepted + (refusing ? 0 : 1)) << row;
        EXPECT_TRUE (VwaitUntil ([&] { return rig.device.VgetOpenConnectionCount() == open; })) << row;
    };
    for (const bool refusing : { true, false })
        for (const int64_t afterUnitMs : { 50, 1, -50, 500 })
        {
            run (refusing, afterUnitMs);
            // The proxies' commands still running end before their manager goes.
            VProxyProcessorPool::VdeleteInstance();
            VMarwenDeviceProxyManager::VdeleteInstance();
        }
}

// Strangers name a held unit's ID at new addresses twice a second, each from the address
// it names, while the unit announces itself each second at its own: a request to such an
// address that fails writes nothing of it into the unit's settings, the unit stays where
// it is held, and its anchor is asked about them at most once an interval (10 s), on a
// new connection and over its held one together.
TEST_F (VMarwenNewcomerTest, StrangersNamingAHeldUnitElsewhereMoveNothingAndHaveItsAnchorAskedOnceAnInterval)
{
    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);
    AnchorScene scene (rig);
    ASSERT_TRUE (scene.hold());
    auto* proxy = scene.proxy();
    const auto gateway = proxy->VgetDeviceGateway();
    std::vector<int> asked, askedHeld;
    int stranger = 0;
    for (int second = 0; second < 30; ++second)
    {
        const int before = rig.device.VcountReceived ("DevInfo"), heldBefore = controlKeepAlives (rig);
        for (int n = 0; n < 2; ++n, ++stranger)
        {
            auto elsewhere = scene.me;
            elsewhere.ip = "127.1." + std::to_string (1 + stranger / 250) + "." + std::to_string (1 + stranger % 250);
            elsewhere.gateway = "127.1.0.254";
            scene.listening.now += 500;
            rig.udp (Device::VheartBeatFrame (elsewhere), VUtility::VgetIPAddressValue (elsewhere.ip));
            ASSERT_TRUE (VwaitUntil ([&] { return scene.settled(); }));
            EXPECT_EQ (scene.address(), "127.0.0.2") << "second " << second;
        }
        rig.udp (Device::VheartBeatFrame (scene.me));
        ASSERT_TRUE (VwaitUntil ([&] { return scene.settled(); }));
        // The keep-alive over the held connection goes out with the request on a new one.
        const int asks = rig.device.VcountReceived ("DevInfo") - before;
        ASSERT_TRUE (VwaitUntil ([&] { return controlKeepAlives (rig) - heldBefore >= asks; })) << "second " << second;
        asked.push_back (asks);
        askedHeld.push_back (controlKeepAlives (rig) - heldBefore);
    }
    // Readings of the manager's clock, which only the test moves: a count of seconds.
    for (size_t second = 0; second + 10 <= asked.size(); ++second)
    {
        EXPECT_LE (std::accumulate (asked.begin() + (long) second, asked.begin() + (long) second + 10, 0), 1) << second;
        EXPECT_LE (std::accumulate (askedHeld.begin() + (long) second, askedHeld.begin() + (long) second + 10, 0), 1) << second;
    }
    EXPECT_GE (std::accumulate (asked.begin(), asked.end(), 0), 2);
    EXPECT_EQ (scene.address(), "127.0.0.2");
    EXPECT_EQ (proxy->VgetDeviceGateway(), gateway);
    EXPECT_EQ (proxy->VgetConflictAddress(), 0u);
}

// What the connection openers are told of a device. A unit remembered from an earlier
// run answering at its anchor opens ahead of everything else; one first confirmed in
// this run, or an impostor that answered elsewhere, does not. A job opens the device's
// connections only where the device is when the job starts, never at its conflict's
// other address: the impostor's job, left waiting while the unit came back, opens
// nothing.
TEST_F (VMarwenNewcomerTest, OnlyAnEarlierRunsUnitAtItsAnchorOpensFirstAndAJobOpensOnlyWhereItsDeviceIs)
{
    using Kind = VAnnouncement::Kind;
    const auto impostor = AnchorScene::impostorAddress;
    for (const bool remembered : { true, false })
    {
        SCOPED_TRACE (remembered ? "remembered from an earlier run" : "first confirmed in this run");
        {
            Rig rig;
            ASSERT_TRUE (rig.listening && rig.started);
            AnchorScene scene (rig);
            ASSERT_TRUE (scene.impostorListening);
            scene.impostorOfAnotherSerialNumber();
            auto verdict = [&] (Kind kind, const char* address)
            {
                VAnnouncement heard;
                heard.kind = kind;
                heard.deviceID = (uint64_t) deviceID;
                heard.sender = VUtility::VgetIPAddressValue (address);
                // An answer carries the serial number of whoever gave it.
                if (kind == Kind::answer)
                    heard.serial = juce::String (address == impostor ? scene.fake.serial : scene.me.serial);
                return scene.listening.manager->VcheckDeviceHeartBeat (heard);
            };
            if (remembered)
            {
                scene.away (false);
                ASSERT_TRUE (AnchorScene::remember (scene.me, "127.0.0.2"));
                ASSERT_TRUE (scene.beat (scene.fake));
            }
            else
            {
                ASSERT_TRUE (scene.hold());
                EXPECT_FALSE (verdict (Kind::answer, "127.0.0.2").unitAtAnchor);
                scene.away (false);
                rig.clock->Vadvance (2 * VTCPMarwenTimings().periodicIntervalMs + 1);
                scene.listening.now += firstLineOfflineMs();
            }

            // The impostor answers while the unit is away and takes the device.
            ASSERT_TRUE (scene.beatUntil (scene.fake, [&] { return scene.address() == impostor; }))
                << "device at " << scene.address() << ", impostor asked " << scene.impostor.VcountReceived ("DevInfo")
                << ", unit asked " << rig.device.VcountReceived ("DevInfo");
            EXPECT_FALSE (verdict (Kind::open, impostor).skip);
            EXPECT_TRUE (verdict (Kind::open, "127.0.0.2").skip);
            const auto impostorAnswer = verdict (Kind::answer, impostor);
            EXPECT_FALSE (impostorAnswer.skip);
            EXPECT_FALSE (impostorAnswer.unitAtAnchor);

            // The unit comes back at its anchor.
            scene.back();
            ASSERT_TRUE (scene.beatUntil (scene.me, [&] { return scene.address() == "127.0.0.2"; }));
            EXPECT_TRUE (verdict (Kind::open, impostor).skip);
            EXPECT_FALSE (verdict (Kind::open, "127.0.0.2").skip);
            const auto unitAnswer = verdict (Kind::answer, "127.0.0.2");
            EXPECT_FALSE (unitAnswer.skip);
            EXPECT_EQ (unitAnswer.unitAtAnchor, remembered);
            // Its rank goes with it, which orders the earlier run's units.
            EXPECT_EQ (unitAnswer.rank, scene.listening.manager->VgetAdmission().VgetRank ((uint64_t) deviceID).value_or (0));
            EXPECT_NE (unitAnswer.rank, 0u);
            EXPECT_TRUE (verdict (Kind::answer, impostor).skip);
        }
        // The proxies' commands still running end before their manager goes.
        VProxyProcessorPool::VdeleteInstance();
        VMarwenDeviceProxyManager::VdeleteInstance();
    }
}

// Two units swap addresses by DHCP while the application is down: each is remembered at
// the other's address. At the start each one's remembered address answers for the
// other ID, which counts as silent: each is asked where it announces itself and ends
// there, with no conflict on either.
TEST_F (VMarwenNewcomerTest, TwoUnitsThatSwappedAddressesAcrossARestartEachEndAtItsNewAddress)
{
    VLogCapture log;
    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);
    AnchorScene scene (rig);
    auto second = scene.fake;
    second.mac = "00-11-22-33-44-66";
    second.name = "Second unit";
    scene.impostor.VsetIdentity (second);
    second = scene.impostor.VgetIdentity();
    ASSERT_TRUE (scene.impostorListening);
    const uint64_t secondID = 0x001122334466ull;
    auto* manager = scene.listening.manager;

    // Before the restart the first unit was at 127.0.0.66, the second at 127.0.0.2.
    ASSERT_TRUE (AnchorScene::remember (scene.me, AnchorScene::impostorAddress));
    ASSERT_TRUE (AnchorScene::remember (second, "127.0.0.2"));
    auto at = [&] (uint64_t id)
    {
        auto* proxy = manager->VfindDeviceProxy (id);
        return proxy != nullptr && proxy->VisProxyOnline() ? proxy->VgetDeviceIPText() : juce::String();
    };
    for (int round = 0; round < 6 && (at ((uint64_t) deviceID) != "127.0.0.2" || at (secondID) != AnchorScene::impostorAddress); ++round)
    {
        ASSERT_TRUE (scene.beat (scene.me));
        ASSERT_TRUE (scene.beat (second));
    }
    EXPECT_EQ (at ((uint64_t) deviceID), "127.0.0.2");
    EXPECT_EQ (at (secondID), AnchorScene::impostorAddress);
    EXPECT_EQ (manager->VfindDeviceProxy ((uint64_t) deviceID)->VgetDeviceName(), "Real unit");
    EXPECT_EQ (manager->VfindDeviceProxy (secondID)->VgetDeviceName(), "Second unit");
    for (int n = 0; n < 3; ++n)
    {
        ASSERT_TRUE (scene.beat (scene.me));
        ASSERT_TRUE (scene.beat (second));
    }
    EXPECT_EQ (manager->VfindDeviceProxy ((uint64_t) deviceID)->VgetConflictAddress(), 0u);
    EXPECT_EQ (manager->VfindDeviceProxy (secondID)->VgetConflictAddress(), 0u);
    EXPECT_EQ (log.count ("ID conflict"), 0);
}

// Two held units restart together and swap addresses (DHCP): each is heard at the
// other's old address 10 s after its last heartbeat, while its own anchor still counts
// as answering by time. Each anchor, asked, answers for the other ID, which counts as
// silent: each unit is followed to its new address, with no conflict on either.
TEST_F (VMarwenNewcomerTest, TwoHeldUnitsThatSwapAddressesWhileTheApplicationRunsAreFollowed)
{
    VLogCapture log;
    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);
    AnchorScene scene (rig);
    ASSERT_TRUE (scene.impostorListening);
    auto second = scene.secondUnit();
    const uint64_t secondID = AnchorScene::secondUnitID;
    auto* manager = scene.listening.manager;
    auto at = [&] (uint64_t id)
    {
        auto* proxy = manager->VfindDeviceProxy (id);
        return proxy != nullptr && proxy->VisProxyOnline() ? proxy->VgetDeviceIPText() : juce::String();
    };
    ASSERT_TRUE (scene.hold());
    ASSERT_TRUE (scene.beatUntil (second, [&] { return at (secondID) == AnchorScene::impostorAddress; }));
    ASSERT_TRUE (VwaitUntil ([&] { return scene.counter.answered ((juce::int64) secondID); }));

    // Both restart: their connections go, and each comes up at the other's address.
    rig.device.VresetAll();
    scene.impostor.VresetAll();
    auto firstThere = scene.me;
    firstThere.ip = AnchorScene::impostorAddress;
    firstThere.controlPort = firstThere.updatePort = 0;
    auto secondThere = second;
    secondThere.ip = "127.0.0.2";
    secondThere.controlPort = secondThere.updatePort = 0;
    scene.impostor.VsetIdentity (firstThere);
    rig.device.VsetIdentity (secondThere);
    firstThere = scene.impostor.VgetIdentity();
    secondThere = rig.device.VgetIdentity();
    scene.listening.now += 10000 - 1000;
    for (int round = 0; round < 5 && (at ((uint64_t) deviceID) != AnchorScene::impostorAddress || at (secondID) != "127.0.0.2"); ++round)
    {
        ASSERT_TRUE (scene.beat (firstThere));
        ASSERT_TRUE (scene.beat (secondThere));
    }
    EXPECT_EQ (at ((uint64_t) deviceID), AnchorScene::impostorAddress);
    EXPECT_EQ (at (secondID), "127.0.0.2");
    for (int n = 0; n < 3; ++n)
    {
        ASSERT_TRUE (scene.beat (firstThere));
        ASSERT_TRUE (scene.beat (secondThere));
    }
    EXPECT_EQ (at ((uint64_t) deviceID), AnchorScene::impostorAddress);
    EXPECT_EQ (at (secondID), "127.0.0.2");
    EXPECT_EQ (manager->VfindDeviceProxy ((uint64_t) deviceID)->VgetDeviceName(), "Real unit");
    EXPECT_EQ (manager->VfindDeviceProxy (secondID)->VgetDeviceName(), "Second unit");
    EXPECT_EQ (manager->VfindDeviceProxy ((uint64_t) deviceID)->VgetConflictAddress(), 0u);
    EXPECT_EQ (manager->VfindDeviceProxy (secondID)->VgetConflictAddress(), 0u);
    EXPECT_EQ (log.count ("ID conflict"), 0);
}

// Two held units restart together and swap addresses (DHCP), 10 s after their last
// heartbeats: the first is heard at the second's old address at once, the second at
// the first's a second later, once its port listens. The first one's anchor, asked
// before that, refuses the connect: that failure is the first unit's own at that
// address, and the second unit is asked there at once. Each is connected at its new
// address within one exchange bound of its first heartbeat there.
TEST_F (VMarwenNewcomerTest, TwoUnitsThatSwapAddressesAreEachConnectedWithinOneExchangeBound)
{
    VLogCapture log;
    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);
    AnchorScene scene (rig);
    ASSERT_TRUE (scene.impostorListening);
    const auto second = scene.secondUnit();
    const uint64_t firstID = (uint64_t) deviceID, secondID = AnchorScene::secondUnitID;
    ASSERT_TRUE (scene.hold());
    ASSERT_TRUE (scene.beatUntil (second, [&] { return scene.listening.manager->VfindDeviceProxy (secondID) != nullptr; }));
    ASSERT_TRUE (VwaitUntil ([&] { return scene.counter.answered ((juce::int64) secondID) && scene.impostor.VgetOpenConnectionCount() >= 2; }));

    // Both restart: their connections go and their ports close; each comes up at the
    // other's address.
    const int port = rig.device.VgetPort();
    rig.device.VresetAll();
    rig.device.VstopListening();
    scene.impostor.VresetAll();
    scene.impostor.VstopListening();
    auto firstThere = scene.me;
    firstThere.ip = AnchorScene::impostorAddress;
    auto secondThere = second;
    secondThere.ip = "127.0.0.2";
    scene.impostor.VsetIdentity (firstThere);
    rig.device.VsetIdentity (secondThere);
    // Their keep-alives find the connections gone.
    OneClock clock (scene);
    clock.pass (10000 - 1000);
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return ! rig.service->VholdsControlConnection ((juce::int64) firstID, "127.0.0.2", port)
                                                            && ! rig.service->VholdsControlConnection ((juce::int64) secondID, AnchorScene::impostorAddress, port); },
                                                     20000));

    struct Unit
    {
        uint64_t id;
        Device& device;
        const Device::Identity& there;
        int upAt;   ///< the second its port listens and it announces itself
        int64_t firstHeard = -1, connectedAt = -1;
        int answered = 0;
    };
    Unit units[] = { { firstID, scene.impostor, firstThere, 0 }, { secondID, rig.device, secondThere, 1 } };
    for (int n = 0; n < 12 && (units[0].connectedAt < 0 || units[1].connectedAt < 0); ++n)
    {
        clock.second();
        for (auto& unit : units)
        {
            if (n < unit.upAt)
                continue;
            if (n == unit.upAt)
            {
                ASSERT_TRUE (unit.device.Vlisten (port)) << unit.id;
                unit.firstHeard = clock.now();
                unit.answered = scene.counter.answeredCount ((juce::int64) unit.id);
            }
            ASSERT_TRUE (clock.heartbeat (unit.there)) << unit.id;
        }
        for (auto& unit : units)
            if (unit.connectedAt < 0 && unit.firstHeard >= 0 && clock.connected (unit.id, juce::String (unit.there.ip), unit.answered))
                unit.connectedAt = clock.now();
    }
    for (const auto& unit : units)
    {
        SCOPED_TRACE (unit.id);
        ASSERT_GE (unit.connectedAt, 0) << "never connected at " << unit.there.ip;
        EXPECT_LE (unit.connectedAt - unit.firstHeard, (int64_t) VMarwenDiscovery::deviceInfoReplyIdleMs);
    }
    EXPECT_EQ (log.count ("ID conflict"), 0);
}

// A held unit loses its connections and comes back at its address, connected within
// one exchange bound of its coming back, whatever failed there meanwhile:
// - it restarts and announces itself for 20 s while it boots, its port not listening
//   yet: each request finds its connect refused, which holds nothing, backs nothing off
//   and is made again at its next heartbeat; it comes back as its port listens;
// - it goes away while it still announces itself, its requests unanswered, its own
//   back-off there growing to 40 s, then is silent for its offline time (its proxy goes
//   offline, as its countdown's last tick takes it): it starts with no back-off, asked
//   at its first heartbeat.
TEST_F (VMarwenNewcomerTest, AUnitThatComesBackAtItsAddressInheritsNoBackOff)
{
    struct Row
    {
        const char* name;
        bool boots;
    };
    for (const auto row : { Row { "announces 20 s before its port listens", true }, Row { "back after its offline time", false } })
    {
        SCOPED_TRACE (row.name);
        {
            VLogCapture log;
            Rig rig;
            ASSERT_TRUE (rig.listening && rig.started);
            AnchorScene scene (rig);
            ASSERT_TRUE (scene.hold());
            const int port = rig.device.VgetPort();
            if (row.boots)
            {
                rig.device.VresetAll();
                rig.device.VstopListening();
            }
            else
            {
                scene.away (true);
                rig.device.VsetResponse ("KeepAlive", { Device::Action::drop, {}, 0, 0 });
            }
            OneClock clock (scene);
            ASSERT_TRUE (clock.lost());

            // It announces itself: 20 s, or until it was asked three times (10 s, then
            // 20 s after each failure), its back-off 40 s.
            const int askedBefore = rig.device.VcountReceived ("DevInfo");
            const auto announcing = [&] (int n) { return row.boots ? n < 20 : rig.device.VcountReceived ("DevInfo") - askedBefore < 3; };
            for (int n = 0; n < 60 && announcing (n); ++n)
            {
                clock.second();
                ASSERT_TRUE (clock.heartbeat (scene.me));
            }
            if (row.boots)
            {
                ASSERT_TRUE (rig.device.Vlisten (port));
            }
            else
            {
                ASSERT_EQ (rig.device.VcountReceived ("DevInfo") - askedBefore, 3);
                clock.pass (firstLineOfflineMs());
                ASSERT_TRUE (clock.dropped());
                scene.proxy()->VsetDeviceOnlineStatus (false);
                scene.back (false);
            }

            const int asked = rig.device.VcountReceived ("DevInfo");
            const auto back = clock.now() + 1000;
            const auto connectedAt = clock.heartbeatsUntilConnected ([&] (int n)
                                                                     {
                                                                         if (n == 0)
                                                                             EXPECT_EQ (rig.device.VcountReceived ("DevInfo"), asked + 1)
                                                                                 << "asked at its first heartbeat";
                                                                     });
            ASSERT_GE (connectedAt, 0) << "never connected";
            EXPECT_LE (connectedAt - back, (int64_t) VMarwenDiscovery::deviceInfoReplyIdleMs);
        }
        // The next row starts with a manager of its own, as a new run does.
        // The proxies' commands still running end before their manager goes.
        VProxyProcessorPool::VdeleteInstance();
        VMarwenDeviceProxyManager::VdeleteInstance();
    }
}

// The user gives a held unit a new address in its setup dialog: that address is its
// anchor at once. The unit announces itself there after its restart and is asked at
// once; its old address keeps none of its connections, and nothing is a conflict.
TEST_F (VMarwenNewcomerTest, AUnitTheUserReAddressesMovesAtOnceWithoutAConflict)
{
    VLogCapture log;
    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);
    AnchorScene scene (rig);
    ASSERT_TRUE (scene.hold());
    Device moved ("127.0.0.67");
    Device::Identity there;
    ASSERT_TRUE (scene.comeUp (moved, there));

    auto* proxy = scene.proxy();
    ASSERT_TRUE (proxy->VuseAddress (VUtility::VgetIPAddressValue ("127.0.0.67")));
    EXPECT_EQ (proxy->VgetAnchorAddress(), VUtility::VgetIPAddressValue ("127.0.0.67"));
    // Its last heartbeat from the old address before it restarts moves nothing.
    ASSERT_TRUE (scene.beat (scene.me));
    EXPECT_EQ (scene.address(), "127.0.0.2");

    scene.away (true);
    ASSERT_TRUE (scene.beatUntil (there, [&] { return scene.address() == "127.0.0.67"; }));
    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE (scene.beat (there));
    EXPECT_EQ (scene.address(), "127.0.0.67");
    EXPECT_EQ (proxy->VgetConflictAddress(), 0u);
    EXPECT_EQ (log.count ("ID conflict"), 0);
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return rig.device.VgetOpenConnectionCount() == 0; }, 20000));
}

// A unit moves to a new address (DHCP) and answers there, its old address silent, for
// the long absence (lowered here): its anchor moves there, in a line. An impostor that
// takes the old address later is asked once the new anchor has answered for the unit;
// both answering, it is a conflict with the new one, never a move back.
TEST_F (VMarwenNewcomerTest, AnImpostorAtAnAddressTheUnitLeftLongAgoMovesNothingBack)
{
    VLogCapture log (2);
    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);
    AnchorScene scene (rig);
    auto* manager = scene.listening.manager;
    constexpr int64_t longAbsence = 60000;
    manager->VgetAdmission().VsetLongAbsence (longAbsence);
    ASSERT_TRUE (scene.hold());
    auto* proxy = scene.proxy();

    // The unit leaves 127.0.0.2 and comes up at 127.0.0.67.
    Device moved ("127.0.0.67");
    Device::Identity there;
    ASSERT_TRUE (scene.comeUp (moved, there));
    scene.away (true);
    rig.clock->Vadvance (2 * VTCPMarwenTimings().periodicIntervalMs + 1);
    scene.listening.now += firstLineOfflineMs();
    const int answered = scene.counter.keepAlives.load();
    ASSERT_TRUE (scene.beatUntil (there, [&] { return scene.address() == "127.0.0.67"; }));
    EXPECT_EQ (proxy->VgetAnchorAddress(), VUtility::VgetIPAddressValue ("127.0.0.2"));
    ASSERT_TRUE (VwaitUntil ([&] { return scene.counter.keepAlives.load() > answered; }));

    // Its heartbeats there go on, its keep-alives answered, for the long absence.
    scene.listening.now += longAbsence;
    ASSERT_TRUE (scene.beat (there));
    EXPECT_EQ (proxy->VgetAnchorAddress(), VUtility::VgetIPAddressValue ("127.0.0.67"));
    EXPECT_EQ (log.count ("VMarwenDeviceProxyManager::VcheckAnchor: device " + announcedID
                          + " has answered at 127.0.0.67 and not at its address for the long absence"), 1);

    // An impostor answers at the old address.
    auto old = scene.me;
    old.name = "Impostor";
    rig.device.VsetIdentity (old);
    rig.device.VsetResponse ("DevInfo", { Device::Action::builtin, {}, 0, 0 });
    const int asked = rig.device.VcountReceived ("DevInfo");
    for (int n = 0; n < 3; ++n)
    {
        ASSERT_TRUE (scene.beat (rig.device.VgetIdentity()));
        ASSERT_TRUE (scene.beat (there));
    }
    EXPECT_EQ (scene.address(), "127.0.0.67");
    EXPECT_EQ (proxy->VgetDeviceName(), "Real unit");
    EXPECT_EQ (rig.device.VcountReceived ("DevInfo"), asked + 1);
    EXPECT_EQ (moved.VcountReceived ("DevInfo"), 2) << "its first answer there, and once about the impostor";
    EXPECT_EQ (proxy->VgetConflictAddress(), VUtility::VgetIPAddressValue ("127.0.0.2"));
}

// The impostor's heartbeats have the unit asked, then the impostor: both answer, a
// conflict. The user settles it: "Use This Address" makes the other address the device's
// anchor. The next heartbeat from there is asked at once and its answer takes the
// device there; the connections at the old address close, and the unit still
// announcing there is now the conflict, not asked.
TEST_F (VMarwenNewcomerTest, TheUsersChoiceOfTheOtherAddressBecomesTheAnchor)
{
    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);
    AnchorScene scene (rig);
    ASSERT_TRUE (scene.impostorListening);
    ASSERT_TRUE (scene.hold());
    auto* proxy = scene.proxy();
    const auto impostorConflict = VUtility::VgetIPAddressValue (AnchorScene::impostorAddress);
    ASSERT_TRUE (scene.beatUntil (scene.fake, [&] { return proxy->VgetConflictAddress() == impostorConflict; }));
    EXPECT_EQ (scene.impostor.VcountReceived ("DevInfo"), 1);
    EXPECT_EQ (scene.address(), "127.0.0.2");

    ASSERT_TRUE (proxy->VuseConflictAddress());
    EXPECT_EQ (proxy->VgetAnchorAddress(), VUtility::VgetIPAddressValue (AnchorScene::impostorAddress));
    EXPECT_EQ (proxy->VgetConflictAddress(), 0u);
    ASSERT_TRUE (scene.beatUntil (scene.fake, [&] { return scene.address() == AnchorScene::impostorAddress; }));
    EXPECT_EQ (proxy->VgetDeviceName(), "Impostor");

    const int asked = rig.device.VcountReceived ("DevInfo");
    for (int n = 0; n < 3; ++n)
    {
        ASSERT_TRUE (scene.beat (scene.me));
        ASSERT_TRUE (scene.beat (scene.fake));
    }
    EXPECT_EQ (scene.address(), AnchorScene::impostorAddress);
    EXPECT_EQ (rig.device.VcountReceived ("DevInfo"), asked);
    EXPECT_EQ (proxy->VgetConflictAddress(), VUtility::VgetIPAddressValue ("127.0.0.2"));
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return rig.device.VgetOpenConnectionCount() == 0; }, 20000));
}

// The notes of answered keep-alives that hold live units to their addresses have a
// bound of their own (four here). Answers for a thousand IDs whose connections the
// client does not hold pass it again and again: the held unit keeps its note, and an
// impostor naming it elsewhere is still ignored. Once every note is of a connection
// that is held and answers, a further answer is not noted (one line), and the unit
// still keeps its hold.
TEST_F (VMarwenNewcomerTest, AHeldUnitKeepsItsHoldThroughAFloodOfKeepAliveNotes)
{
    VLogCapture log;
    Rig rig (0, "127.0.0.2", false, [] (VMarwenService::Options& options) { options.keepAliveNotes = 4; });
    ASSERT_TRUE (rig.listening && rig.started);
    HeldUnitScene scene (rig);
    ASSERT_TRUE (scene.impostorListening);
    ASSERT_TRUE (scene.hold());
    const auto& me = scene.me;
    auto& now = scene.listening.now;
    auto& counter = scene.counter;
    // The gate says so in a line each time it ignores the impostor (a gap apart): the
    // unit's anchor answers for it, its keep-alives answered there as its note says.
    const juce::String ignored ("VMarwenDeviceProxyManager::VcheckAnchor: ID conflict: device " + announcedID
                                + " answers at its address 127.0.0.2 and at");
    auto impostorIgnored = [&]
    {
        const int before = log.count (ignored);
        now += 11000;
        rig.udp (Device::VheartBeatFrame (scene.fake));
        return log.count (ignored) == before + 1;
    };
    // Its first heartbeats have the unit asked, then the impostor: both answer.
    for (int beat = 0; beat < 3 && scene.proxy->VgetConflictAddress() == 0; ++beat)
    {
        now += 11000;
        rig.udp (Device::VheartBeatFrame (scene.fake));
        ASSERT_TRUE (VwaitUntil ([&] { const auto c = rig.service->VgetDeviceInfoRequestCounts(); return c.inFlight == 0 && c.waiting == 0; }));
    }
    ASSERT_EQ (scene.proxy->VgetConflictAddress(), VUtility::VgetIPAddressValue ("127.0.0.66"));
    ASSERT_TRUE (impostorIgnored());

    auto stranger = me;
    stranger.status = 0x20;   // asks for no update connection
    const auto answer = Device::VkeepAliveFrame (stranger);
    const juce::MemoryBlock block (answer.data(), answer.size());
    for (int n = 0; n < 1000; ++n)
        rig.service->VmarwenMessageHandler (0x02AA00000000LL + n, "127.0.0.9", rig.device.VgetPort(), block, (int) block.getSize());
    EXPECT_TRUE (impostorIgnored());

    // Four more IDs whose connections the client holds at the unit's address, each
    // answering its keep-alive: three take the places of the strangers' notes, the
    // fourth finds every note holding.
    for (juce::int64 n = 1; n <= 4; ++n)
    {
        VMarwenDeviceID queried;
        rig.service->VsendWanDeviceInfoQueryRequest (0x02BB00000000LL + n, "127.0.0.2", queried);
    }
    ASSERT_TRUE (VwaitUntil ([&]
    {
        for (juce::int64 n = 1; n <= 4; ++n)
            if (! counter.answered (0x02BB00000000LL + n))
                return false;
        return true;
    }));
    EXPECT_EQ (log.count ("VMarwenService->VmarwenMessageHandler: Every one of the 4 keep-alive answers noted holds a unit at its address;"), 1);
    EXPECT_TRUE (impostorIgnored());
    EXPECT_EQ (scene.proxy->VgetDeviceIPText(), "127.0.0.2");
    EXPECT_EQ (scene.impostor.VgetAcceptedCount(), 1) << "the request's connection only";
}

// Announcements of models that make no proxy, and requests that a device refuses, are
// lines any stranger repeats at will: a thousand fresh IDs of each such model and a
// hundred devices whose file reads fail write one line of each kind; once the repeat gap
// has passed, the next says how many came meanwhile.
TEST_F (VMarwenNewcomerTest, ModelsWithoutAProxyAndFailedFileReadsWriteOneLinePerKindAndGap)
{
    VLogCapture log;
    VRefusingPort refusing;
    ASSERT_TRUE (refusing.ok);
    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);
    rig.device.VsetResponse ("GetFileInfo", { Device::Action::reply, Device::Vframe ("Error", "/Int/Error:1"), 0, 0 });
    ManagerListening listening (rig);
    auto& now = listening.now;

    const juce::String manager ("VMarwenDeviceProxyManager::VDeviceInfoReceived: ");
    const std::pair<const char*, juce::String> kinds[] = {
        { "NoSuchModel-9", manager + "Unknown device model proxy object NOT created! Device Name=\"NoSuchModel-9\" device Model \"NoSuchModel-9\"" },
        { "GPX-16", manager + "Model \"GPX-16\" is a Grenmoor device. Proxy object NOT created!" },
        { "GENERIC_DANTE_DEVICE", manager + "Model \"GENERIC_DANTE_DEVICE\" is reached through another line. Proxy object NOT created!" },
    };
    const juce::String fileLine ("VMarwenService->VreadDeviceFileInfo: Error writing TCP message to remote. Checking whether need to retry...");
    int fresh = 0;
    auto announce = [&] (const char* model)
    {
        Device::Identity device;
        device.mac = juce::String::formatted ("02-0F-00-00-%02X-%02X", (fresh >> 8) & 0xff, fresh & 0xff).toStdString();
        ++fresh;
        device.ip = "127.0.0.1";
        device.controlPort = refusing.port;
        device.model = model;
        rig.udp (Device::VheartBeatFrame (device), VUtility::VgetIPAddressValue ("127.0.0.1"));
    };
    std::vector<std::unique_ptr<VMarwenDeviceID>> devices;
    for (int n = 0; n < 100; ++n)
    {
        devices.push_back (std::make_unique<VMarwenDeviceID>());
        devices.back()->VcopyFrom (rig.target(), false);
        devices.back()->VsetID ((uint64_t) deviceID + 1 + (uint64_t) n);
    }
    auto readFile = [&] (VMarwenDeviceID& device)
    {
        int32_t size = 0;
        juce::String hash;
        return rig.service->VreadDeviceFileInfo (&device, "/root/tmp/pelora_runtime.log", size, hash);
    };

    for (const auto& kind : kinds)
        for (int n = 0; n < 1000; ++n)
            announce (kind.first);
    for (auto& device : devices)
        EXPECT_FALSE (readFile (*device));
    for (const auto& kind : kinds)
        EXPECT_EQ (log.count (kind.second), 1) << kind.first;
    EXPECT_EQ (log.count (fileLine), 1);

    now += VRepeatedLogLine::repeatGapMs;
    rig.clock->Vadvance ((int) VRepeatedLogLine::repeatGapMs);
    for (const auto& kind : kinds)
    {
        announce (kind.first);
        EXPECT_EQ (log.count (kind.second), 2) << kind.first;
        EXPECT_EQ (log.count (kind.second + " (repeated 1000 times)"), 1) << kind.first;
    }
    EXPECT_FALSE (readFile (*devices[0]));
    EXPECT_EQ (log.count (fileLine + " (repeated 100 times)"), 1);
}

namespace
{
/** A status counter beside the first-line manager on the rig's service, while it lives. */
struct CountingStatuses
{
    explicit CountingStatuses (Rig& r) : rig (r)   { rig.service->VaddDeviceServiceListener (&counter); }
    ~CountingStatuses()                              { rig.service->VremoveDeviceServiceListener (&counter); }

    Rig& rig;
    VStatusCounter counter { deviceID };
};

/** The proxies' work, the first-line manager and the DSP manager go (before the rig's
    service does). */
struct EndProxies
{
    ~EndProxies()
    {
        VProxyProcessorPool::VdeleteInstance();
        VMarwenDeviceProxyManager::VdeleteInstance();
        VDSPProxyManager::VdeleteInstance();
    }
};
} // namespace

// Answers that make no proxy: a model without a definition, a model of the processor
// platform, one reached through another line, and answers refused a place (the total
// held by a unit still heard; the address's share filled while the request ran). None
// leaves a control or update connection, or a keep-alive answer to note, and a minute of
// heartbeats, one a second, asks the device at 0 s, 10 s and 30 s at most: its back-off
// starts at 10 s and doubles (an answer refused by the address's share is not asked
// again while the share is full).
TEST_F (VMarwenNewcomerTest, AnswersThatMakeNoProxyKeepNoConnectionAndBackOff)
{
    enum class Refused { no, byTotal, byShare };
    struct Row
    {
        const char* model;
        Refused refused;
        int asked;
    };
    const Row rows[] = {
        { "NoSuchModel-9", Refused::no, 3 },
        { "GPX-16", Refused::no, 3 },
        { "GENERIC_DANTE_DEVICE", Refused::no, 3 },
        { proxyTestModel, Refused::byTotal, 3 },
        { proxyTestModel, Refused::byShare, 1 },
    };
    auto check = [&] (const Row& row)
    {
        Rig rig;
        ASSERT_TRUE (rig.listening && rig.started);
        auto me = actAsUnit (rig);
        me.model = row.model;
        rig.device.VsetIdentity (me);
        const EndProxies end;
        ManagerListening listening (rig);
        CountingStatuses statuses (rig);
        auto& gate = listening.manager->VgetAdmission();
        const auto address = VUtility::VgetIPAddressValue ("127.0.0.2");
        // The total's one place, held from another address by a unit heard each second.
        constexpr uint64_t holder = 0x02CC00000000ull;
        if (row.refused == Refused::byTotal)
        {
            gate.VsetAnsweredTotal (1);
            ASSERT_TRUE (gate.VtakeAnswer (holder, VUtility::VgetIPAddressValue ("127.0.0.7")));
        }
        if (row.refused == Refused::byShare)
            rig.device.VqueueResponse ("DevInfo", { Device::Action::silent, {}, 0, 0 });

        for (int second = 0; second < 60; ++second)
        {
            if (row.refused == Refused::byTotal)
                gate.Vheard (holder, 0, listening.now);
            rig.udp (Device::VheartBeatFrame (me), address);
            if (second == 0 && row.refused == Refused::byShare)
            {
                ASSERT_TRUE (VwaitUntil ([&] { return rig.device.VcountReceived ("DevInfo") == 1; }));
                for (int n = 0; n < VProxyAdmission::answeredPerAddress; ++n)
                    ASSERT_TRUE (gate.VtakeAnswer (0x02DD00000000ull + (uint64_t) n, address));
                rig.device.VpushToAll (Device::VdeviceInfoFrame (rig.device.VgetIdentity(), pcMacText));
            }
            // Each heartbeat ends with its status, after its request's answer (a
            // keep-alive answer, were there one, counts as a status too), and its request
            // ends once the answer is taken: a heartbeat sent before that finds the
            // address still asked, and its place in the back-off would shift.
            ASSERT_TRUE (VwaitUntil ([&]
            {
                const auto requests = rig.service->VgetDeviceInfoRequestCounts();
                return statuses.counter.count.load() - statuses.counter.keepAlives.load() >= second + 1
                       && requests.inFlight == 0 && requests.waiting == 0;
            })) << second;
            listening.now += 1000;
            rig.clock->Vadvance (1000);
        }
        EXPECT_EQ (rig.device.VcountReceived ("DevInfo"), row.asked);
        EXPECT_EQ (rig.device.VgetAcceptedCount(), row.asked) << "the requests' connections only";
        EXPECT_TRUE (rig.received ("KeepAlive").empty());
        EXPECT_EQ (rig.service->VgetNoProxyAnswerCount(), 1);
        EXPECT_FALSE (gate.VisConfirmed ((uint64_t) deviceID));
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.model) + " refused " + juce::String ((int) row.refused));
        check (row);
    }
}

namespace
{
/** Places the device at its address for the first look of its connection job only, as
    if it left while the job's connects ran. */
struct LeavesWhileOpening : VStatusCounter
{
    explicit LeavesWhileOpening (Rig& r) : VStatusCounter (deviceID), rig (r) { rig.service->VaddDeviceServiceListener (this); }
    ~LeavesWhileOpening() override { rig.service->VremoveDeviceServiceListener (this); }
    VAnnouncementVerdict VcheckDeviceHeartBeat (const VAnnouncement& heard) override
    {
        VAnnouncementVerdict verdict;
        if (heard.kind == VAnnouncement::Kind::open)
            verdict.skip = looks++ > 0;
        return verdict;
    }
    Rig& rig;
    std::atomic<int> looks { 0 };
};
} // namespace

// A unit that leaves the address while its connections are being opened there keeps
// none of them: the move dropped what was in place, and what the connects opened after
// that goes with the next network tick.
TEST_F (VMarwenNewcomerTest, ConnectionsOpenedWhileTheUnitLeftTheAddressGo)
{
    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);
    const auto me = actAsUnit (rig);
    const EndProxies end;
    ManagerListening listening (rig);
    LeavesWhileOpening leaving (rig);
    rig.udp (Device::VheartBeatFrame (me));
    ASSERT_TRUE (VwaitUntil ([&]
    {
        const auto opens = rig.service->VgetConnectionOpenCounts();
        return leaving.looks.load() >= 1 && opens.waiting == 0 && opens.running == 0;
    }));
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return rig.device.VgetOpenConnectionCount() == 0; }, 20000));
}

// A unit of a model whose definition is not loaded: its answer makes no proxy and it
// backs off. Once the definition is loaded its next heartbeat asks it, whatever is left
// of the back-off, and it gets its proxy and its connections.
TEST_F (VMarwenNewcomerTest, ADefinitionLoadedMeanwhileEndsTheBackOff)
{
    auto& definitions = VDefinitionLibraryManager::VgetInstance();
    definitions.VclearAllLibraries();
    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);
    const auto me = actAsUnit (rig);
    const EndProxies end;
    ManagerListening listening (rig);
    CountingStatuses statuses (rig);
    auto* manager = listening.manager;
    int beats = 0;
    auto beat = [&]
    {
        listening.now += 1000;
        rig.clock->Vadvance (1000);
        rig.udp (Device::VheartBeatFrame (me), VUtility::VgetIPAddressValue ("127.0.0.2"));
        ++beats;
        // The heartbeat's own status: the heartbeat that makes the proxy also opens the
        // control connection, whose first keep-alive answer may come before this wait
        // looks, and counts as a status of its own.
        return VwaitUntil ([&] { return statuses.counter.heardStatuses.load() >= beats; });
    };
    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE (beat());
    EXPECT_EQ (rig.device.VcountReceived ("DevInfo"), 1);
    EXPECT_EQ (manager->VfindDeviceProxy ((uint64_t) deviceID), nullptr);

    ASSERT_TRUE (definitions.VloadAllDefinitions());
    ASSERT_TRUE (beat());
    ASSERT_TRUE (VwaitUntil ([&]
    {
        auto* proxy = manager->VfindDeviceProxy ((uint64_t) deviceID);
        return proxy != nullptr && proxy->VisConfirmed() && statuses.counter.keepAlives.load() >= 1;
    }));
    EXPECT_EQ (rig.device.VcountReceived ("DevInfo"), 2);
    EXPECT_EQ (rig.service->VgetNoProxyAnswerCount(), 0);
}

namespace
{
/** Units of the anchors' scene's model that answer and keep their connections, all on
    one host address, each on ports of its own; the rig's device acting as a unit of the
    same model; the first-line manager on a clock the test moves, dropping the
    connections of the rig's service as the application's does, and a counter of the
    unit's keep-alive answers. */
struct AnsweringHostScene
{
    AnsweringHostScene (Rig& rigToUse, int count) : rig (rigToUse), statuses (rig), listening (rig)
    {
        me = rig.device.VgetIdentity();
        me.model = AnchorScene::unitModel;
        rig.device.VsetIdentity (me);
        rig.device.VsetResponse ("KeepAlive", { Device::Action::builtin, {}, 0, 0 });
        me = rig.device.VgetIdentity();
        listening.manager->VsetService (rig.service.get());
        for (int n = 0; n < count; ++n)
        {
            units.push_back (std::make_unique<Device> (hostAddress, 600000));
            Device::Identity identity;
            identity.mac = juce::String::formatted ("00-AF-00-00-00-%02X", n).toStdString();
            identity.model = AnchorScene::unitModel;
            units.back()->VsetIdentity (identity);
            units.back()->VsetResponse ("KeepAlive", { Device::Action::builtin, {}, 0, 0 });
            ok = ok && units.back()->Vlisten() && units.back()->VlistenUpdates();
            ids.push_back (0x00AF00000000ull + (uint64_t) n);
        }
    }
    ~AnsweringHostScene() { listening.manager->VsetService (nullptr); }

    bool holds (uint64_t id) const
    {
        auto* proxy = listening.manager->VfindDeviceProxy (id);
        return proxy != nullptr && proxy->VisConfirmed();
    }
    /** No request of a heartbeat, and no job opening connections, waits or runs. */
    bool settled() const
    {
        const auto requests = rig.service->VgetDeviceInfoRequestCounts();
        const auto opens = rig.service->VgetConnectionOpenCounts();
        return requests.inFlight == 0 && requests.waiting == 0 && opens.waiting == 0 && opens.running == 0;
    }
    /** Every unit that holds no place has lost its connections: made inactive as its
        place went, they close with the next network tick, and until then its
        heartbeats ask nothing. */
    bool closedWhereNotHeld() const
    {
        for (size_t n = 0; n < units.size(); ++n)
            if (! holds (ids[n]) && units[n]->VgetOpenConnectionCount() != 0)
                return false;
        return holds ((uint64_t) deviceID) || rig.device.VgetOpenConnectionCount() == 0;
    }
    /** A second later on both clocks, a heartbeat of each of `who` from its own address,
        and what they started has ended. */
    bool beat (const std::vector<Device::Identity>& who)
    {
        listening.now += 1000;
        rig.clock->Vadvance (1000);
        for (const auto& identity : who)
            rig.udp (Device::VheartBeatFrame (identity), VUtility::VgetIPAddressValue (identity.ip));
        return VTestEnvironment::VrunMessageLoopUntil ([this] { return settled() && closedWhereNotHeld(); }, 20000);
    }
    std::vector<Device::Identity> hostUnits() const
    {
        std::vector<Device::Identity> identities;
        for (const auto& unit : units)
            identities.push_back (unit->VgetIdentity());
        return identities;
    }

    static constexpr const char* hostAddress = "127.0.0.70";
    Rig& rig;
    CountingStatuses statuses;
    ManagerListening listening;
    Device::Identity me;
    std::vector<std::unique_ptr<Device>> units;
    std::vector<uint64_t> ids;
    bool ok = true;
};
} // namespace

// The family's total is held by units that answer and keep their connections, three on
// one address, and a unit from an address that holds none gets in, in the place of the
// one of them heard longest ago, whose connections go. That one and the others answer on,
// a heartbeat each a second: the one that gave its place takes none back by its rank,
// neither its own nor, through a holder ranked below it, the unit's, which keeps its
// proxy and the connections it was given, its keep-alives answered, and is never asked
// again; the one that gave its place waits for a quiet one.
TEST_F (VMarwenNewcomerTest, AUnitFromANewAddressPastTheTotalKeepsWhatItWasGiven)
{
    constexpr int total = 3;
    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);
    const EndProxies end;
    AnsweringHostScene scene (rig, total);
    ASSERT_TRUE (scene.ok);
    auto& gate = scene.listening.manager->VgetAdmission();
    gate.VsetAnsweredTotal (total);
    const auto host = scene.hostUnits();
    // Confirmed a second apart: the first is the one heard longest ago.
    for (int n = 0; n < total; ++n)
    {
        ASSERT_TRUE (scene.beat ({ host[(size_t) n] })) << n;
        ASSERT_TRUE (scene.holds (scene.ids[(size_t) n])) << n;
    }
    EXPECT_EQ (gate.VgetAnsweredHeldFrom (VUtility::VgetIPAddressValue (AnsweringHostScene::hostAddress)), total);

    ASSERT_TRUE (scene.beat ({ scene.me }));
    ASSERT_TRUE (scene.holds ((uint64_t) deviceID));
    ASSERT_TRUE (VwaitUntil ([&] { return scene.statuses.counter.keepAlives.load() >= 1; }));
    EXPECT_FALSE (scene.holds (scene.ids[0]));
    EXPECT_EQ (scene.units[0]->VgetOpenConnectionCount(), 0);
    // The unit's own loop sees the request's connection close, and the update
    // connection come, some time after the application: on a busy machine, later.
    ASSERT_TRUE (VwaitUntil ([&] { return rig.device.VholdsControlAndUpdate(); })) << "its control and update connections";
    const int accepted = rig.device.VgetAcceptedCount();
    const int open = rig.device.VgetOpenConnectionCount();

    auto everyone = host;
    everyone.push_back (scene.me);
    for (int second = 0; second < 5; ++second)
        ASSERT_TRUE (scene.beat (everyone)) << second;
    ASSERT_TRUE (scene.holds ((uint64_t) deviceID)) << "the one it displaced took a place back down the ranks, ending at the unit's";
    EXPECT_FALSE (scene.holds (scene.ids[0]));
    EXPECT_TRUE (scene.holds (scene.ids[1]) && scene.holds (scene.ids[2]));
    EXPECT_EQ (gate.VgetAnsweredCount(), total);
    EXPECT_EQ (rig.device.VgetAcceptedCount(), accepted) << "nothing of it was opened again";
    EXPECT_EQ (rig.device.VgetOpenConnectionCount(), open);
    const int answered = scene.statuses.counter.keepAlives.load();
    rig.clock->Vadvance (VTCPMarwenTimings().periodicIntervalMs);
    EXPECT_TRUE (VwaitUntil ([&] { return scene.statuses.counter.keepAlives.load() > answered; }));
}

// A held unit's ID named at an address and port where a stranger's request failed
// moments before (its connect refused): that address's back-off, the strangers', holds
// for the ID there too, so an address naming many confirmed IDs costs one try a step;
// the unit's own back-off is its own only at its anchor, where it is asked as before.
TEST_F (VMarwenNewcomerTest, AConfirmedIDNamedAwayFromItsAnchorWaitsOutThatAddresssStrangerBackOff)
{
    VRefusingPort refusing;
    ASSERT_TRUE (refusing.ok);
    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);
    AnchorScene scene (rig);
    ASSERT_TRUE (scene.hold());
    const auto elsewhereAddress = VUtility::VgetIPAddressValue ("127.0.0.1");
    auto stranger = scene.me;
    stranger.mac = "00-11-22-33-44-77";
    stranger.ip = "127.0.0.1";
    stranger.controlPort = refusing.port;
    auto elsewhere = scene.me;
    elsewhere.ip = "127.0.0.1";
    elsewhere.controlPort = refusing.port;
    const auto asked = [&] { return rig.service->VgetDeviceInfoRequestCounts().asked; };
    const auto beat = [&] (const Device::Identity& who)
    {
        scene.listening.now += 1000;
        rig.udp (Device::VheartBeatFrame (who), elsewhereAddress);
        return VwaitUntil ([&] { return scene.settled(); });
    };

    const auto before = asked();
    ASSERT_TRUE (beat (stranger));
    ASSERT_EQ (asked(), before + 1) << "the stranger is asked, and its connect refused";
    // The unit's ID there for 5 s, well within the strangers' first step (10 s): its
    // anchor may be asked about it, the address not.
    const auto unitAskedBefore = rig.device.VcountReceived ("DevInfo");
    const auto strangerAsked = asked();
    for (int n = 0; n < 5; ++n)
        ASSERT_TRUE (beat (elsewhere)) << n;
    const auto anchorAsks = rig.device.VcountReceived ("DevInfo") - unitAskedBefore;
    EXPECT_EQ (asked() - strangerAsked - anchorAsks, 0) << "asked where a stranger's request failed";
    EXPECT_EQ (scene.address(), "127.0.0.2");
}
