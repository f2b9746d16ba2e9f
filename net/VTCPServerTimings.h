#pragma once

#include "net/VNetworkClock.h"

#include <memory>

/**
    The waits and limits of a TCP server and its processors. The defaults are the
    system's; tests shorten them and hand in a clock of their own.
*/
struct VTCPServerTimings
{
    int listenAttempts = 3;             ///< tries to listen on the port
    int listenRetryPauseMs = 1000;      ///< pause after a failed try (through the clock)
    int stepMs = 20;                    ///< a processor's look at its stop while it waits, when the system gave it no event descriptor
    int writeWaitMs = 3000;             ///< wait for the socket to become writable, per chunk
    int processorStopWaitMs = 120000;   ///< `VstopServer`: the wait for the processor threads, all together
    int acceptStepMs = 500;             ///< the accept loop checks its stop flag at least this often
    /** Bytes a processor's receive buffer may reach: a frame that declares more, or a
        delimited message without its end byte beyond it, closes the connection. Above
        the largest package the services send. */
    int maximumMessageSize = 40000000;
    /** Null: the system clock. Shared, as every processor keeps a copy of the timings. */
    std::shared_ptr<VNetworkClock> clock;

    VNetworkClock& VgetClock() const    { return clock != nullptr ? *clock : VNetworkClock::VgetSystemClock(); }
};
