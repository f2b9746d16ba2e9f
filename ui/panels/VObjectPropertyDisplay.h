#pragma once

#include "model/object/VObjectPropertyTable.h"
#include "ui/panels/VObjectPropertyKinds.h"
#include "ui/widgets/VPropertyInputBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class VBaseContainer;
class VComponent;
class VGUIComponent;
class VUndoableContainer;

/**
    The property display of the selection: a column of captioned rows, one per
    property kind the shown objects report, in outlined group boxes, each row with
    the editor of its kind's type (`VObjectPropertyKinds`). An edit goes back to every
    shown object at once, as one undo step of the editor's container.

    How the side panel drives it (the panel owns the display and scrolls it):
    - `VsetPanelSize` (width, visible height) whenever the panel is resized; a width
      below 200 counts as 200. The display then sets its own bounds: its height is
      what its rows need (0 with nothing shown), its width the given width, or 12
      less when it is taller than the visible height (room for the scroll bar).
    - One of the four setters whenever the editor's selection changes, picked as
      `VSelectableDisplay::VupdatePropertyPanel` picks: `VsetPropertyComponents`
      when views are selected, else `VsetPropertyLinks`, else `VsetPropertyIOPoints`,
      else `VsetPropertyContainer` with the displayed container. Each replaces the
      whole selection (a null array empties it), asks every element to fill the
      table (`VfillObjectProperties` with the editable and super-user flags), and
      rebuilds the rows. The undo container may be null (no undo entries).

    An edit (`VpropertyInputBoxValueChanged`, from any editor) changes the elements
    of the shown selection in order: each gets `VupdateObjectProperty` (kind, value)
    and refills the table; then the rows are rebuilt. With an undo container the
    edit is one undo step: one "modified" entry per element's model (for an IO point
    the object that owns it). An edit of the container itself records nothing. A
    picture named in a file row that some object took but that cannot be read is
    then told in the warning box (`VUtility::VwarnIfPictureUnreadable`), once for
    the selection; the objects keep the name.

    Ownership: the display owns its labels and editors (one editor per kind, made
    once, only moved, shown and refilled later); the selected views, the container
    and the undo container are not owned and must outlive the selection (the editor
    hands a new one before it deletes them). Message thread only.
*/
class VObjectPropertyDisplay : public juce::Component,
                               public VPropertyInputBoxListener
{
public:
    static constexpr int minimumWidth = 200;
    static constexpr int labelHeight = 18;
    static constexpr juce::uint32 backgroundColour = 0xffbfc6cd;
    static constexpr juce::uint32 groupOutlineColour = 0xffdddddd;
    static constexpr juce::uint32 groupTitleColour = 0xff323232;
    static constexpr juce::uint32 labelTextColour = 0xff4d4d4d;

    VObjectPropertyDisplay();
    ~VObjectPropertyDisplay() override;

    //==============================================================================
    /** Stores the visible height and the width (at least 200) and lays the rows out. */
    void VsetPanelSize (int width, int visibleHeight);

    void VsetPropertyComponents (VUndoableContainer* undo, const juce::Array<VGUIComponent*>* views, bool editable, bool superUser);
    void VsetPropertyLinks (VUndoableContainer* undo, const juce::Array<VGUIComponent*>* views, bool editable, bool superUser);
    void VsetPropertyIOPoints (VUndoableContainer* undo, const juce::Array<VGUIComponent*>* views, bool editable, bool superUser);
    /** Shows the container's own properties (through its component part; a container
        that is no component shows nothing). */
    void VsetPropertyContainer (VUndoableContainer* undo, VBaseContainer* container, bool editable, bool superUser);

    /** Shows every present table entry in its kind's editor, lays out, repaints. */
    void VrebuildPropertyEditors();
    /** Prepares one kind's editor for an entry: enabled state, several-objects marks,
        the entry's choices (list kinds without a fixed list) and the value. */
    void VshowPropertyEditor (int kind, const VObjectPropertyEntry& entry);
    /** Places the shown rows and sets the display's bounds. */
    void VlayoutPropertyEditors();

    //==============================================================================
    /** An edit of a kind's editor: applies it to the shown selection (see above). */
    void VpropertyInputBoxValueChanged (int kind, const juce::var& value) override;

    void paint (juce::Graphics& g) override;

    //==============================================================================
    // For the panel and the tests

    const VObjectPropertyTable& VgetPropertyTable() const noexcept  { return table; }
    /** The editor of a kind (null for a kind outside 0..211). */
    VPropertyInputBox* VgetPropertyEditor (int kind) const;
    /** The row label of a kind (null outside 0..211). */
    juce::Label* VgetPropertyLabel (int kind) const;
    bool VisKindShown (int kind) const;
    bool VisGroupPresent (int group) const;
    /** The row's top, -1 while hidden. */
    int VgetRowY (int kind) const;
    int VgetRowHeight (int kind) const;
    int VgetGroupHeight (int group) const;
    /** Every editor of a type's pool, in pool order. */
    std::vector<VPropertyInputBox*> VgetEditorPool (int editorType) const;

private:
    enum class SelectionKind { components, links, ioPoints };

    void vsetSelection (VUndoableContainer* undo, const juce::Array<VGUIComponent*>* views, SelectionKind kind,
                        bool editable, bool superUser);
    void vclearMarks();
    void vfillTable();
    /** The editor in a pool's slot, made and set up for `kind` (-1: a slot no kind uses)
        the first time. */
    VPropertyInputBox* vobtainEditor (int editorType, int slot, int kind);

    int visibleHeight = 0;
    int width = 0;

    VObjectPropertyTable table;
    std::array<std::vector<int>, VObjectPropertyKinds::numGroups> groupKinds;
    std::array<bool, VObjectPropertyKinds::numGroups> groupPresent {};
    std::vector<std::unique_ptr<juce::Label>> rowLabels;
    std::array<bool, VObjectPropertyKinds::numKinds> kindShown {};
    std::array<int, VObjectPropertyKinds::numKinds> editorIndex {};
    std::array<int, VObjectPropertyKinds::numKinds> rowY {};
    std::array<int, VObjectPropertyKinds::numKinds> rowHeight {};
    std::array<int, VObjectPropertyKinds::numGroups> groupHeight {};
    std::array<std::vector<std::unique_ptr<VPropertyInputBox>>, VObjectPropertyKinds::numEditorTypes> editorPools;

    juce::Array<VGUIComponent*> selectedComponents;
    juce::Array<VGUIComponent*> selectedIOPoints;
    juce::Array<VGUIComponent*> selectedLinks;
    VComponent* container = nullptr;
    VUndoableContainer* undoContainer = nullptr;
    bool editable = false;
    bool superUser = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VObjectPropertyDisplay)
};
