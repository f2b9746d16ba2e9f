#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The base of the screens that show a table whose cells are live editors. It answers
    no rows and paints nothing until a subclass says otherwise, and refuses every cell
    edit: a subclass accepts the edits it understands by overriding the three cell
    reports. Message thread only.
*/
class VBaseTableScreen : public juce::Component,
                         public juce::TableListBoxModel
{
public:
    VBaseTableScreen() = default;
    ~VBaseTableScreen() override = default;

    /** A text cell was edited; the screen may change `text`. True accepts it. */
    virtual bool VcellTextChanged (int row, int column, juce::String& text);
    /** A combo-box cell chose an item. True accepts it. */
    virtual bool VcellComboChanged (int row, int column, int itemID);
    /** A button cell was clicked. */
    virtual bool VcellButtonClicked (int row, int column, int buttonID);

    //==============================================================================
    int getNumRows() override                                                           { return 0; }
    void paintRowBackground (juce::Graphics&, int, int, int, bool) override             {}
    void paintCell (juce::Graphics&, int, int, int, int, bool) override                 {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBaseTableScreen)
};
