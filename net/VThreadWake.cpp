#include "net/VThreadWake.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

VThreadWake::VThreadWake (juce::Thread& owner)
    : thread (owner)
    , handle (::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    thread.addListener (this);
}

VThreadWake::~VThreadWake()
{
    thread.removeListener (this);
    if (handle >= 0)
        ::close (handle);
}

void VThreadWake::Vsignal() noexcept
{
    if (handle >= 0)
    {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (handle, &one, sizeof (one));
    }
}

void VThreadWake::Vconsume() noexcept
{
    if (handle >= 0)
    {
        uint64_t count = 0;
        [[maybe_unused]] const auto read = ::read (handle, &count, sizeof (count));
    }
}
