#pragma once

#include "model/definitions/VDefinitionDocuments.h"

#include <atomic>
#include <memory>
#include <thread>

/**
    The one load of the built-in definition libraries at start-up, begun ahead: the
    resources parse on `VDefinitionDocuments`' workers from the making of this object
    and, when every built-in library is still empty as `VbeginBuild` is called (a
    fresh process), one more thread builds the libraries from them in slot order under
    the manager's write lock. `VfinishLoad`
    waits for that build where the load used to run, then reads the user protocol file
    on the calling thread, so what the libraries hold at that point is what the plain
    load makes.

    When a library already holds definitions (a reload), nothing is built ahead and
    `VfinishLoad` builds them the same way on the calling thread. The build touches
    only the libraries, the resources and the log; a reader of the libraries meanwhile
    waits for the write lock and sees them complete.

    Made, finished and destroyed on one thread (the message thread). Destroyed before
    `VfinishLoad`, it stops the build after the resource in hand, waits for it and
    empties what it built, so the libraries are as they were before it was made.
*/
class VDefinitionLibraryBuild
{
public:
    /** Starts parsing the resources; nothing of the libraries changes yet. */
    VDefinitionLibraryBuild();
    ~VDefinitionLibraryBuild();

    /** Starts building the libraries on a thread of its own when every built-in one
        is empty; otherwise (a reload) `VfinishLoad` builds them. Once, before
        `VfinishLoad`. The build logs what the plain load logs: call it once the log
        has its settings. */
    void VbeginBuild();

    /** Waits for the build begun ahead (or builds here) and then loads the user
        protocol file: the result that `VDefinitionLibraryManager::VloadAllDefinitions`
        gives. Once only. */
    bool VfinishLoad();

    /** Whether a thread of its own builds the libraries (false for a reload). */
    bool VbuildsAhead() const noexcept { return builder.joinable() || builtAhead; }

private:
    /** The built-in half of the load, from the parsed documents; gives up with false
        once asked to stop. */
    bool vbuild();

    VDefinitionDocuments documents;
    std::atomic<bool> stopping { false };
    bool builtOK = false;
    bool builtAhead = false;
    bool finished = false;
    // The test resources as the build began: a change since means stale bytes.
    uint64_t resourceChanges = 0;
    std::thread builder;

    JUCE_DECLARE_NON_COPYABLE (VDefinitionLibraryBuild)
};
