/*
 * Holds a constant table of time zones and finds its entries by position, by display name or by
 * rule text. An index is the link between the functions: both searches return one, and VgetEntry
 * turns it back into the entry. A failed search returns -1, which VgetEntry maps to entry 0, so a
 * caller that must tell an unknown zone from the custom one has to test the index first. Nothing
 * here changes at run time, so no call depends on an earlier one.
 */
#include "core/VTimeZoneTable.h"

namespace
{
// The row position is the index, so inserting or moving a row renumbers those behind it. More rows
// than `numEntries` do not compile; fewer would leave entries with null pointers at the end, so
// change both together. The sign in a rule is the reverse of the one in the display name, because
// the offset is what is added to local time to get UTC: Kathmandu is UTC+05:45 with
// "NPT-05:45:00", so 12:00 there is 06:15 UTC. Rows flagged "none" have one abbreviation and
// offset; the others append a second pair, one hour further east, with no separator.
const VTimeZoneTable::Entry entries[VTimeZoneTable::numEntries] = {
    { "Custom TimeZone", "none", "" },
    { "(UTC-12:00) International Date Line West", "none", "IDWL+12:00:00" },
    { "(UTC-11:00) Midway Island, Samoa", "none", "SST+11:00:00" },
    { "(UTC-10:00) Hawaii", "none", "HAST+10:00:00" },
    { "(UTC-09:00) Alaska", "true", "AKST+09:00:00AKDT+08:00:00" },
    { "(UTC-08:00) Pacific Time (US & Canada)", "true", "PST+08:00:00PDT+07:00:00" },
    { "(UTC-08:00) Baja California", "true", "PST+08:00:00PDT+07:00:00" },
    { "(UTC-07:00) Arizona", "none", "MST+07:00:00" },
    { "(UTC-07:00) Chihuahua, La Paz, Mazatlan", "true", "MST+07:00:00MDT+06:00:00" },
    { "(UTC-07:00) Mountain Time (US & Canada)", "true", "MST+07:00:00MDT+06:00:00" },
    { "(UTC-06:00) Central America", "none", "CST+06:00:00" },
    { "(UTC-06:00) Central Time (US & Canada)", "true", "CST+06:00:00CDT+05:00:00" },
    { "(UTC-06:00) Guadalajara, Mexico City, Monterrey", "true", "CST+06:00:00CDT+05:00:00" },
    { "(UTC-06:00) Saskatchewan", "none", "CST+06:00:00" },
    { "(UTC-05:00) Bogota, Lima, Quito", "none", "COT+05:00:00" },
    { "(UTC-05:00) Eastern Time (US & Canada)", "true", "EST+05:00:00EDT+04:00:00" },
    { "(UTC-05:00) Indiana (East)", "true", "EST+05:00:00EDT+04:00:00" },
    { "(UTC-04:30) Caracas", "none", "VET+04:30:00" },
    { "(UTC-04:00) Asuncion", "true", "PYT+04:00:00PYST+03:00:00" },
    { "(UTC-04:00) Atlantic Time (Canada)", "true", "AST+04:00:00ADT+03:00:00" },
    { "(UTC-04:00) Cuiaba", "true", "AMT+04:00:00AMST+03:00:00" },
    { "(UTC-04:00) Georgetown, La Paz, Manaus, San Juan", "none", "BOT+04:00:00" },
    { "(UTC-04:00) Santiago", "true", "CLT+04:00:00CLST+03:00:00" },
    { "(UTC-03:30) Newfoundland", "true", "NST+03:30:00NDT+02:30:00" },
    { "(UTC-03:00) Brasilia", "true", "BRT+03:00:00BRST+02:00:00" },
    { "(UTC-03:00) Buenos Aires", "none", "ART+03:00:00" },
    { "(UTC-03:00) Cayenne, Fortaleza", "none", "GFT+03:00:00" },
    { "(UTC-03:00) Greenland", "true", "WGT+03:00:00WGST+02:00:00" },
    { "(UTC-03:00) Montevideo", "none", "UYT+03:00:00" },
    { "(UTC-03:00) Salvador", "none", "BRT+03:00:00" },
    { "(UTC-02:00) Mid-Atlantic", "none", "GST+02:00:00" },
    { "(UTC-01:00) Azores", "true", "AZOT+01:00:00AZOST+00:00:00" },
    { "(UTC-01:00) Cape Verde Is.", "none", "CVT+01:00:00" },
    { "(UTC) Casablanca", "true", "WET+00:00:00WEST-01:00:00" },
    { "(UTC) Coordinated Universal Time", "none", "UTC+00:00:00" },
    { "(UTC) Dublin, Edinburgh, Lisbon, London", "true", "GMT+00:00:00BST-01:00:00" },
    { "(UTC) Monrovia, Reykjavik", "none", "GMT+00:00:00" },
    { "(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna", "true", "CET-01:00:00CEST-02:00:00" },
    { "(UTC+01:00) Belgrade, Bratislava, Budapest, Ljubljana, Prague", "true", "CET-01:00:00CEST-02:00:00" },
    { "(UTC+01:00) Brussels, Copenhagen, Madrid, Paris", "true", "CET-01:00:00CEST-02:00:00" },
    { "(UTC+01:00) Sarajevo, Skopje, Warsaw, Zagreb", "true", "CET-01:00:00CEST-02:00:00" },
    { "(UTC+01:00) West Central Africa", "none", "WAT-01:00:00" },
    { "(UTC+01:00) Windhoek", "true", "WAT-01:00:00WAST-02:00:00" },
    { "(UTC+02:00) Amman", "true", "EET-02:00:00EEST-03:00:00" },
    { "(UTC+02:00) Athens, Bucharest", "true", "EET-02:00:00EEST-03:00:00" },
    { "(UTC+02:00) Beirut", "true", "EET-02:00:00EEST-03:00:00" },
    { "(UTC+02:00) Cairo", "none", "EET-02:00:00" },
    { "(UTC+02:00) Damascus", "true", "EET-02:00:00EEST-03:00:00" },
    { "(UTC+02:00) Harare, Pretoria", "none", "SAST-02:00:00" },
    { "(UTC+02:00) Helsinki, Kyiv, Riga, Sofia, Tallinn, Vilnius", "true", "EET-02:00:00EEST-03:00:00" },
    { "(UTC+02:00) Istanbul", "true", "EET-02:00:00EEST-03:00:00" },
    { "(UTC+02:00) Jerusalem", "true", "IST-02:00:00IDT-03:00:00" },
    { "(UTC+02:00) Kaliningrad", "none", "EET-02:00:00" },
    { "(UTC+03:00) Baghdad", "none", "AST-03:00:00" },
    { "(UTC+03:00) Kuwait, Riyadh", "none", "AST-03:00:00" },
    { "(UTC+03:00) Minsk", "none", "MSK-03:00:00" },
    { "(UTC+03:00) Moscow, St. Petersburg, Volgograd", "none", "MSK-03:00:00" },
    { "(UTC+03:00) Nairobi", "none", "EAT-03:00:00" },
    { "(UTC+03:30) Tehran", "custom", "IRST-03:30:00IRDT-04:30:00" },
    { "(UTC+04:00) Abu Dhabi, Muscat", "none", "GST-04:00:00" },
    { "(UTC+04:00) Baku", "none", "AZT-04:00:00" },
    { "(UTC+04:00) Port Louis", "none", "MUT-04:00:00" },
    { "(UTC+04:00) Tbilisi", "none", "GET-04:00:00" },
    { "(UTC+04:00) Yerevan", "none", "AMT-04:00:00" },
    { "(UTC+04:30) Kabul", "none", "AFT-04:30:00" },
    { "(UTC+05:00) Ekaterinburg", "none", "YEKT-05:00:00" },
    { "(UTC+05:00) Islamabad, Karachi", "none", "PKT-05:00:00" },
    { "(UTC+05:00) Tashkent", "none", "UZT-05:00:00" },
    { "(UTC+05:30) Chennai, Kolkata, Mumbai, New Delhi", "none", "IST-05:30:00" },
    { "(UTC+05:30) Sri Jayawardenepura", "none", "SLST-05:30:00" },
    { "(UTC+05:45) Kathmandu", "none", "NPT-05:45:00" },
    { "(UTC+06:00) Astana", "none", "ALMT-06:00:00" },
    { "(UTC+06:00) Dhaka", "none", "BST-06:00:00" },
    { "(UTC+06:30) Yangon (Rangoon)", "none", "MMT-06:30:00" },
    { "(UTC+07:00) Bangkok, Hanoi, Jakarta", "none", "ICT-07:00:00" },
    { "(UTC+07:00) Krasnoyarsk", "none", "KRAT-07:00:00" },
    { "(UTC+07:00) Novosibirsk", "none", "NOVT-07:00:00" },
    { "(UTC+08:00) Beijing, Chongqing, Hong Kong, Urumqi", "none", "CST-08:00:00" },
    { "(UTC+08:00) Irkutsk", "none", "IRKT-08:00:00" },
    { "(UTC+08:00) Kuala Lumpur, Singapore", "none", "MYT-08:00:00" },
    { "(UTC+08:00) Perth", "none", "AWST-08:00:00" },
    { "(UTC+08:00) Taipei", "none", "CST-08:00:00" },
    { "(UTC+08:00) Ulaanbaatar", "none", "ULAT-08:00:00" },
    { "(UTC+09:00) Osaka, Sapporo, Tokyo", "none", "JST-09:00:00" },
    { "(UTC+09:00) Seoul", "none", "KST-09:00:00" },
    { "(UTC+09:00) Yakutsk", "none", "YAKT-09:00:00" },
    { "(UTC+09:30) Adelaide", "true", "ACST-09:30:00ACDT-10:30:00" },
    { "(UTC+09:30) Darwin", "none", "ACST-09:30:00" },
    { "(UTC+10:00) Brisbane", "none", "AEST-10:00:00" },
    { "(UTC+10:00) Canberra, Melbourne, Sydney", "true", "AEST-10:00:00AEDT-11:00:00" },
    { "(UTC+10:00) Guam, Port Moresby", "none", "ChST-10:00:00" },
    { "(UTC+10:00) Hobart", "true", "AEST-10:00:00AEDT-11:00:00" },
    { "(UTC+10:00) Vladivostok", "none", "VLAT-10:00:00" },
    { "(UTC+11:00) Magadan", "none", "MAGT-11:00:00" },
    { "(UTC+11:00) Solomon Is., New Caledonia", "none", "SBT-11:00:00" },
    { "(UTC+12:00) Auckland, Wellington", "true", "NZST-12:00:00NZDT-13:00:00" },
    { "(UTC+12:00) Fiji", "none", "FJT-12:00:00" },
    { "(UTC+12:00) Petropavlovsk-Kamchatsky", "none", "PETT-12:00:00" },
    { "(UTC+13:00) Nuku'alofa", "none", "TOT-13:00:00" },
    { "(UTC+13:00) Samoa", "none", "WSST-13:00:00" },
};
} // namespace

