#pragma once

// A fuzz target is one entry point that feeds raw bytes to a real decoder and checks
// an invariant where one exists. Each target lives in its own file under
// tests/fuzz/targets/ and registers itself by name:
//
//     VFUZZ_TARGET (marwen_message) (const uint8_t* data, size_t size)
//     {
//         ...
//         VFUZZ_CHECK (reparsed == parsed);
//         return 0;
//     }
//
// The ordinary test suite replays tests/fuzz/corpus/<name>/ and
// tests/fuzz/regressions/<name>/ through the registered entry point; the libFuzzer
// build links one target file with a driver that calls the only registered entry.
// A target must not keep state between calls. It writes files only into the folder
// `VFuzzTargets::VscratchFolder()` gives it, and into the data folder, which the test
// runner and the fuzz driver both point at a private temporary folder.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace VFuzzTargets
{
    using EntryPoint = int (*) (const uint8_t* data, size_t size);

    struct Target
    {
        std::string name;
        EntryPoint entry = nullptr;
    };

    /** Adds a target; called by VFUZZ_TARGET before main. */
    struct Registration
    {
        Registration (const char* name, EntryPoint entry);
    };

    /** Every registered target, in registration order. */
    const std::vector<Target>& VgetTargets();

    /** The target of that name, or nullptr. */
    const Target* VfindTarget (const std::string& name);

    //==============================================================================
    /** What a broken invariant throws: the replay test reports it as a failure of
        the input, the fuzz driver turns it into a crash that libFuzzer keeps. */
    struct InvariantFailure : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    /** Throws `InvariantFailure` naming the check and where it is. */
    [[noreturn]] void Vfail (const char* check, const char* file, int line);

    /** An empty folder of this process for the current input: emptied on every call,
        removed at exit. */
    juce::File VscratchFolder();

    /** The bytes up to the first zero byte (the rest is dropped, as the readers of
        received text do) as text when they are well-formed UTF-8; empty otherwise. */
    juce::String VtextOf (const uint8_t* data, size_t size);

    /** The bytes written to a file of that name in a fresh scratch folder. */
    juce::File VwriteScratchFile (const juce::String& name, const uint8_t* data, size_t size);

    /** Parses one element through the application's XML reader, as every file is
        read; null when the bytes are refused or are no XML. */
    std::unique_ptr<juce::XmlElement> VparseElement (const uint8_t* data, size_t size);

    /** Called after every input by whatever runs the targets: ends the proxy workers
        the input started (the process-wide pool goes, and the next input makes it
        again), so that none of them runs on into the next input's state. A worker
        still running 10 s after it was asked to end ends the process, naming what it
        runs. */
    void VendInputWorkers();
}

#define VFUZZ_TARGET(name)                                                                   \
    static int vfuzzEntry_##name (const uint8_t* data, size_t size);                         \
    static const VFuzzTargets::Registration vfuzzRegistration_##name (#name, vfuzzEntry_##name); \
    static int vfuzzEntry_##name

/** Fails the current input (see `InvariantFailure`) unless the condition holds. */
#define VFUZZ_CHECK(condition)                                          \
    do                                                                  \
    {                                                                   \
        if (! (condition))                                              \
            VFuzzTargets::Vfail (#condition, __FILE__, __LINE__);       \
    } while (false)
