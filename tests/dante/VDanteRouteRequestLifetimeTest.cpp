// How long a routing request holds a slot in the library's request table, against a
// routing device simulated on loopback.
#include "VDanteRoutingRig.h"

#include "support/VLogCapture.h"

class VDanteRouteRequestLifetimeTest : public VDanteRoutingRig
{
protected:
    /** Sweeps until the route processor's table is empty, at most thirty times. */
    void sweepOut()
    {
        for (int sweep = 0; sweep < 30 && route->VgetNumberOfOutstandingRequests() > 0; ++sweep)
            route->vcheckRequestTimeOut();
    }
};

TEST_F (VDanteRouteRequestLifetimeTest, ATimedOutRequestLeavesTheLibrarysTableAndItsLateAnswerFindsNothing)
{
    VLogCapture log;
    bringUp (2, 2);
    ASSERT_EQ (routing->in_use, 0u);

    VSimulatedDanteDevice::Answer late;
    late.action = VSimulatedDanteDevice::Action::late;
    peer.VsetAnswer (0x2031, late);
    route->VsetTransmitChannelMute (device, 0, true);
    peer.Vserve (50);
    ASSERT_EQ (requestsOf (0x2031).size(), 1u);
    EXPECT_EQ (routing->in_use, 1u) << "waiting for its answer";

    sweepOut();
    EXPECT_EQ (route->VgetNumberOfOutstandingRequests(), 0);
    EXPECT_EQ (routing->in_use, 0u) << "the time-out gave the library's slot back";

    // The answer that comes after all is dropped by the library: nothing is completed twice.
    peer.VsendLate();
    for (int turn = 0; turn < 10; ++turn)
        pump (10);
    EXPECT_FALSE (log.contains ("*** NOT FOUND ID")) << log.text();
    EXPECT_EQ (routing->in_use, 0u);

    // The device still takes requests.
    peer.VsetAnswer (0x2031, VSimulatedDanteDevice::Answer {});
    route->VsetTransmitChannelMute (device, 1, true);
    ASSERT_TRUE (answered());
    EXPECT_EQ (routing->in_use, 0u);
}
