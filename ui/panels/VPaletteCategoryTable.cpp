/*
 * Maps a palette category key to a caption number and a sort order through one constant table.
 * VgetCaption and VgetOrder both go through VfindRow, so they agree on the row a key gets, and
 * each has its own fallback for an unknown key. VgetRows hands out the whole table, for callers
 * that need every entry.
 */
#include "ui/panels/VPaletteCategoryTable.h"

#include "texts/VTextTables.h"

namespace
{
// Order numbers group the branches: the maker's own lines first (10, 100-107), then
// device kinds (108-122), legacy devices, DSP module kinds (201-211), panel controls
// (300-304), control-logic module kinds (400-408) and the catch-all branches (1000+).
const VPaletteCategoryTable::Row paletteCategoryRows[] = {
    { "Pelora", 583, 10 },
    { "MARWEN", 86, 100 },
    { "MARWEN_CONTROL", 42, 101 },
    { "PELORA_IO", 819, 102 },
    { "BORELINE", 41, 103 },
    { "TANDRO", 995, 104 },
    { "TARN", 45, 105 },
    { "VELTRA", 49, 106 },
    { "MARWEN_WALL", 46, 107 },
    { "PROCESSOR", 575, 108 },
    { "AUDIO_PROCESSOR", 724, 109 },
    { "VIDEO_PROCESSOR", 725, 110 },
    { "DANTE_INTERFACE", 576, 111 },
    { "NETWORK_ENDPOINT", 982, 112 },
    { "MIXING_DEVICE", 64, 113 },
    { "AMPLIFIER", 577, 114 },
    { "MIC", 578, 115 },
    { "SPEAKER", 579, 116 },
    { "MEDIA_CENTER", 582, 117 },
    { "CONTROL", 50, 118 },
    { "USER_INTERFACE", 981, 119 },
    { "NETWORK", 580, 120 },
    { "CONFERENCING", 872, 121 },
    { "SPECIAL_PURPOSE", 581, 122 },
    { "LEGACY", 983, 201 },
    { "SIGNALS", 63, 202 },
    { "AUDIO_METERS", 65, 203 },
    { "DELAYS", 62, 204 },
    { "EQUALIZERS", 66, 205 },
    { "FILTERS", 67, 206 },
    { "MIXERS", 64, 207 },
    { "DYNAMICS", 68, 208 },
    { "GENERATORS", 69, 209 },
    { "CONFERENCING", 960, 210 },   // never reached: the row above wins
    { "LOGICS", 70, 211 },
    { "CONTROLS", 73, 300 },
    { "SLIDERS", 74, 301 },
    { "TOGGLES", 75, 302 },
    { "METERS", 76, 303 },
    { "DIALS", 77, 304 },
    { "3RD_PARTY_CONTROL", 426, 400 },
    { "CTL_NETWORKIO", 103, 401 },
    { "CTL_LOGICS", 789, 402 },
    { "CTL_PERCENTS", 790, 403 },
    { "CTL_NUMERICS", 791, 404 },
    { "CTL_BINARYS", 792, 405 },
    { "CTL_CONVERTORS", 793, 406 },
    { "CTL_FEEDBACK", 795, 407 },
    { "CTL_UI", 794, 408 },
    { "CTL_SCRIPT", 874, 1000 },
    { "USER_DEFINED", 173, 1001 },
    { "DRAWING_ELEMENTS", 411, 1002 },
    { "IMAGE_ELEMENTS", 871, 1003 },
    { "OTHERS", 72, 1004 },
    { "HIDDEN", 60, 0 },
};
} // namespace

namespace VPaletteCategoryTable
{
const Row* VfindRow (const juce::String& key)
{
    // The scan runs from the top, so row order decides between equal keys: "CONFERENCING" gives
    // caption 872 and order 121, not 960 and 210. The returned pointer leads into the static table
    // and stays valid.
    for (const auto& row : paletteCategoryRows)
        if (key == row.key)
            return &row;
    return nullptr;
}

juce::String VgetCaption (const juce::String& key)
{
    if (const auto* row = VfindRow (key))
        return VUtility::VgetCaptionText (row->captionNumber);
    return key;
}

int VgetOrder (const juce::String& key)
{
    if (const auto* row = VfindRow (key))
        return row->order;
    // An unknown key gets 900, between "CTL_UI" (408) and "CTL_SCRIPT" (1000).
    return unknownOrder;
}

juce::Array<Row> VgetRows()
{
    // The caller gets a copy it may sort or change. Both "CONFERENCING" rows are in it, so keys
    // are not unique here.
    juce::Array<Row> rows;
    for (const auto& row : paletteCategoryRows)
        rows.add (row);
    return rows;
}
} // namespace VPaletteCategoryTable
