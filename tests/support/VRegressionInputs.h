#pragma once

#include <juce_core/juce_core.h>

/**
    The hostile inputs kept under tests/fuzz/regressions/<target>/, for tests that
    feed one of them through a real loader by name.
*/
namespace VRegressionInputs
{
    inline juce::File VgetFolder (const juce::String& target)
    {
        return juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/fuzz/regressions").getChildFile (target);
    }

    /** The file's bytes; empty when it is missing (the caller's expectations fail then). */
    inline juce::MemoryBlock Vread (const juce::String& target, const juce::String& name)
    {
        juce::MemoryBlock bytes;
        VgetFolder (target).getChildFile (name).loadFileAsData (bytes);
        return bytes;
    }

    /** Every file of the target's folder, by name. */
    inline juce::Array<juce::File> VgetFiles (const juce::String& target, const juce::String& pattern = "*")
    {
        auto files = VgetFolder (target).findChildFiles (juce::File::findFiles, false, pattern);
        files.sort();
        return files;
    }
}
