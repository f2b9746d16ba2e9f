/*
 * Builds and paints the module views that differ from the plain DSP module view: the device's own
 * IO, option cards and feedback modules. The creator functions turn a model pointer into its view.
 * The IO view copies counts and flags from the model in VobtainDataFromModel and paints from those
 * copies, whereas the card view fixes its label and tooltip at construction and asks the model for
 * its colour on each paint. Each paint calls vpaintModule first and draws its additions on top.
 */
#include "ui/views/modules/VGUIDSPSpecialModuleComponents.h"

#include "compiler/modules/VDSPCompilableComponent.h"
#include "compiler/modules/VDSPIOModuleComponent.h"
#include "compiler/modules/VDSPPhysicalIOCardComponent.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/object/VObjectTypeTable.h"
#include "texts/VTextTables.h"
#include "ui/widgets/VLookAndFeel.h"

VBaseObject* VcreateGUIDSPIOModuleComponentObject (void* context)
{
    // The context must have been a VComponent pointer when it was turned into void*, because
    // static_cast cannot correct the address of another base class. The same holds for the two
    // creators below.
    return new VGUIDSPIOModuleComponent (static_cast<VComponent*> (context));
}

VBaseObject* VcreateGUIDSPPhysicalIOCardComponentObject (void* context)
{
    return new VGUIDSPPhysicalIOCardComponent (static_cast<VComponent*> (context));
}

VBaseObject* VcreateGUIDSPFeedbackModuleComponentObject (void* context)
{
    return new VGUIDSPFeedbackModuleComponent (static_cast<VComponent*> (context));
}

//==============================================================================
void VGUIDSPIOModuleComponent::VobjectInitialize()
{
    // The defaults are set before the base call, so values that call might store through
    // VobtainDataFromModel would not be overwritten by them.
    ioKind = 4;
    signalSource = 99;
    VGUIDSPModuleComponent::VobjectInitialize();
}

void VGUIDSPIOModuleComponent::VobtainDataFromModel()
{
    // If the model is of another type the fields keep their previous values, and the base step
    // below still runs.
    if (auto* module = dynamic_cast<VDSPIOModuleComponent*> (VgetModelObject()))
    {
        physicalInputs = module->VgetActivePhysicalInputCount();
        physicalOutputs = module->VgetActivePhysicalOutputCount();
        ioKind = module->VgetIOModuleKind();
        if (auto* definition = module->VgetDSPModuleDefinition())
            signalSource = definition->VisSignalSource() ? 1 : 0;
        else
            signalSource = 99;
    }
    VGUIDSPModuleComponent::VobtainDataFromModel();
}

juce::String VGUIDSPIOModuleComponent::VgetStatusText() const
{
    if (dspType != 0)
        return {};
    // One direction is enough to count as active: 0 inputs and 2 outputs give caption 441. Counts
    // below zero are treated like zero.
    return (physicalInputs <= 0 && physicalOutputs <= 0) ? VUtility::VgetCaptionText (240) : VUtility::VgetCaptionText (441);
}

void VGUIDSPIOModuleComponent::paint (juce::Graphics& g)
{
    vpaintModule (g);
    if (VisMoving() || dspType != 0)
        return;

    const auto size = vgetPaintSize();
    // This is the same test as in VgetStatusText; the two must change together or the colour will
    // contradict the text.
    const bool none = physicalInputs <= 0 && physicalOutputs <= 0;
    g.setColour (juce::Colour (none ? 0xff808080 : 0xff00ff00));
    // The small font follows the user's font-size level like the rest of the interface.
    g.setFont (gUIFontHeight11);
    g.drawText (VgetStatusText(), 3, 20, size.x - 6, 15, juce::Justification::centred, true);
}

//==============================================================================
namespace
{
struct VCardLabelChoice
{
    juce::String text;
    float fontHeight;
};

VCardLabelChoice vcardLabelFor (const VDSPPhysicalIOCardComponent& card)
{
    // A name override wins over the slot, so even a card in one of the named slots shows the
    // user's text.
    if (card.VgetNameOverride().isNotEmpty())
        return { card.VgetNameOverride(), 30.0f };
    switch (card.VgetSlot())
    {
        case VDSPPhysicalIOCardComponent::danteSlot:          return { "Dante", 30.0f };
        case VDSPPhysicalIOCardComponent::actionTriggerSlot:  return { "Action Trigger", 30.0f };
        case VDSPPhysicalIOCardComponent::networkLogicSlot:   return { "Network Logic", 20.0f };
        case VDSPPhysicalIOCardComponent::networkVoltageSlot: return { "Network Voltage", 20.0f };
        default:                                              return { "S" + juce::String (card.VgetSlot()), 50.0f };
    }
}

int vcardTooltipFor (VComponent* model)
{
    // The most derived kinds first: the network cards share a base.
    if (dynamic_cast<VDSPTriggerActionIOCardComponent*> (model) != nullptr)        return 179;
    if (dynamic_cast<VDSPAudioPhysicalIOCardComponent*> (model) != nullptr)        return 180;
    if (dynamic_cast<VDSPNetworkPhysicalIOCardComponent*> (model) != nullptr)      return 181;
    if (dynamic_cast<VDSPNetworkLogicPhysicalIOCardComponent*> (model) != nullptr) return 202;
    if (dynamic_cast<VDSPNetworkControlPhysicalIOCardComponent*> (model) != nullptr) return 203;
    if (dynamic_cast<VDSPLogicPhysicalIOCardComponent*> (model) != nullptr)        return 182;
    if (dynamic_cast<VDSPControlPhysicalIOCardComponent*> (model) != nullptr)      return 183;
    if (dynamic_cast<VDSPRelayPhysicalOutputCardComponent*> (model) != nullptr)    return 182;
    // Zero means that no kind matched, and the constructor then sets no tooltip.
    return 0;
}
} // namespace

