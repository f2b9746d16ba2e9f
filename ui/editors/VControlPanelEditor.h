#pragma once

#include "ui/editors/VBaseEditor.h"
#include "ui/editors/VControlPanelBackground.h"
#include "ui/editors/VPollingEditor.h"

class VControlPanelContainer;
class VObjectDefinition;

/** Creator of the page editor: the context is the page as a `VBaseContainer*`. */
VBaseObject* VcreateControlPanelEditorObject (void* context);

/**
    The editor of a control panel page. The installer fills the page by dropping
    panel controls from the palette, control views dragged out of another display,
    third-party, generic-protocol and Lua-driver controls and project presets; every
    item is kept inside the page on the 10-pixel grid. The page shows its colour or
    its picture (stretched over the editor), and a hint while it is empty.

    Edit mode (online mode 0) and run mode (1) follow the editable flag: run mode
    binds every control to the live devices (fresh proxies, description as tooltip,
    usable or not), edit mode releases them and clears their values. While polling
    is on (`VPollingEditor`), the controls shown in run mode read their values
    periodically.

    A page whose owner does not take first-line controls (`VisOwnerFeatureEnabled`)
    refuses them: definitions marked `MARWEN_ONLY`, controls of DSP type 1, and the
    third-party, generic and Lua-driver controls; the refusals of a drop are named in
    one warning.

    Ownership as the base editor's; the picture is owned. Message thread only.
*/
class VControlPanelEditor : public VBaseEditor,
                            public VPollingEditor
{
public:
    /** The base editor (zoomable), then the page's picture and fill. */
    explicit VControlPanelEditor (VBaseContainer* container);
    ~VControlPanelEditor() override;

    //==============================================================================
    // Editor and display operations

    /** Stores the flag, the grid as the base editor does, then edit mode (0) when
        editable and run mode (1) when not. */
    void VsetEditable (bool editable) override;
    /** The display's mode change; then, for every control view, run mode binds its
        control online and edit mode unbinds it. */
    void VsetOnlineMode (int mode) override;
    /** The display's, then the view takes the editor's mode; the first view hides
        the hint. */
    void VaddChild (VBaseObject* child) override;
    /** The display's; the last view leaving shows the hint. */
    void VremoveChild (VBaseObject* child) override;
    /** Every drop and paste ends here: refused without object or page, refused for
        a first-line control on a page whose owner does not take them (silently:
        the callers report), else moved back inside the page when it sticks out
        (then snapped to the grid) and added. */
    bool VdropOrPasteComponentToContainer (VComponent* object) override;

    /** The page's colour or picture changed. */
    void VbackgroundChanged (const juce::String& colourText, const juce::String& imageName) override;
    /** Reloads the picture and derives the fill from the colour text, then repaints. */
    void VcontainerChangedHandler (const juce::String& colourText);

    //==============================================================================
    // juce::Component, juce::DragAndDropTarget

    void paint (juce::Graphics& g) override;
    /** Editable and super-user, and a drag of kind 6, 7, 11, 12, 13 or 14. */
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails&) override {}
    void itemDropped (const SourceDetails& details) override;

    //==============================================================================
    // State

    /** The page shown, when it is a control panel page. */
    VControlPanelContainer* VgetPage() const noexcept        { return page; }
    /** Whether the hint of an empty page is painted. */
    bool VshowsEmptyPageHint() const noexcept               { return VgetChildCount() == 0; }
    bool VisMeterReading() const noexcept                   { return meterReading; }
    const VControlPanelBackground& VgetBackground() const noexcept { return background; }

    static constexpr int notSupportedMessage = 226;
    static constexpr int someNotAddedMessage = 227;
    static constexpr int noFirstLineControlsMessage = 340;
    static constexpr int emptyPageHintMessage = 349;
    static constexpr juce::uint32 hintColour = 0xFF808080u;

protected:
    void vpollingActiveChanged (bool active) override;

private:
    /** Whether the page refuses first-line controls (a page of an owner that lacks them). */
    bool refusesFirstLineControls() const;
    void applyBackground (const juce::String& colourText);

    void dropDefinition (int kind, const VObjectDefinition& definition, juce::Point<int> at);
    void dropPreset (intptr_t presetID, juce::Point<int> at);
    void dropViews (juce::Point<int> at);
    /** Snapped to the grid, through `VdropOrPasteComponentToContainer`; deleted when refused. */
    void placeNewObject (std::unique_ptr<VBaseObject> object, juce::Point<int> at);
    void warnRefused (const juce::StringArray& names, bool listAll);

    VControlPanelContainer* page = nullptr;
    VControlPanelBackground background;
    bool meterReading = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlPanelEditor)
};
