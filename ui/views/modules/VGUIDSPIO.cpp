/*
 * Paints the local DSP connection points. A concrete kind's paint passes its three family shapes
 * to VpaintLocalPoint, which bundles them with the two pinks into a look and asks it to fill the
 * fitting one.
 */
#include "ui/views/modules/VGUIDSPIO.h"

#include "ui/views/core/VViewMath.h"
#include "ui/views/wiring/VGUIIOLook.h"

void VGUIDSPIO::VpaintLocalPoint (juce::Graphics& g, VGUIIO& point, VSharedDrawingResources::Shape input,
                                  VSharedDrawingResources::Shape output, VSharedDrawingResources::Shape inOut)
{
    const juce::Colour pink (connectedColour);
    const VGUIIOLook look { input, output, inOut, pink, VViewMath::VwithAlpha (pink, 0.4f) };
    // The fallback names VGUIIO explicitly: a virtual call would land in the kind's own paint and
    // recurse without end.
    if (! look.VfillShape (g, point))
        point.VGUIIO::paint (g);
}

void VGUIDSPLocalAudioIO::paint (juce::Graphics& g)
{
    using S = VSharedDrawingResources;
    VpaintLocalPoint (g, *this, S::dspAudioInputShape, S::dspAudioOutputShape, S::dspAudioInOutShape);
}

void VGUIDSPLocalLogicIO::paint (juce::Graphics& g)
{
    using S = VSharedDrawingResources;
    VpaintLocalPoint (g, *this, S::dspLogicInputShape, S::dspLogicOutputShape, S::dspLogicInOutShape);
}

void VGUIDSPLocalControlIO::paint (juce::Graphics& g)
{
    using S = VSharedDrawingResources;
    VpaintLocalPoint (g, *this, S::dspControlInputShape, S::dspControlOutputShape, S::dspControlInOutShape);
}
