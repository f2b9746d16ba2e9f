#pragma once

#include <juce_core/juce_core.h>

/**
    Paths with every symbolic link resolved, for checks that a file lies inside a
    folder: comparing the text of two paths is not enough, since a link inside the
    folder can lead anywhere.
*/
namespace VUtility
{
    /** The absolute path of an existing file or folder with every link resolved;
        empty when it does not exist or cannot be resolved. */
    juce::String VgetRealPath (const juce::File& item);

    /** True when the file's own folder, links resolved, is the folder or lies inside it
        (resolved the same way), so that deleting or replacing the file touches nothing
        outside. The file's last part is taken as it stands: a link there is itself
        inside. False when either folder does not exist. */
    bool VisInsideRealFolder (const juce::File& file, const juce::File& folder);
}
