/*
 * Stores picture copies and names them by position: the first, at index 0, is "PanelImage_1".
 */
#include "compiler/data/VBorelinePanelImageConfig.h"

juce::String VBorelinePanelImageConfig::VaddPanelImage (const juce::MemoryBlock& image)
{
    images.push_back (image);
    return VgetImageName ((int) images.size() - 1);
}

const juce::MemoryBlock& VBorelinePanelImageConfig::VgetImage (int index) const noexcept
{
    // Static, so the returned reference outlives the call.
    static const juce::MemoryBlock none;
    return juce::isPositiveAndBelow (index, (int) images.size()) ? images[(size_t) index] : none;
}
