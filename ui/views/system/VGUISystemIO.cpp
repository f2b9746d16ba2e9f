/*
 * Paints the ports of the system view from a small table of constant looks. A kind's constructor
 * hands its look to the base, and paint switches on the look's drawing mode: a plain tag, a
 * coloured tag with an icon, or a signal family's shape. Colours that depend on the point's state
 * come from a VGUIIOLook built from the look at paint time. The views hold references into the
 * table, so its entries must outlive them.
 */
#include "ui/views/system/VGUISystemIO.h"

#include "ui/views/core/VViewMath.h"
#include "ui/views/wiring/VGUIIOLook.h"

namespace
{
using SystemShape = VSharedDrawingResources;
using SystemLook = VGUISystemIO::Look;

constexpr juce::uint32 systemPink = 0xffffc0cbu;
constexpr juce::uint32 systemDarkGrey = 0xff202020u;
constexpr juce::uint32 systemDarkBlue = 0xff2020a0u;

// The three shapes are filled in because pointLookOf copies them; the icon branch of paint asks
// the result for a colour alone.
constexpr SystemLook iconLook (VSharedDrawingResources::ImageID icon)
{
    return { SystemLook::iconTag, icon, SystemShape::dspAudioInputShape, SystemShape::dspAudioOutputShape,
             SystemShape::dspAudioInOutShape, systemPink };
}

// numImages stands for "no icon" here and in the two functions below. The familyShape branch of
// paint does not read the icon, so the value is not used to fetch an image there.
constexpr SystemLook audioLook (juce::uint32 colour)
{
    return { SystemLook::familyShape, SystemShape::numImages, SystemShape::dspAudioInputShape,
             SystemShape::dspAudioOutputShape, SystemShape::dspAudioInOutShape, colour };
}

constexpr SystemLook logicLook (juce::uint32 colour)
{
    return { SystemLook::familyShape, SystemShape::numImages, SystemShape::dspLogicInputShape,
             SystemShape::dspLogicOutputShape, SystemShape::dspLogicInOutShape, colour };
}

constexpr SystemLook controlLook (juce::uint32 colour)
{
    return { SystemLook::familyShape, SystemShape::numImages, SystemShape::dspControlInputShape,
             SystemShape::dspControlOutputShape, SystemShape::dspControlInOutShape, colour };
}

// Just the drawing mode matters for this look: the plainTag branch of paint takes its colours from
// tagColour and selectedTagColour, not from the white given here.
const SystemLook plainLook { SystemLook::plainTag, SystemShape::numImages, SystemShape::dspAudioInputShape,
                             SystemShape::dspAudioOutputShape, SystemShape::dspAudioInOutShape, 0xffffffffu };
// One shared entry per kind, with static lifetime, because VGUISystemIO keeps a reference and no
// copy.
const SystemLook rs485Look = iconLook (SystemShape::rs485Image);
const SystemLook rs232Look = iconLook (SystemShape::rs232Image);
const SystemLook usbLook = iconLook (SystemShape::usbImage);
const SystemLook potLook = iconLook (SystemShape::potImage);
const SystemLook ethernetLook = iconLook (SystemShape::networkInterfaceImage);
const SystemLook networkLogicLook = logicLook (systemDarkGrey);
const SystemLook networkControlLook = controlLook (systemDarkGrey);
const SystemLook networkAudioLook = audioLook (systemDarkGrey);
const SystemLook analogLogicLook = logicLook (systemDarkBlue);
const SystemLook analogControlLook = controlLook (systemDarkBlue);
const SystemLook analogAudioLook = audioLook (systemDarkBlue);

VGUIIOLook pointLookOf (const SystemLook& look)
{
    // The full colour is for a port with a cable. The second is the same colour at alpha 0.4,
    // which is 0.4 x 255 = 102 or 0x66, for a port without one.
    const juce::Colour colour (look.connectedColour);
    return { look.inputShape, look.outputShape, look.inOutShape, colour, VViewMath::VwithAlpha (colour, 0.4f) };
}
} // namespace

VGUISystemIO::VGUISystemIO (VComponent* model) : VGUISystemIO (model, plainLook) {}

// Binds the reference member to kindLook, so a caller must pass an object that lives longer than
// the view; a temporary would leave it dangling.
VGUISystemIO::VGUISystemIO (VComponent* model, const Look& kindLook) : VGUIIO (model), look (kindLook) {}

VGUISystemRS485IO::VGUISystemRS485IO (VComponent* model) : VGUISystemIO (model, rs485Look) {}
VGUISystemRS232IO::VGUISystemRS232IO (VComponent* model) : VGUISystemIO (model, rs232Look) {}
VGUISystemUSBIO::VGUISystemUSBIO (VComponent* model) : VGUISystemIO (model, usbLook) {}
VGUISystemPotIO::VGUISystemPotIO (VComponent* model) : VGUISystemIO (model, potLook) {}
VGUISystemEthernetIO::VGUISystemEthernetIO (VComponent* model) : VGUISystemIO (model, ethernetLook) {}
VGUISystemNetworkLogicIO::VGUISystemNetworkLogicIO (VComponent* model) : VGUISystemIO (model, networkLogicLook) {}
VGUISystemNetworkControlIO::VGUISystemNetworkControlIO (VComponent* model) : VGUISystemIO (model, networkControlLook) {}
VGUISystemNetworkAudioIO::VGUISystemNetworkAudioIO (VComponent* model) : VGUISystemIO (model, networkAudioLook) {}
VGUISystemLogicIO::VGUISystemLogicIO (VComponent* model) : VGUISystemIO (model, analogLogicLook) {}
VGUISystemControlIO::VGUISystemControlIO (VComponent* model) : VGUISystemIO (model, analogControlLook) {}
VGUISystemAudioIO::VGUISystemAudioIO (VComponent* model) : VGUISystemIO (model, analogAudioLook) {}

//==============================================================================
void VGUISystemIO::vpaintPlainTag (juce::Graphics& g)
{
    // Needs no model, which is why paint can fall back on it when a family shape cannot be drawn.
    g.setColour (juce::Colour (VisThumbVisible() ? selectedTagColour : tagColour));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) VgetIOWidth(), (float) VgetIOHeight(), tagCornerSize);
}

void VGUISystemIO::paint (juce::Graphics& g)
{
    switch (look.drawing)
    {
        case Look::plainTag:
            vpaintPlainTag (g);
            return;

        case Look::iconTag:
        {
            // Without a model the tag is left out, and the icon below is still drawn.
            if (VgetIOModel() != nullptr)
            {
                g.setColour (pointLookOf (look).VstateColour (*this));
                g.fillRoundedRectangle (0.0f, 0.0f, (float) VgetIOWidth(), (float) VgetIOHeight(), tagCornerSize);
            }
            // The icon keeps its own size; what lies beyond the point is cut off.
            const auto& icon = VSharedDrawingResources::VgetImage (look.icon);
            if (icon.isValid())
            {
                // The saved state restores the clip region at the end of this block. On a point 20
                // pixels wide the icon starts at x = 2, so its first 18 columns show and the rest
                // is cut off.
                juce::Graphics::ScopedSaveState state (g);
                g.reduceClipRegion (0, 0, VgetIOWidth(), VgetIOHeight());
                g.drawImageAt (icon, 2, 0);
            }
            return;
        }

        case Look::familyShape:
            // VfillShape reports whether it drew something; on false the point is shown as a plain
            // tag instead of staying blank.
            if (! pointLookOf (look).VfillShape (g, *this))
                vpaintPlainTag (g);
            return;
    }
}
