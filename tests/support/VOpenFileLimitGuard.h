#pragma once

#include <sys/resource.h>

/**
    Keeps this process's open-file limits as they were when it was made and puts them
    back when it goes, so that a test may lower the soft limit to see it raised again.
    A test lowers it to half the hard limit at the least, far above the descriptors a
    test process holds.
*/
class VOpenFileLimitGuard
{
public:
    VOpenFileLimitGuard() { valid = getrlimit (RLIMIT_NOFILE, &saved) == 0; }
    ~VOpenFileLimitGuard()
    {
        if (valid)
            setrlimit (RLIMIT_NOFILE, &saved);
    }

    bool VisValid() const noexcept          { return valid; }
    rlim_t VgetHardLimit() const noexcept   { return saved.rlim_max; }

    /** Sets the soft limit, the hard one unchanged. */
    bool VsetSoftLimit (rlim_t soft) const
    {
        const rlimit lowered { soft, saved.rlim_max };
        return valid && setrlimit (RLIMIT_NOFILE, &lowered) == 0;
    }

    static rlim_t VgetSoftLimit()
    {
        rlimit now {};
        return getrlimit (RLIMIT_NOFILE, &now) == 0 ? now.rlim_cur : 0;
    }

private:
    rlimit saved {};
    bool valid = false;
};
