#include "dante/VDanteListenerList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    struct VDanteTestListener
    {
        explicit VDanteTestListener (int listenerId) : id (listenerId) {}

        int id = 0;
        std::function<void()> onCall;
    };

    struct VDanteListenerPass
    {
        VDanteListenerList<VDanteTestListener> list;
        std::vector<int> order;

        void run()
        {
            list.Vcall ([this] (VDanteTestListener& l) {
                order.push_back (l.id);
                if (l.onCall)
                    l.onCall();
            });
        }
    };
}

TEST (VDanteListenerListTest, NullAndDuplicatesIgnoredNewestCalledFirst)
{
    VDanteListenerPass pass;
    VDanteTestListener a { 1 }, b { 2 }, c { 3 };
    pass.list.Vadd (&a);
    pass.list.Vadd (nullptr);
    pass.list.Vadd (&b);
    pass.list.Vadd (&a);
    pass.list.Vadd (&c);
    EXPECT_EQ (pass.list.Vsize(), 3);
    pass.run();
    EXPECT_EQ (pass.order, (std::vector<int> { 3, 2, 1 }));
}

TEST (VDanteListenerListTest, RemovalDuringAPass)
{
    // A listener removing itself: not called again, and every earlier one still reached.
    {
        VDanteListenerPass pass;
        VDanteTestListener a { 1 }, b { 2 }, c { 3 };
        c.onCall = [&] { pass.list.Vremove (&c); };
        pass.list.Vadd (&a);
        pass.list.Vadd (&b);
        pass.list.Vadd (&c);
        pass.run();
        pass.run();
        EXPECT_EQ (pass.order, (std::vector<int> { 3, 2, 1, 2, 1 }));
    }

    // One removed by another during the pass is not called; removing an earlier-added
    // one never makes a later-added one called twice (as a clamped index would).
    {
        VDanteListenerPass pass;
        VDanteTestListener a { 1 }, b { 2 }, c { 3 }, d { 4 };
        d.onCall = [&] { pass.list.Vremove (&b); pass.list.Vremove (&a); };
        c.onCall = [&] { pass.list.Vremove (&c); };
        pass.list.Vadd (&a);
        pass.list.Vadd (&b);
        pass.list.Vadd (&c);
        pass.list.Vadd (&d);
        pass.run();
        EXPECT_EQ (pass.order, (std::vector<int> { 4, 3 }));
    }

    // A listener added during a pass waits for the next pass.
    {
        VDanteListenerPass pass;
        VDanteTestListener a { 1 }, b { 2 };
        a.onCall = [&] { pass.list.Vadd (&b); };
        pass.list.Vadd (&a);
        pass.run();
        EXPECT_EQ (pass.order, (std::vector<int> { 1 }));
    }
}

// The Dante processing thread is inside a call when the listener's owner removes and
// deletes it: the removal returns only after the call, which still uses the listener.
TEST (VDanteListenerListTest, AListenerRemovedDuringACallOnAnotherThreadIsDeletedOnlyAfterIt)
{
    VDanteListenerList<VDanteTestListener> list;
    std::atomic<bool> entered { false }, deleted { false };
    auto listener = std::make_unique<VDanteTestListener> (7);
    auto* raw = listener.get();
    list.Vadd (raw);
    int seen = 0;
    std::thread processing ([&]
    {
        list.Vcall ([&] (VDanteTestListener& l)
        {
            entered = true;
            while (! deleted && VUtility::ListenerCallRecord::VcountWaitingRemovals() == 0)
                std::this_thread::yield();
            seen = l.id;
        });
    });
    while (! entered)
        std::this_thread::yield();
    list.Vremove (raw);
    listener.reset();
    deleted = true;
    processing.join();
    EXPECT_EQ (seen, 7);

    // Removing itself from within its own call on the same thread does not wait.
    VDanteTestListener self { 8 };
    list.Vadd (&self);
    list.Vcall ([&] (VDanteTestListener& l) { list.Vremove (&l); });
    EXPECT_FALSE (list.Vcontains (&self));
}
