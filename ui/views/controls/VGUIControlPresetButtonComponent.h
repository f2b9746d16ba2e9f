#pragma once

#include "ui/views/controls/VGUIControlComponent.h"

/**
    The view of a project preset button: the preset's name over the body, a red
    outline while the control's value is the button's preset, and a pink tint while
    it is held online. The preset number goes out on the online release, wherever
    the mouse is then; the press alone sends nothing. Editing presses never reach
    the online slots. Message thread only.
*/
class VGUIControlPresetButtonComponent : public VGUIControlComponent
{
public:
    using VGUIControlComponent::VGUIControlComponent;

    void VobjectInitialize() override;
    void paint (juce::Graphics& g) override;

    /** Online press: held, repainted. */
    void vcontrolMouseDown (const juce::MouseEvent& event) override;
    /** Online release: released, the preset number sent as the integer value. */
    void vcontrolMouseUp (const juce::MouseEvent& event) override;

    bool VisPressed() const noexcept { return pressed; }

private:
    bool pressed = false;
};

/** The view of the preset update item: the control view body in the component
    colour, nothing of its own. */
class VGUIControlPresetUpdateComponent : public VGUIControlComponent
{
public:
    using VGUIControlComponent::VGUIControlComponent;

    void paint (juce::Graphics& g) override;
};

/** The factory's creators of the two views (registered by `VregisterUIKinds`); the
    context is the model. */
VBaseObject* VcreateGUIControlPresetButtonComponentObject (void* context);
VBaseObject* VcreateGUIControlPresetUpdateComponentObject (void* context);
