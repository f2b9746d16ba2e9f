#pragma once

#include <cstdint>

class VTreeLeafItem;

/**
    What the tree items report to the screen that shows them. The items act on
    nothing themselves. `row` is the item's row number in the whole tree as the tree
    view counts it (`juce::TreeViewItem::getRowNumberInTree`), not its index in its
    branch; item and dropped IDs are as wide as an object reference.
*/
class VTreeItemListener
{
public:
    virtual ~VTreeItemListener() = default;

    /** A leaf with double-clicks enabled was double-clicked. */
    virtual void VtreeItemDoubleClicked (VTreeLeafItem* item, int row, intptr_t itemID) = 0;
    /** A leaf became selected. */
    virtual void VtreeItemSelected (int row, intptr_t itemID) = 0;
    /** A page tree item with a non-zero ID was dropped on a branch that takes drops. */
    virtual void VtreeItemDropped (int insertIndex, intptr_t droppedID) = 0;
};
