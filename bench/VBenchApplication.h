#pragma once

#include "devices/frame/VDeviceProxyManager.h"

#include <string>

/** The whole application under a flood of announcing devices: the application and the
    devices each run in a child process of the benchmark binary, so that the bench can
    watch the application from outside (threads, memory, processor time), end it with a
    signal and time its end, and so that the devices' work is not counted as its own. */
namespace VBenchApplication
{
    /** The application, as the start-up case starts it but with the real timer and the
        application object's own quit:
        `pelora_bench --bench-application <configuration root> <device control port>`.
        It prints a report line once a second on its standard output (see
        `reportPrefix`) and returns the application's exit code. */
    constexpr const char* applicationArgument = "--bench-application";
    int VrunApplication (int argc, char** argv);

    /** Every report line of the application begins with this word, followed by
        "port <the first-line service's UDP port, 0 until it runs> devices <tiles the
        network view lists> alerts <alerts shown>". */
    constexpr const char* reportPrefix = "bench-application";

    /** The devices of the application cases:
        `pelora_bench --bench-application-peers <kind> <service port> <devices> <control
        port> <update port> <lifetime s>`, kind one of "silent", "hostile", "answering"
        (for "hostile", `devices` is the heartbeats a second). They print a line with
        `peersReadyWord` once their sockets are bound, then announce until SIGTERM or
        the lifetime's end, and print what they did. */
    constexpr const char* peersArgument = "--bench-application-peers";
    constexpr const char* peersReadyWord = "ready";
    int VrunPeers (const std::string& kind, int servicePort, int devices, int controlPort, int updatePort,
                   int lifetimeSeconds);

    // The targets of the cases.
    constexpr double cpuTargetPercent = 10;       ///< of one core, silent and hostile devices
    constexpr int threadsAboveIdleTarget = 40;    ///< above the count with no device
    constexpr int threadsPerAnsweringDevice = 2;  ///< its control and update connections
    constexpr double residentTargetMB = 500;
    constexpr double growthTargetPercent = 5;     ///< resident memory over the last 60 s
    constexpr double quitTargetMs = 5000;
    /** The most devices known only from their heartbeats that "Devices.xml" may hold
        (none of the silent or hostile devices ever answers): the application's cap. */
    constexpr int heardOnlyDevicesCap = VDeviceProxyManager::defaultHeardOnlyCap;
}
