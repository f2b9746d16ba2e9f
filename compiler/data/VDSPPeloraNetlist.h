#pragma once

#include <juce_core/juce_core.h>

/**
    A compiled DSP netlist of one core. So far it carries only the hash text by
    which the application tells whether a device already holds the same design;
    the compiler fills the rest. Reference counted; message thread.
*/
class VDSPPeloraNetlist : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VDSPPeloraNetlist>;

    VDSPPeloraNetlist() = default;

    /** The netlist's digest as lower-case hex text; empty until computed. */
    const juce::String& VgetHash() const noexcept { return hashText; }
    void VsetHash (const juce::String& hash) { hashText = hash; }

private:
    juce::String hashText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPPeloraNetlist)
};
