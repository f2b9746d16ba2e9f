// A user-defined protocol as its definition stores it: the `DEFINITION` element loaded
// into a description, copied, saved and loaded again. The copy and the reloaded
// description must save the same bytes as the original.
#include "fuzz/VFuzzTarget.h"

#include "core/VXmlEnvelope.h"
#include "protocols/VGenericProtocolDescription.h"

namespace
{
juce::MemoryBlock savedBytes (const VGenericProtocolDescription& description)
{
    juce::MemoryOutputStream out;
    VFUZZ_CHECK (VUtility::VwriteToStream (out, "<DEFINITION")
                 && description.VwriteXML (out)
                 && VUtility::VwriteToStream (out, "\n</DEFINITION>"));
    return out.getMemoryBlock();
}
} // namespace

VFUZZ_TARGET (generic_description) (const uint8_t* data, size_t size)
{
    auto element = VFuzzTargets::VparseElement (data, size);
    if (element == nullptr)
        return 0;

    VGenericProtocolDescription description;
    description.VloadXML (*element);
    const auto saved = savedBytes (description);

    VGenericProtocolDescription copy;
    copy.VcopyFrom (description);
    VFUZZ_CHECK (savedBytes (copy) == saved);

    auto reloadedElement = VFuzzTargets::VparseElement (static_cast<const uint8_t*> (saved.getData()), saved.getSize());
    VFUZZ_CHECK (reloadedElement != nullptr);
    VGenericProtocolDescription reloaded;
    reloaded.VloadXML (*reloadedElement);
    VFUZZ_CHECK (savedBytes (reloaded) == saved);
    return 0;
}
