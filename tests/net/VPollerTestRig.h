#pragma once

#include "VNetTestSupport.h"

#include "core/VAddressUtil.h"
#include "net/VTCPMarwenRequestPoller.h"
#include "peers/VSimulatedMarwenDevice.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

/** The request poller's tests' rig: the frames a unit is asked and answers with, and a
    poller on a clock the test moves. */
namespace VPollerTesting
{
using Added = VTCPMarwenRequestPoller::Added;

inline const std::string pollerRequest = VSimulatedMarwenDevice::Vframe ("DevInfo", VSimulatedMarwenDevice::Vtext ("/Int/SrcMac", "0A-0B-0C-0D-0E-0F"));
inline const std::string pollerOkReply = VSimulatedMarwenDevice::Vframe ("Ok", VSimulatedMarwenDevice::Vtext ("/Sys/Ip", "127.0.0.1"));
inline const std::string pollerBusyReply = VSimulatedMarwenDevice::Vframe ("Error", "/Int/Error:10");

/** A poller on a clock the test moves, recording each request's end in order: the
    address, then the reply or "none" (an answer counts when a reply came), or
    "dropped". */
struct PollerRig
{
    explicit PollerRig (int inFlight = 256, int waiting = 256, int replyBytes = 64 * 1024)
    {
        VTCPMarwenRequestPoller::Options options;
        options.threadName = "Test Info Poll";
        options.maximumInFlight = inFlight;
        options.maximumWaiting = waiting;
        options.maximumReplyBytes = replyBytes;
        options.timings.clock = clock;
        poller = std::make_unique<VTCPMarwenRequestPoller> (options);
    }

    /** A request of the address and port, asked by the device's own heartbeat (its
        sender the address) unless another sender is given. */
    Added ask (const juce::String& ip, int port, std::function<bool (const uint8_t*, int)> finish = {}, uint64_t confirmedID = 0)
    {
        VTCPMarwenRequestPoller::Request r;
        r.deviceID = confirmedID != 0 ? (juce::int64) confirmedID : 42;
        r.confirmed = confirmedID != 0;
        r.ipAddress = ip;
        r.port = port;
        r.sender = VUtility::VgetIPAddressValue (ip);
        r.message = VbytesOf (pollerRequest);
        const auto name = (ip + ":" + juce::String (port)).toStdString();
        r.finish = [this, name, finish] (const uint8_t* reply, int length)
        {
            add (name + " " + (reply != nullptr ? std::string (reinterpret_cast<const char*> (reply), (size_t) length) : "none"), true);
            return finish ? finish (reply, length) : reply != nullptr;
        };
        r.dropped = [this, name] { add (name + " dropped"); };
        return poller->Vadd (std::move (r));
    }

    void add (const std::string& line, bool exchange = false)
    {
        const juce::ScopedLock sl (lock);
        ended.push_back (line);
        exchanges += exchange ? 1 : 0;
    }
    std::vector<std::string> get() const
    {
        const juce::ScopedLock sl (lock);
        return ended;
    }
    /** `count` ends recorded, and the poller done with every exchange among them: it
        books an exchange's outcome (its back-off, a refusal) after the handler that
        records the end has run, so a test that read those on the end alone could read
        them a moment early. */
    bool waitEnded (size_t count) const
    {
        return VwaitUntil ([&]
        {
            size_t recorded = 0, ofExchanges = 0;
            {
                const juce::ScopedLock sl (lock);
                recorded = ended.size();
                ofExchanges = exchanges;
            }
            const auto counts = poller->VgetCounts();
            return recorded >= count && counts.asked - counts.inFlight >= (juce::int64) ofExchanges;
        });
    }

    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock>();
    std::unique_ptr<VTCPMarwenRequestPoller> poller;
    mutable juce::CriticalSection lock;
    std::vector<std::string> ended;
    size_t exchanges = 0;   ///< ends of exchanges begun (not of requests dropped while waiting)
};
} // namespace VPollerTesting
