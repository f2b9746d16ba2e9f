#pragma once

#include <juce_core/juce_core.h>

/**
    The temporary files a save left beside its target: every sibling whose name starts
    with "temp_" and the target's name. A save that succeeded or failed cleanly leaves
    none.
*/
inline juce::Array<juce::File> VfindLeftoverTempFiles (const juce::File& target)
{
    return target.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false,
                                                       "temp_" + target.getFileName() + "*");
}

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

/** The process ID of a process that has ended (a child that exited at once and was
    reaped), for the names of temporary files whose writer is gone. */
inline pid_t VendedProcessID()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit (0);
    int status = 0;
    if (child > 0)
        ::waitpid (child, &status, 0);
    return child;
}

/** The name of a temporary file that a save of the target by that process writes,
    with the given number as its random part (16 hexadecimal digits). */
inline juce::File VtempFileOf (const juce::File& target, pid_t writer, uint64_t randomPart)
{
    return target.getSiblingFile ("temp_" + target.getFileName() + "." + juce::String ((int) writer) + "-"
                                  + juce::String::toHexString ((juce::int64) randomPart).paddedLeft ('0', 16));
}
