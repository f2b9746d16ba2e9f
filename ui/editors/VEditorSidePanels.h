#pragma once

#include <juce_core/juce_core.h>

class VBaseObject;
class VObjectPropertyTable;
class VUndoableContainer;

/**
    What the displays need of the two shared side panels: the object property panel
    shows what a display selected, the component palette offers the library of the
    container a display shows.

    The application installs the panels' implementation once they exist; until then
    (and in tests that install none) displays fill the property table and hand it to
    nobody. Message thread only; the installed object is not owned and must outlive
    its installation.
*/
class VEditorSidePanels
{
public:
    virtual ~VEditorSidePanels() = default;

    /** Show these objects' properties. `table` has been cleared and filled by every
        object; `undoContainer` is the display's container when it is undoable. The
        objects (views, or the display itself) stay valid until the display hands
        over another selection or calls `VclearObjectProperties`. */
    virtual void VshowObjectProperties (VUndoableContainer* undoContainer, const juce::Array<VBaseObject*>& objects,
                                        VObjectPropertyTable& table, bool editable, bool superUser) = 0;

    /** Show nothing: the objects last handed over are about to be deleted (a view
        that leaves its display, a display that is destroyed). */
    virtual void VclearObjectProperties() = 0;

    /** Switch the palette to a library type (0 none, 1 system components, 2 DSP
        modules, 3 controller control modules, 4 panel controls, 5 project presets,
        6 Lua user-interface components). */
    virtual void VsetLibraryType (int libraryType) = 0;

    /** The installed panels, or null. */
    static VEditorSidePanels* VgetInstalled();
    /** Installs the panels (null uninstalls); returns the ones replaced. */
    static VEditorSidePanels* Vinstall (VEditorSidePanels* panels);
};
