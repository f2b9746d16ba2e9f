// The mouse-move filter: a burst of posts becomes one delivery of the newest event
// 40 ms after the first post; cancel drops it; a post after a delivery starts a new
// wait; posts from another thread are delivered on the message thread.
#include "net/VNetTestSupport.h"
#include "support/VTestEnvironment.h"
#include "ui/widgets/VMouseMoveEventFilter.h"

#include <gtest/gtest.h>

namespace
{
// Drives the one shared mouse-move filter through real posts and records what comes back. The
// fixture registers itself as a listener, so a delivered event lands in its handler and becomes a
// Delivery that also notes the calling thread. Tests end a wait in one of three ways: by moving a
// manual clock, by forcing a delivery, or by letting the message loop run. Because the filter
// outlives each fixture, setup first drops a leftover event, and teardown must unregister the
// fixture and withdraw the clock.
struct Delivery
{
    int kind, a, b, c, d;
    bool onMessageThread;
};

class MouseFilterTest : public ::testing::Test,
                        public VMouseFilterEventListener
{
protected:
    void SetUp() override
    {
        filter->VcancelPendingEvent();
        filter->VaddListener (this);
    }

    void TearDown() override
    {
        // The filter keeps living after this fixture is destroyed, so the fixture has to come off
        // the listener list first, or a later delivery would call a dead object.
        filter->VremoveListener (this);
        filter->VcancelPendingEvent();
        filter->VsetClock (nullptr);
    }

    void VmouseFilterEventHandler (int kind, int a, int b, int c, int d) override
    {
        deliveries.push_back ({ kind, a, b, c, d, juce::MessageManager::getInstance()->isThisTheMessageThread() });
    }

    // Runs the message loop until at least count deliveries exist. More than count also ends the
    // wait, so tests compare the exact size afterwards. Callers assert the result because they go
    // on to index the vector.
    bool waitForDeliveries (size_t count)
    {
        return VTestEnvironment::VrunMessageLoopUntil ([this, count] { return deliveries.size() >= count; }, 20000);
    }

    VMouseMoveEventFilter* filter = VMouseMoveEventFilter::VgetInstance();
    std::vector<Delivery> deliveries;
};
} // namespace

TEST_F (MouseFilterTest, TenQuickPostsGiveOneDeliveryWithTheTenthValuesAfterFortyMilliseconds)
{
    EXPECT_EQ (VMouseMoveEventFilter::VgetInstance(), filter);
    // The wait is read on a clock of the test's own: only moving it ends the wait,
    // however often the timer fires meanwhile.
    auto clock = std::make_shared<VManualClock>();
    filter->VsetClock (clock);
    for (int i = 1; i <= 10; ++i)
        filter->VpostMouseEvent (2, i, 10 * i, 100 + i, 200 + i);
    EXPECT_TRUE (filter->VisEventPending());
    EXPECT_TRUE (filter->VisWaiting());

    VTestEnvironment::VrunMessageLoop (100);
    // 39 and the later 1 add up to exactly 40, so the two steps pin the boundary: still waiting at
    // 39, delivered at 40.
    clock->Vadvance (39);
    VTestEnvironment::VrunMessageLoop (100);
    EXPECT_TRUE (deliveries.empty()) << "delivered before the 40 ms wait ended";
    EXPECT_TRUE (filter->VisWaiting());

    clock->Vadvance (1);
    ASSERT_TRUE (waitForDeliveries (1));
    VTestEnvironment::VrunMessageLoop (100); // nothing further arrives
    ASSERT_EQ (deliveries.size(), 1u);
    const auto& d = deliveries[0];
    // The tenth post has i = 10, which gives 10, 10 * 10 = 100, 100 + 10 = 110 and 200 + 10 = 210.
    // A filter that kept the first event would show 1, 10, 101, 201 instead.
    EXPECT_EQ (std::vector<int> ({ d.kind, d.a, d.b, d.c, d.d }), std::vector<int> ({ 2, 10, 100, 110, 210 }));
    EXPECT_TRUE (d.onMessageThread);
    EXPECT_FALSE (filter->VisEventPending());
    EXPECT_FALSE (filter->VisWaiting());
}

