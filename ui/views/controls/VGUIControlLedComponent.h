#pragma once

#include "ui/views/controls/VGUIControlComponent.h"

class VControlLedComponent;

/**
    The view of an LED control: a rounded lamp lit when the value reaches THRESHOLD
    (inverted by REVERSE), with THRESHOLD's value text beside it. The caption carries
    the unit once: the value text of a DSP parameter already ends with it. A new value
    repaints only the lamp, and only when its state changes. Offers "Detail Config"
    for 3rd-party and generic parameters. Message thread only.
*/
class VGUIControlLedComponent : public VGUIControlComponent
{
public:
    explicit VGUIControlLedComponent (VComponent* model);

    void VobjectInitialize() override;
    void VobtainDataFromModel() override;
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    void VcontrolValueChanged (VControlBaseComponent* control) override;

    void paint (juce::Graphics& g) override;

    bool VisLit() const noexcept                { return lit; }
    juce::Colour VgetOnColour() const noexcept  { return onColour; }
    juce::Colour VgetOffColour() const noexcept { return offColour; }
    /** The text beside the lamp. */
    juce::String VgetCaption() const;
    juce::Rectangle<int> VgetLampBounds() const;

private:
    VControlLedComponent* vgetLedModel() const;
    void vreadColours();
    bool vcomputeLit() const;

    juce::Colour onColour { juce::Colours::red };
    juce::Colour offColour { juce::Colours::red.withAlpha (0.3f) };
    bool lit = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIControlLedComponent)
};

/** The creator of type 501306 (context: the model). */
VBaseObject* VcreateGUIControlLedComponentObject (void* context);
