#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A text drawn turned by 0, 90, 180 or 270 degrees, for vertical captions beside
    meters and strips, and (`VRotatableLabelList`) a column of such texts in rows.

    Rotation: 0 none, 1 a quarter turn anticlockwise, 2 a half turn, 3 a quarter turn
    clockwise. Justification: 0 centred horizontally, 1 left, anything else right;
    the text always starts at the top. The turn is the component's transform, set on
    every resize from the label's own width w and height h: a point (x, y) of the
    label lands at (y, w - x), (w - x, h - y) or (w - y, x) of the parent's space
    (with the label's position added before the turn, as JUCE applies transforms),
    so a caller lays a turned label out by giving it its unturned size. Rotation 0
    leaves the transform alone; any other unknown rotation is drawn unturned too.

    The setters do not repaint: the caller repaints. Message thread only.
*/
class VRotatableLabel : public juce::Component
{
public:
    /** Black text on white. */
    VRotatableLabel();
    VRotatableLabel (juce::Colour background, juce::Colour text);
    ~VRotatableLabel() override;

    void VsetText (const juce::String& newText)                  { text = newText; }
    const juce::String& VgetText() const noexcept                { return text; }
    void VsetColours (juce::Colour background, juce::Colour textColour);
    /** Stores both; the transform follows at the next resize. */
    void VsetRotation (int rotation, int justification);
    int VgetRotation() const noexcept                            { return rotation; }
    int VgetJustification() const noexcept                       { return justification; }
    void VsetFontHeight (float height) noexcept                  { fontHeight = height; }
    float VgetFontHeight() const noexcept                        { return fontHeight; }
    /** The row height of a list (20 at start). */
    void VsetRowHeight (int height) noexcept                     { rowHeight = height; }
    int VgetRowHeight() const noexcept                           { return rowHeight; }

    /** The JUCE justification of a justification number, always top-aligned. */
    static juce::Justification VgetTopJustification (int justification);

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

protected:
    juce::Colour VgetBackgroundColour() const noexcept           { return backgroundColour; }
    juce::Colour VgetTextColour() const noexcept                 { return textColour; }

private:
    int rotation = 0;
    int justification = 0;
    juce::Colour textColour;
    juce::Colour backgroundColour;
    int rowHeight = 20;
    int selectedRow = -1; // kept for the list's callers, never drawn
    juce::String text;
    float fontHeight = 20.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VRotatableLabel)
};

//==============================================================================
/**
    A column of texts in rows of the row height, each on the background colour with
    a 1-pixel line between rows, drawn in the row height as font height. A row shows
    its alternative text when one is set and not empty, else its text.

    The list keeps its own copies of the texts, so a caller's table may change or go
    away afterwards; the caller sets the texts again to show new ones. Alternative
    texts are taken only when their count equals the row count, and are dropped when
    new texts change the row count. Without texts (or with none left) the list draws
    nothing. Message thread only.
*/
class VRotatableLabelList : public VRotatableLabel
{
public:
    using VRotatableLabel::VRotatableLabel;
    ~VRotatableLabelList() override;

    /** Takes `count` texts (none when `texts` is null or count is not positive) and
        makes their count the row count. */
    void VsetTexts (const juce::String* texts, int count);
    void VsetTexts (const juce::StringArray& newTexts)           { VsetTexts (newTexts.begin(), newTexts.size()); }
    /** Taken only when `count` equals the row count; otherwise ignored. */
    void VsetAlternativeTexts (const juce::String* texts, int count);
    void VsetAlternativeTexts (const juce::StringArray& newTexts) { VsetAlternativeTexts (newTexts.begin(), newTexts.size()); }

    int VgetRowCount() const noexcept                            { return texts.size(); }
    bool VhasAlternativeTexts() const noexcept                   { return ! alternativeTexts.isEmpty(); }
    /** What row `row` shows: its non-empty alternative, else its text. */
    juce::String VgetRowText (int row) const;

    void paint (juce::Graphics&) override;

private:
    juce::StringArray texts;
    juce::StringArray alternativeTexts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VRotatableLabelList)
};
