/*
 * Lifts the soft RLIMIT_NOFILE to the hard limit, asking procfs for a finite target only when the
 * hard limit is unlimited.
 */
#include "core/VOpenFileLimit.h"

#include <cstdio>
#include <sys/resource.h>

namespace
{
/** The most descriptors the kernel lets one process have open (`fs/nr_open`), or 0. */
rlim_t kernelOpenFileCeiling()
{
    unsigned long long ceiling = 0;
    if (auto* file = std::fopen ("/proc/sys/fs/nr_open", "r"))
    {
        if (std::fscanf (file, "%llu", &ceiling) != 1)
            ceiling = 0;
        std::fclose (file);
    }
    return (rlim_t) ceiling;
}
} // namespace

uint64_t VUtility::VraiseOpenFileLimit()
{
    rlimit files {};
    if (getrlimit (RLIMIT_NOFILE, &files) != 0)
        return 0;
    auto wanted = files.rlim_max;
    // A ceiling of 0 leaves the target at infinity, which setrlimit may still refuse.
    if (wanted == RLIM_INFINITY)
        if (const auto ceiling = kernelOpenFileCeiling(); ceiling > 0)
            wanted = ceiling;
    if (files.rlim_cur == RLIM_INFINITY || files.rlim_cur >= wanted)
        return (uint64_t) files.rlim_cur;
    // The hard limit goes back unchanged, since an unprivileged process could not raise it again
    // once lowered.
    const rlimit raised { wanted, files.rlim_max };
    if (setrlimit (RLIMIT_NOFILE, &raised) != 0)
        return (uint64_t) files.rlim_cur;
    return (uint64_t) wanted;
}
