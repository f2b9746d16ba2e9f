// A generic control as a project stores it: the `GENERIC_CONTROL` element with its
// `DEV_ATTR` and `KEY_ATTR` lists, loaded, saved and loaded again, which must save
// the same bytes and hold the same attribute values.
#include "fuzz/VFuzzTarget.h"

#include "protocols/VDSPGenericParameterID.h"

#include <cstring>

namespace
{
juce::MemoryBlock savedBytes (VDSPGenericParameterID& parameter)
{
    juce::MemoryOutputStream out;
    VFUZZ_CHECK (parameter.VwriteXML (out));
    return out.getMemoryBlock();
}

/** Same entries: types, sizes and the used value bytes. */
bool sameList (const VDeviceGenericParameterID& a, const VDeviceGenericParameterID& b)
{
    if (a.VgetEntryCount() != b.VgetEntryCount() || a.VgetUsedLength() != b.VgetUsedLength())
        return false;
    for (int i = 0; i < a.VgetEntryCount(); ++i)
        if (a.VgetTypeCode (i) != b.VgetTypeCode (i) || a.VgetValueSize (i) != b.VgetValueSize (i))
            return false;
    return a.VgetUsedLength() == 0 || std::memcmp (a.VgetValueBuffer(), b.VgetValueBuffer(), (size_t) a.VgetUsedLength()) == 0;
}
} // namespace

VFUZZ_TARGET (key_attributes) (const uint8_t* data, size_t size)
{
    auto element = VFuzzTargets::VparseElement (data, size);
    if (element == nullptr)
        return 0;

    VDSPGenericParameterID parameter;
    parameter.VloadXML (*element);
    parameter.VcomputeParameterKey();

    const auto saved = savedBytes (parameter);
    auto reloadedElement = VFuzzTargets::VparseElement (static_cast<const uint8_t*> (saved.getData()), saved.getSize());
    VFUZZ_CHECK (reloadedElement != nullptr);

    VDSPGenericParameterID reloaded;
    reloaded.VloadXML (*reloadedElement);
    VFUZZ_CHECK (savedBytes (reloaded) == saved);
    VFUZZ_CHECK (sameList (reloaded.VgetKeyAttributes(), parameter.VgetKeyAttributes()));
    VFUZZ_CHECK (sameList (reloaded.VgetDeviceKeyAttributes(), parameter.VgetDeviceKeyAttributes()));
    VFUZZ_CHECK (reloaded.VcomputeParameterKey() == parameter.VcomputeParameterKey());

    VDSPGenericParameterID copy;
    copy.VcopyFrom (&parameter);
    VFUZZ_CHECK (savedBytes (copy) == saved);
    return 0;
}