namespace VTimeZoneTable
{
// The reference points into the constant table and its texts are string literals, so it stays
// valid for the whole run and the caller must not free anything. The result is an entry for every
// possible int, so callers need no range check of their own to read it.
const Entry& VgetEntry (int index)
{
    // Both bounds are tested before the array is touched: -1 and 100 select entry 0, while 99 is
    // the last index used as given.
    return entries[index >= 0 && index < numEntries ? index : 0];
}

// Compares the whole text exactly, including case, the "(UTC...)" prefix and the blanks, so
// "Hawaii" alone finds nothing. The display names in the table are all different, so at most one
// row can match and the order of the search does not affect the result.
int VfindByDisplayName (const juce::String& displayName)
{
    // Starts at 0, unlike the search by rule, so "Custom TimeZone" is found and gives index 0.
    for (int i = 0; i < numEntries; ++i)
        if (displayName == entries[i].displayName)
            return i;
    // Kept apart from 0, which is a real match here.
    return -1;
}

// Several zones share a rule, so a rule does not identify the zone it was taken from:
// "CST+06:00:00" belongs to Central America (index 10) and Saskatchewan (index 13), and the search
// gives 10. Store the index or the display name where the exact choice must survive. The whole
// rule must match: "MST+07:00:00" finds Arizona (7), not the Mountain Time row, whose rule only
// begins that way.
int VfindByRule (const juce::String& rule)
{
    // Entry 0, the custom zone, is left out, so a match is always one of the real zones, 1 to 99.
    // The ascending order matters: it decides which of the zones with equal rules is reported.
    for (int i = 1; i < numEntries; ++i)
        if (rule == entries[i].rule)
            return i;
    // A custom rule that equals no listed one ends here too.
    return -1;
}
} // namespace VTimeZoneTable
