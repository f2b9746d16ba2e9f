#pragma once

#include "dante/library/aud/aud_runtime.h"

/**
    One turn of a Dante library runtime as a test drives it: the runtime's sockets, a
    wait of at most `waitMs` for them (`aud_fdsets_wait`), then the handlers of the ready
    ones, the due timers and the deferred calls. A failed wait runs no handler, only
    the timers and deferred calls. The calling thread is the library's thread.
*/
inline void VrunDanteRuntimeTurn (aud_runtime* runtime, int waitMs)
{
    aud_fdsets sets;
    aud_fdsets_clear (&sets);
    aud_runtime_get_fdsets (runtime, &sets, nullptr);
    if (aud_fdsets_wait (&sets, waitMs) < 0)
        aud_fdsets_clear (&sets);
    aud_runtime_process_fdsets (runtime, &sets);
}
