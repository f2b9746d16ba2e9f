#pragma once

// A fuzz target is one entry point that feeds raw bytes to a real decoder and checks
// an invariant where one exists. Each target lives in its own file under
// tests/fuzz/targets/ and registers itself by name:
//
//     VFUZZ_TARGET (marwen_message) (const uint8_t* data, size_t size)
//     {
//         ...
//         return 0;
//     }
//
// The ordinary test suite replays tests/fuzz/corpus/<name>/ and
// tests/fuzz/regressions/<name>/ through the registered entry point; the libFuzzer
// build links one target file with a driver that calls the only registered entry.
// A target must not keep state between calls, and must never write outside the
// temporary folder it is given by VFuzzTargets::VscratchFolder().

#include <cstddef>
#include <cstdint>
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
}

#define VFUZZ_TARGET(name)                                                                   \
    static int vfuzzEntry_##name (const uint8_t* data, size_t size);                         \
    static const VFuzzTargets::Registration vfuzzRegistration_##name (#name, vfuzzEntry_##name); \
    static int vfuzzEntry_##name
