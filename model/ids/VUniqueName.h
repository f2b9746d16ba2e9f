#pragma once

#include <juce_core/juce_core.h>

#include <unordered_set>

/**
    Keeps names unique within one owner (a container's children, a device's
    third-party control names, driver definitions). Names are compared without
    regard to case: a name is held as the 64-bit hash of its lower-cased text, so
    "GAIN" and "Gain" are the same name.

    `VgetNextName` proposes the next variant of a taken name; callers repeat it
    until the answer is free, then register it with `VaddName`. No lock of its own.
*/
class VUniqueName
{
public:
    VUniqueName() = default;

    /** The key under which a name is held: h = h x 101 + code point over the
        lower-cased text, modulo 2^64. */
    static int64_t VgetNameKey (const juce::String& name);

    /** Registers a name. A name already held logs "VUniqueName::VaddName:
        Duplicate name already exists Name=..." and changes nothing; answers false then. */
    bool VaddName (const juce::String& name);

    bool VhasName (const juce::String& name) const;

    /** Removes a name if it is held; answers whether it was. */
    bool VremoveName (const juce::String& name);

    /** One step of renaming: the name itself when it is free, otherwise its next
        variant (Gain -> Gain-1, Gain-1 -> Gain-2, Gain_9 -> Gain_10,
        Mixer12 -> Mixer12-1). The variant may itself be taken. */
    juce::String VgetNextName (const juce::String& name) const;

    /** The name itself when it is free, otherwise the first of its next variants
        that is free. */
    juce::String VgetFreeName (const juce::String& name) const;

    int VgetNameCount() const noexcept      { return (int) keys.size(); }

    /** Forgets every name. */
    void Vclear()                           { keys.clear(); }

private:
    std::unordered_set<int64_t> keys;

    JUCE_DECLARE_NON_COPYABLE (VUniqueName)
};
