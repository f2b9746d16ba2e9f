/*
 * Draws the three kinds of control-logic point by handing a set of shapes, for input, output and
 * both, to the painter shared with the DSP points. Only the set differs; its order is fixed.
 */
#include "ui/views/modules/VGUICTLIO.h"

#include "ui/views/modules/VGUIDSPIO.h"

void VGUICTLLogicIO::paint (juce::Graphics& g)
{
    using S = VSharedDrawingResources;
    VGUIDSPIO::VpaintLocalPoint (g, *this, S::dspLogicInputShape, S::dspLogicOutputShape, S::dspLogicInOutShape);
}

void VGUICTLNumericIO::paint (juce::Graphics& g)
{
    using S = VSharedDrawingResources;
    VGUIDSPIO::VpaintLocalPoint (g, *this, S::numericInputShape, S::numericOutputShape, S::numericInOutShape);
}

void VGUICTLByteStreamIO::paint (juce::Graphics& g)
{
    using S = VSharedDrawingResources;
    VGUIDSPIO::VpaintLocalPoint (g, *this, S::byteStreamInputShape, S::byteStreamOutputShape, S::byteStreamInOutShape);
}
