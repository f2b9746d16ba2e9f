#pragma once

#include "ui/editors/VBaseEditor.h"

/** Creators of the two controller panel editors: the context is the panel as a
    `VBaseContainer*`. */
VBaseObject* VcreateMiniControlPanelEditorObject (void* context);
VBaseObject* VcreatePendrelControlPanelEditorObject (void* context);

/**
    The editor of a mini panel or of a CAN-bus panel: a base editor with nothing of
    its own. Its items are the controller items, which take their controls by drops
    onto themselves. A class of its own so that the factory can build it from its
    editor kind and the panels can tell it apart. Message thread only.
*/
class VMiniControlPanelEditor : public VBaseEditor
{
public:
    explicit VMiniControlPanelEditor (VBaseContainer* container) : VBaseEditor (container) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMiniControlPanelEditor)
};

/** The editor of a wall-controller panel: a base editor with nothing of its own,
    as `VMiniControlPanelEditor`. Message thread only. */
class PendrelControlPanelEditor : public VBaseEditor
{
public:
    explicit PendrelControlPanelEditor (VBaseContainer* container) : VBaseEditor (container) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PendrelControlPanelEditor)
};
