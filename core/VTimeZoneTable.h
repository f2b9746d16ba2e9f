#pragma once

#include <juce_core/juce_core.h>

/**
    The 100 time zones offered for a device clock, in a fixed order: entry 0
    "Custom TimeZone", then the world's zones from UTC-12:00 eastwards. Each entry
    has a display name, a daylight-saving flag text ("true", "none", or "custom" for
    the one zone whose daylight rule the devices cannot express) and a rule: the
    standard-time abbreviation and its offset ("+" west of Greenwich), followed for
    daylight-saving zones by the daylight abbreviation and its offset.
*/
namespace VTimeZoneTable
{
    inline constexpr int numEntries = 100;

    struct Entry
    {
        const char* displayName;
        const char* daylightFlag;
        const char* rule;
    };

    /** The entry of an index 0..99; entry 0 for any other index. */
    const Entry& VgetEntry (int index);

    /** The index whose display name equals the text, -1 when none. */
    int VfindByDisplayName (const juce::String& displayName);

    /** The index of the first entry with this rule, -1 when none. */
    int VfindByRule (const juce::String& rule);
}
