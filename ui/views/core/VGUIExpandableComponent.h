#pragma once

#include "ui/views/core/VGUISizableComponent.h"

/**
    The intermediate base between the sizable views and the draggable panel views
    (controls and drawing elements). It adds no field and no operation; it exists so
    that the draggable views and the code that asks for "an expandable view" share
    one class. Message thread only.
*/
class VGUIExpandableComponent : public VGUISizableComponent
{
public:
    explicit VGUIExpandableComponent (VComponent* model) : VGUISizableComponent (model) {}
    ~VGUIExpandableComponent() override = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIExpandableComponent)
};
