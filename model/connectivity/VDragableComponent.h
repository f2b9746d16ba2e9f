#pragma once

#include "model/connectivity/VExpandableComponent.h"

/**
    The class of the panel elements that the user drags from the palette onto a
    panel (controls and drawing elements). It adds nothing to the expandable
    component; the editors recognise dropped and pasted elements by it.
*/
class VDragableComponent : public VExpandableComponent
{
public:
    VDragableComponent() = default;
    ~VDragableComponent() override = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDragableComponent)
};
