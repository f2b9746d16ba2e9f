#include "core/VAttributeLookupScope.h"

namespace
{
thread_local VAttributeLookupScope* attributeLookupInnermost = nullptr;

/** The length of an ASCII name, or -1 when it holds any other byte. */
long asciiNameLength (const char* name) noexcept
{
    long length = 0;
    unsigned char seen = 0;
    for (; name[length] != 0; ++length)
        seen |= (unsigned char) name[length];
    return seen >= 0x80 ? -1 : length;
}

bool sameName (const char* a, const char* b, size_t length) noexcept
{
    // Names are a few bytes: compared here rather than through a call.
    for (size_t i = 0; i < length; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}
} // namespace

inline void VAttributeLookupScope::vmaskBits (const char* name, size_t length, uint64_t (&bits)[2]) noexcept
{
    const unsigned first = (unsigned char) name[0];
    const unsigned last = length > 0 ? (unsigned char) name[length - 1] : 0u;
    const unsigned second = length > 1 ? (unsigned char) name[1] : 0u;
    const auto size = (unsigned) length;
    bits[0] = (uint64_t) 1 << ((first * 7u + size * 13u + last * 3u) & 63u);
    bits[1] = (uint64_t) 1 << ((second * 5u + size * 3u + last * 11u + first) & 63u);
}

inline bool VAttributeLookupScope::vmayHold (const uint64_t (&bits)[2]) const noexcept
{
    return (names[0] & bits[0]) != 0 && (names[1] & bits[1]) != 0;
}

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
        uint64_t bits[2];
        vmaskBits (name, (size_t) length, bits);
        bool repeated = false;
        if (vmayHold (bits))
            for (int j = 0; j < count && ! repeated; ++j)
                repeated = entries[j].length == (uint32_t) length && sameName (entries[j].name, name, (size_t) length);
        if (repeated)
            continue;
        names[0] |= bits[0];
        names[1] |= bits[1];
        entries[count++] = { name, (uint32_t) length, name[0], &element.getAttributeValue (i) };
    }
    usable = true;
}

VAttributeLookupScope::~VAttributeLookupScope()
{
    attributeLookupInnermost = outer;
}

const juce::String* VAttributeLookupScope::Vfind (const juce::XmlElement& e, juce::StringRef name, bool& served) noexcept
{
    served = false;
    auto* scope = attributeLookupInnermost;
    if (scope == nullptr || &scope->element != &e || ! scope->usable)
        return nullptr;
    const auto* text = name.text.getAddress();
    // Loaders read attributes mostly in the order they were written: the one after the
    // last found is compared first, before the name is measured. The table holds ASCII
    // names only, so a name that matches one is ASCII and served.
    if (scope->count > 0)
    {
        const auto& entry = scope->entries[scope->next];
        if (entry.first == text[0] && sameName (entry.name, text, entry.length) && text[entry.length] == 0)
        {
            served = true;
            scope->next = scope->next + 1 < scope->count ? scope->next + 1 : 0;
            return entry.value;
        }
    }

    // One pass over the name gives its length and whether it is ASCII.
    size_t length = 0;
    unsigned char seen = 0;
    for (; text[length] != 0; ++length)
        seen |= (unsigned char) text[length];
    if (seen >= 0x80)
        return nullptr;
    served = true;
    return scope->vfind (text, length);
}

const juce::String* VAttributeLookupScope::vfind (const char* name, size_t length) noexcept
{
    uint64_t bits[2];
    vmaskBits (name, length, bits);
    if (! vmayHold (bits))
        return nullptr;
    // Loaders read attributes mostly in the order they were written: the one after
    // the last found is tried first.
    const char first = name[0];
    for (int k = 0, i = next; k < count; ++k, i = i + 1 < count ? i + 1 : 0)
    {
        const auto& entry = entries[i];
        if (entry.first == first && entry.length == length && sameName (entry.name, name, length))
        {
            next = i + 1 < count ? i + 1 : 0;
            return entry.value;
        }
    }
    return nullptr;
}
