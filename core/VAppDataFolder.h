#pragma once

#include <juce_core/juce_core.h>

/**
    Where the system keeps its per-user data.

    The data folder is `$XDG_CONFIG_HOME` when that variable is set and not empty,
    else `$HOME/.config`, followed by the product folder name. JUCE 7 ignores
    XDG_CONFIG_HOME, so this small layer reads it itself. Tests point both variables
    at a temporary folder. Safe from any thread.
*/
namespace VAppDataFolder
{
    /** The product folder name used below the configuration root. */
    inline constexpr const char* productFolderName = "Marwen (Razoz)";

    /** `$XDG_CONFIG_HOME`, else `$HOME/.config` (else the JUCE user home + ".config"). */
    juce::File VgetConfigRoot();

    /** The configuration root followed by the product folder name. */
    juce::File VgetDataFolder();
}
