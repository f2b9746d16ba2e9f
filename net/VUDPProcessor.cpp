#include "net/VUDPProcessor.h"

#include "core/VLog.h"
#include "core/VThreadName.h"

VUDPProcessor::VUDPProcessor (VServerProcessListener* server, VUDPWorkSource* workSource)
    : juce::Thread ("UDP Processor Thread"), source (workSource)
{
    if (server != nullptr)
        listeners.add (server);
}

VUDPProcessor::~VUDPProcessor()
{
    stopThread (10000);
}

bool VUDPProcessor::accepts() const
{
    return alive && ! busy && ! stopping;
}

bool VUDPProcessor::VprocessMessage (const void* data, int length, uint32_t sender)
{
    {
        const juce::ScopedLock sl (lock);
        if (! accepts())
            return false;

        busy = true;
        held.Vclear();
        held.Vadd (data, length, sender);
    }
    notify();
    return true;
}

bool VUDPProcessor::VprocessBatch (VUDPMessageBatch& batch)
{
    {
        const juce::ScopedLock sl (lock);
        if (! accepts())
            return false;

        busy = true;
        held.Vclear();
        held.VswapWith (batch);
    }
    notify();
    return true;
}

void VUDPProcessor::VstopProcessor()
{
    {
        const juce::ScopedLock sl (lock);
        stopping = true;
    }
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
    source = nullptr;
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

void VUDPProcessor::deliver()
{
    // Only this thread touches the held batch while busy is set.
    for (int i = 0; i < held.Vsize(); ++i)
    {
        const int length = held.VgetLength (i);
        if (length == 0)
            continue;
        if (message.getSize() < (size_t) length)
            message.setSize ((size_t) length);
        message.copyFrom (held.VgetData (i), 0, (size_t) length);

        // Taken per message, so detaching waits for one handler, not a whole batch.
        const juce::ScopedLock delivering (deliveryLock);
        try
        {
            uint8_t result = 0;
            for (int l = listeners.size() - 1; l >= 0; --l)
                listeners.getUnchecked (l)->VincomingUDPMessageHandler (message, length, result, held.VgetSender (i));
        }
        catch (...)
        {
            VUtility::VlogMessage (1, "VUDPProcessor->run: Exception detected! Skipping message...");
        }
    }
}

void VUDPProcessor::run()
{
    VThreadName::VsetCurrent (getThreadName());
    for (;;)
    {
        bool hasWork = false;
        {
            const juce::ScopedLock sl (lock);
            hasWork = alive && busy;
            // Checked under the lock together with busy: a batch accepted before the
            // stop is handed over before the thread ends, and none is accepted after.
            if (! hasWork && (stopping || threadShouldExit()))
            {
                stopping = true;
                return;
            }
        }

        if (hasWork)
        {
            deliver();
            // What waited while this batch was handed over comes next; only when
            // nothing waits does the processor go idle, in the same step, so that no
            // message is left waiting beside an idle processor.
            bool sourced = false;
            {
                const juce::ScopedLock delivering (deliveryLock);
                if (source != nullptr)
                {
                    // Either way the processor's state is settled: refilled, or idle
                    // (and perhaps already offered a new batch by now).
                    source->vrefillProcessor (*this);
                    sourced = true;
                }
            }
            if (sourced)
                continue;
            const juce::ScopedLock sl (lock);
            held.Vclear();
            busy = false;
            idleTime = 0;
            continue;
        }

        // Every offer of a batch and every stop notifies: nothing to look at until then.
        wait (-1);
    }
}
