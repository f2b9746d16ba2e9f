#pragma once

#include "ui/widgets/VPropertyInputBox.h"

#include <array>

/**
    A list of up to 32 rows, each shown as its value's text on a grey field with a
    pink "Delete" button at the right; a click on the button of row i sends i as an
    `int`. With keep-one-row set, the button of a lone row is disabled and grey, so
    the last row cannot be deleted.

    The list keeps its own copy of the rows: owners clear and refill their row arrays
    on every edit, and a repaint in between (an edit that opens a dialog runs the
    message loop) must not read a freed array. Message thread only.
*/
class VBaseActionList : public VPropertyInputBox,
                        public juce::Button::Listener
{
public:
    static constexpr int maxRows = 32;
    static constexpr juce::uint32 deleteButtonColour = 0xffffc0cb;

    VBaseActionList();
    ~VBaseActionList() override;

    void VsetEnabled (bool enabled) override;
    juce::Component* VgetComponent() override               { return &rowsComponent; }
    /** Forgets the rows. */
    void VshowMixedValues() override;

    /** Copies the rows (none for null), shows one "Delete" button per row (at most
        32) and enables them, except the lone row's button under keep-one-row. */
    void VsetRows (const juce::Array<juce::var>* newRows);
    /** The last row cannot be deleted from now on. */
    void VsetKeepOneRow() noexcept                          { keepOneRow = true; }

    int VgetRowCount() const noexcept                       { return rowCount; }
    const juce::Array<juce::var>& VgetRows() const noexcept { return rows; }
    juce::TextButton& VgetDeleteButton (int index)          { return buttons[(size_t) index]; }

    void buttonClicked (juce::Button* button) override;

private:
    /** The list's component: lays out the buttons and paints the rows. */
    class RowsComponent : public juce::Component
    {
    public:
        explicit RowsComponent (VBaseActionList& ownerList) : owner (ownerList) {}
        void paint (juce::Graphics& g) override             { owner.vpaintRows (g); }
        void resized() override                             { owner.vlayoutButtons(); }

    private:
        VBaseActionList& owner;
    };

    void vpaintRows (juce::Graphics& g);
    void vlayoutButtons();
    bool vkeepsLoneRow() const noexcept                     { return rowCount == 1 && keepOneRow; }

    RowsComponent rowsComponent { *this };
    std::array<juce::TextButton, maxRows> buttons;
    juce::Array<juce::var> rows;
    int rowCount = 0;
    bool keepOneRow = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBaseActionList)
};
