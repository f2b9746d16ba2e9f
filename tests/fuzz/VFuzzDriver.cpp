// The libFuzzer entry of one fuzz binary: it is linked with exactly one target file
// and calls the target that file registers. Before the first input the process gets
// the same surroundings as the test suite: HOME and XDG_CONFIG_HOME point at a
// private folder below the temporary folder (removed at a normal exit; fuzz.sh points
// TMPDIR into its build folder), every creatable kind is registered and JUCE is
// initialised, once. libFuzzer ends the process with exit(), never returning to a scope
// of ours, so JUCE is shut down, once, by an exit handler that runs before JUCE's own
// static objects are destroyed.
#include "app/VAllKinds.h"
#include "fuzz/VFuzzTarget.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
struct Surroundings
{
    Surroundings()
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("pelora_fuzz_home", {}, false);
        home.getChildFile (".config").createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }

    ~Surroundings() { home.deleteRecursively(); }

    juce::File home;
    juce::ScopedJuceInitialiser_GUI juce;
};

std::unique_ptr<Surroundings> surroundings;
VFuzzTargets::EntryPoint entry = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const auto& targets = VFuzzTargets::VgetTargets();
    if (targets.size() != 1)
    {
        std::fprintf (stderr, "a fuzz binary links exactly one target, this one has %d\n", (int) targets.size());
        std::abort();
    }
    entry = targets.front().entry;
    VregisterAllKinds();
    surroundings = std::make_unique<Surroundings>();

    // Ending JUCE empties its list of objects deleted at shut-down, a function-local
    // static made when the first such object is (a timer thread, during some input).
    // Left to the static destructors, the surroundings would end after that list is
    // gone and free its storage a second time. So the list is made now, and the
    // surroundings end in an exit handler registered after it, which runs first.
    struct ListProbe : juce::DeletedAtShutdown
    {
    };
    delete new ListProbe();
    std::atexit ([] { surroundings.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    try
    {
        const int result = entry (data, size);
        VFuzzTargets::VendInputWorkers();
        return result;
    }
    catch (const VFuzzTargets::InvariantFailure& e)
    {
        std::fprintf (stderr, "==fuzz== invariant broken: %s\n", e.what());
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "==fuzz== exception escaped: %s\n", e.what());
    }
    catch (...)
    {
        std::fprintf (stderr, "==fuzz== unknown exception escaped\n");
    }
    // A crash is what libFuzzer keeps as a finding.
    std::abort();
}
