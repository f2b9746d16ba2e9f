#pragma once

#include <juce_core/juce_core.h>

/**
    The band labels of the graphic equalisers: the 31 third-octave centre
    frequencies "20" to "20K", shared by the equaliser modules and the panel
    controls and labels that show them. Immutable; safe from any thread.
*/
namespace VDSPGraphicEQBands
{
    constexpr int numBandLabels = 31;

    /** The label of index 0..30; an empty text outside. */
    const juce::String& VgetBandLabel (int index);

    /** The label index of band i of an equaliser with that many bands: 3i + 2 for
        10 bands (octaves), 2i + 1 for 15, i for 31, and 0 for any other count. */
    int VgetBandLabelIndex (int bandCount, int band) noexcept;
}
