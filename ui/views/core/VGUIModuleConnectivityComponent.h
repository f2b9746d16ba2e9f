#pragma once

#include "ui/views/core/VGUIConnectivityComponent.h"

/**
    The base of the DSP and control-logic module views. It adds nothing to
    `VGUIConnectivityComponent`: a module view sets its sides, margins and size mode
    before the connectivity initialisation runs, and appends its own virtual
    operations after slot 40 (`vreConstructIOPoints`). It has no type ID of its own;
    the concrete module views are registered with the object factory.
    Message thread only.
*/
class VGUIModuleConnectivityComponent : public VGUIConnectivityComponent
{
public:
    explicit VGUIModuleConnectivityComponent (VComponent* model) : VGUIConnectivityComponent (model) {}
    ~VGUIModuleConnectivityComponent() override = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIModuleConnectivityComponent)
};
