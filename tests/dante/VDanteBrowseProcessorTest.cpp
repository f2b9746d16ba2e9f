#include "dante/VDanteBrowseProcessor.h"
#include "dante/VDanteProcessDevice.h"

#include "net/VNetTestSupport.h"

#include <gtest/gtest.h>

TEST (VDanteBrowseProcessorTest, QueuesKeepOrderAndDelayedActionsAreDueInAHundredMilliseconds)
{
    auto clock = std::make_shared<VManualClock> (5000);
    VDanteBrowseProcessor queues;
    queues.VsetClock (clock);
    VDanteProcessDevice a, b;

    queues.VqueueDelayedDeviceAction (&a, VDanteBrowseProcessor::capabilityQuery);
    clock->Vadvance (30);
    queues.VqueueDelayedDeviceAction (&b, VDanteBrowseProcessor::openRoutingDevice);
    const auto delayed = queues.VgetDelayedQueue();
    ASSERT_EQ (delayed.size(), 2u);
    EXPECT_EQ (delayed[0].device, &a);
    EXPECT_EQ (delayed[0].dueTime, 5100);
    EXPECT_EQ (delayed[0].action, 0);
    EXPECT_EQ (delayed[1].dueTime, 5130);
    EXPECT_EQ (delayed[1].action, 1);

    queues.VqueuePing (&a);
    queues.VqueuePing (&b);
    queues.VqueuePing (&a);
    queues.VremoveFromPingQueue (&a);
    EXPECT_EQ (queues.VgetPingQueue(), (std::vector<VDanteProcessDevice*> { &b }));

    queues.VqueueConMonQuery (&a, 0xC1);
    queues.VqueueKeepAliveRegistration (&a);
    queues.VqueueKeepAliveRegistration (&b);
    ASSERT_EQ (queues.VgetConMonQueryQueue().size(), 1u);
    EXPECT_EQ (queues.VgetConMonQueryQueue()[0].messageType, 0xC1);

    // A forgotten device leaves every queue, so no entry outlives it.
    queues.VremoveFromAllQueues (&a);
    EXPECT_EQ (queues.VgetDelayedQueue().size(), 1u);
    EXPECT_TRUE (queues.VgetConMonQueryQueue().empty());
    EXPECT_EQ (queues.VgetKeepAliveQueue(), (std::vector<VDanteProcessDevice*> { &b }));
    EXPECT_EQ (queues.VgetPingQueue(), (std::vector<VDanteProcessDevice*> { &b }));
}
