#pragma once

#include "devices/frame/VDeviceProxyManager.h"

#include <cstdint>
#include <string>
#include <vector>

/** The whole application under a flood of announcing devices: the application and the
    devices each run in a child process of the benchmark binary, so that the bench can
    watch the application from outside (threads, memory, processor time), end it with a
    signal and time its end, and so that the devices' work is not counted as its own. */
namespace VBenchApplication
{
    /** The application, as the start-up case starts it but with the real timer and the
        application object's own quit:
        `pelora_bench --bench-application <configuration root> <device control port>
        [<option>=<value> ...]`. The options point the second line and the serial
        bridge at a real unit of the bench (see `ApplicationOptions`). It prints a report
        line once a second on its standard output (see `reportPrefix`) and returns the
        application's exit code. */
    constexpr const char* applicationArgument = "--bench-application";
    int VrunApplication (int argc, char** argv);

    /** Every report line of the application begins with this word, followed by
        "port <the first-line service's UDP port, 0 until it runs> devices <tiles the
        network view lists> alerts <alerts shown> boreline <the second-line service's
        announcement port> adapters <the serial-bridge service's port> watched <the
        monotonic time in ms at which the watched device's tile was first seen, 0 while
        none> online <1 while the watched device is online> complete <the monotonic time in
        ms at which the view first listed the awaited tiles, 0 before> removing <1 while a
        removal of all offline devices runs> address <the watched tile's device address,
        "-" while none> name <its device name, spaces as "_", "-" while none> conflict <the
        other address of its ID conflict while the tile shows the conflict label, "-"
        otherwise> changed <the monotonic time in ms at which its address, name or online
        state last changed, 0 before the tile showed>"; a line goes at once when one of
        those or the conflict changes. A line "remove" on its standard input
        starts "Remove All Offline Devices", answered "Yes"; a line "rewrite" marks the
        device list changed and, once its gap allows, times the write's work on the
        message thread (its copy taken and handed to the file thread), reported as the
        line "<prefix> rewrite <ms>". */
    constexpr const char* reportPrefix = "bench-application";

    /** The devices of the application cases:
        `pelora_bench --bench-application-peers <kind> <service port> <devices> <control
        port> <update port> <lifetime s>`, kind one of
        - "silent": devices announcing once a second, each from an address of its own,
          a listener on the control port that never accepts;
        - "hostile": one socket announcing `devices` new first-line devices a second,
          all claiming one address whose listener never accepts;
        - "hanging": the same, the listener's backlog filled first, so that every
          connect to it hangs;
        - "answering": devices that answer the device-information request and keep
          their connections; "answeringhosts": the same, 64 on each address, each
          device on control and update ports of its own; "stalling": the same, one on
          each address, whose ports stop accepting after its first answer (their
          smallest backlog taken), so that every later connect to them hangs;
        - "mute": devices that accept their connections and never answer;
        - "drip": devices on one address, each listening on a port of its own, that
          accept the device-information request's connection and send its reply one
          byte every 4 s, never a whole one; "dripspread": the same, each device on an
          address of its own; "dripcycle": one host sending `devices` heartbeats a
          second, each naming an address never named before, where one listener on every
          loopback address takes each request's connection and drips its reply so;
        - "secondanswering": second-line DSP units, 64 on each address, sending their
          heartbeat once a second and their record at each device-information request
          heard on `update port` of `secondLineHearingAddress` (where the application's
          second-line broadcasts are sent), a DSP unit on each address answering every
          request on `control port` (the application's second-line device port);
        - "records": one socket sending `devices` second-line device-information records
          of new devices a second, whose address refuses TCP (`service port`: the
          second-line announcement port);
        - "adapters": 64 sender addresses announcing `devices` new serial adapters a
          second in all (`service port`: the serial-bridge service's).
        They print a line with `peersReadyWord` once their sockets are bound, a line
        beginning with `peersProgressWord` every 10 s, then announce until SIGTERM or the
        lifetime's end, and print what they did. */
    /** Where the "secondanswering" units hear the application's broadcasts. */
    constexpr const char* secondLineHearingAddress = "127.0.9.5";
    constexpr const char* peersArgument = "--bench-application-peers";
    constexpr const char* peersReadyWord = "ready";
    /** "application peers: at <monotonic ms> sent <datagrams> keepalives <answered on
        the control connections> updatekeepalives <received on the update connections>
        closed <connections the application closed> open <control connections open>". */
    constexpr const char* peersProgressWord = "application peers: at";
    int VrunPeers (const std::string& kind, int servicePort, int devices, int controlPort, int updatePort,
                   int lifetimeSeconds);

