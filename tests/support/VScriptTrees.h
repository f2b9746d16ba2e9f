#pragma once

#include "support/VTestEnvironment.h"
#include "support/VTestFiles.h"

#include <juce_core/juce_core.h>

#include <map>

/**
    The repository's check scripts (`scripts/check-*.py`) on small trees made for a
    test: a tree of files written in a fresh folder, and the script run over it with
    `--root`, under the system's Python.
*/
namespace VScriptTrees
{
struct Run
{
    int exitCode = -1;      ///< -1: the script did not start or did not end in 120 s
    juce::String output;    ///< what it wrote, both streams
};

/** Runs `scripts/<script>` over the tree at `root` and waits for its end. */
inline Run VrunCheck (const char* script, const juce::File& root)
{
    const auto path = juce::File (PELORA_SOURCE_DIR).getChildFile ("scripts").getChildFile (script);
    juce::ChildProcess process;
    Run run;
    if (! process.start (juce::StringArray { VTestEnvironment::VgetSystemPython(), path.getFullPathName(), "--root", root.getFullPathName() }))
        return run;
    run.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (120000))
        run.exitCode = (int) process.getExitCode();
    return run;
}

/** A fresh folder below `parent` holding the files (path -> text): `base`, with
    `files` written over it where a path is in both. */
inline juce::File VmakeTree (const juce::File& parent, std::map<juce::String, juce::String> base,
                             const std::map<juce::String, juce::String>& files)
{
    auto root = parent.getNonexistentChildFile ("tree", {}, false);
    for (const auto& [path, text] : files)
        base[path] = text;
    for (const auto& [path, text] : base)
    {
        auto file = root.getChildFile (path);
        file.create();
        VTestFiles::VwriteText (file, text);
    }
    return root;
}
} // namespace VScriptTrees
