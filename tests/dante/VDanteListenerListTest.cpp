#include "dante/VDanteListenerList.h"

#include <gtest/gtest.h>

#include <functional>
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
