#pragma once

#include "net/VServerListener.h"

#include <juce_core/juce_core.h>

/**
    One processor thread ("UDP Processor Thread") of a UDP server's pool: it takes one
    message at a time and hands it to its server on its own thread, so a slow handler
    never stalls the socket.

    The server offers messages with `VprocessMessage` (refused while busy or retired)
    and ticks `visIdleExpired` once a second; a processor idle for more than 10 s is
    retired and handed to the clean-up manager.
*/
class VUDPProcessor : public juce::Thread
{
public:
    explicit VUDPProcessor (VServerProcessListener* server);
    ~VUDPProcessor() override;

    /** Takes a copy of the message and wakes the thread; false when busy or retired. */
    bool VprocessMessage (const void* data, int length);

    /** Makes `run` return and wakes the thread. */
    void VstopProcessor();

    /** Forgets the server so no message reaches it again. Waits for a delivery
        in progress on another thread to finish first, so once this returns the
        server may be deleted even though the thread itself ends later. */
    void VdetachServer();

    /** The retirement test of one tick; true when the processor should go. */
    bool visIdleExpired();

    bool VisBusy() const;
    bool VisAlive() const;

    void run() override;

private:
    bool alive = true;
    std::atomic<bool> stopRequested { true };
    bool busy = false;
    int idleTime = 0;
    int messageLength = 0;
    juce::MemoryBlock message { 2048 };
    juce::CriticalSection lock;
    // Held for the whole of a delivery; VdetachServer takes it to know none runs.
    juce::CriticalSection deliveryLock;
    juce::Array<VServerProcessListener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUDPProcessor)
};