    /** One real unit among the flood, in a process of its own:
        `pelora_bench --bench-application-unit <family> <address> <device ID, hex>
        <first-line control port> <lifetime s> [<name>]`, family "first", "second" or
        "serial"; a first-line unit answers with the name ("Real unit" without one).
        It binds its sockets and prints `unitReadyWord` with the ports the application
        is to be given ("udp <its datagram port> tcp <its request port>"), then waits
        for a line "start <the family service's port>" on its standard input. From then
        on it announces as a unit of its family does and answers what the application
        asks; it prints "application unit: announced <monotonic ms>" at its first
        announcement, "application unit: asked <monotonic ms>" when the application
        first asks it for its information (the first line's request, the second line's
        broadcast after its first heartbeat), a progress line every 10 s and one at its
        end, after SIGTERM or its lifetime. */
    constexpr const char* unitArgument = "--bench-application-unit";
    constexpr const char* unitReadyWord = "application unit: ready";
    int VrunUnit (const std::string& family, const std::string& address, uint64_t deviceID, int controlPort,
                  int lifetimeSeconds, const std::string& name);

    /** The first-line DSP units of a site going online, in a process of their own:
        `pelora_bench --bench-application-site <units> <first-line service port> <control
        port> <lifetime s>`: unit `i` (`siteUnitID`, `siteUnitAddress`) listens on the
        control port of its own address, announces once a second and answers the design
        load's requests as the tests' simulated unit does. It prints a line with
        `peersReadyWord` once every unit listens, and "site units: loads <units that
        took a netlist> commands <messages received>" at its end (SIGTERM or its lifetime).

        An application started with "site=<units>" waits until it holds every one of
        them, then makes a project of as many first-line DSP units (each with a small
        design, `siteModulesEach` modules wired), maps unit `i` to the `i`-th, saves it,
        opens it again as a file and takes it online from its panel, the go-online
        dialog passed by its result. It reports on lines "<reportPrefix> site <event>
        <monotonic ms> ...": "held" (every unit online), "project" (the project open
        again), "asked" (the online button pressed) with "dialog <ms>" (the dialog
        shown, after the compile), "loaded" (the cover gone and every unit in step)
        or "failed <why>", and once a second "state synced <units in step> online <the
        panel online> cover <shown> silence <the message thread's longest silence, ms,
        since the button>". */
    /** The device ID of the `index`-th "answering" device (its MAC, 02-00-... and the index). */
    inline uint64_t answeringUnitID (int index) { return 0x020000000000ULL + (uint64_t) index; }
    /** Its address: 250 devices on each of 127.0.10.x, 127.0.11.x, ... */
    inline std::string answeringUnitAddress (int index)
    {
        return "127.0." + std::to_string (10 + index / 250) + "." + std::to_string (2 + index % 250);
    }

    constexpr const char* siteArgument = "--bench-application-site";
    constexpr int siteModulesEach = 6;
    inline uint64_t siteUnitID (int index) { return 0x025E00000000ULL + (uint64_t) index; }
    inline std::string siteUnitAddress (int index)
    {
        return "127.0." + std::to_string (30 + index / 250) + "." + std::to_string (2 + index % 250);
    }
    constexpr int mostSiteUnits = 1000;
    int VrunSiteUnits (int units, int servicePort, int controlPort, int lifetimeSeconds);

