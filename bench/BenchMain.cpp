// The benchmark runner: the JUCE message manager for the run, a private data folder,
// the built-in definition libraries loaded, every case run, then one line per ratio.
// With the argument of a child process's role it plays that role instead.
#include "app/VAllKinds.h"
#include "bench/VBenchApplication.h"
#include "bench/VBenchDesigns.h"
#include "bench/VBenchLocalServices.h"
#include "bench/VBenchNetwork.h"
#include "bench/VBenchRatios.h"

#include "support/VTestEnvironment.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdlib>

// Picks this process's part from its first argument together with the exact argument count. A
// matching role returns its function's result as the exit code before the kinds are registered,
// the private home is set up or the benchmark library reads the arguments. A role word with
// another count matches no branch and falls through to the benchmark run.
int main (int argc, char** argv)
{
    // The application of the application cases, with the signal handling a desktop
    // session gives it.
    if (argc >= 4 && juce::String (argv[1]) == VBenchApplication::applicationArgument)
        return VBenchApplication::VrunApplication (argc, argv);
    // From here a write to a pipe or socket whose reader has gone fails with EPIPE instead of
    // ending the process, so `VBenchChild::Vwrite` can return false for a child that died. The
    // application role has returned above and keeps the signal as it was started with.
    std::signal (SIGPIPE, SIG_IGN);
    if (argc == 8 && juce::String (argv[1]) == VBenchApplication::peersArgument)
        return VBenchApplication::VrunPeers (argv[2], atoi (argv[3]), atoi (argv[4]), atoi (argv[5]), atoi (argv[6]),
                                             atoi (argv[7]));
    // The ID is read in base 16, as the cases write it with "%llx"; the name is the optional
    // eighth entry of argv.
    if ((argc == 7 || argc == 8) && juce::String (argv[1]) == VBenchApplication::unitArgument)
        return VBenchApplication::VrunUnit (argv[2], argv[3], std::strtoull (argv[4], nullptr, 16), atoi (argv[5]),
                                            atoi (argv[6]), argc == 8 ? argv[7] : "Real unit");
    if (argc == 6 && juce::String (argv[1]) == VBenchApplication::siteArgument)
        return VBenchApplication::VrunSiteUnits (atoi (argv[2]), atoi (argv[3]), atoi (argv[4]), atoi (argv[5]));
    if (argc == 5 && juce::String (argv[1]) == VBenchNetwork::peersArgument)
        return VBenchNetwork::VrunHeartbeatPeers (atoi (argv[2]), atoi (argv[3]), atoi (argv[4]));
    if (argc == 4 && juce::String (argv[1]) == VBenchNetwork::uploadPeerArgument)
        return VBenchNetwork::VrunUploadPeer (argv[2], atoi (argv[3]));
    if (argc == 4 && juce::String (argv[1]) == VBenchNetwork::plainReaderArgument)
        return VBenchNetwork::VrunPlainReader (argv[2], atoi (argv[3]));
    if (argc == 6 && juce::String (argv[1]) == VBenchLocalServices::holdersArgument)
        return VBenchLocalServices::VrunUdpHolders (atoi (argv[2]), atoi (argv[3]), atoi (argv[4]), atoi (argv[5]));
    if (argc == 5 && juce::String (argv[1]) == VBenchLocalServices::floodArgument)
        return VBenchLocalServices::VrunUdpFlood (atoi (argv[2]), atoi (argv[3]), atoi (argv[4]));
    VregisterAllKinds();
    VTestEnvironment::VusePrivateHome();
    benchmark::Initialize (&argc, argv);
    int result = 0;
    {
        // The inner block ends JUCE before the private home is removed below.
        juce::ScopedJuceInitialiser_GUI juce;
        if (! VBenchDesigns::VloadBuiltInLibraries())
        {
            std::fprintf (stderr, "the built-in definition libraries did not load\n");
            // Recorded rather than returned, so that the shutdown and the removal of the private
            // home still run.
            result = 1;
        }
        else
        {
            VBenchRatios reporter;
            benchmark::RunSpecifiedBenchmarks (&reporter);
            reporter.VprintRatios();
            VBenchDesigns::VremoveScratchFolder();
        }
        benchmark::Shutdown();
    }
    VTestEnvironment::VremovePrivateHome();
    return result;
}
