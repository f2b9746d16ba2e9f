#include "net/VAbortSignal.h"

void VAbortSignal::Vsignal() noexcept
{
    // Never drained: the descriptor stays readable for every wait from now on.
    if (! signalled.exchange (true))
        event.Vwake();
}
