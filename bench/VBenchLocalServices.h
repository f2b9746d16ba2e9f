#pragma once

/** The other sockets of the local services' owner-check case, held in a child process of
    the benchmark binary so that the machine holds them and the product's process does not. */
namespace VBenchLocalServices
{
    /** `pelora_bench --bench-udp-holders <sockets> <server port> <connects a second> <seconds>`:
        opens the sockets on 127.0.0.1, prints "ready <sockets>", sends ConMon Connects
        to the server from them in turn at the rate for the seconds, then prints
        "sent <n> refused <m>" (the answers with status 11 it read back). */
    constexpr const char* holdersArgument = "--bench-udp-holders";
    int VrunUdpHolders (int sockets, int serverPort, int connectsPerSecond, int seconds);

    /** `pelora_bench --bench-udp-flood <idle sockets> <senders> <server port>`: opens the
        idle sockets and the senders on 127.0.0.1, prints "ready <pid>", sends ConMon
        Connects to the server from the senders in turn as fast as it can until SIGTERM
        (or two minutes), reading back the answers, then prints "sent <n> refused <m>
        seconds <s>". */
    constexpr const char* floodArgument = "--bench-udp-flood";
    int VrunUdpFlood (int idleSockets, int senders, int serverPort);
}