    /** Where the application sends what a real unit is to hear, and the device watched
        for its tile; `name=value` arguments after the control port. */
    struct ApplicationOptions
    {
        std::string borelineAddress;   ///< "boreline-to": the second line's broadcasts go here
        int borelinePort = 0;          ///< ... to this port (0: the bench's sink, as before)
        int borelineDevicePort = 0;    ///< "boreline-device-port": the second line's TCP requests (0: the default)
        std::string adapterAddress;    ///< "adapters-to": the serial bridge's discovery goes here
        int adapterPort = 0;           ///< ... to this port (0: the bench's sink, as before)
        uint64_t watchedDevice = 0;    ///< "watch": the device whose tile is reported
        int expectedTiles = 0;         ///< "expect": the tile count whose first showing is reported
        /** "held": the count of tiles whose devices are online whose first reaching is
            reported ("held <ms>" at the end of the report line); counted until then. */
        int heldTiles = 0;
        /** "site": the site road (see `siteArgument`) over this many site units. */
        int siteUnits = 0;

        std::vector<std::string> VtoArguments() const;
        static ApplicationOptions VfromArguments (int argc, char** argv, int first);
    };

    /** Monotonic milliseconds, the same clock in every process of the bench. */
    double VmonotonicMs();

    // The targets of the cases.
    constexpr double cpuTargetPercent = 10;       ///< of one core, silent and hostile devices; 1,000 answering units
    constexpr double cpuTargetPercentPerThousandAnswering = 10;   ///< answering units: 10 % per 1,000
    constexpr int threadsAboveIdleTarget = 40;    ///< above the count with no device
    constexpr int threadsPerAnsweringDevice = 2;  ///< its control and update connections
    constexpr double residentTargetMB = 500;
    constexpr double growthTargetPercent = 5;     ///< resident memory over the last 60 s
    constexpr double quitTargetMs = 5000;
    constexpr double secondLineAnsweringTargetPercent = 20;   ///< of one core, 2,048 answering second-line units
    constexpr int secondLineAnsweredTotal = VProxyAdmission::defaultAnsweredTotal;  ///< the answered devices a family holds: each asked
    constexpr double quitGrowthTarget = 1.5;      ///< the quit at 2,000 answering units against 1,000
    constexpr double rememberedResidentTargetMB = 200;  ///< 5,000 remembered devices, none online
    constexpr double rememberedShownTargetSeconds = 5;  ///< from the start to the view listing them all
    /** 5,000 remembered units of which 1,000 answer: over the last 60 s, once held. */
    constexpr double rememberedAnsweringCpuTargetPercent = 10;
    /** A site going online: the message thread's longest silence (the compile runs on it). */
    constexpr double siteSilenceTargetSeconds = 1;
    /** ... and the most the site's load may take above twice one unit's and the compile. */
    constexpr double siteSlackSeconds = 0.2;
    constexpr double removedResidentTarget = 1.5;       ///< after their removal, against an empty list's start
    constexpr double askedTargetSeconds = 10;     ///< from the real unit's first announcement
    /** Among one host's heartbeats each naming a new address that drips its reply. */
    constexpr double cyclingDripAskedTargetSeconds = 20;
    constexpr double listedTargetSeconds = 15;
    /** From a held unit switched on again, among answering units past the total, to its place back. */
    constexpr double realUnitBackTargetSeconds = 20;
    /** The first line's offline time with the default settings (its countdown of 10 s,
        the offline tolerance of 3 s and the tick that finds it out): a unit away and
        back while an impostor answers for its ID is to have its tile and its entry back
        at its address within it. */
    constexpr double firstLineOfflineSeconds = 14;
    /** A held unit given a new address while the application runs, heard there 2 s after
        its last heartbeat at its old one: connected there within this of its first
        heartbeat there. */
    constexpr double readdressTargetSeconds = 5;
    /** The most devices known only from their heartbeats that "Devices.xml" may hold
        (none of the silent or hostile devices ever answers): the application's cap. */
    constexpr int heardOnlyDevicesCap = VProxyAdmission::defaultHeardOnlyCap;
    /** The most answered devices of one family the application holds (none bound by a project). */
    constexpr int answeredDevicesTotal = VProxyAdmission::defaultAnsweredTotal;
}
