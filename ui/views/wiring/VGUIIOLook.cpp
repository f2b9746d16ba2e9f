/*
 * Colours a point by its drop mark, its selection and its model's connected flag, in that order,
 * then fills the shared shape that matches the model's point kind.
 */
#include "ui/views/wiring/VGUIIOLook.h"

#include "model/connectivity/VIO.h"
#include "ui/views/wiring/VGUIIO.h"

juce::Colour VGUIIOLook::VstateColour (const VGUIIO& point) const
{
    if (point.VgetDropHighlight())
        return juce::Colour (dropMarkColour);
    if (point.VisThumbVisible())
        return juce::Colour (selectedColour);
    auto* io = point.VgetIOModel();
    return io != nullptr && io->VisConnected() ? connectedColour : unconnectedColour;
}

const juce::Path* VGUIIOLook::VshapeFor (int behaviour) const
{
    switch (behaviour)
    {
        case VGUIIO::inputBehaviour:  return VSharedDrawingResources::VgetShape (inputShape);
        case VGUIIO::outputBehaviour: return VSharedDrawingResources::VgetShape (outputShape);
        case VGUIIO::inOutBehaviour:  return VSharedDrawingResources::VgetShape (inOutShape);
        default:                      return nullptr;
    }
}

bool VGUIIOLook::VfillShape (juce::Graphics& g, const VGUIIO& point) const
{
    auto* io = point.VgetIOModel();
    if (io == nullptr)
        return false;
    // The kind comes from the model because the view's own VgetIOBehaviour is not const and cannot
    // be called on this const point.
    const auto* shape = VshapeFor (io->VgetPointKind());
    if (shape == nullptr)
        return false;
    // The colour is set only once a shape is certain, so a false answer leaves the graphics as the
    // caller had them.
    g.setColour (VstateColour (point));
    g.fillPath (*shape);
    return true;
}
