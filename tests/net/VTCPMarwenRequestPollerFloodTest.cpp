#include "VNetTestSupport.h"
#include "VPollerTestRig.h"

#include "core/VAddressUtil.h"
#include "core/VOpenFileLimit.h"
#include "net/VTCPMarwenRequestPoller.h"
#include "peers/VSimulatedMarwenDevice.h"

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// The poller under a flood of keys, beside the poller's own tests (which share its rig).
namespace pollerFlood
{
using MarwenDevice = VSimulatedMarwenDevice;
using VTCPMarwenRequestPollerFloodTest = VNetworkTest;
using Added = VTCPMarwenRequestPoller::Added;

using VPollerTesting::PollerRig;
using VPollerTesting::pollerOkReply;
using VPollerTesting::pollerRequest;

// Forged heartbeats from LAN senders name 20,000 addresses and ports, more than the
// poller keeps records of, each named again every 2 s, faster than the first back-off
// step; none answers (each exchange ends as it begins: the address is no address).
// Whatever the number of keys, the exchanges they cause in a stretch stay within the
// records' bound, twice that a first step, and what can wait or run. A new unit
// announcing from an address of its own meanwhile, among a few senders' keys, is
// asked at once and answers; among lone senders nothing tells it from them, and only
// the bound is checked. A confirmed unit back at an address and port where a stranger
// failed meanwhile is asked at once there: its record is its own.
TEST_F (VTCPMarwenRequestPollerFloodTest, AFloodOfKeysCostsWhatTheRecordsHoldAndANewUnitIsStillAsked)
{
    struct Row
    {
        const char* name;
        int senders;
        bool unit;
    };
    constexpr int keys = 20000, rounds = 6, roundMs = 2000;
    const VTCPMarwenRequestPoller::Options defaults;
    for (const auto row : { Row { "20 senders of 1,000 keys", 20, true }, Row { "20,000 lone senders", keys, false } })
    {
        SCOPED_TRACE (row.name);
        // The unit serves for the whole row (it stops when it goes): its default
        // lifetime, a minute, ran out on a loaded machine before the row's last asks.
        MarwenDevice unit ("127.0.0.1", 30 * 60 * 1000);
        ASSERT_TRUE (unit.Vlisten());
        unit.VsetResponse ("DevInfo", { MarwenDevice::Action::reply, pollerOkReply, 0, 0 });
        PollerRig rig;
        const auto request = [&] (juce::int64 id, const juce::String& ip, int port, uint32_t sender, bool record,
                                  bool confirmed = false, bool answers = true)
        {
            VTCPMarwenRequestPoller::Request r;
            r.deviceID = id;
            r.confirmed = confirmed;
            r.ipAddress = ip;
            r.port = port;
            r.sender = sender;
            r.message = VbytesOf (pollerRequest);
            const auto name = (ip + ":" + juce::String (port)).toStdString();
            r.finish = [&rig, name, record, answers] (const uint8_t* reply, int length)
            {
                if (record)
                    rig.add (name + " " + (reply != nullptr ? std::string (reinterpret_cast<const char*> (reply), (size_t) length) : "none"), true);
                // A stranger is not the unit that answers there.
                return answers && reply != nullptr;
            };
            for (;;)
            {
                auto copy = r;
                const auto added = rig.poller->Vadd (std::move (copy));
                if (added != Added::full)
                    return added;
                // Every waiting place is taken: the flood comes as fast as it is taken.
                if (! VwaitUntil ([&] { return rig.poller->VgetCounts().waiting == 0; }))
                    return added;
            }
        };
        const auto drained = [&]
        {
            return VwaitUntil ([&]
                               {
                                   const auto counts = rig.poller->VgetCounts();
                                   return counts.waiting == 0 && counts.inFlight == 0;
                               });
        };

        const juce::String unitLine = juce::String ("127.0.0.1:") + juce::String (unit.VgetPort()) + " " + pollerOkReply.c_str();
        const uint32_t unitSender = 0x0a630063;   // 10.99.0.99, none of the flood's
        juce::int64 unitAskedAt = -1, unitAnsweredAt = -1;
        for (int round = 0; round < rounds; ++round)
        {
            for (int n = 0; n < keys; ++n)
            {
                const auto sender = row.senders == keys ? 0x0a000001u + (uint32_t) n : 0x0a630002u + (uint32_t) (n % row.senders);
                request (1000 + n, "127.9." + juce::String (n / 1000) + ".300", 20000 + n % 1000, sender, false);
            }
            ASSERT_TRUE (drained()) << "round " << round;
            if (row.unit && round >= 3 && unitAnsweredAt < 0)
            {
                if (unitAskedAt < 0)
                    unitAskedAt = rig.clock->VgetMilliseconds();
                request (7, "127.0.0.1", unit.VgetPort(), unitSender, true);
                ASSERT_TRUE (drained()) << "round " << round;
                for (const auto& line : rig.get())
                    if (juce::String (line) == unitLine)
                        unitAnsweredAt = rig.clock->VgetMilliseconds();
            }
            rig.clock->Vadvance (roundMs);
        }

        if (row.unit)
        {
            // A stranger named at the unit's address is answered by the unit, which is
            // not it: the address and port back off for strangers.
            const auto ended = rig.get().size();
            ASSERT_EQ (request (9, "127.0.0.1", unit.VgetPort(), 0x0a630064, true, false, false), Added::queued);
            ASSERT_TRUE (rig.waitEnded (ended + 1));
            EXPECT_EQ (rig.poller->VwouldTake ("127.0.0.1", unit.VgetPort(), unitSender), Added::backingOff);
            ASSERT_EQ (request (7, "127.0.0.1", unit.VgetPort(), unitSender, true, true), Added::queued);
            ASSERT_TRUE (rig.waitEnded (ended + 2));
            EXPECT_EQ (juce::String (rig.get().back()), unitLine);
        }

        // A count of exchanges over a stretch of the poller's clock, which only this
        // test moves (each round waits for the requests it made to end): no bound on
        // how long the machine takes.
        const auto asked = rig.poller->VgetCounts().asked;
        const juce::int64 stretchMs = (juce::int64) rounds * roundMs;
        const juce::int64 bound = defaults.maximumAddresses + 2 * (juce::int64) defaults.maximumAddresses * stretchMs / defaults.firstBackOffMs
                                  + defaults.maximumInFlight + defaults.maximumWaiting;
        EXPECT_LE (asked, bound) << asked * 1000 / stretchMs << " exchanges a second over " << stretchMs << " ms";
        EXPECT_LE (rig.poller->VgetCounts().addresses, defaults.maximumAddresses);
        if (row.unit)
        {
            ASSERT_GE (unitAskedAt, 0);
            EXPECT_GE (unitAnsweredAt, 0) << "the unit was never asked";
            if (unitAnsweredAt >= 0)
                EXPECT_LE (unitAnsweredAt - unitAskedAt, 60000);
            EXPECT_EQ (unit.VcountReceived ("DevInfo"), 3);
        }
    }
}
} // namespace pollerFlood
