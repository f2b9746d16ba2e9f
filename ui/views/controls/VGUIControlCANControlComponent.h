#pragma once

#include "ui/views/controls/VGUIControlComponent.h"

/**
    The view of a CAN panel item: no widget, a field pink while the item is unbound
    and green once bound, and "Clear Control" in the editing menu. The dial and the
    button take only controls of DSP type 1 parameters on the item's own device
    whose definition offers their kind. Stateless; message thread only.
*/
class VGUIControlCANControlComponent : public VGUIControlComponent
{
public:
    using VGUIControlComponent::VGUIControlComponent;

    void paint (juce::Graphics& g) override;
    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    void VperformPopupAction (int actionID) override;
};

class VGUIControlCANDialComponent : public VGUIControlCANControlComponent
{
public:
    using VGUIControlCANControlComponent::VGUIControlCANControlComponent;
    bool VisInterestedInParameterDrop (VDragAndDropData* data) override;
};

class VGUIControlCANButtonComponent : public VGUIControlCANControlComponent
{
public:
    using VGUIControlCANControlComponent::VGUIControlCANControlComponent;
    bool VisInterestedInParameterDrop (VDragAndDropData* data) override;
};

/** The fill of a controller item: unbound pink, bound green. */
juce::Colour VgetControllerItemFill (bool bound);

/** The factory's creators (registered by `VregisterUIKinds`); the context is the model. */
VBaseObject* VcreateGUIControlCANDialComponentObject (void* context);
VBaseObject* VcreateGUIControlCANButtonComponentObject (void* context);
