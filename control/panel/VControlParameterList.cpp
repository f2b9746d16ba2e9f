/*
 * Keeps a vector of owned parameter IDs and a set of their 32-bit hashes in step, and copies one
 * ID across a list of devices; two IDs with the same hash share one set entry.
 */
#include "control/panel/VControlParameterList.h"

#include "model/params/VDSPParameterID.h"

VControlParameterList::VControlParameterList() = default;
VControlParameterList::~VControlParameterList() = default;

void VControlParameterList::Vappend (std::unique_ptr<VDSPParameterID> parameter)
{
    if (parameter == nullptr)
        return;
    parameter->VcomputeParameterKey();
    // The hash is taken before the move, which leaves the pointer null.
    keys.insert (VhashOf (*parameter));
    ids.push_back (std::move (parameter));
}

void VControlParameterList::Vclear()
{
    ids.clear();
    keys.clear();
}

void VControlParameterList::VrebuildKeys()
{
    keys.clear();
    for (auto& parameter : ids)
        keys.insert (VhashOf (*parameter));
}

void VControlParameterList::VrekeyFirst()
{
    if (auto* first = VgetFirst())
    {
        first->VcomputeParameterKey();
        first->VcomputeParameterHash();
    }
    VrebuildKeys();
}

uint32_t VControlParameterList::VhashOf (VDSPParameterID& parameter)
{
    return (uint32_t) parameter.VgetParameterHash();
}

bool VControlParameterList::VcopyForDevices (const VDSPParameterID& pattern, const juce::Array<uint64_t>& devices,
                                             const juce::Array<int32_t>& dspTypes, IDs& copies)
{
    if (devices.isEmpty())
        return false;
    IDs made;
    for (int i = 0; i < devices.size(); ++i)
    {
        // With three devices and two DSP types, the third copy gets type 0. The copies gather in a
        // local list, so a refusal halfway drops them.
        auto copy = pattern.VcopyForDevice (devices[i], i < dspTypes.size() ? dspTypes[i] : 0);
        if (copy == nullptr)
            return false;
        made.push_back (std::move (copy));
    }
    copies = std::move (made);
    return true;
}
