#include "ui/views/controls/VGUIControlLedComponent.h"

#include "control/panel/VControlLedComponent.h"

namespace
{
constexpr int ledLampLeft = 5;
constexpr int ledLampWidth = 15;
constexpr int ledCaptionLeft = 25;
} // namespace

VBaseObject* VcreateGUIControlLedComponentObject (void* context)
{
    return new VGUIControlLedComponent (static_cast<VComponent*> (context));
}

VGUIControlLedComponent::VGUIControlLedComponent (VComponent* model) : VGUIControlComponent (model) {}

VControlLedComponent* VGUIControlLedComponent::vgetLedModel() const
{
    return dynamic_cast<VControlLedComponent*> (VgetControlModel());
}

void VGUIControlLedComponent::vreadColours()
{
    onColour = juce::Colours::red;
    if (auto* led = vgetLedModel())
        if (led->VgetLedColor().trim().isNotEmpty())
            onColour = VcolourFromName (led->VgetLedColor(), juce::Colours::red);
    offColour = onColour.withAlpha (0.3f);
}

bool VGUIControlLedComponent::vcomputeLit() const
{
    auto* led = vgetLedModel();
    if (led == nullptr)
        return false;
    const bool reached = led->VgetCurrentValue() >= led->VgetThreshold();
    return led->VisReverse() ? ! reached : reached;
}

void VGUIControlLedComponent::VobjectInitialize()
{
    vreadColours();
    VGUIControlComponent::VobjectInitialize();
    lit = false;
}

void VGUIControlLedComponent::VobtainDataFromModel()
{
    VGUIControlComponent::VobtainDataFromModel();
    if (vgetLedModel() == nullptr)
        return;
    vreadColours();
    lit = vcomputeLit();
    repaint();
}

juce::Rectangle<int> VGUIControlLedComponent::VgetLampBounds() const
{
    return { ledLampLeft, ledLampLeft, ledLampWidth, getHeight() - 2 * ledLampLeft };
}

juce::String VGUIControlLedComponent::VgetCaption() const
{
    auto* led = vgetLedModel();
    return led != nullptr ? led->VgetValueText (led->VgetThreshold()) : juce::String();
}

void VGUIControlLedComponent::VcontrolValueChanged (VControlBaseComponent* control)
{
    if (vgetLedModel() == nullptr || control != VgetControlModel())
        return;
    const bool now = vcomputeLit();
    if (now == lit)
        return;
    lit = now;
    repaint (VgetLampBounds());
}

void VGUIControlLedComponent::paint (juce::Graphics& g)
{
    VsetBodyFillColour (VgetComponentColour());
    VGUIControlComponent::paint (g);
    auto* led = vgetLedModel();
    if (led == nullptr)
        return;
    g.setColour (lit ? onColour : offColour);
    g.fillRoundedRectangle (VgetLampBounds().toFloat(), 5.0f);
    if (g.getClipBounds().getRight() > ledLampLeft + ledLampWidth)
    {
        g.setColour (VgetTextColour());
        g.setFont ((float) led->VgetFontSize());
        g.drawText (VgetCaption(), juce::Rectangle<int> (ledCaptionLeft, 5, getWidth() - ledCaptionLeft, getHeight() - 10),
                    juce::Justification::centredLeft, true);
    }
}

bool VGUIControlLedComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    const bool filled = VGUIControlComponent::VfillObjectProperties (table, allowEdit, allowEdit2);
    vfillDetailConfigProperty (table);
    return filled;
}

bool VGUIControlLedComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    if (propertyNumber == detailConfigProperty && vhasDetailConfig())
        return vopenDetailConfig (true, false);
    return VGUIControlComponent::VupdateObjectProperty (propertyNumber, value);
}
