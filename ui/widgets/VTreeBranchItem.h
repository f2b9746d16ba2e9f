#pragma once

#include "ui/widgets/VListenerArray.h"
#include "ui/widgets/VTreeItemListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A heading of the palette, page and dialog trees: it holds other items, is drawn
    in the colour and font size of its nesting level (0 to 3), and, once drops are
    enabled, takes dropped page tree items (drag kind 10) and reports those with a
    non-zero ID to its listeners, the most recently added first.

    The text colours per level are shared by every branch of the run (black at
    start); the font factors per level are fixed. A level or colour level outside 0
    to 3 is refused with no change. Sub-items are owned as in any JUCE tree;
    listeners are not owned. Message thread only.
*/
class VTreeBranchItem : public juce::TreeViewItem
{
public:
    static constexpr int numLevels = 4;
    static constexpr int itemHeight = 18;

    VTreeBranchItem();
    ~VTreeBranchItem() override;

    void VsetText (const juce::String& newText)                  { text = newText; }
    const juce::String& VgetText() const noexcept                { return text; }
    void VsetTag (int newTag) noexcept                           { tag = newTag; }
    int VgetTag() const noexcept                                 { return tag; }
    /** Levels 0 to 3; any other level is logged and keeps the current one. */
    void VsetLevel (int newLevel);
    int VgetLevel() const noexcept                               { return level; }
    void VenableDrops() noexcept                                 { acceptsDrops = true; }
    bool VacceptsDrops() const noexcept                          { return acceptsDrops; }

    /** Null and listeners already present are ignored. */
    void VaddListener (VTreeItemListener* listener)              { listeners.Vadd (listener); }
    void VremoveListener (VTreeItemListener* listener)           { listeners.Vremove (listener); }

    /** Sets the text colour of every branch of that level (0 to 3); any other level
        is logged and changes nothing. */
    static void VsetTextColour (int level, const juce::Colour& colour);
    /** The shared text colour of a level; transparent for a level outside 0 to 3. */
    static juce::Colour VgetTextColour (int level);
    /** The font factor of a level (0.9, 0.8, 0.8, 0.7); 0 outside 0 to 3. */
    static float VgetFontFactor (int level);

    //==============================================================================
    bool mightContainSubItems() override                         { return true; }
    int getItemWidth() const override                            { return -1; }
    int getItemHeight() const override                           { return itemHeight; }
    void paintItem (juce::Graphics&, int width, int height) override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails&, int insertIndex) override;

private:
    bool visAcceptedDrop (const juce::var& description) const;

    juce::String text;
    int tag = 0;
    int level = 0;
    bool acceptsDrops = false;
    VListenerArray<VTreeItemListener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTreeBranchItem)
};
