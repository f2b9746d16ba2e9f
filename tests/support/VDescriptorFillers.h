#pragma once

#include "support/VOpenFileLimitGuard.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

/**
    Takes every free descriptor number below `lowest`, so that the next descriptor this
    process opens (a socket of the code under test) is `lowest` or above, as in a
    process that holds thousands of connections. The soft open-file limit is raised
    within the hard one when it is too low, and put back when this goes, after the
    fillers are closed. `lowest` 0 takes nothing.

    VisValid is false (VgetProblem says why) when the hard limit leaves no room; the
    caller then skips outside CI and fails under it. Meant for the test's own thread,
    while no other thread of the test opens or closes descriptors.
*/
class VDescriptorFillers
{
public:
    explicit VDescriptorFillers (int lowest)
    {
        if (lowest <= 0)
            return;
        if (! limits.VisValid())
        {
            problem = "the open-file limit cannot be read";
            return;
        }
        // Room above the floor for what the test itself opens.
        const rlim_t wanted = (rlim_t) lowest + 256;
        if (VOpenFileLimitGuard::VgetSoftLimit() < wanted && ! limits.VsetSoftLimit (wanted))
        {
            problem = "the hard open-file limit (" + std::to_string (limits.VgetHardLimit())
                      + ") leaves no room for descriptor " + std::to_string (lowest);
            return;
        }
        for (;;)
        {
            const int filler = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
            if (filler < 0)
            {
                problem = "no descriptor left below " + std::to_string (lowest);
                return;
            }
            if (filler >= lowest)
            {
                ::close (filler);
                return;
            }
            fillers.push_back (filler);
        }
    }

    ~VDescriptorFillers()
    {
        for (const int filler : fillers)
            ::close (filler);
    }

    VDescriptorFillers (const VDescriptorFillers&) = delete;
    VDescriptorFillers& operator= (const VDescriptorFillers&) = delete;

    bool VisValid() const noexcept                { return problem.empty(); }
    const std::string& VgetProblem() const noexcept { return problem; }

private:
    VOpenFileLimitGuard limits;   // first made, last gone: the limit returns after the fillers close
    std::vector<int> fillers;
    std::string problem;
};
