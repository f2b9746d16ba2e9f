#pragma once

#include "ui/views/controls/VGUIControlComponent.h"

/**
    The view of a mini controller item: the field of the CAN items (pink unbound,
    green bound) with the item's label over it, and "Clear Control" in the editing
    menu. The dial and the button take only controls of DSP type 0 parameters whose
    definition offers their kind; the unbound button also takes a project preset,
    which binds it to the preset recall parameter. Stateless; message thread only.
*/
class VGUIControlMiniControlComponent : public VGUIControlComponent
{
public:
    using VGUIControlComponent::VGUIControlComponent;

    void paint (juce::Graphics& g) override;
    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    void VperformPopupAction (int actionID) override;
};

class VGUIControlMiniDialComponent : public VGUIControlMiniControlComponent
{
public:
    using VGUIControlMiniControlComponent::VGUIControlMiniControlComponent;
    bool VisInterestedInParameterDrop (VDragAndDropData* data) override;
};

class VGUIControlMiniButtonComponent : public VGUIControlMiniControlComponent
{
public:
    using VGUIControlMiniControlComponent::VGUIControlMiniControlComponent;
    bool VisInterestedInParameterDrop (VDragAndDropData* data) override;
    /** A preset binds the unbound button as an action sending the preset number to
        all devices; a control sets the action mode from its kind, then the base
        merge. */
    bool VparameterDropped (VDragAndDropData* data) override;
};

/** The factory's creators (registered by `VregisterUIKinds`); the context is the model. */
VBaseObject* VcreateGUIControlMiniDialComponentObject (void* context);
VBaseObject* VcreateGUIControlMiniButtonComponentObject (void* context);
