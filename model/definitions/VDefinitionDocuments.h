#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/**
    The built-in definition library resources read and parsed ahead, on worker threads,
    for the one load of the libraries that follows (`VDefinitionLibraryManager::
    VloadAllDefinitions`, given this object): the parse of every resource is
    independent of the others and of the libraries, while building the definitions
    from them has to follow the libraries' order on the loading thread.

    The workers touch no library, log nothing of their own and take the resources in
    the libraries' load order. Whoever asks for a resource that no worker has begun
    parses it on its own thread instead of waiting. A resource whose parse failed, or
    whose built-in bytes changed since (tests replace resources), is handed over empty:
    the load then reads it the plain way, with the plain way's log lines.

    Taken from by one thread at a time (the message thread, or the one thread that
    builds the libraries ahead); the destructor stops the workers after the resource
    each is parsing and waits for them (and for the deletion of the documents handed
    back).
*/
class VDefinitionDocuments
{
public:
    /** Starts `numWorkers` threads parsing every resource the libraries load. One is
        best: every attribute name a parse reads goes through the toolkit's one string
        pool, whose lock a second parsing thread would fight for at every attribute. */
    explicit VDefinitionDocuments (int numWorkers = 1);
    ~VDefinitionDocuments();

    /** One resource, read and parsed. */
    struct Document
    {
        juce::String text;                          // the resource's text as parsed
        std::unique_ptr<juce::XmlElement> root;     // null when the parse failed
    };

    /** The resource's document, parsed here when no worker has begun it, else when the
        worker has ended; null when the name is not a library resource, when it was
        taken before, when its parse failed or when its bytes are no longer the ones
        parsed. */
    std::unique_ptr<juce::XmlElement> Vtake (const juce::String& resourceName);

    /** Parses on the calling thread every resource no worker has begun, and waits for
        the ones being parsed. */
    void VfinishParsing();

    /** Hands back a document the load is done with: a worker deletes it, so that the
        loading thread does not spend its time taking the tree apart. Without workers
        it is deleted here. */
    void Vdispose (std::unique_ptr<juce::XmlElement> root);

private:
    enum State { waiting, parsing, parsed };
    struct Entry
    {
        juce::String name;
        Document document;
        std::atomic<int> state { waiting };
        bool taken = false;
    };

    static Document parse (const juce::String& resourceName);
    /** Parses the entry when it is still waiting; false when another thread has it. */
    bool parseIfWaiting (Entry& entry);
    void work();
    /** Claims a waiting entry for the calling thread. */
    static bool claim (Entry& entry) noexcept;

    std::vector<std::unique_ptr<Entry>> entries;
    std::atomic<bool> stopping { false };
    std::mutex lock;
    std::condition_variable finished;
    // Documents handed back, for a worker to delete once its parsing is over.
    std::vector<std::unique_ptr<juce::XmlElement>> disposals;
    std::condition_variable disposalsWaiting;
    std::vector<std::thread> workers;

    JUCE_DECLARE_NON_COPYABLE (VDefinitionDocuments)
};
