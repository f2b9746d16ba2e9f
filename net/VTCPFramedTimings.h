#pragma once

#include "net/VNetworkClock.h"

#include <memory>

/**
    The waits of the framed TCP connections and their clients. The defaults are the
    system's; tests shorten them and hand in a clock of their own.
*/
struct VTCPFramedTimings
{
    int connectTimeoutMs = 3000;    ///< connect, and reconnect between write attempts
    int writeWaitMs = 3000;         ///< wait for the socket to become writable, per chunk
    int readStepMs = 10;            ///< one readiness wait while reading; the thread's wait limit
    int threadPauseMs = 50;         ///< the connection thread's pause between reads
    int replyWaitMs = 10000;        ///< a request's wait for its reply without received data
    int refusedTicks = 30;          ///< ticks an address stays refused after a failed connect
    int stopThreadWaitMs = 120000;  ///< stopping a client: the wait for its connection threads, all together
    int stopPassPauseMs = 1000;     ///< stopping a client: the pause between passes
    /** The gaps between start-up messages; null: the system clock. Shared, as every
        connection keeps a copy of the timings. */
    std::shared_ptr<VNetworkClock> clock;

    VNetworkClock& VgetClock() const    { return clock != nullptr ? *clock : VNetworkClock::VgetSystemClock(); }
};
