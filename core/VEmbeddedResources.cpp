/*
 * Finds resources by name in a sorted, compiled-in table, with a second table that tests can fill
 * at run time. A look-up tries the test table first when it holds anything, then searches the
 * built-in one by halves. The block and text getters go through that look-up and return copies,
 * while the raw look-up returns a pointer into the table that matched.
 */
#include "core/VEmbeddedResources.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace VEmbeddedResourceData
{
struct Entry
{
    const char* name;
    const unsigned char* data;
    int size;
};
// Must be sorted by name in strcmp order, since VgetEmbeddedResource relies on it for its binary
// search.
extern const Entry entries[];
extern const int numEntries;
} // namespace VEmbeddedResourceData

namespace
{
/** The resources tests add; looked at only while one exists. */
struct VTestResourceTable
{
    std::mutex lock;
    std::map<std::string, juce::MemoryBlock> entries;
    // Mirrors the size of the map so that look-ups can skip the lock while no test resource
    // exists.
    std::atomic<int> count { 0 };
    // Raised by every addition and removal: what was read before may differ now.
    std::atomic<uint64_t> changes { 0 };

    static VTestResourceTable& get()
    {
        static VTestResourceTable table;
        return table;
    }
};
} // namespace

namespace VUtility
{
VScopedTestResource::VScopedTestResource (const juce::String& resourceName, const juce::String& text)
    : name (resourceName)
{
    auto& table = VTestResourceTable::get();
    const std::lock_guard<std::mutex> hold (table.lock);
    // A name already in the table gets the new bytes in place of the old.
    table.entries[name.toStdString()] = juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    table.count = (int) table.entries.size();
    // Raised after the table has changed and while the lock is still held.
    ++table.changes;
}

VScopedTestResource::~VScopedTestResource()
{
    auto& table = VTestResourceTable::get();
    const std::lock_guard<std::mutex> hold (table.lock);
    // Frees the bytes, so a pointer that a look-up returned for this resource must not be used
    // afterwards.
    table.entries.erase (name.toStdString());
    table.count = (int) table.entries.size();
    ++table.changes;
}

uint64_t VgetTestResourceChangeCount() noexcept
{
    return VTestResourceTable::get().changes.load();
}

const void* VgetEmbeddedResource (const char* name, int& size)
{
    // Set first, so that both null returns leave a size of 0.
    size = 0;
    if (name == nullptr)
        return nullptr;

    auto& tests = VTestResourceTable::get();
    if (tests.count > 0)
    {
        const std::lock_guard<std::mutex> hold (tests.lock);
        const auto found = tests.entries.find (name);
        if (found != tests.entries.end())
        {
            size = (int) found->second.getSize();
            // Points into the test table and stays valid only while the resource remains there
            // unchanged.
            return found->second.getData();
        }
    }

    // entries are sorted by name, so a binary search finds the exact name
    int lo = 0, hi = VEmbeddedResourceData::numEntries - 1;
    // With five entries the search starts at index 2; a name that sorts before it sets hi to 1 and
    // tries index 0 next. An empty table starts with hi at -1 and skips the loop.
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
    // The size is passed along, so the data needs no terminating zero.
    if (auto* data = VgetEmbeddedResource (name.toRawUTF8(), size))
        return juce::String::fromUTF8 (static_cast<const char*> (data), size);
    return {};
}

juce::String VconvertToResourceName (const juce::String& fileName)
{
    juce::String name;
    // The test for c < 128 turns accented letters into '_' too. Each replaced character gives its
    // own '_', so "my-file (2).xml" becomes "my_file__2__xml".
    for (auto c : fileName)
        name << (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128 ? juce::String::charToString (c) : juce::String ("_"));
    return name;
}

juce::StringArray VgetEmbeddedResourceNames()
{
    juce::StringArray names;
    // Keeps the table's order, which is what makes the result sorted.
    for (int i = 0; i < VEmbeddedResourceData::numEntries; ++i)
        names.add (VEmbeddedResourceData::entries[i].name);
    return names;
}
} // namespace VUtility
