/*
 * Shows a title above a read-only text that scrolls vertically, with one button that closes the
 * window. Vopen fills the shared instance first and then launches it, so the window opens with its
 * text already laid out. VsetInfoText keeps the text in infoText as well as in the label, and
 * resized() measures infoText to decide how tall the label inside the scroll window must be.
 */
#include "ui/dialogs/VUserInfoDisplayDialog.h"

#include "ui/dialogs/VModalDialogLauncher.h"
#include "texts/VTextTables.h"
#include "ui/widgets/VScrollWindow.h"

#include <cmath>

VUserInfoDisplayDialog::VUserInfoDisplayDialog()
    : scrollWindow (std::make_unique<VScrollWindow>())
{
    titleLabel.setFont (juce::Font (18.0f));
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xff323232));
    addAndMakeVisible (titleLabel);

    textLabel.setFont (juce::Font (15.0f));
    textLabel.setJustificationType (juce::Justification::topLeft);
    textLabel.setColour (juce::Label::textColourId, juce::Colour (0xff808080));
    textLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0xffd3d3d3));
    textLabel.setEditable (false, false);
    textLabel.setMinimumHorizontalScale (1.0f);
    textLabel.setSize (dialogWidth - 80, 20);

    scrollWindow->VshowVerticalScrollBarOnly();
    // False leaves ownership with the dialog, as textLabel is a member and must not be deleted by
    // the scroll window.
    scrollWindow->setViewedComponent (&textLabel, false);
    addAndMakeVisible (*scrollWindow);

    vaddButton (okButton, 79);

    setSize (dialogWidth, dialogHeight);
}

VUserInfoDisplayDialog::~VUserInfoDisplayDialog()
{
    // Members die in reverse order, so textLabel goes before scrollWindow, which must not be left
    // holding it.
    scrollWindow->setViewedComponent (nullptr, false);
}

int VUserInfoDisplayDialog::VgetTextHeight (const juce::String& text, const juce::Font& font, int width)
{
    if (text.isEmpty())
        return 0;
    juce::AttributedString attributed (text);
    attributed.setFont (font);
    juce::TextLayout layout;
    // At least 1, so that a very narrow dialog never asks for a zero or negative layout width.
    layout.createLayout (attributed, (float) juce::jmax (1, width));
    // Rounded up so a fractional height does not cut the last line: 36.2 gives 37.
    return (int) std::ceil (layout.getHeight());
}

void VUserInfoDisplayDialog::VsetInfoText (const juce::String& title, const juce::String& text)
{
    titleLabel.setText (title, juce::dontSendNotification);
    infoText = text;
    textLabel.setText (text, juce::dontSendNotification);
    setSize (dialogWidth, dialogHeight);
    // setSize() lays out only when the size changes, so a dialog already at 650 x 400 needs this
    // call to measure the new text.
    resized();
    // The instance is reused and would otherwise open at the previous text's scroll position.
    scrollWindow->setViewPosition (0, 0);
}

void VUserInfoDisplayDialog::Vopen (const juce::String& title, const juce::String& text)
{
    auto* dialog = VgetInstance();
    dialog->VsetInfoText (title, text);
    // With ID 0 no result listener is called.
    VlaunchModalDialog (dialog, title, true, false, 0);
}

void VUserInfoDisplayDialog::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colours::black);
    g.drawRect (getLocalBounds(), 1);
}

void VUserInfoDisplayDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    titleLabel.setBounds (30, 30, w - 60, 30);
    scrollWindow->setBounds (30, 65, w - 60, h - 90);
    // At a width of 650 the text is 570 wide inside a 590 wide scroll window.
    const int textWidth = w - 80;
    textLabel.setBounds (0, 0, textWidth, VgetTextHeight (infoText, textLabel.getFont(), textWidth) + 20);
    okButton.setBounds ((w - 70) / 2, h - 60, 70, 30);
}

void VUserInfoDisplayDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
        VendDialog (*this, 0);
}
