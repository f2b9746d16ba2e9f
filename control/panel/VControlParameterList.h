#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <unordered_set>
#include <vector>

class VDSPParameterID;

/**
    The parameter IDs a control is bound to, in load order, and the 32-bit hash of
    each (the key the module's current values and presets know it by), so that an
    offline update is matched without walking the IDs. Every ID appended has its key
    computed and its hash added; every edit that recomputes a key rebuilds the hashes.

    Owns its IDs. Message thread only.
*/
class VControlParameterList
{
public:
    using IDs = std::vector<std::unique_ptr<VDSPParameterID>>;

    VControlParameterList();
    ~VControlParameterList();

    IDs& VgetIDs() noexcept                                          { return ids; }
    const IDs& VgetIDs() const noexcept                              { return ids; }
    const std::unordered_set<uint32_t>& VgetKeys() const noexcept    { return keys; }
    bool VholdsKey (uint32_t key) const                              { return keys.count (key) != 0; }
    VDSPParameterID* VgetFirst() const noexcept                      { return ids.empty() ? nullptr : ids.front().get(); }
    VDSPParameterID* VgetAt (int index) const noexcept
    {
        return juce::isPositiveAndBelow (index, (int) ids.size()) ? ids[(size_t) index].get() : nullptr;
    }

    /** Appends an ID (null: nothing) with its key computed and its hash added. */
    void Vappend (std::unique_ptr<VDSPParameterID> parameter);
    /** Deletes every ID and empties the hashes. */
    void Vclear();
    /** The hashes again from the IDs. */
    void VrebuildKeys();
    /** The first ID's key and hash computed again, then the hashes rebuilt. */
    void VrekeyFirst();
    /** The 32-bit hash a parameter is known by in the module's values and presets. */
    static uint32_t VhashOf (VDSPParameterID& parameter);
    /** One copy of the pattern per device (a missing DSP type counts as 0); false,
        `copies` untouched, without devices or when the pattern's kind has no
        per-device copies. */
    static bool VcopyForDevices (const VDSPParameterID& pattern, const juce::Array<uint64_t>& devices,
                                 const juce::Array<int32_t>& dspTypes, IDs& copies);

private:
    IDs ids;
    std::unordered_set<uint32_t> keys;

    JUCE_DECLARE_NON_COPYABLE (VControlParameterList)
};
