#pragma once

#include "net/VServerListener.h"
#include "net/VUDPMessageBatch.h"

#include <juce_core/juce_core.h>

class VUDPProcessor;

/** Where a processor that has handed its batch over finds the messages that waited
    meanwhile: its server's waiting queue. */
class VUDPWorkSource
{
public:
    virtual ~VUDPWorkSource() = default;
    /** Gives the processor its next batch (`VUDPProcessor::vrefill`) from what waits,
        or lets it go idle when nothing does, in one step that no dispatch can come
        between. True when it got work. */
    virtual bool vrefillProcessor (VUDPProcessor& processor) = 0;
};

/**
    One processor thread ("UDP Processor Thread") of a UDP server's pool: it takes one
    batch of messages at a time (everything its server read in one pass) and hands
    them to its server one by one, in the order they were read, on its own thread (each
    with its datagram's sender), so a
    slow handler never stalls the socket and a busy site wakes one thread per pass
    rather than one per message.

    The server offers batches with `VprocessBatch` (refused while busy, stopping or
    retired) and ticks `visIdleExpired` once a second; a processor idle for more than
    10 s is retired and handed to the clean-up manager. A processor asked to stop still
    hands over the batch it accepted before it ends. A processor with a work source
    (its server) takes the messages that waited while it was busy before it goes idle.
*/
class VUDPProcessor : public juce::Thread
{
public:
    explicit VUDPProcessor (VServerProcessListener* server, VUDPWorkSource* source = nullptr);
    ~VUDPProcessor() override;

    /** Takes a copy of the message (from `sender`) as a batch of one and wakes the
        thread; false when busy, stopping or retired. */
    bool VprocessMessage (const void* data, int length, uint32_t sender = 0);

    /** Takes the batch (swapping it with this processor's delivered, empty one, so
        `batch` comes back empty) and wakes the thread; false, leaving `batch` as it
        was, when busy, stopping or retired. */
    bool VprocessBatch (VUDPMessageBatch& batch);

    /** Makes `run` return once the batch it holds is handed over, and wakes the
        thread; no batch is accepted after this. */
    void VstopProcessor();

    /** Forgets the server so no message reaches it again. Waits for a delivery
        in progress on another thread to finish first, so once this returns the
        server may be deleted even though the thread itself ends later. */
    void VdetachServer();

    /** For the work source, under its own lock: with `take` filling the held batch
        (empty when called) from what waits, the processor stays busy and true is
        returned; when it fills nothing, or the processor is stopping, the processor
        goes idle and false is returned. */
    template <typename Take>
    bool vrefill (Take&& take)
    {
        const juce::ScopedLock sl (lock);
        held.Vclear();
        if (! stopping && alive && take (held) && ! held.VisEmpty())
            return true;
        held.Vclear();
        busy = false;
        idleTime = 0;
        return false;
    }

    /** The retirement test of one tick; true when the processor should go. */
    bool visIdleExpired();

    bool VisBusy() const;
    bool VisAlive() const;

    void run() override;

private:
    bool accepts() const;
    void deliver();

    bool alive = true;
    bool stopping = false;
    bool busy = false;
    int idleTime = 0;
    VUDPMessageBatch held;
    // The message being handed over: the handlers take a block, which grows to the
    // longest message and never shrinks.
    juce::MemoryBlock message { 2048 };
    juce::CriticalSection lock;
    // Held for the whole of a delivery; VdetachServer takes it to know none runs.
    juce::CriticalSection deliveryLock;
    juce::Array<VServerProcessListener*> listeners;
    VUDPWorkSource* source = nullptr;   // cleared with the listeners, under deliveryLock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUDPProcessor)
};
