#pragma once

/** The heartbeat peers of the announcement case, run in a child process of the
    benchmark binary: `pelora_bench --bench-heartbeat-peers <port> <devices> <seconds>`. */
namespace VBenchNetwork
{
    constexpr const char* peersArgument = "--bench-heartbeat-peers";

    /** Sends the heartbeats to the service's UDP port on 127.0.0.1 and returns the
        process's exit code. */
    int VrunHeartbeatPeers (int servicePort, int devices, int seconds);
}
