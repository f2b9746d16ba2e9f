/*
 * Draws the point of a hardware channel and decides which wires it may take. The three derived
 * views just hand a tooltip and a letter to the base constructor, so drawing and wiring rules are
 * written once, in the base. Wiring is judged twice: VisCompatibleIO compares the two points,
 * VcanLinkComponents the two modules that own them.
 */
#include "ui/views/modules/VGUIDSPPhysicalIO.h"

#include "compiler/modules/VDSPPhysicalIOCardComponent.h"
#include "model/connectivity/VIO.h"
#include "ui/views/core/VViewMath.h"
#include "ui/views/wiring/VGUIIOLook.h"

VGUIDSPPhysicalIO::VGUIDSPPhysicalIO (VComponent* model, const juce::String& tooltip, const juce::String& kindLetter)
    : VGUIIO (model), letter (kindLetter)
{
    setTooltip (tooltip);
}

VGUIDSPPhysicalAudioIO::VGUIDSPPhysicalAudioIO (VComponent* model)
    : VGUIDSPPhysicalIO (model, "Physical Audio I/O", "A")
{
}

VGUIDSPPhysicalLogicIO::VGUIDSPPhysicalLogicIO (VComponent* model)
    : VGUIDSPPhysicalIO (model, "Physical GPIO I/O", "G")
{
}

VGUIDSPPhysicalControlIO::VGUIDSPPhysicalControlIO (VComponent* model)
    : VGUIDSPPhysicalIO (model, "Physical GPIO Voltage I/O", "GC")
{
}

//==============================================================================
bool VGUIDSPPhysicalIO::VisCompatibleIO (const VIOTypeDescriptor& other)
{
    auto* io = VgetIOModel();
    // The link test makes an occupied point refuse before types are compared, which keeps the
    // channel at one wire.
    if (io == nullptr || io->VisConnected() || io->VgetPointType() != other.signalKind)
        return false;

    const bool otherInOut = other.behaviour == inOutBehaviour;
    // The directions must face each other: an input point offered another input returns false,
    // while an output or in/out point passes.
    switch (io->VgetPointKind())
    {
        case inputBehaviour:  return other.behaviour == outputBehaviour || otherInOut;
        case outputBehaviour: return other.behaviour == inputBehaviour || otherInOut;
        default:              return false;
    }
}

bool VGUIDSPPhysicalIO::VcanLinkComponents (VComponent* first, VComponent* second)
{
    if (first == nullptr || second == nullptr || first == second)
        return false;
    // One failed cast is enough: card to module passes, card to card does not.
    return dynamic_cast<VDSPPhysicalIOCardComponent*> (first) == nullptr
        || dynamic_cast<VDSPPhysicalIOCardComponent*> (second) == nullptr;
}

//==============================================================================
void VGUIDSPPhysicalIO::paint (juce::Graphics& g)
{
    auto* io = VgetIOModel();
    using S = VSharedDrawingResources;
    const juce::Colour green (connectedColour);
    const VGUIIOLook look { S::physicalInputShape, S::physicalOutputShape, S::physicalInOutShape, green,
                            VViewMath::VwithAlpha (green, 0.4f) };
    // Every behaviour has the same rectangle; one that is none of the three takes the input's.
    const auto* shape = io != nullptr ? look.VshapeFor (io->VgetPointKind()) : nullptr;
    // Without this fallback a model of unknown behaviour would be drawn like a point that has no
    // model.
    if (io != nullptr && shape == nullptr)
        shape = look.VshapeFor (inputBehaviour);
    if (shape == nullptr)
    {
        VGUIIO::paint (g);
        return;
    }

    g.setColour (look.VstateColour (*this));
    g.fillPath (*shape);
    g.setColour (juce::Colour (outlineColour));
    g.strokePath (*shape, juce::PathStrokeType (outlineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (juce::Colour (letterColour));
    g.setFont (juce::Font (letterHeight));
    const bool input = io->VgetPointKind() == inputBehaviour;
    // The text box spans x 0 to 13 on an input and 1 to 15 otherwise, which shifts the letter's
    // centre from 6.5 to 8.
    g.drawText (letter, input ? 0 : 1, 0, input ? 13 : 14, 8, juce::Justification::centred, true);
}
