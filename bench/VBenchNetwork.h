#pragma once

/** The peers of the network cases, each run in a child process of the benchmark
    binary so that their work is not counted as the product's. */
namespace VBenchNetwork
{
    /** The heartbeat peers of the announcement case:
        `pelora_bench --bench-heartbeat-peers <port> <devices> <seconds>`. */
    constexpr const char* peersArgument = "--bench-heartbeat-peers";

    /** Sends the heartbeats to the service's UDP port on 127.0.0.1 and returns the
        process's exit code. */
    int VrunHeartbeatPeers (int servicePort, int devices, int seconds);

    /** The simulated device of the upload case, as a child process:
        `pelora_bench --bench-upload-peer <address> <seconds>`. */
    constexpr const char* uploadPeerArgument = "--bench-upload-peer";
    constexpr const char* uploadPeerMac = "00-11-22-33-44-55";
    int VrunUploadPeer (const char* address, int seconds);

    /** The plain reader of the raw loopback copy, as a child process:
        `pelora_bench --bench-plain-reader <address> <seconds>`. */
    constexpr const char* plainReaderArgument = "--bench-plain-reader";
    int VrunPlainReader (const char* address, int seconds);
}
