#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/**
    The attributes of one parsed element, found by name through a hash table built
    once, for a loader that asks one element for hundreds of names that it mostly
    lacks (the IO points of a module ask for every dimension and channel name). The
    element's own look-up walks its attribute list comparing texts for each name.

    It answers exactly what the element's own look-up answers: names compare exactly,
    and of two attributes with the same name the first is found. An element with more
    than `maxIndexedAttributes` attributes is not indexed (listing them costs the
    square of their number); every look-up then asks the element itself.

    Holds pointers into the element, which must outlive the index and stay unchanged
    while it is used. Cheap for small elements; for the thread that made it.
*/
class VAttributeIndex
{
public:
    /** Above this many attributes the element answers each look-up itself. */
    static constexpr int maxIndexedAttributes = 1024;

    explicit VAttributeIndex (const juce::XmlElement& element);

    /** The value of the first attribute of that name, or null when there is none. */
    const juce::String* Vfind (juce::StringRef name) const noexcept;

    /** Whether the attributes are indexed (false above `maxIndexedAttributes`). */
    bool VisIndexed() const noexcept  { return indexed; }

    /** Calls `visit (name, value)` for each attribute the index holds: every name once,
        with the value a look-up finds, in the element's order. Nothing when the
        element is not indexed. */
    template <typename Visitor>
    void VforEach (Visitor&& visit) const
    {
        for (const auto& entry : entries)
            visit (*entry.name, *entry.value);
    }

    bool VhasAttribute (juce::StringRef name) const noexcept  { return Vfind (name) != nullptr; }

    /** The value, empty when absent (as `juce::XmlElement::getStringAttribute`). */
    const juce::String& VgetText (juce::StringRef name) const noexcept;

    /** The attribute read as a flag ("TRUE" or "1"); false when absent. */
    bool VreadFlag (juce::StringRef name) const;

private:
    struct Entry
    {
        const juce::String* name;
        const juce::String* value;
        uint32_t hash;
    };

    static uint32_t hashOf (const char* text) noexcept;

    const juce::XmlElement& element;
    bool indexed = false;
    std::vector<Entry> entries;
    std::vector<int> slots;   // index into entries, -1 for free; size a power of two
    uint32_t mask = 0;

    JUCE_DECLARE_NON_COPYABLE (VAttributeIndex)
};
