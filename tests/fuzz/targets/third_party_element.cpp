// A third-party control as a project stores it, and a device reply: the
// `THIRD_PARTY_CONTROL` element, a 0 byte, then the reply bytes. The element is
// loaded, its commands built, the reply checked and decoded, and the element saved
// and loaded again, which must save the same bytes.
#include "fuzz/VFuzzTarget.h"

#include "model/params/VDSP3rdPartyParameterID.h"

#include <cstring>

namespace
{
juce::MemoryBlock savedBytes (VDSP3rdPartyParameterID& identifier)
{
    juce::MemoryOutputStream out;
    VFUZZ_CHECK (identifier.VwriteXML (out));
    return out.getMemoryBlock();
}
} // namespace

VFUZZ_TARGET (third_party_element) (const uint8_t* data, size_t size)
{
    const auto* zero = static_cast<const uint8_t*> (std::memchr (data, 0, size));
    const size_t elementSize = zero != nullptr ? (size_t) (zero - data) : size;
    const juce::MemoryBlock reply (zero != nullptr ? zero + 1 : data + size, size - juce::jmin (size, elementSize + 1));

    auto element = VFuzzTargets::VparseElement (data, elementSize);
    if (element == nullptr)
        return 0;

    VDSP3rdPartyParameterID identifier;
    identifier.VloadXML (*element);
    identifier.VcomputeParameterKey();
    identifier.VcomputeParameterHash();

    juce::MemoryBlock command;
    identifier.VbuildReadCommand (command);
    identifier.VbuildWriteCommandWithoutValue (command);
    for (const int32_t value : { 0, 1, -1, identifier.VgetDSPMin(), identifier.VgetDSPMax(), (int32_t) 0x7fffffff, (int32_t) 0x80000000 })
        identifier.VbuildWriteCommand (command, value);

    int32_t rawValue = 0;
    identifier.VverifyChecksum (reply);
    identifier.VmatchReadResult (reply);
    if (identifier.VinterpretReadResult (reply, rawValue))
    {
        identifier.VgetControlValueText (identifier.VgetDSPMax(), identifier.VgetDSPMin(), rawValue);
        identifier.VformatDSPValueText (rawValue);
    }

    juce::MemoryBlock expected;
    int expectedLength = 0;
    bool hasTerminator = false;
    uint8_t terminator = 0;
    identifier.VgetReadResultInfo (expected, expectedLength, hasTerminator, terminator);

    int minStart = 0, maxStart = 0, minLength = 0, maxLength = 0;
    identifier.VgetWriteValueRange (minStart, maxStart, minLength, maxLength);
    identifier.VgetReadResultValueRange (minStart, maxStart, minLength, maxLength);
    identifier.VgetCheckSumRange (minStart, maxStart, minLength, maxLength);
    identifier.VgetWriteTokens();
    identifier.VgetReadTokens();
    identifier.VgetReplyTokens();

    // What a project saves must load back to the same identifier.
    const auto saved = savedBytes (identifier);
    auto reloadedElement = VFuzzTargets::VparseElement (static_cast<const uint8_t*> (saved.getData()), saved.getSize());
    VFUZZ_CHECK (reloadedElement != nullptr);

    VDSP3rdPartyParameterID reloaded;
    reloaded.VloadXML (*reloadedElement);
    VFUZZ_CHECK (savedBytes (reloaded) == saved);

    VDSP3rdPartyParameterID copy;
    copy.VcopyFrom (&identifier);
    VFUZZ_CHECK (savedBytes (copy) == saved);
    return 0;
}
