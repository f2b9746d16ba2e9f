/*
 * Paints a tree entry and turns double-clicks, selection and drags into reports or drag data. The
 * active flag affects both the text colour and the drag kind, but not selection or double-click
 * reports.
 */
#include "ui/widgets/VTreeLeafItem.h"

#include "texts/VTextTables.h"
#include "ui/widgets/VDragAndDropData.h"
#include "ui/widgets/VLookAndFeel.h"

namespace
{
// About 30 percent opaque, so the tree's background shows through.
const juce::Colour selectedFill { 0x4c0000ff };
// At the item height of 16 this gives 11.2, before gUIFontScale.
constexpr float fontHeightFactor = 0.7f;
constexpr int textIndent = 4;
} // namespace

VTreeLeafItem::VTreeLeafItem (int dragKindToUse, int tooltip)
    : tooltipNumber (tooltip), dragKind (dragKindToUse)
{
}

VTreeLeafItem::~VTreeLeafItem() = default;

void VTreeLeafItem::VsetTextColours (juce::Colour activeToUse, juce::Colour inactiveToUse)
{
    activeColour = activeToUse;
    inactiveColour = inactiveToUse;
}

juce::String VTreeLeafItem::getTooltip()
{
    return VUtility::VgetTooltipText (tooltipNumber);
}

void VTreeLeafItem::paintItem (juce::Graphics& g, int width, int height)
{
    // Filled first so that the text lies on top.
    if (isSelected())
        g.fillAll (selectedFill);

    g.setColour (active ? activeColour : inactiveColour);
    g.setFont (fontHeightFactor * (float) height * gUIFontScale);
    g.drawText (text, textIndent, 0, width - textIndent, height, juce::Justification::centredLeft, true);
}

void VTreeLeafItem::itemDoubleClicked (const juce::MouseEvent&)
{
    if (! doubleClickEnabled)
        return;

    // A listener may delete the item: nothing of it is touched once the round began.
    const int row = getRowNumberInTree();
    const intptr_t id = itemID;
    listeners.VcallNewestFirst ([this, row, id] (VTreeItemListener& l) { l.VtreeItemDoubleClicked (this, row, id); });
}

void VTreeLeafItem::itemSelectionChanged (bool isNowSelected)
{
    // Losing the selection is not reported.
    if (! isNowSelected)
        return;

    const int row = getRowNumberInTree();
    const intptr_t id = itemID;
    listeners.VcallNewestFirst ([row, id] (VTreeItemListener& l) { l.VtreeItemSelected (row, id); });
}

juce::var VTreeLeafItem::getDragSourceDescription()
{
    // An inactive item can still be dragged and carries its ID, but VTreeBranchItem refuses its
    // kind.
    return VDragAndDropData::VmakeDescription (active ? dragKind : VDragAndDropData::nothingKind, itemID);
}
