#pragma once

#include <cstdint>

namespace VUtility
{
    /** Raises this process's soft limit of open files to its hard limit, once the
        application starts: it holds a control and an update connection for each device
        it has found, and a site of a few hundred devices needs more descriptors than
        the usual soft limit of 1,024. Where the hard limit reads as unlimited, the
        kernel's own ceiling (`fs/nr_open`) is taken. Raising the soft limit asks no
        privilege. Code that waits on descriptors uses `poll` (the Dante event loop
        does): `select` cannot take one at or beyond FD_SETSIZE, which the raised
        limit hands out.

        Returns the soft limit in force afterwards (0 when it could not be read); a
        refused raise leaves the limit as it was. Any thread; meant for the start. */
    uint64_t VraiseOpenFileLimit();
}
