/*
 * Lets the user pick a page size from a preset list or type one, and keeps the answer in pageWidth
 * and pageHeight. VsetPageSize loads the presets and the starting size; the combo box and field
 * callbacks then change the two numbers, and the fields are refreshed from them. The numbers are
 * the result, not the field texts, so typed text counts only once vvalidateField has accepted it.
 * The shared flag customMode decides whether the fields can be edited and whether Ok reads them.
 */
#include "ui/dialogs/VAsyncControlPageSizeDialog.h"

#include "texts/VTextTables.h"

namespace
{
void setUpPageSizeLabel (juce::Label& label, const juce::String& text, juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (15.0f));
    label.setJustificationType (justification);
    label.setColour (juce::Label::textColourId, juce::Colour (0xff555555));
}

/** The value of a text of digits only within the allowed range, else -1. */
int vparsePageDimension (const juce::String& text)
{
    // The limit of four characters comes before the conversion, so the number cannot overflow an
    // int. A sign or a blank fails the digit test; "150" passes it but is refused by the range
    // check below.
    if (text.isEmpty() || text.length() > 4 || ! text.containsOnly ("0123456789"))
        return -1;
    const int value = text.getIntValue();
    if (value < VAsyncControlPageSizeDialog::minimumSize || value > VAsyncControlPageSizeDialog::maximumSize)
        return -1;
    return value;
}
} // namespace

VAsyncControlPageSizeDialog::VAsyncControlPageSizeDialog()
{
    setUpPageSizeLabel (titleLabel, VUtility::VgetCaptionText (423), juce::Justification::centredLeft);
    setUpPageSizeLabel (widthLabel, VUtility::VgetCaptionText (118) + " :", juce::Justification::centredRight);
    setUpPageSizeLabel (heightLabel, VUtility::VgetCaptionText (119) + " :", juce::Justification::centredRight);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (widthLabel);
    addAndMakeVisible (heightLabel);

    sizeChoice.setJustificationType (juce::Justification::centred);
    sizeChoice.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xffeeeeee));
    sizeChoice.addListener (this);
    addAndMakeVisible (sizeChoice);

    for (auto* field : { &widthField, &heightField })
    {
        field->setFont (juce::Font (15.0f));
        field->addListener (this);
        addAndMakeVisible (*field);
    }

    vaddButton (okButton, 79);
    vaddButton (cancelButton, 80);

    // Last, because setSize calls resized, which places the controls set up above.
    setSize (dialogWidth, dialogHeight);
}

VAsyncControlPageSizeDialog::~VAsyncControlPageSizeDialog()
{
    sizeChoice.removeListener (this);
    widthField.removeListener (this);
    heightField.removeListener (this);
}

void VAsyncControlPageSizeDialog::VsetDefaultSize()
{
    dialogWidth = 350;
    dialogHeight = 180;
    setSize (dialogWidth, dialogHeight);
}

void VAsyncControlPageSizeDialog::VsetPageSize (int width, int height, int count, const juce::String* names,
                                                const int* widths, const int* heights, bool customAllowed)
{
    // Without the arrays there are no presets to offer.
    presetCount = (names != nullptr && widths != nullptr && heights != nullptr) ? juce::jmax (0, count) : 0;
    // comboBoxChanged reads through these pointers long after this call; presetCount is 0 when one
    // of the arrays is null, which keeps it from doing so.
    presetWidths = widths;
    presetHeights = heights;
    pageWidth = width;
    pageHeight = height;

    if (presetCount > 0 || ! customAllowed)
    {
        // Silent, like the selections below: a notification would run comboBoxChanged, which
        // changes customMode and may overwrite the page size.
        sizeChoice.clear (juce::dontSendNotification);
        // The ID keeps the array position even when a blank name is skipped: names "A", "", "C"
        // get the IDs 1 and 3. ID 0 is not usable, as JUCE keeps it for "nothing selected".
        for (int i = 0; i < presetCount; ++i)
            if (names[i].isNotEmpty())
                sizeChoice.addItem (names[i], i + 1);
        if (customAllowed)
            sizeChoice.addItem (VUtility::VgetCaptionText (424), customItemID);

        // Width and height must both match; among equal presets the first one wins, since the loop
        // stops once found is set.
        int found = -1;
        for (int i = 0; i < presetCount && found < 0; ++i)
            if (widths[i] == width && heights[i] == height)
                found = i;

        if (found >= 0)
        {
            sizeChoice.setSelectedId (found + 1, juce::dontSendNotification);
            customMode = false;
        }
        else if (customAllowed)
        {
            sizeChoice.setSelectedId (customItemID, juce::dontSendNotification);
            customMode = true;
        }
        else
        {
            // The box shows no selection, but pageWidth and pageHeight still hold the size passed
            // in, so Ok without a choice returns that size.
            customMode = false;
        }
    }
    else
    {
        customMode = true;
    }
    vshowSize();
}

