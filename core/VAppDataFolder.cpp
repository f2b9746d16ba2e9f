/*
 * Builds the data folder path from the environment, read again on each call; no folder is created.
 */
#include "core/VAppDataFolder.h"

#include <cstdlib>

namespace VAppDataFolder
{
juce::File VgetConfigRoot()
{
    if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != 0)
    {
        auto path = juce::String::fromUTF8 (xdg);
        // A relative path is skipped, as the XDG base directory specification asks, and the search
        // goes on to HOME.
        if (juce::File::isAbsolutePath (path))
            return juce::File (path);
    }

    if (const char* home = std::getenv ("HOME"); home != nullptr && *home != 0)
    {
        auto path = juce::String::fromUTF8 (home);
        if (juce::File::isAbsolutePath (path))
            return juce::File (path).getChildFile (".config");
    }

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
}

juce::File VgetDataFolder()
{
    return VgetConfigRoot().getChildFile (productFolderName);
}
} // namespace VAppDataFolder