VGUIDSPPhysicalIOCardComponent::VGUIDSPPhysicalIOCardComponent (VComponent* model) : VGUIDSPModuleComponent (model)
{
    auto* card = dynamic_cast<VDSPPhysicalIOCardComponent*> (model);
    // With a model that is not a card the label stays empty and is never added as a child, so just
    // the module view shows.
    if (card == nullptr)
        return;

    const auto choice = vcardLabelFor (*card);
    cardLabel.setText (choice.text, juce::dontSendNotification);
    cardLabel.setFont (juce::Font (choice.fontHeight));
    // The label covers most of the body; letting clicks through leaves them to the module view
    // beneath it.
    cardLabel.setInterceptsMouseClicks (false, false);
    cardLabel.setJustificationType (juce::Justification::centred);
    cardLabel.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    addAndMakeVisible (cardLabel);

    if (const int tip = vcardTooltipFor (model); tip != 0)
        setTooltip (VUtility::VgetTooltipText (tip));
}

void VGUIDSPPhysicalIOCardComponent::VobjectInitialize()
{
    VGUIDSPModuleComponent::VobjectInitialize();
    // Set after the base initialisation, so nothing done there can replace the card's colour.
    keepBodyColour = true;
    bodyFillColour = VgetCardColour (VgetModelObject());
}

bool VGUIDSPPhysicalIOCardComponent::vinputCard() const
{
    auto* card = dynamic_cast<VDSPPhysicalIOCardComponent*> (VgetModelObject());
    return card != nullptr && card->VisInputCard();
}

// The tests run from special to general and the first match decides. The action trigger slot comes
// before the class tests, so it fixes the colour whatever class the card has. A null model fails
// each cast and ends at the last colour.
juce::Colour VGUIDSPPhysicalIOCardComponent::VgetCardColour (VComponent* model)
{
    auto* card = dynamic_cast<VDSPPhysicalIOCardComponent*> (model);
    if (card != nullptr && card->VgetSlot() == VDSPPhysicalIOCardComponent::actionTriggerSlot)
        return juce::Colour (0xffc0c0ff);
    if (auto* audio = dynamic_cast<VDSPAudioPhysicalIOCardComponent*> (model))
    {
        switch (audio->VgetAudioCardType())
        {
            // Direction matters for type 0 alone; types 1 and 2 have one colour for inputs and
            // outputs.
            case 0:  return juce::Colour (audio->VisInputCard() ? 0xff60a060 : 0xff8273ff);
            case 1:  return juce::Colour (0xff808080);
            case 2:  return juce::Colour (0xffc0c0c0);
            default: return juce::Colour (0xff60a060);
        }
    }
    // The card pointer is used here without a test of its own, so logic and control cards must
    // also be physical IO cards.
    if (dynamic_cast<VDSPLogicPhysicalIOCardComponent*> (model) != nullptr
        || dynamic_cast<VDSPControlPhysicalIOCardComponent*> (model) != nullptr)
        return juce::Colour (card->VisInputCard() ? 0xffe0a050 : 0xffd06a3e);
    if (dynamic_cast<VDSPRelayPhysicalOutputCardComponent*> (model) != nullptr)
        return juce::Colour (0xffd06a3e);
    if (dynamic_cast<VDSPSerialPhysicalIOCardComponent*> (model) != nullptr)
        return juce::Colour (0xffe4cd05);
    // This broad test has to stay behind the card kinds, since a card that is also a
    // VCompilableComponent would otherwise stop here.
    if (dynamic_cast<VCompilableComponent*> (model) != nullptr)
        return juce::Colour (0xffc0c0ff);
    return juce::Colour (0xff6060ff);
}

void VGUIDSPPhysicalIOCardComponent::paint (juce::Graphics& g)
{
    // Refreshed before vpaintModule, so a changed card type or slot shows at the next repaint.
    bodyFillColour = VgetCardColour (VgetModelObject());
    vpaintModule (g);
}

void VGUIDSPPhysicalIOCardComponent::resized()
{
    VGUIDSPModuleComponent::resized();
    // The label is 30 pixels narrower than the view. At width 100 it covers x 5 to 75 on an input
    // card and 25 to 95 on others, leaving the wider gap on the right or the left.
    const int labelX = vinputCard() ? 5 : 25;
    cardLabel.setBounds (labelX, 20, getWidth() - 30, getHeight() - 25);
}

//==============================================================================
void VGUIDSPFeedbackModuleComponent::paint (juce::Graphics& g)
{
    vpaintModule (g);
    const auto size = vgetPaintSize();
    g.setColour (juce::Colour (0xff808080));
    // The line is 10 pixels thick and centred: in a view 60 wide it covers x 25 to 35, from y 20
    // to 3 pixels above the bottom.
    g.drawLine ((float) size.x / 2.0f, 20.0f, (float) size.x / 2.0f, (float) (size.y - 3), 10.0f);
}
