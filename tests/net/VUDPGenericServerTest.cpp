/*
 * Runs the generic UDP server on its own thread and checks how datagrams become messages, how they
 * are traced and how the loop paces itself. ServerRig builds a protocol description, starts a
 * server from it and attaches a collector that the test polls under a lock. Tests synchronise on
 * the server's pass count rather than on fixed delays, since a pass is the unit in which it takes
 * and delivers data. A substitute clock counts the pauses that the loop asks for.
 */
#include "VNetTestSupport.h"

#include "net/VUDPGenericServer.h"
#include "peers/VSimulatedProtocolDevice.h"
#include "protocols/VGenericProtocolDescription.h"

#include <gtest/gtest.h>
#include <atomic>

namespace
{
using GenericServerDevice = VSimulatedProtocolDevice;
using VUDPGenericServerTest = VNetworkTest;

struct GenericServerCollector : VGenericProtocolListener
{
    // Both lists change under one lock because the test polls received() while the server is
    // running.
    void VgenericMessageReceivedHandler (int transport, const juce::String& address, int port, const uint8_t* data,
                                         int length) override
    {
        const juce::ScopedLock sl (lock);
        // Built with an explicit length, so zero bytes inside a message are kept.
        messages.emplace_back (reinterpret_cast<const char*> (data), (size_t) length);
        origins.push_back (juce::String (transport) + " " + address + ":" + juce::String (port));
    }
    // Returns a copy, so the caller can compare it after the lock is released.
    std::vector<std::string> received() const
    {
        const juce::ScopedLock sl (lock);
        return messages;
    }
    mutable juce::CriticalSection lock;
    std::vector<std::string> messages;
    std::vector<juce::String> origins;
};

/** A started server on a free loopback port with a collecting listener. */
struct ServerRig
{
    // The description is filled before the server is built from it, and the clock and listener are
    // set before the thread starts, so the first pass already uses them.
    ServerRig (int frameType, const std::string& start, const std::string& stop,
               std::shared_ptr<VNetworkClock> clock = nullptr)
    {
        description.VsetFrameType (frameType);
        description.VsetStartBytes (start);
        // The stop sequence is given as hex text and decoded here, while the start text is passed
        // on as it stands.
        const auto stopBytes = GenericServerDevice::Vhex (stop);
        description.VsetStopBytes (juce::MemoryBlock (stopBytes.data(), stopBytes.size()));
        bool success = false;
        server = std::make_unique<VUDPGenericServer> ("Projector", 0, &description, success);
        ok = success;
        server->VsetClock (std::move (clock));
        server->VaddGenericProtocolListener (&collector);
        server->startThread();
    }
    // The thread must end here: collector is declared after server and so is destroyed before it,
    // and a running thread could still call the listener.
    ~ServerRig()
    {
        server->VstopServer();
        server->stopThread (2000);
    }
    int port() const { return server->VgetBoundPort(); }

    VGenericProtocolDescription description;
    std::unique_ptr<VUDPGenericServer> server;
    GenericServerCollector collector;
    bool ok = false;
};
} // namespace

