#include "core/VAttributeLookupScope.h"

#include <cstring>

namespace
{
thread_local VAttributeLookupScope* attributeLookupInnermost = nullptr;

/** The length of an ASCII name, or -1 when it holds any other byte. */
long asciiNameLength (const char* name) noexcept
{
    long length = 0;
    for (; name[length] != 0; ++length)
        if ((unsigned char) name[length] >= 0x80)
            return -1;
    return length;
}
} // namespace

VAttributeLookupScope::VAttributeLookupScope (const juce::XmlElement& e) noexcept
    : element (e), outer (attributeLookupInnermost)
{
    attributeLookupInnermost = this;
    const int total = element.getNumAttributes();
    if (total > capacity)
        return;
    for (int i = 0; i < total; ++i)
    {
        const auto* name = element.getAttributeName (i).toRawUTF8();
        const auto length = asciiNameLength (name);
        if (length < 0)
            return;
        // A repeated name is answered by its first attribute, as the element's own
        // look-up finds it: only the first goes into the table.
        const auto bit = vmaskBit (name, (size_t) length);
        bool repeated = false;
        if ((names & bit) != 0)
            for (int j = 0; j < count && ! repeated; ++j)
                repeated = entries[j].length == (size_t) length && std::memcmp (entries[j].name, name, (size_t) length) == 0;
        if (repeated)
            continue;
        names |= bit;
        entries[count++] = { name, (size_t) length, &element.getAttributeValue (i) };
    }
    usable = true;
}

VAttributeLookupScope::~VAttributeLookupScope()
{
    attributeLookupInnermost = outer;
}

uint64_t VAttributeLookupScope::vmaskBit (const char* name, size_t length) noexcept
{
    const auto first = (unsigned char) name[0];
    const auto last = length > 0 ? (unsigned char) name[length - 1] : 0u;
    return (uint64_t) 1 << ((first * 7u + (unsigned) length * 13u + last * 3u) & 63u);
}

const juce::String* VAttributeLookupScope::Vfind (const juce::XmlElement& e, juce::StringRef name, bool& served) noexcept
{
    served = false;
    auto* scope = attributeLookupInnermost;
    if (scope == nullptr || &scope->element != &e || ! scope->usable)
        return nullptr;
    const auto* text = name.text.getAddress();
    const auto length = asciiNameLength (text);
    if (length < 0)
        return nullptr;
    served = true;
    return scope->vfind (text, (size_t) length);
}

const juce::String* VAttributeLookupScope::vfind (const char* name, size_t length) noexcept
{
    if ((names & vmaskBit (name, length)) == 0)
        return nullptr;
    // Loaders read attributes mostly in the order they were written: the one after
    // the last found is tried first.
    for (int k = 0; k < count; ++k)
    {
        const int i = next + k < count ? next + k : next + k - count;
        const auto& entry = entries[i];
        if (entry.length == length && std::memcmp (entry.name, name, length) == 0)
        {
            next = i + 1 < count ? i + 1 : 0;
            return entry.value;
        }
    }
    return nullptr;
}
