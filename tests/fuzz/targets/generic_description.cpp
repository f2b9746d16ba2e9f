// A user-defined protocol as its definition stores it: the `DEFINITION` element loaded
// into a description, copied, saved and loaded again. The copy saves the same bytes as
// the original. A save may renumber process proxies once (their IDs are positions
// among a message's child elements, and the writer puts fields first and drops unknown
// children); from then on saving and loading again changes nothing.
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

juce::MemoryBlock savedAndLoadedAgain (const juce::MemoryBlock& saved)
{
    auto element = VFuzzTargets::VparseElement (static_cast<const uint8_t*> (saved.getData()), saved.getSize());
    VFUZZ_CHECK (element != nullptr);
    VGenericProtocolDescription reloaded;
    reloaded.VloadXML (*element);
    return savedBytes (reloaded);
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

    const auto once = savedAndLoadedAgain (saved);
    VFUZZ_CHECK (savedAndLoadedAgain (once) == once);
    return 0;
}
