// The benchmark runner: the JUCE message manager for the run, a private data folder,
// the built-in definition libraries loaded, every case run, then one line per ratio.
#include "app/VAllKinds.h"
#include "bench/VBenchDesigns.h"
#include "bench/VBenchLocalServices.h"
#include "bench/VBenchNetwork.h"
#include "bench/VBenchRatios.h"

#include "support/VTestEnvironment.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdlib>

int main (int argc, char** argv)
{
    std::signal (SIGPIPE, SIG_IGN);
    if (argc == 5 && juce::String (argv[1]) == VBenchNetwork::peersArgument)
        return VBenchNetwork::VrunHeartbeatPeers (atoi (argv[2]), atoi (argv[3]), atoi (argv[4]));
    if (argc == 4 && juce::String (argv[1]) == VBenchNetwork::uploadPeerArgument)
        return VBenchNetwork::VrunUploadPeer (argv[2], atoi (argv[3]));
    if (argc == 4 && juce::String (argv[1]) == VBenchNetwork::plainReaderArgument)
        return VBenchNetwork::VrunPlainReader (argv[2], atoi (argv[3]));
    if (argc == 6 && juce::String (argv[1]) == VBenchLocalServices::holdersArgument)
        return VBenchLocalServices::VrunUdpHolders (atoi (argv[2]), atoi (argv[3]), atoi (argv[4]), atoi (argv[5]));
    VregisterAllKinds();
    VTestEnvironment::VusePrivateHome();
    benchmark::Initialize (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        if (! VBenchDesigns::VloadBuiltInLibraries())
        {
            std::fprintf (stderr, "the built-in definition libraries did not load\n");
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
