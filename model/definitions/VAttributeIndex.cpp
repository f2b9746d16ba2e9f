/*
 * Builds a hash table over one element's attributes and answers name look-ups from it. The
 * constructor fills entries in element order and puts their positions into slots, moving on to the
 * next slot on a collision; Vfind walks the same path and stops at the first free slot. VgetText
 * and VreadFlag both go through Vfind, so they also work when the element was too large to index.
 */
#include "model/definitions/VAttributeIndex.h"

#include "core/VVarConversion.h"

#include <cstring>

namespace
{
const juce::String& emptyIndexedText()
{
    static const juce::String empty;
    return empty;
}
} // namespace

uint32_t VAttributeIndex::hashOf (const char* text) noexcept
{
    // FNV-1a over the UTF-8 bytes: equal texts are equal bytes.
    uint32_t hash = 2166136261u;
    for (auto* p = reinterpret_cast<const unsigned char*> (text); *p != 0; ++p)
        hash = (hash ^ *p) * 16777619u;
    return hash;
}

VAttributeIndex::VAttributeIndex (const juce::XmlElement& e) : element (e)
{
    const int count = element.getNumAttributes();
    if (count > maxIndexedAttributes)
        return;

    // The size is a power of two, so that the mask can replace a modulo, and at least twice the
    // count, so that free slots remain and every probe ends. Five attributes give 16 slots and
    // mask 15; none still gives 8.
    uint32_t size = 8;
    while (size < (uint32_t) count * 2)
        size <<= 1;
    mask = size - 1;
    slots.assign (size, -1);
    entries.reserve ((size_t) count);

    for (int i = 0; i < count; ++i)
    {
        const auto& name = element.getAttributeName (i);
        const auto hash = hashOf (name.toRawUTF8());
        auto slot = hash & mask;
        bool duplicate = false;
        for (; slots[slot] >= 0; slot = (slot + 1) & mask)
        {
            const auto& held = entries[(size_t) slots[slot]];
            if (held.hash == hash && std::strcmp (held.name->toRawUTF8(), name.toRawUTF8()) == 0)
            {
                duplicate = true;   // the element's own look-up finds the first one
                break;
            }
        }
        if (duplicate)
            continue;
        // The probe stopped at a free slot, which takes the position that the next line fills.
        slots[slot] = (int) entries.size();
        entries.push_back ({ &name, &element.getAttributeValue (i), hash });
    }
    indexed = true;
}

const juce::String* VAttributeIndex::Vfind (juce::StringRef name) const noexcept
{
    if (! indexed)
        return VUtility::VfindAttribute (element, name);

    const char* text = name.text.getAddress();
    const auto hash = hashOf (text);
    for (auto slot = hash & mask; slots[slot] >= 0; slot = (slot + 1) & mask)
    {
        // Comparing the hashes first spares most text comparisons; the text still decides, as
        // different names can share a hash.
        const auto& held = entries[(size_t) slots[slot]];
        if (held.hash == hash && std::strcmp (held.name->toRawUTF8(), text) == 0)
            return held.value;
    }
    return nullptr;
}

const juce::String& VAttributeIndex::VgetText (juce::StringRef name) const noexcept
{
    const auto* text = Vfind (name);
    return text != nullptr ? *text : emptyIndexedText();
}

bool VAttributeIndex::VreadFlag (juce::StringRef name) const
{
    const auto* text = Vfind (name);
    return text != nullptr && VUtility::VparseFlag (*text);
}
