/*
 * Paints a tree heading in the style of its level and passes accepted drops on to listeners. The
 * level picks a colour and a font factor from two file-wide tables, whose indexes are checked on
 * each access. For drops, JUCE first asks isInterestedInDragSource and later calls itemDropped;
 * both use visAcceptedDrop, so they agree on the drag kind.
 */
#include "ui/widgets/VTreeBranchItem.h"

#include "core/VLog.h"
#include "ui/widgets/VDragAndDropData.h"
#include "ui/widgets/VLookAndFeel.h"

#include <array>

namespace
{
// Mutable and unlocked. A change requests no repaint, so branches show it when next painted.
std::array<juce::Colour, VTreeBranchItem::numLevels> levelColours { juce::Colour (0xff000000), juce::Colour (0xff000000),
                                                                     juce::Colour (0xff000000), juce::Colour (0xff000000) };
constexpr std::array<float, VTreeBranchItem::numLevels> levelFontFactors { 0.9f, 0.8f, 0.8f, 0.7f };
constexpr int branchTextIndent = 4;

bool isValidLevel (int level) { return level >= 0 && level < VTreeBranchItem::numLevels; }
} // namespace

VTreeBranchItem::VTreeBranchItem() = default;

VTreeBranchItem::~VTreeBranchItem() = default;

void VTreeBranchItem::VsetLevel (int newLevel)
{
    if (! isValidLevel (newLevel))
    {
        VUtility::VlogMessageString (1, "VTreeBranchItem::VsetLevel : invalid level :" + juce::String (newLevel));
        return;
    }
    level = newLevel;
}

void VTreeBranchItem::VsetTextColour (int level, const juce::Colour& colour)
{
    if (! isValidLevel (level))
    {
        VUtility::VlogMessageString (1, "VTreeBranchItem::VsetTextColour : invalid level to set color :" + juce::String (level));
        return;
    }
    levelColours[(size_t) level] = colour;
}

juce::Colour VTreeBranchItem::VgetTextColour (int level)
{
    return isValidLevel (level) ? levelColours[(size_t) level] : juce::Colour();
}

float VTreeBranchItem::VgetFontFactor (int level)
{
    return isValidLevel (level) ? levelFontFactors[(size_t) level] : 0.0f;
}

void VTreeBranchItem::paintItem (juce::Graphics& g, int width, int height)
{
    g.setColour (VgetTextColour (level));
    // At the item height of 18, level 0 gives 0.9 * 18 = 16.2 and level 3 gives 12.6, each before
    // gUIFontScale.
    g.setFont (VgetFontFactor (level) * (float) height * gUIFontScale);
    g.drawText (text, branchTextIndent, 0, width - branchTextIndent, height, juce::Justification::centredLeft, true);
}

bool VTreeBranchItem::visAcceptedDrop (const juce::var& description) const
{
    const auto* data = VDragAndDropData::VfromDescription (description);
    // The null test must precede VgetKind, as the description may hold other data.
    return acceptsDrops && data != nullptr && data->VgetKind() == VDragAndDropData::pageTreeItemKind;
}

bool VTreeBranchItem::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    return visAcceptedDrop (details.description);
}

void VTreeBranchItem::itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex)
{
    // Checked again because the next statement dereferences the drag data without a null test.
    if (! visAcceptedDrop (details.description))
        return;

    const intptr_t id = VDragAndDropData::VfromDescription (details.description)->VgetID();
    // An ID of 0 passes the interest check, so such a drag can be dropped here but is not
    // reported.
    if (id == 0)
        return;

    listeners.VcallNewestFirst ([insertIndex, id] (VTreeItemListener& l) { l.VtreeItemDropped (insertIndex, id); });
}
