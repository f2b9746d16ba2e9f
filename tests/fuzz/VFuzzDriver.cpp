// The libFuzzer entry of one fuzz binary: it is linked with exactly one target file
// and calls the target that file registers. Before the first input the process gets
// the same surroundings as the test suite: HOME and XDG_CONFIG_HOME point at a
// private folder below the temporary folder (removed at a normal exit; fuzz.sh points
// TMPDIR into its build folder) and JUCE is initialised, once. libFuzzer ends the
// process with exit(), never returning to a scope of ours, so JUCE is shut down, once,
// by an exit handler that runs before JUCE's own static objects are destroyed.
#include "fuzz/VFuzzTarget.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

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

// Owned by hand, not by a static smart pointer: a static destroyed at exit would shut
// JUCE down after the list of objects JUCE deletes at shut-down was itself destroyed
// (it is a static created on first use, so it goes first), and free them twice.
Surroundings* surroundings = nullptr;
VFuzzTargets::EntryPoint entry = nullptr;

void endSurroundings()
{
    delete surroundings;
    surroundings = nullptr;
}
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
    // With nothing to delete yet, this only creates JUCE's list of objects to delete at
    // shut-down, so that it is destroyed after the exit handler below has run.
    juce::DeletedAtShutdown::deleteAll();
    surroundings = new Surroundings();
    std::atexit (endSurroundings);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    try
    {
        return entry (data, size);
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
