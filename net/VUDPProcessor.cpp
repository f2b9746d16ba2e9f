#include "net/VUDPProcessor.h"

#include "core/VLog.h"

VUDPProcessor::VUDPProcessor (VServerProcessListener* server)
    : juce::Thread ("UDP Processor Thread")
{
    if (server != nullptr)
        listeners.add (server);
}

VUDPProcessor::~VUDPProcessor()
{
    stopThread (10000);
}

bool VUDPProcessor::VprocessMessage (const void* data, int length)
{
    {
        const juce::ScopedLock sl (lock);
        if (! alive || busy)
            return false;

        busy = true;
        messageLength = juce::jmax (0, length);
        if (message.getSize() < (size_t) messageLength)
            message.setSize ((size_t) messageLength);
        if (messageLength > 0 && data != nullptr)
            message.copyFrom (data, 0, (size_t) messageLength);
    }
    notify();
    return true;
}

void VUDPProcessor::VstopProcessor()
{
    stopRequested = true;
    notify();
}

void VUDPProcessor::VdetachServer()
{
    VstopProcessor();
    // A delivery may be waiting for the message-manager lock while the message
    // thread detaches this processor: the exit signal makes that wait give up, so
    // the delivery ends and frees the lock below.
    signalThreadShouldExit();
    const juce::ScopedLock sl (deliveryLock);
    listeners.clear();
}

bool VUDPProcessor::visIdleExpired()
{
    const juce::ScopedLock sl (lock);
    if (! alive)
        return true;
    if (busy)
        return false;

    idleTime += 1000;
    if (idleTime > 10000)
    {
        alive = false;
        return true;
    }
    return false;
}

bool VUDPProcessor::VisBusy() const
{
    const juce::ScopedLock sl (lock);
    return busy;
}

bool VUDPProcessor::VisAlive() const
{
    const juce::ScopedLock sl (lock);
    return alive;
}

void VUDPProcessor::run()
{
    stopRequested = false;
    while (! threadShouldExit())
    {
        if (stopRequested.load())
            return;

        bool hasWork = false;
        int length = 0;
        {
            const juce::ScopedLock sl (lock);
            hasWork = alive && busy;
            length = messageLength;
        }

        if (hasWork)
        {
            if (length != 0)
            {
                const juce::ScopedLock delivering (deliveryLock);
                try
                {
                    uint8_t result = 0;
                    for (int i = listeners.size() - 1; i >= 0; --i)
                        listeners.getUnchecked (i)->VincomingUDPMessageHandler (message, length, result);
                }
                catch (...)
                {
                    VUtility::VlogMessage (1, "VUDPProcessor->run: Exception detected! Skipping message...");
                }
            }

            const juce::ScopedLock sl (lock);
            messageLength = 0;
            busy = false;
            idleTime = 0;
        }

        if (! stopRequested.load())
            wait (50);
    }
}
