#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/**
    A panel label whose text follows the channel it stands for when an expandable
    page repeats it per channel or band. The page calls it for every cell of the
    label's grid, the template's own cell included. Message thread only.
*/
class VDynamicLabelElement
{
public:
    virtual ~VDynamicLabelElement() = default;

    /** Sets the shown text for one cell from the label's own dynamic text: "#i"
        becomes the input name at `inputIndex` (or `inputIndex` + 1), "#o" the output
        name at `outputIndex` (or `outputIndex` + 1), "#f" `outputIndex` + 1, and
        "#GEQFrequency" the third-octave band label of the cell. `count` is the
        number of cells in the inner loop; either name list may be absent (null). */
    virtual void VexpandDynamicLabelText (int32_t count, int32_t inputIndex, int32_t outputIndex,
                                          const juce::StringArray* inputNames, const juce::StringArray* outputNames) = 0;
};
