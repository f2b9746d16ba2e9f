/*
 * Reads and parses the built-in definition resources on worker threads and hands each parsed tree
 * out once. An entry goes from waiting to parsing to parsed, and an atomic claim decides which
 * thread parses it, so a worker and a caller never both do the same one. The result is stored
 * under the mutex before the waiting threads are notified. After its pass over the entries a
 * worker stays on to delete trees handed back through Vdispose, until the destructor asks it to
 * stop.
 */
#include "model/definitions/VDefinitionDocuments.h"

#include "core/VEmbeddedResources.h"
#include "core/VXmlReader.h"
#include "model/definitions/VDefinitionLibraryManager.h"

#include <cstring>

namespace
{
/** Whether the resource still holds exactly the text that was parsed. */
bool resourceStillHolds (const juce::String& resourceName, const juce::String& text)
{
    int size = 0;
    const auto* data = static_cast<const char*> (VUtility::VgetEmbeddedResource (resourceName.toRawUTF8(), size));
    if (data == nullptr || size <= 0)
        return false;
    const auto* parsed = text.toRawUTF8();
    const auto length = std::strlen (parsed);
    // Testing the length first keeps memcmp inside the resource. A parsed text of 10 bytes matches
    // a resource of 10 bytes, or a longer one whose byte at index 10 is zero.
    return length <= (size_t) size && std::memcmp (data, parsed, length) == 0
           && (length == (size_t) size || data[length] == 0);
}
} // namespace

VDefinitionDocuments::VDefinitionDocuments (int numWorkers)
{
    for (int slot = 0; slot < VDefinitionLibraryManager::numLibrarySlots; ++slot)
        for (auto& name : VDefinitionLibraryManager::VgetResourceNames ((VDefinitionLibraryManager::LibrarySlot) slot))
        {
            entries.push_back (std::make_unique<Entry>());
            entries.back()->name = name;
        }

    // The threads start after the entry list is complete, because work() walks the vector without
    // taking the mutex.
    for (int i = 0; i < juce::jmax (0, numWorkers); ++i)
        workers.emplace_back ([this] { work(); });
}

VDefinitionDocuments::~VDefinitionDocuments()
{
    {
        // Setting the flag under the mutex means a worker that has just tested its wait condition
        // cannot miss the notification and sleep on.
        const std::lock_guard<std::mutex> hold (lock);
        stopping = true;
    }
    disposalsWaiting.notify_all();
    for (auto& worker : workers)
        worker.join();
}

bool VDefinitionDocuments::claim (Entry& entry) noexcept
{
    int expected = waiting;
    return entry.state.compare_exchange_strong (expected, parsing);
}

VDefinitionDocuments::Document VDefinitionDocuments::parse (const juce::String& resourceName)
{
    Document document;
    document.text = VObjectDefinitionLibrary::VreadResourceText (resourceName);
    if (document.text.isNotEmpty())
        document.root = VUtility::VparseXml (document.text);
    return document;
}

bool VDefinitionDocuments::parseIfWaiting (Entry& entry)
{
    if (! claim (entry))
        return false;

    auto document = parse (entry.name);
    {
        const std::lock_guard<std::mutex> hold (lock);
        entry.document = std::move (document);
        entry.state = parsed;
    }
    finished.notify_all();
    return true;
}

void VDefinitionDocuments::work()
{
    for (auto& entry : entries)
    {
        if (stopping)
            break;
        parseIfWaiting (*entry);
    }

    // Then the documents handed back, until the owner ends and none is left.
    std::unique_lock<std::mutex> hold (lock);
    for (;;)
    {
        disposalsWaiting.wait (hold, [this] { return stopping || ! disposals.empty(); });
        // An empty list here means the wait ended because of stopping; trees still queued are
        // deleted before the thread leaves.
        if (disposals.empty())
            return;
        auto done = std::move (disposals);
        disposals.clear();
        // Taking a tree apart can be slow, so it happens with the mutex released, and other
        // threads can queue or take documents meanwhile.
        hold.unlock();
        done.clear();
        hold.lock();
    }
}

void VDefinitionDocuments::Vdispose (std::unique_ptr<juce::XmlElement> root)
{
    if (root == nullptr)
        return;
    if (workers.empty())
        return;   // deleted here, as it goes out of scope
    {
        const std::lock_guard<std::mutex> hold (lock);
        disposals.push_back (std::move (root));
    }
    disposalsWaiting.notify_one();
}

void VDefinitionDocuments::VfinishParsing()
{
    for (auto& entry : entries)
        parseIfWaiting (*entry);

    std::unique_lock<std::mutex> hold (lock);
    for (auto& entry : entries)
        finished.wait (hold, [&entry] { return entry->state == parsed; });
}

std::unique_ptr<juce::XmlElement> VDefinitionDocuments::Vtake (const juce::String& resourceName)
{
    for (auto& entry : entries)
    {
        if (entry->name != resourceName)
            continue;

        // When no worker has begun it, parsing it here is quicker than waiting.
        parseIfWaiting (*entry);

        Document document;
        {
            std::unique_lock<std::mutex> hold (lock);
            finished.wait (hold, [&entry] { return entry->state == parsed; });
            // The entry stays parsed after its document has gone, so this flag is what makes a
            // second request return null.
            if (entry->taken)
                return {};
            document = std::move (entry->document);
            entry->taken = true;
        }

        if (document.root == nullptr || ! resourceStillHolds (resourceName, document.text))
            return {};
        return std::move (document.root);
    }
    return {};
}
