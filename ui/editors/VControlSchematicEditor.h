#pragma once

#include "ui/editors/VDocumentEditor.h"

/**
    The editor of the project's control schematic (`VControlSchematicContainer`,
    object type 220017): control-logic modules and system components dropped from
    the palette, and a control view dragged out of a control panel, which becomes a
    control IO module bound to the control's one parameter and named "Device
    Element" (caption 132). A control bound to more than one parameter makes
    nothing.

    Every dropped or pasted control-logic module rebuilds its points from its
    definition; an object that sticks out is moved inside (onto the grid) and added
    as one undo step (or as part of the paste's). Message thread only.
*/
class VControlSchematicEditor : public VDocumentEditor
{
public:
    /** The document editor of the container (may be null), zoomable. */
    explicit VControlSchematicEditor (VBaseContainer* container);
    ~VControlSchematicEditor() override;

    /** See the class comment; false (logged) without object or container. */
    bool VdropOrPasteComponentToContainer (VComponent* object) override;

    /** Editable and super-user: system components (2), control-logic modules (5),
        link drags (8) and a drag of exactly one control view (7). */
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    /** The name a module made from a control takes. */
    static constexpr int deviceElementCaption = 132;

private:
    /** The control IO module for the one dragged control view, or none. */
    std::unique_ptr<VBaseObject> makeModuleOfDraggedControl (intptr_t dragListID);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlSchematicEditor)
};

/** The factory's creator of the control schematic editor (registered by
    `VregisterEditorKinds`); the context is the schematic
    (`VControlSchematicContainer*`). */
VBaseObject* VcreateControlSchematicEditorObject (void* context);
