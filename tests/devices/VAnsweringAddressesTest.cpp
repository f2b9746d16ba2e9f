// The devices kept per answering address: the bound, a device that moves to another
// address, the exempt ones and the unknown address.
#include "devices/frame/VAnsweringAddresses.h"

#include <gtest/gtest.h>
#include <set>

TEST (VAnsweringAddressesTest, AnAddressKeepsItsBoundAndADeviceMovesOnlyToAnAddressWithRoom)
{
    constexpr uint32_t a = 0x0A000001, b = 0x0A000002;
    std::set<uint64_t> bound;
    VAnsweringAddresses kept (2, [&bound] (uint64_t id) { return bound.count (id) != 0; });

    EXPECT_TRUE (kept.Vanswered (1, a));
    EXPECT_TRUE (kept.Vanswered (2, a));
    EXPECT_TRUE (kept.Vanswered (2, a));
    EXPECT_EQ (kept.VgetCount (a), 2);
    // A third identity at the full address is neither asked nor taken; those kept are.
    EXPECT_FALSE (kept.VmayAsk (3, a));
    EXPECT_FALSE (kept.Vanswered (3, a));
    EXPECT_TRUE (kept.VmayAsk (1, a));
    EXPECT_FALSE (kept.VisKept (3));

    // One kept at `a` answers from `b`: it moves, and frees its place at `a`.
    EXPECT_TRUE (kept.Vanswered (1, b));
    EXPECT_EQ (kept.VgetCount (a), 1);
    EXPECT_EQ (kept.VgetCount (b), 1);
    EXPECT_TRUE (kept.Vanswered (3, a));
    // A move to a full address is refused and keeps the device where it was.
    EXPECT_FALSE (kept.Vanswered (1, a));
    EXPECT_EQ (kept.VgetCount (b), 1);
    EXPECT_TRUE (kept.VmayAsk (1, b));

    // A bound identity is taken anywhere and counts nowhere, leaving the place it held.
    bound.insert (2);
    EXPECT_FALSE (kept.VmayAsk (4, a));
    EXPECT_TRUE (kept.VmayAsk (2, a));
    EXPECT_TRUE (kept.Vanswered (2, a));
    EXPECT_EQ (kept.VgetCount (a), 1);
    bound.clear();

    kept.Vforget (3);
    EXPECT_EQ (kept.VgetCount (a), 0);
    EXPECT_EQ (kept.VgetKeptCount(), 1);

    // The unknown address has no bound.
    for (uint64_t id = 10; id < 15; ++id)
        EXPECT_TRUE (kept.Vanswered (id, 0));
    EXPECT_TRUE (kept.VmayAsk (99, 0));
}
