/*
 * Paints text in the label's own unturned coordinates and leaves the turning to a component
 * transform. The setters only store values: colours and justification count at the next paint, but
 * a new rotation needs resized() to run first. The list reuses the colours, justification and row
 * height and paints its rows from two parallel string arrays.
 */
#include "ui/widgets/VRotatableLabel.h"

namespace
{
constexpr int maximumLines = 100;
constexpr int rowTextIndent = 5;
} // namespace

//==============================================================================
VRotatableLabel::VRotatableLabel() : VRotatableLabel (juce::Colour (0xffffffff), juce::Colour (0xff000000))
{
}

VRotatableLabel::VRotatableLabel (juce::Colour background, juce::Colour textToUse)
    : textColour (textToUse), backgroundColour (background)
{
    juce::ignoreUnused (selectedRow);
}

VRotatableLabel::~VRotatableLabel() = default;

void VRotatableLabel::VsetColours (juce::Colour background, juce::Colour textToUse)
{
    backgroundColour = background;
    textColour = textToUse;
}

void VRotatableLabel::VsetRotation (int newRotation, int newJustification)
{
    rotation = newRotation;
    justification = newJustification;
}

juce::Justification VRotatableLabel::VgetTopJustification (int justificationNumber)
{
    switch (justificationNumber)
    {
        case 0:  return juce::Justification::centredTop;
        case 1:  return juce::Justification::topLeft;
        default: return juce::Justification::topRight;
    }
}

void VRotatableLabel::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // x' = mat00 x + mat01 y + mat02, y' = mat10 x + mat11 y + mat12
    switch (rotation)
    {
        // For a label at the origin with w = 100 and h = 20, (0, 0) lands at (0, 100) and (100, 0)
        // at (0, 0): the text runs upwards in an area 20 wide and 100 high. Adding w keeps y from
        // going negative.
        case 1: setTransform (juce::AffineTransform (0.0f, 1.0f, 0.0f, -1.0f, 0.0f, w)); break;
        case 2: setTransform (juce::AffineTransform (-1.0f, 0.0f, w, 0.0f, -1.0f, h)); break;
        case 3: setTransform (juce::AffineTransform (0.0f, -1.0f, w, 1.0f, 0.0f, 0.0f)); break;
        default: break;
    }
}

void VRotatableLabel::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    const int w = getWidth();
    const int h = getHeight();
    if (text.isEmpty() || w <= 0 || h <= 0)
        return;

    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (juce::Font (fontHeight), text, 0.0f, 0.0f, (float) w, (float) h,
                          VgetTopJustification (justification), maximumLines, 0.0f);
    g.setColour (textColour);
    glyphs.draw (g);
}

//==============================================================================
VRotatableLabelList::~VRotatableLabelList() = default;

void VRotatableLabelList::VsetTexts (const juce::String* newTexts, int count)
{
    // Built aside first, so that the old row count is still there to compare with.
    juce::StringArray taken;
    if (newTexts != nullptr && count > 0)
        taken = juce::StringArray (newTexts, count);

    // Alternatives were taken for the old row count; they must not outlive it.
    if (taken.size() != texts.size())
        alternativeTexts.clear();

    texts = std::move (taken);
}

void VRotatableLabelList::VsetAlternativeTexts (const juce::String* newTexts, int count)
{
    if (count != texts.size())
        return;

    // Only a matching count gets this far, so a null table drops the alternatives only when it
    // comes with the current row count.
    if (newTexts == nullptr || count <= 0)
        alternativeTexts.clear();
    else
        alternativeTexts = juce::StringArray (newTexts, count);
}

juce::String VRotatableLabelList::VgetRowText (int row) const
{
    // A juce::StringArray gives an empty string for an index out of range, so a list without
    // alternatives falls through to the plain text.
    const auto& alternative = alternativeTexts[row];
    return alternative.isNotEmpty() ? alternative : texts[row];
}

void VRotatableLabelList::paint (juce::Graphics& g)
{
    const int rows = texts.size();
    if (rows <= 0)
        return;

    const int w = getWidth();
    const int r = VgetRowHeight();

    g.setColour (VgetBackgroundColour());
    // With r = 20, row 2 fills y = 40 to 58 and leaves y = 59 bare as the line below it.
    for (int i = 0; i < rows; ++i)
        g.fillRect (1, i * r, w - 2, r - 1);

    g.setColour (VgetTextColour());
    g.setFont ((float) r);
    const auto justification = VgetTopJustification (VgetJustification());
    for (int i = 0; i < rows; ++i)
        g.drawText (VgetRowText (i), rowTextIndent, i * r, w - 2 * rowTextIndent, r, justification, true);
}
