#pragma once

#include <juce_core/juce_core.h>

/**
    The element tags a family of connectivity components accepts as IO points:
    three parallel tables (input, output, in-out names) and their common length.
    Entry i of each table is compared in the order input, in-out, output; an empty
    entry matches nothing. The tables exist once, never change after they are built
    and are shared by every component of the family (read without a lock).
*/
struct VIOElementNames
{
    const juce::String* inputNames = nullptr;
    const juce::String* outputNames = nullptr;
    const juce::String* inOutNames = nullptr;
    int count = 0;

    /** The DSP module tables (9 entries). */
    static const VIOElementNames& VgetDSPModuleNames();
    /** The control-logic module tables (3 entries). */
    static const VIOElementNames& VgetControlLogicModuleNames();
    /** The device tables (11 entries), also used by system components. */
    static const VIOElementNames& VgetDeviceNames();
};
