#pragma once

/**
    The last resort of an end the process must reach whatever it then waits for (a
    thread stuck on a lost peer or on the message thread): `VendProcessAfter` starts one
    detached thread that, `ms` after the call, writes `line` (when given) to the standard
    error and ends the process with status 0 by `_exit`, running no destructor. It takes
    no lock on the way: the stuck thread may hold it. A process that ends sooner takes
    the thread with it.
*/
namespace VProcessEndBound
{
void VendProcessAfter (int ms, const char* line = nullptr);
} // namespace VProcessEndBound
