#pragma once

#include "ui/widgets/VListenerArray.h"
#include "ui/widgets/VTreeItemListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    An entry of the palette, page and dialog trees: it can be selected, double-clicked
    and dragged, and reports these to its listeners, the most recently added first.

    The item ID is an entry number or a reference to the object the item stands for;
    a drag started on the item carries its drag kind and that ID, or kind 0 (which
    nobody takes) while the item is inactive. It holds no sub-items, is 16 pixels high
    and as wide as the tree. The tree owns the item; listeners are not owned and must
    be removed before they are deleted. Message thread only.
*/
class VTreeLeafItem : public juce::TreeViewItem
{
public:
    static constexpr int itemHeight = 16;

    VTreeLeafItem (int dragKind, int tooltipNumber);
    ~VTreeLeafItem() override;

    void VsetText (const juce::String& newText)                  { text = newText; }
    const juce::String& VgetText() const noexcept                { return text; }
    void VsetTextColours (juce::Colour active, juce::Colour inactive);
    void VsetTooltipNumber (int number) noexcept                 { tooltipNumber = number; }
    int VgetTooltipNumber() const noexcept                       { return tooltipNumber; }
    void VsetItemID (intptr_t id) noexcept                       { itemID = id; }
    intptr_t VgetItemID() const noexcept                         { return itemID; }
    /** An inactive item is drawn in its inactive colour and drags kind 0. */
    void VsetActive (bool shouldBeActive) noexcept               { active = shouldBeActive; }
    bool VisActive() const noexcept                              { return active; }
    void VsetDoubleClickEnabled (bool enabled) noexcept          { doubleClickEnabled = enabled; }
    bool VisDoubleClickEnabled() const noexcept                  { return doubleClickEnabled; }
    int VgetDragKind() const noexcept                            { return dragKind; }

    /** Null and listeners already present are ignored. */
    void VaddListener (VTreeItemListener* listener)              { listeners.Vadd (listener); }
    void VremoveListener (VTreeItemListener* listener)           { listeners.Vremove (listener); }

    //==============================================================================
    bool mightContainSubItems() override                         { return false; }
    int getItemWidth() const override                            { return -1; }
    int getItemHeight() const override                           { return itemHeight; }
    /** The tooltip text of its number in the current language. */
    juce::String getTooltip() override;
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemDoubleClicked (const juce::MouseEvent&) override;
    void itemSelectionChanged (bool isNowSelected) override;
    /** New `VDragAndDropData` of the drag kind (0 while inactive) with the item ID. */
    juce::var getDragSourceDescription() override;

private:
    juce::String text;
    juce::Colour activeColour { 0xffffffff };
    juce::Colour inactiveColour { 0xff808080 };
    int tooltipNumber;
    intptr_t itemID = 0;
    bool active = true;
    bool doubleClickEnabled = false;
    const int dragKind;
    VListenerArray<VTreeItemListener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTreeLeafItem)
};
