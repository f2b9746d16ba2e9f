#include "core/VEmbeddedResources.h"

#include <cstring>

namespace VEmbeddedResourceData
{
struct Entry
{
    const char* name;
    const unsigned char* data;
    int size;
};
extern const Entry entries[];
extern const int numEntries;
} // namespace VEmbeddedResourceData

namespace VUtility
{
const void* VgetEmbeddedResource (const char* name, int& size)
{
    size = 0;
    if (name == nullptr)
        return nullptr;

    // entries are sorted by name, so a binary search finds the exact name
    int lo = 0, hi = VEmbeddedResourceData::numEntries - 1;
    while (lo <= hi)
    {
        const int mid = (lo + hi) / 2;
        const int cmp = std::strcmp (name, VEmbeddedResourceData::entries[mid].name);
        if (cmp == 0)
        {
            size = VEmbeddedResourceData::entries[mid].size;
            return VEmbeddedResourceData::entries[mid].data;
        }
        if (cmp < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}

juce::MemoryBlock VgetEmbeddedResourceData (const juce::String& name)
{
    int size = 0;
    if (auto* data = VgetEmbeddedResource (name.toRawUTF8(), size))
        return juce::MemoryBlock (data, (size_t) size);
    return {};
}

juce::String VgetEmbeddedResourceText (const juce::String& name)
{
    int size = 0;
    if (auto* data = VgetEmbeddedResource (name.toRawUTF8(), size))
        return juce::String::fromUTF8 (static_cast<const char*> (data), size);
    return {};
}

juce::String VconvertToResourceName (const juce::String& fileName)
{
    juce::String name;
    for (auto c : fileName)
        name << (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128 ? juce::String::charToString (c) : juce::String ("_"));
    return name;
}

juce::StringArray VgetEmbeddedResourceNames()
{
    juce::StringArray names;
    for (int i = 0; i < VEmbeddedResourceData::numEntries; ++i)
        names.add (VEmbeddedResourceData::entries[i].name);
    return names;
}
} // namespace VUtility
