#pragma once

#include <juce_core/juce_core.h>

/**
    Installing a downloaded Lua driver. A driver archive is unpacked into a staging
    folder of its own, apart from the driver cache; only the driver's own file, when
    it defines that driver and nothing else, then moves into the cache. Whatever else
    the archive held goes with the staging folder.
*/
namespace VLuaDriverStaging
{
    /** True when the file is a Lua driver file (XML type 15) whose definitions all
        carry the driver's ID, and there is at least one. */
    bool VisDriverFileOf (const juce::File& file, int driverID);

    /** Moves the driver's file out of `staging` into the driver cache when it passes
        `VisDriverFileOf`, then deletes the staging folder whatever the outcome. Each
        refusal is logged under `logOrigin`. True when the cache now holds the file. */
    bool VinstallStagedDriver (const juce::File& staging, int driverID, const juce::String& logOrigin);
}