TEST_F (MouseFilterTest, CancelBeforeTheWaitEndsDeliversNothing)
{
    filter->VpostMouseEvent (1, 5, 6, 7, 8);
    filter->VcancelPendingEvent();
    EXPECT_FALSE (filter->VisEventPending());
    EXPECT_FALSE (filter->VisWaiting());

    // 120 is three times the 40 ms wait, so a timer that survived the cancel would have had time
    // to deliver.
    VTestEnvironment::VrunMessageLoop (120);
    filter->VdeliverPendingEvent(); // even a forced delivery finds nothing
    EXPECT_TRUE (deliveries.empty());
}

TEST_F (MouseFilterTest, PostAfterADeliveryStartsANewWait)
{
    filter->VpostMouseEvent (3, 1, 1, 0, 0);
    // Forces the delivery at once, without running the message loop, and must end the wait as
    // well.
    filter->VdeliverPendingEvent();
    ASSERT_EQ (deliveries.size(), 1u);
    EXPECT_FALSE (filter->VisWaiting());

    filter->VpostMouseEvent (3, 12, -4, 0, 0);
    EXPECT_TRUE (filter->VisWaiting());
    // The second post is held back even though a delivery has just taken place; it gets a full
    // wait of its own.
    EXPECT_EQ (deliveries.size(), 1u);

    ASSERT_TRUE (waitForDeliveries (2));
    EXPECT_EQ (deliveries[1].kind, 3);
    EXPECT_EQ (deliveries[1].a, 12);
    EXPECT_EQ (deliveries[1].b, -4);
}

TEST_F (MouseFilterTest, PostsFromAnotherThreadAreDeliveredOnTheMessageThread)
{
    struct Poster : public juce::Thread
    {
        Poster() : juce::Thread ("mouse poster") {}
        void run() override
        {
            for (int i = 1; i <= 5; ++i)
                VMouseMoveEventFilter::VgetInstance()->VpostMouseEvent (1, i, i, i, i);
        }
    } poster;

    poster.startThread();
    // Joining the thread before the loop runs means all five posts are in before the message
    // thread handles anything, so they must merge into one delivery carrying the last value, 5.
    ASSERT_TRUE (poster.waitForThreadToExit (2000));
    ASSERT_TRUE (waitForDeliveries (1));
    // Runs on past the first delivery so that a second one, if the posts had not merged, would
    // show up in the count.
    VTestEnvironment::VrunMessageLoop (80);

    ASSERT_EQ (deliveries.size(), 1u);
    EXPECT_EQ (deliveries[0].a, 5);
    EXPECT_TRUE (deliveries[0].onMessageThread);
}

TEST_F (MouseFilterTest, ListenersAreCalledNewestFirstAndOnlyOnce)
{
    struct Named : public VMouseFilterEventListener
    {
        Named (juce::StringArray& j, const char* n) : journal (j), name (n) {}
        void VmouseFilterEventHandler (int, int a, int, int, int) override { journal.add (name + juce::String (a)); }
        juce::StringArray& journal;
        juce::String name;
    };
    juce::StringArray journal;
    Named older (journal, "old"), newer (journal, "new");
    // Takes the fixture off so that only the two named listeners take part. Teardown removes it a
    // second time, so removing an absent listener has to be harmless.
    filter->VremoveListener (this);
    filter->VaddListener (&older);
    filter->VaddListener (&newer);
    // Adding older again must neither call it twice nor move it to the front: the expected order
    // stays new7, old7. The null added next must leave no trace either.
    filter->VaddListener (&older);
    filter->VaddListener (nullptr);

    filter->VpostMouseEvent (1, 7, 0, 0, 0);
    filter->VdeliverPendingEvent();
    // Both listeners are locals of this test while the filter lives on, so they have to be removed
    // before the scope ends.
    filter->VremoveListener (&older);
    filter->VremoveListener (&newer);

    EXPECT_EQ (journal, juce::StringArray ({ "new7", "old7" }));
}
