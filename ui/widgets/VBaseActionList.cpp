/*
 * Shows an array of values as painted rows beside a fixed pool of 32 buttons, which are made once
 * and then shown or hidden rather than created per row. VsetRows copies the array, and the
 * painting and click code work from that copy and its count, so row i pairs with button i.
 */
#include "ui/widgets/VBaseActionList.h"

#include "texts/VTextTables.h"
#include "ui/widgets/VLookAndFeel.h"

VBaseActionList::VBaseActionList()
{
    const auto caption = VUtility::VgetCaptionText (89);
    for (auto& button : buttons)
    {
        button.setButtonText (caption);
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (deleteButtonColour));
        button.addListener (this);
    }
}

VBaseActionList::~VBaseActionList()
{
    for (auto& button : buttons)
        button.removeListener (this);
}

void VBaseActionList::VsetRows (const juce::Array<juce::var>* newRows)
{
    rows = newRows != nullptr ? *newRows : juce::Array<juce::var>();
    rowCount = rows.size();

    // Runs over the whole pool, not just the rows, so buttons left from a longer list are taken
    // off the component; going from 5 rows to 3 removes buttons 3 and 4.
    for (int i = 0; i < maxRows; ++i)
    {
        auto& button = buttons[(size_t) i];
        if (i < rowCount)
            rowsComponent.addAndMakeVisible (button);
        else
            rowsComponent.removeChildComponent (&button);

        const bool lone = i == 0 && vkeepsLoneRow();
        button.setEnabled (! lone);
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (lone ? disabledColour : deleteButtonColour));
    }
    vlayoutButtons();
    rowsComponent.repaint();
}

void VBaseActionList::VsetEnabled (bool enabled)
{
    const bool usable = enabled && ! vkeepsLoneRow();
    for (auto& button : buttons)
    {
        button.setEnabled (usable);
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (usable ? deleteButtonColour : disabledColour));
    }
}

void VBaseActionList::VshowMixedValues()
{
    rows.clear();
    rowCount = 0;
    rowsComponent.repaint();
}

void VBaseActionList::buttonClicked (juce::Button* button)
{
    // The count can exceed the pool, since VsetRows stores every row; with 40 rows the search
    // still stops after 32 buttons.
    for (int i = 0; i < juce::jmin (rowCount, maxRows); ++i)
    {
        if (button == &buttons[(size_t) i])
        {
            VnotifyListeners (i);
            return;
        }
    }
}

void VBaseActionList::vlayoutButtons()
{
    const int width = rowsComponent.getWidth();
    for (int i = 0; i < maxRows; ++i)
        buttons[(size_t) i].setBounds (width - 32, 18 + 35 * i, 30, 18);
}

void VBaseActionList::vpaintRows (juce::Graphics& g)
{
    const int width = rowsComponent.getWidth();
    g.setFont (juce::Font (gUIFontHeight12));
    for (int i = 0; i < juce::jmin (rowCount, rows.size(), maxRows); ++i)
    {
        // Same 35-pixel pitch as vlayoutButtons, so row 2 starts at 88 in both; the field ends at
        // width - 34, two pixels before its button.
        const int top = 18 + 35 * i;
        g.setColour (juce::Colour (disabledColour));
        g.fillRect (2, top, width - 36, 28);
        g.setColour (juce::Colour (0xff000000));
        g.drawFittedText (rows.getReference (i).toString(), 2, top, width - 36, 18, juce::Justification::centredLeft, 2);
    }
}
