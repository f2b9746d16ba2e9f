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
