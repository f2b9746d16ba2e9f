/*
 * Finds the text for an equaliser band in two steps: the band count and band give an index into
 * the 31 labels, and the index gives the label.
 */
#include "compiler/modules/VDSPGraphicEQBands.h"

#include <array>

namespace VDSPGraphicEQBands
{
const juce::String& VgetBandLabel (int index)
{
    static const std::array<juce::String, numBandLabels> labels {
        "20", "25", "31.5", "40", "50", "63", "80", "100", "125", "160", "200",
        "250", "315", "400", "500", "630", "800", "1K", "1.25K", "1.6K", "2K", "2.5K",
        "3.15K", "4K", "5K", "6.3K", "8K", "10K", "12.5K", "16K", "20K"
    };
    static const juce::String none;
    return index >= 0 && index < numBandLabels ? labels[(size_t) index] : none;
}

int VgetBandLabelIndex (int bandCount, int band) noexcept
{
    // Band 5 of 10 and band 8 of 15 both give index 17, the label "1K".
    switch (bandCount)
    {
        case 10: return 3 * band + 2;
        case 15: return 2 * band + 1;
        case 31: return band;
        default: return 0;
    }
}
}
