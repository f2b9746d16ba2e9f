#include "net/VAbortSignal.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

VAbortSignal::VAbortSignal()
    : handle (::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

VAbortSignal::~VAbortSignal()
{
    if (handle >= 0)
        ::close (handle);
}

void VAbortSignal::Vsignal() noexcept
{
    if (signalled.exchange (true))
        return;
    if (handle >= 0)
    {
        // Never read back: the descriptor stays readable for every wait from now on.
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (handle, &one, sizeof (one));
    }
}
