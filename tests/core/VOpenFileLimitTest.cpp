// The process raises its own soft limit of open files to the hard limit.
#include "core/VOpenFileLimit.h"
#include "support/VOpenFileLimitGuard.h"

#include <gtest/gtest.h>

TEST (VOpenFileLimit, ASoftLimitBelowTheHardOneIsRaisedToItAndOneAtItStays)
{
    VOpenFileLimitGuard guard;
    ASSERT_TRUE (guard.VisValid());
    const auto hard = guard.VgetHardLimit();
    ASSERT_GT (hard, (rlim_t) 2) << "no room to lower the soft limit below the hard one";
    // Just below the hard limit, far below it, and at it already.
    for (const auto soft : { hard - 1, hard / 2, hard })
    {
        ASSERT_TRUE (guard.VsetSoftLimit (soft)) << soft;
        EXPECT_EQ (VUtility::VraiseOpenFileLimit(), (uint64_t) hard) << "from " << soft;
        EXPECT_EQ (VOpenFileLimitGuard::VgetSoftLimit(), hard) << "from " << soft;
    }
}
