#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/**
    While one lives on a thread, `VUtility::VfindAttribute` answers look-ups on its
    element from a table of the element's attributes made once, instead of walking
    the element's attribute list and comparing each name through the toolkit's text
    comparison for every look-up. A loader reads twenty or more attributes of an
    object's element, most in the order they were written and many that are absent:
    the table tries the attribute after the last one found first, and a small mask of
    the names it holds answers most absent ones without a comparison.

    The answers are exactly the element's own: the first attribute of the name, by
    the same text. An element of more attributes than the table holds, or with a name
    that is not plain ASCII, gets no table, and its look-ups go the toolkit's way.

    Made on the stack around the reading of one element (scopes nest: the innermost
    one's element is served, any other element is looked up as before). The element
    must outlive the scope and keep its attributes unchanged while it lives. One
    thread's scopes are its own.
*/
class VAttributeLookupScope
{
public:
    explicit VAttributeLookupScope (const juce::XmlElement& element) noexcept;
    ~VAttributeLookupScope();

    /** The innermost scope's answer for `element`; `served` false when no scope of
        this thread serves that element, and the caller looks up as before. */
    static const juce::String* Vfind (const juce::XmlElement& element, juce::StringRef name, bool& served) noexcept;

private:
    struct Entry
    {
        const char* name;
        uint32_t length;
        char first;
        const juce::String* value;
    };

    static constexpr int capacity = 40;

    const juce::XmlElement& element;
    VAttributeLookupScope* const outer;
    Entry entries[capacity];
    /** Two bits for each name held, picked by two mixes of its length and bytes: a name
        with either bit clear is not held. */
    uint64_t names[2] {};
    int count = 0;
    int next = 0;
    bool usable = false;

    static void vmaskBits (const char* name, size_t length, uint64_t (&bits)[2]) noexcept;
    bool vmayHold (const uint64_t (&bits)[2]) const noexcept;
    const juce::String* vfind (const char* name, size_t length) noexcept;

    JUCE_DECLARE_NON_COPYABLE (VAttributeLookupScope)
};
