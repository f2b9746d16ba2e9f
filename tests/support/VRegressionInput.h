#pragma once

#include <juce_core/juce_core.h>

/** A kept input of the fuzz regression corpus: tests/fuzz/regressions/<target>/<name>. */
inline juce::File VregressionInput (const char* target, const char* name)
{
    return juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/fuzz/regressions").getChildFile (target).getChildFile (name);
}

/** The bytes of that input; empty when it is missing (the caller asserts). */
inline juce::MemoryBlock VregressionBytes (const char* target, const char* name)
{
    juce::MemoryBlock data;
    VregressionInput (target, name).loadFileAsData (data);
    return data;
}
