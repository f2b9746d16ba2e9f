#pragma once

#include "ui/editors/VEditorSidePanels.h"

/**
    What the displays' selections drive in the two shared side panels: the object
    property panel shows the selected views, links or IO points (or, with nothing
    selected, the display's own rows, which are its container's), and the palette
    shows the library of the display's container.

    Reaches the panels only while they exist (`VgetExistingInstance`); installed by
    the main component for its lifetime. Owns nothing. Message thread only.
*/
class VConsoleSidePanels : public VEditorSidePanels
{
public:
    void VshowObjectProperties (VUndoableContainer* undoContainer, const juce::Array<VBaseObject*>& objects,
                                VObjectPropertyTable& table, bool editable, bool superUser) override;
    void VclearObjectProperties() override;
    void VsetLibraryType (int libraryType) override;
};
