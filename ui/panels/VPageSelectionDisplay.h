#pragma once

#include "ui/panels/VTopLevelPanelResizeListener.h"
#include "ui/widgets/VListenerArray.h"
#include "ui/widgets/VRotatableLabel.h"
#include "ui/widgets/VTreeBranchItem.h"
#include "ui/widgets/VTreeItemListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class VBaseContainer;

/**
    What a page selector tells its multi-page editor panel. Every notification is
    empty here; the panel carries out the page commands. `itemID` is the page's
    model component (`VComponent*`) as an integer.
*/
class VPageSelectionDisplayListener
{
public:
    virtual ~VPageSelectionDisplayListener() = default;

    /** A page's tree item became selected (by the user or by `VselectPage`); `row`
        is its row in the tree. */
    virtual void VpageSelected (int row, intptr_t itemID)       { juce::ignoreUnused (row, itemID); }
    virtual void VaddPageRequest() {}
    virtual void VrenamePageRequest() {}
    virtual void VdeletePageRequest() {}
    /** "Resize Panel" was clicked. */
    virtual void VpageSizeRequest() {}
    /** A page's item was dropped at another place of the list. */
    virtual void VpageMoved (int insertIndex, intptr_t itemID)  { juce::ignoreUnused (insertIndex, itemID); }
};

/**
    The narrow side panel of a multi-page editor panel: the pages of a multi-page
    container as a tree ("Pages"), the page buttons Add, Delete, Rename and Resize
    Panel, and two arrows that collapse the panel to a strip with a turned title
    ("Page Selection") and expand it again. The user drags its right edge to change
    its width within 100 to 250 pixels.

    It holds no model data: `VsetContainer` lists the container's children with
    display orders 0, 1, 2, ... (up to the first missing order) that are named
    components; the page commands go to the `VPageSelectionDisplayListener`s. While
    locked (the owner is online) the four page buttons are disabled and their clicks
    reach nobody; the arrows keep working.

    Every layout (a resize, `VsetFixedLayout`) and every change of the collapsed state
    calls each `VTopLevelPanelResizeListener` with code 2: the owner reads
    `VisCollapsed` and `getWidth` and places the panel again.

    Ownership: the parts are owned; the container and every listener are not, and
    must be removed (or the container replaced) before they are deleted. Listeners
    are called from the last registered to the first. Message thread only.
*/
class VPageSelectionDisplay : public VTreeItemListener,
                              public juce::Component,
                              public juce::Button::Listener,
                              public juce::DragAndDropContainer
{
public:
    static constexpr int minimumWidth = 100;
    static constexpr int maximumWidth = 250;
    static constexpr int arrowSize = 20;
    static constexpr juce::uint32 backgroundColour = 0xffbfc6cd;
    static constexpr juce::uint32 pageTextColour = 0xff323232;
    static constexpr juce::uint32 pageInactiveTextColour = 0xff121212;

    VPageSelectionDisplay();
    ~VPageSelectionDisplay() override;

    //==============================================================================
    /** Lists the pages of the container (null changes nothing) and enables the
        buttons that need a page. */
    void VsetContainer (VBaseContainer* container);
    /** Selects the page item at that index (an index beyond the list changes nothing). */
    void VselectPage (int index);
    /** Locks or unlocks the page buttons. */
    void VsetLocked (bool locked);
    bool VisLocked() const noexcept                 { return locked; }
    /** Collapses or expands; an unchanged state does nothing, and the fixed layout
        does not collapse. */
    void VsetCollapsed (bool collapsed);
    bool VisCollapsed() const noexcept              { return collapsed; }
    /** Replaces the texts of Add, Delete and Rename. */
    void VsetButtonTexts (const juce::String& addText, const juce::String& deleteText, const juce::String& renameText);
    /** No arrows and no Resize Panel: the panel stays expanded, with the three buttons
        40 high at the top. */
    void VsetFixedLayout();
    bool VisFixedLayout() const noexcept            { return ! resizePanelMode; }

    void VaddPageSelectionDisplayListener (VPageSelectionDisplayListener* listener)       { pageListeners.Vadd (listener); }
    void VremovePageSelectionDisplayListener (VPageSelectionDisplayListener* listener)    { pageListeners.Vremove (listener); }
    void VaddTopLevelPanelResizeListener (VTopLevelPanelResizeListener* listener)         { resizeListeners.Vadd (listener); }
    void VremoveTopLevelPanelResizeListener (VTopLevelPanelResizeListener* listener)      { resizeListeners.Vremove (listener); }

    //==============================================================================
    void VtreeItemDoubleClicked (VTreeLeafItem* item, int row, intptr_t itemID) override;
    void VtreeItemSelected (int row, intptr_t itemID) override;
    void VtreeItemDropped (int insertIndex, intptr_t droppedID) override;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;

    //==============================================================================
    // For the owner and the tests

    juce::TreeView& VgetTree() noexcept                     { return tree; }
    VTreeBranchItem& VgetRootItem() noexcept                { return rootItem; }
    int VgetPageCount() const                               { return rootItem.getNumSubItems(); }
    juce::TextButton& VgetAddButton() noexcept              { return addButton; }
    juce::TextButton& VgetDeleteButton() noexcept           { return deleteButton; }
    juce::TextButton& VgetRenameButton() noexcept           { return renameButton; }
    juce::TextButton& VgetResizePanelButton() noexcept      { return resizePanelButton; }
    juce::ImageButton& VgetLeftArrow() noexcept             { return leftArrow; }
    juce::ImageButton& VgetRightArrow() noexcept            { return rightArrow; }
    VRotatableLabel& VgetTitle() noexcept                   { return title; }
    juce::ComponentBoundsConstrainer& VgetSizeLimits() noexcept { return sizeLimits; }

private:
    void vupdateButtonStates();
    void vnotifyResizeListeners();
    bool vhasPages() const;

    juce::ComponentBoundsConstrainer sizeLimits;
    juce::ResizableBorderComponent resizableBorder { this, &sizeLimits };
    juce::TreeView tree;
    VTreeBranchItem rootItem;
    VBaseContainer* container = nullptr;
    bool locked = false;
    VRotatableLabel title;
    juce::ImageButton leftArrow;
    juce::ImageButton rightArrow;
    juce::TextButton addButton;
    juce::TextButton deleteButton;
    juce::TextButton renameButton;
    juce::TextButton resizePanelButton;
    bool collapsed = false;
    bool resizePanelMode = true;
    VListenerArray<VTopLevelPanelResizeListener> resizeListeners;
    VListenerArray<VPageSelectionDisplayListener> pageListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VPageSelectionDisplay)
};
