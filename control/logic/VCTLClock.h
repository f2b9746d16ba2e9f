#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

/**
    The wall clock of the control-logic run time: milliseconds since 1970-01-01 UTC
    as a signed 64-bit count.

    Time-based modules (delays, timers, flicker filters, queues with time-outs) read
    the clock their module holds (`VCTLModuleComponent::VgetClock`) instead of the
    system time, so a test can hand every module a clock it moves by hand and step
    through seconds of logic without sleeping. Every operation may be called from any
    thread.
*/
class VCTLClock
{
public:
    virtual ~VCTLClock() = default;

    /** Milliseconds since 1970-01-01 UTC. */
    virtual int64_t VgetWallClockMilliseconds() = 0;

    /** The clock of the running system, shared by every module that is given no other. */
    static std::shared_ptr<VCTLClock> VgetSystemClock();
};

/** A clock that stands still until it is moved: the seam of the run-time tests. */
class VCTLManualClock : public VCTLClock
{
public:
    explicit VCTLManualClock (int64_t start = 1700000000000) : now (start) {}

    int64_t VgetWallClockMilliseconds() override    { return now.load(); }

    void VsetMilliseconds (int64_t milliseconds)     { now = milliseconds; }
    void Vadvance (int64_t milliseconds)             { now += milliseconds; }

private:
    std::atomic<int64_t> now;
};
