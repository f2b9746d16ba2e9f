#include "dante/VDanteBrowseProcessor.h"

#include <algorithm>
#include <mutex>

namespace
{
    std::unique_ptr<VDanteBrowseProcessor>& danteBrowseProcessorInstance()
    {
        static std::unique_ptr<VDanteBrowseProcessor> instance;
        return instance;
    }

    std::mutex& danteBrowseProcessorInstanceLock()
    {
        static std::mutex instanceLock;
        return instanceLock;
    }

    template <typename Container, typename Predicate>
    void danteBrowseEraseIf (Container& queue, Predicate predicate)
    {
        queue.erase (std::remove_if (queue.begin(), queue.end(), predicate), queue.end());
    }
}

VDanteBrowseProcessor& VDanteBrowseProcessor::VgetInstance()
{
    std::lock_guard<std::mutex> guard (danteBrowseProcessorInstanceLock());
    auto& instance = danteBrowseProcessorInstance();
    if (instance == nullptr)
        instance = std::make_unique<VDanteBrowseProcessor>();
    return *instance;
}

void VDanteBrowseProcessor::VdeleteInstance()
{
    std::unique_ptr<VDanteBrowseProcessor> old;
    {
        std::lock_guard<std::mutex> guard (danteBrowseProcessorInstanceLock());
        old = std::move (danteBrowseProcessorInstance());
    }
}

VDanteBrowseProcessor::VDanteBrowseProcessor() = default;
VDanteBrowseProcessor::~VDanteBrowseProcessor() = default;

void VDanteBrowseProcessor::VsetClock (std::shared_ptr<VNetworkClock> newClock)
{
    const juce::ScopedLock guard (queueLock);
    clock = std::move (newClock);
}

void VDanteBrowseProcessor::VqueueDelayedDeviceAction (VDanteProcessDevice* device, int32_t action)
{
    const juce::ScopedLock guard (queueLock);
    auto& time = clock != nullptr ? *clock : VNetworkClock::VgetSystemClock();
    delayedActions.push_back ({ device, time.VgetMilliseconds() + delayedActionMs, action });
}

void VDanteBrowseProcessor::VqueueConMonQuery (VDanteProcessDevice* device, uint16_t messageType)
{
    const juce::ScopedLock guard (queueLock);
    conMonQueries.push_back ({ device, messageType });
}

void VDanteBrowseProcessor::VqueueKeepAliveRegistration (VDanteProcessDevice* device)
{
    const juce::ScopedLock guard (queueLock);
    keepAliveRegistrations.push_back (device);
}

void VDanteBrowseProcessor::VqueuePing (VDanteProcessDevice* device)
{
    const juce::ScopedLock guard (queueLock);
    pings.push_back (device);
}

void VDanteBrowseProcessor::VremoveFromPingQueue (VDanteProcessDevice* device)
{
    const juce::ScopedLock guard (queueLock);
    danteBrowseEraseIf (pings, [device] (VDanteProcessDevice* d) { return d == device; });
}

void VDanteBrowseProcessor::VremoveFromAllQueues (VDanteProcessDevice* device)
{
    const juce::ScopedLock guard (queueLock);
    danteBrowseEraseIf (pings, [device] (VDanteProcessDevice* d) { return d == device; });
    danteBrowseEraseIf (keepAliveRegistrations, [device] (VDanteProcessDevice* d) { return d == device; });
    danteBrowseEraseIf (conMonQueries, [device] (const VConMonQuery& q) { return q.device == device; });
    danteBrowseEraseIf (delayedActions, [device] (const VDelayedEntry& e) { return e.device == device; });
}

std::vector<VDanteBrowseProcessor::VDelayedEntry> VDanteBrowseProcessor::VgetDelayedQueue() const
{
    const juce::ScopedLock guard (queueLock);
    return delayedActions;
}

std::vector<VDanteBrowseProcessor::VConMonQuery> VDanteBrowseProcessor::VgetConMonQueryQueue() const
{
    const juce::ScopedLock guard (queueLock);
    return conMonQueries;
}

std::vector<VDanteProcessDevice*> VDanteBrowseProcessor::VgetKeepAliveQueue() const
{
    const juce::ScopedLock guard (queueLock);
    return keepAliveRegistrations;
}

std::vector<VDanteProcessDevice*> VDanteBrowseProcessor::VgetPingQueue() const
{
    const juce::ScopedLock guard (queueLock);
    return pings;
}
