#pragma once

#include "net/VNetworkClock.h"

#include <memory>

/**
    The waits and limits of the first-line TCP transport. The defaults are the
    system's; tests shorten them and hand in a clock of their own.
*/
struct VTCPMarwenTimings
{
    int connectTimeoutMs = 3000;        ///< connect, and reconnect after a dropped socket
    int writeWaitMs = 3000;             ///< wait for the socket to become writable, per write
    int replyIdleLimitMs = 55000;       ///< reply wait without received data (client requests)
    /** A reply's whole wait, however its bytes trickle: the largest message accepted
        (`maximumMessageSize`) at 1 Mbit/s, so that no reply a unit sends on a working
        network reaches it while a peer that drips holds the connection no longer. */
    int replyWholeLimitMs = 300000;
    int periodicIntervalMs = 5000;      ///< the periodic (KeepAlive) message
    int periodicReplyIdleMs = 3000;     ///< reply wait for the periodic message
    int busyRetryDelayMs = 5000;        ///< pause before repeating a request the device was busy for
    int refusedTicks = 30;              ///< ticks an address stays refused after a failed connect
    int stepMs = 20;                    ///< one readiness wait while reading
    int maximumMessageSize = 32 * 1024 * 1024; ///< bytes a message may reach without its end byte
    /** Null: the system clock. Shared, because a connection's thread reads it until
        the clean-up manager has stopped the thread, which may be after the owner of
        the timings is gone. */
    std::shared_ptr<VNetworkClock> clock;

    VNetworkClock& VgetClock() const    { return clock != nullptr ? *clock : VNetworkClock::VgetSystemClock(); }
};
