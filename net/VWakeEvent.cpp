#include "net/VWakeEvent.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

VWakeEvent::VWakeEvent() noexcept
{
    Vopen();
}

VWakeEvent::~VWakeEvent()
{
    const int h = handle.exchange (-1);
    if (h >= 0)
        ::close (h);
}

void VWakeEvent::Vopen() noexcept
{
    if (handle.load() < 0)
    {
        const int made = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
        int none = -1;
        if (made >= 0 && ! handle.compare_exchange_strong (none, made))
            ::close (made);
    }
    Vdrain();
    open = true;
}

void VWakeEvent::Vclose() noexcept
{
    open = false;
    Vdrain();
}

void VWakeEvent::Vwake() const noexcept
{
    const int h = handle.load();
    if (h < 0 || ! open.load())
        return;
    // Fails only when the counter is already far from zero: the waiter wakes anyway.
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write (h, &one, sizeof (one));
}

void VWakeEvent::Vdrain() const noexcept
{
    const int h = handle.load();
    if (h < 0)
        return;
    // One read takes the whole counter back.
    uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read (h, &count, sizeof (count));
}