TEST_F (VUDPGenericServerTest, DatagramsAreCutByTheProtocolsFraming)
{
    using Description = VGenericProtocolDescription;
    // Datagrams and expected messages are hex text, decoded just before sending and comparing.
    struct Case
    {
        const char* what;
        int frameType;
        const char* start;
        const char* stop;
        std::vector<const char*> datagrams;
        std::vector<const char*> expected;
    };
    // With stop 0D, 41 42 0D 0D is cut after the first 0D, and the second 0D forms a message of
    // its own. With 02/03, the 03 ahead of the start byte is dropped. An unfinished 41 42 is
    // discarded, so the next datagram yields 43 0D and not 41 42 43 0D.
    const std::vector<Case> cases = {
        { "IP framing: each datagram whole", Description::V_USE_IP_FRAME, "", "", { "41 42 0D 43", "44" }, { "41 42 0D 43", "44" } },
        { "stop 0D on 41 42 0D 0D", Description::V_STOP_BYTE_ONLY, "", "0D", { "41 42 0D 0D" }, { "41 42 0D", "0D" } },
        { "stop 0D 0A on 41 0D 0A 42 0D 0A", Description::V_STOP_BYTE_ONLY, "", "0D 0A", { "41 0D 0A 42 0D 0A" }, { "41 0D", "0A 42 0D" } },
        { "start-stop 02/03 on 03 02 41 03", Description::V_START_STOP_BYTE, "02", "03", { "03 02 41 03" }, { "02 41 03" } },
        { "stop: a datagram without the stop leaves nothing held", Description::V_STOP_BYTE_ONLY, "", "0D", { "41 42", "43 0D" }, { "43 0D" } },
        { "start-stop: a datagram without the stop leaves nothing held", Description::V_START_STOP_BYTE, "02", "03", { "02 41", "42 03", "02 43 03" }, { "02 43 03" } },
        { "no reader for framing type 3", 3, "02", "03", { "02 41 03" }, {} },
    };

    for (const auto& c : cases)
    {
        // A new server for each case, so no held bytes or messages carry over.
        ServerRig rig (c.frameType, c.start, c.stop);
        ASSERT_TRUE (rig.ok) << c.what;
        for (auto* datagram : c.datagrams)
        {
            // Each datagram on its own pass: the pass running when it was sent and the
            // next one (the latest that can take it) have ended before the next one goes.
            const auto passes = rig.server->VgetPassCount();
            ASSERT_TRUE (GenericServerDevice::VsendDatagram (rig.port(), GenericServerDevice::Vhex (datagram))) << c.what;
            ASSERT_TRUE (VwaitUntil ([&] { return rig.server->VgetPassCount() >= passes + 2; })) << c.what;
        }
        // Bytes held from a datagram come out one message per pass: once the messages
        // expected are in, one more whole pass shows that nothing else follows.
        EXPECT_TRUE (VwaitUntil ([&] { return rig.collector.received().size() >= c.expected.size(); })) << c.what;
        const auto passes = rig.server->VgetPassCount();
        // When no message is expected, the wait above ends at once, and this one gives an unwanted
        // message time to appear.
        ASSERT_TRUE (VwaitUntil ([&] { return rig.server->VgetPassCount() >= passes + 2; })) << c.what;

        std::vector<std::string> expected;
        for (auto* bytes : c.expected)
            expected.push_back (GenericServerDevice::Vhex (bytes));
        EXPECT_EQ (rig.collector.received(), expected) << c.what;
        EXPECT_EQ (rig.server->VgetHeldCount(), 0) << c.what;
        // The origin carries the protocol name and the server's own port, not the sender's address
        // and port.
        for (auto& origin : rig.collector.origins)
            EXPECT_EQ (origin, "1 Projector:" + juce::String (rig.port())) << c.what;
    }
}

TEST_F (VUDPGenericServerTest, MessagesAreTracedUnderTheProtocolName)
{
    // Created before the rig, so it is in place before the server thread runs.
    VTraceRecorder trace;
    ServerRig rig (VGenericProtocolDescription::V_USE_IP_FRAME, "", "");
    ASSERT_TRUE (rig.ok);
    ASSERT_TRUE (GenericServerDevice::VsendDatagram (rig.port(), "HELLO"));
    ASSERT_TRUE (GenericServerDevice::VwaitFor ([&] { return trace.VcountKind (VNetworkTrace::kindReceive) == 1; }, 2000));
    EXPECT_EQ (trace.VgetEntries()[0].address, "Projector");
}

TEST_F (VUDPGenericServerTest, FramingWithoutAReaderStillPausesBetweenPasses)
{
    /** The system's pauses, counted: a loop without a pause would count passes and
        no pauses. */
    struct PauseCounter : public VNetworkClock
    {
        juce::int64 VgetMilliseconds() override   { return VNetworkClock::VgetSystemClock().VgetMilliseconds(); }
        // Counts the request and then really sleeps, so the loop keeps its normal pace.
        void Vsleep (int milliseconds) override
        {
            // The length asked for, not how long the machine took to come back.
            if (milliseconds < 20)
                ++shortPauses;
            ++pauses;
            VNetworkClock::VgetSystemClock().Vsleep (milliseconds);
        }
        // Atomic because the server thread adds to the counters while the test reads them.
        std::atomic<juce::int64> pauses { 0 };
        std::atomic<juce::int64> shortPauses { 0 };
    };
    auto pauses = std::make_shared<PauseCounter>();
    // Framing type 3 has no reader, so no read can slow the loop and the pause has to come from
    // the loop itself.
    ServerRig rig (3, "02", "03", pauses);
    ASSERT_TRUE (rig.ok);
    ASSERT_TRUE (VwaitUntil ([&] { return rig.server->VgetPassCount() >= 5; }));

    // Every pass but the one running asked for a pause of its whole pass time.
    const auto passes = rig.server->VgetPassCount();
    EXPECT_GE (pauses->pauses.load(), (juce::int64) passes - 1) << passes << " passes";
    EXPECT_EQ (pauses->shortPauses.load(), 0);
}