void VAsyncControlPageSizeDialog::vshowSize()
{
    widthField.setText (juce::String (pageWidth), false);
    heightField.setText (juce::String (pageHeight), false);
    const auto background = juce::Colour (customMode ? 0xffeeeeee : 0xff9a9a9a);
    for (auto* field : { &widthField, &heightField })
    {
        field->setEnabled (customMode);
        field->setColour (juce::TextEditor::backgroundColourId, background);
    }
}

void VAsyncControlPageSizeDialog::vvalidateField (juce::TextEditor& editor)
{
    // A reference, so that an accepted value goes straight into the member. With 800 stored,
    // typing "150" puts 800 back in the field, while "1024" replaces it. The field is rewritten in
    // both cases, which also turns "0300" into "300".
    int& stored = &editor == &widthField ? pageWidth : pageHeight;
    const int value = vparsePageDimension (editor.getText());
    if (value > 0)
        stored = value;
    editor.setText (juce::String (stored), false);
}

void VAsyncControlPageSizeDialog::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff808080));
    g.drawRect (getLocalBounds(), 1);
}

void VAsyncControlPageSizeDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // At the default width of 350, f is 290, q is 72 and x is 30, so the four parts of the size
    // row start at 30, 102, 174 and 246.
    const int f = juce::jmin (w - 60, 400);
    const int q = f / 4;
    const int x = (w - f) / 2;
    titleLabel.setBounds (x, 20, f, 20);
    sizeChoice.setBounds (x, 45, f, 20);
    widthLabel.setBounds (x, 85, q, 20);
    widthField.setBounds (x + q, 85, q, 20);
    heightLabel.setBounds (x + 2 * q, 85, q, 20);
    heightField.setBounds (x + 3 * q, 85, q, 20);
    vplaceOkCancel (okButton, cancelButton, w / 2, h - 40);
}

void VAsyncControlPageSizeDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        // A size typed but not yet confirmed counts as if its field lost the focus.
        if (customMode)
        {
            vvalidateField (widthField);
            vvalidateField (heightField);
        }
        // The size has to be final before this call, because it reports the result to listeners
        // that may read it.
        VendDialog (*this, 0);
    }
    else if (button == &cancelButton)
    {
        pageWidth = 0;
        pageHeight = 0;
        VendDialog (*this, 1);
    }
}

void VAsyncControlPageSizeDialog::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &sizeChoice)
        return;
    const int id = sizeChoice.getSelectedId();
    if (id == customItemID)
    {
        // The size is left alone, so the fields open for editing with the numbers last shown.
        customMode = true;
    }
    else if (id >= 1 && id <= presetCount)
    {
        // Undoes the offset of the item IDs: ID 3 reads element 2. The range check above keeps out
        // 0, which the box gives when nothing is selected.
        pageWidth = presetWidths[id - 1];
        pageHeight = presetHeights[id - 1];
        customMode = false;
    }
    else
    {
        customMode = false;
    }
    vshowSize();
}

void VAsyncControlPageSizeDialog::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    vvalidateField (editor);
}

void VAsyncControlPageSizeDialog::textEditorEscapeKeyPressed (juce::TextEditor& editor)
{
    // Drops the typed text by writing the stored number back; nothing is parsed, so even a valid
    // entry is discarded.
    editor.setText (juce::String (&editor == &widthField ? pageWidth : pageHeight), false);
}

void VAsyncControlPageSizeDialog::textEditorFocusLost (juce::TextEditor& editor)
{
    vvalidateField (editor);
}
