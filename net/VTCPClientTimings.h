#pragma once

#include "net/VNetworkClock.h"

#include <memory>

/**
    The waits and limits of the plain TCP client. The defaults are the system's;
    tests shorten them and hand in a clock of their own.
*/
struct VTCPClientTimings
{
    int connectTimeoutMs = 3000;    ///< connect, and reconnect between write attempts
    int writeWaitMs = 3000;         ///< wait for the socket to become writable, per chunk
    int replyLimitMs = 55000;       ///< reply wait from the request on, read on `clock`
    int stepMs = 20;                ///< one readiness wait while reading a reply
    int refusedTicks = 30;          ///< ticks an address stays refused after a failed connect
    /** Null: the system clock. */
    std::shared_ptr<VNetworkClock> clock;

    VNetworkClock& VgetClock() const    { return clock != nullptr ? *clock : VNetworkClock::VgetSystemClock(); }
};
