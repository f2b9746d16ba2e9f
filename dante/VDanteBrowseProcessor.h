#pragma once

#include "dante/VDanteListenerList.h"
#include "dante/VDanteListeners.h"
#include "net/VNetworkClock.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

class VDanteProcessDevice;

/**
    The Dante processing thread object's work queues: delayed device actions,
    keepalive registrations, pings and ConMon queries, which the processing loop
    sends one request per quiet turn. Producers run on the message thread and the
    processing thread; every queue is guarded by one queue lock.

    Entries point to process devices without owning them: a device that is
    forgotten must leave the queues (`VremoveFromAllQueues`) before it is deleted.
*/
class VDanteBrowseProcessor
{
public:
    /** Actions of the delayed queue. */
    enum VDelayedAction : int32_t
    {
        capabilityQuery = 0,
        openRoutingDevice = 1
    };

    static constexpr int delayedActionMs = 100;

    struct VDelayedEntry
    {
        VDanteProcessDevice* device;
        juce::int64 dueTime;
        int32_t action;
    };

    struct VConMonQuery
    {
        VDanteProcessDevice* device;
        uint16_t messageType;
    };

    static VDanteBrowseProcessor& VgetInstance();
    static void VdeleteInstance();

    VDanteBrowseProcessor();
    ~VDanteBrowseProcessor();

    /** The clock of the due times (the system clock by default). */
    void VsetClock (std::shared_ptr<VNetworkClock> clock);

    void VaddDanteProcessorListener (VDanteProcessorListener* listener)    { listeners.Vadd (listener); }
    void VremoveDanteProcessorListener (VDanteProcessorListener* listener) { listeners.Vremove (listener); }

    /** Appends the action for the device, due 100 ms from now. */
    void VqueueDelayedDeviceAction (VDanteProcessDevice* device, int32_t action);
    void VqueueConMonQuery (VDanteProcessDevice* device, uint16_t messageType);
    void VqueueKeepAliveRegistration (VDanteProcessDevice* device);
    void VqueuePing (VDanteProcessDevice* device);
    /** Removes every ping entry of the device. */
    void VremoveFromPingQueue (VDanteProcessDevice* device);
    /** Removes every entry of the device from all four queues. */
    void VremoveFromAllQueues (VDanteProcessDevice* device);

    // Snapshots of the queues, taken under the queue lock.
    std::vector<VDelayedEntry> VgetDelayedQueue() const;
    std::vector<VConMonQuery> VgetConMonQueryQueue() const;
    std::vector<VDanteProcessDevice*> VgetKeepAliveQueue() const;
    std::vector<VDanteProcessDevice*> VgetPingQueue() const;

private:
    mutable juce::CriticalSection queueLock;
    std::vector<VConMonQuery> conMonQueries;
    std::vector<VDanteProcessDevice*> keepAliveRegistrations;
    std::vector<VDanteProcessDevice*> pings;
    std::vector<VDelayedEntry> delayedActions;
    VDanteListenerList<VDanteProcessorListener> listeners;
    std::shared_ptr<VNetworkClock> clock;

    JUCE_DECLARE_NON_COPYABLE (VDanteBrowseProcessor)
};
