#pragma once

#include <juce_core/juce_core.h>

/**
    The built-in resources compiled into the program (definition libraries,
    templates, images), found by name. A resource's name is its file name with every
    character that is not a letter or a digit replaced by '_' ("PeloraIOConf.xml" is
    "PeloraIOConf_xml").
*/
namespace VUtility
{
    /** The bytes and size of a resource, or null (size 0) when the name is unknown. */
    const void* VgetEmbeddedResource (const char* name, int& size);

    /** The resource as a block; empty when unknown. */
    juce::MemoryBlock VgetEmbeddedResourceData (const juce::String& name);

    /** The resource as UTF-8 text; empty when unknown. */
    juce::String VgetEmbeddedResourceText (const juce::String& name);

    /** The resource name of a file name. */
    juce::String VconvertToResourceName (const juce::String& fileName);

    /** The names of all resources, sorted. */
    juce::StringArray VgetEmbeddedResourceNames();

    /**
        For tests only: a resource found by the look-ups above under its name, before
        the built-in ones, while the object lives (templates that the program's own
        resources do not hold yet). Not listed by `VgetEmbeddedResourceNames`.
    */
    class VScopedTestResource
    {
    public:
        VScopedTestResource (const juce::String& name, const juce::String& text);
        ~VScopedTestResource();

    private:
        juce::String name;
        JUCE_DECLARE_NON_COPYABLE (VScopedTestResource)
    };

    /** How many times a test resource was added or removed so far: while it stays the
        same, every resource gives the bytes it gave before. Any thread. */
    uint64_t VgetTestResourceChangeCount() noexcept;
}
