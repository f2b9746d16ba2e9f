/*
 * Turns one borrowed control into up to two titled boxes of command text. VsetControlObject drives
 * it: it lets go of the previous control, fetches fresh texts, fixes the section tops and then
 * sets the height. paint and resized both read those tops, so frames and boxes stay aligned. The
 * destroyed listener resets the control pointer when the control goes away.
 */
#include "ui/protocols/VConsoleNativeControlStringScreen.h"

#include "control/panel/VControlBaseComponent.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VConsolePreferenceLook.h"
#include "ui/widgets/VLookAndFeel.h"

VConsoleNativeControlStringScreen::VConsoleNativeControlStringScreen()
{
    for (auto* box : { &writeBox, &readBox })
    {
        box->setMultiLine (true, true);
        box->setReadOnly (true);
        box->setCaretVisible (false);
        box->setFont (juce::Font (gUIFontHeight15));
        box->setColour (juce::TextEditor::backgroundColourId, juce::Colour (boxColour));
        box->setColour (juce::TextEditor::textColourId, juce::Colours::black);
        // Disabled: the text shows, but clicks and keys reach nothing, so nothing can
        // be typed or selected.
        box->setEnabled (false);
        box->setVisible (false);
    }
    setSize (580, 290);
}

VConsoleNativeControlStringScreen::~VConsoleNativeControlStringScreen()
{
    vreleaseControl();
}

void VConsoleNativeControlStringScreen::VcomponentDestroyed (VComponent* component)
{
    // Only the pointer is dropped here, so a later vreleaseControl finds null and does not touch
    // the dead control. The texts are copies and stay on screen.
    if (control != nullptr && component == control)
        control = nullptr;
}

void VConsoleNativeControlStringScreen::vreleaseControl()
{
    if (control != nullptr)
        control->VremoveDestroyedListener (this);
    control = nullptr;
}

void VConsoleNativeControlStringScreen::vshowBox (juce::TextEditor& box, bool shown, const juce::String& text)
{
    if (shown)
    {
        addAndMakeVisible (box);
        box.setText (text, false);
    }
    else
    {
        removeChildComponent (&box);
        box.setVisible (false);
    }
}

void VConsoleNativeControlStringScreen::VsetControlObject (VControlBaseComponent* newControl)
{
    // Must come before the pointer is overwritten, or this screen would stay registered with the
    // old control.
    vreleaseControl();
    control = newControl;
    // The texts of an earlier control never show for this one.
    writeText.clear();
    readText.clear();

    if (control == nullptr)
    {
        showWrite = showRead = false;
    }
    else
    {
        control->VaddDestroyedListener (this);
        showRead = true;
        showWrite = ! control->VgetModuleTypeOne();
        // Without a proxy the control leaves the texts as they are: empty.
        if (showWrite)
            control->VgetWriteCommandText (writeText);
        control->VgetReadCommandText (readText);
    }

    writeTop = sectionPitch;
    // With both sections the tops are 90 and 180 and the height is 270. Without the write section
    // the read one moves up to 90 and the height is 180. With no control only 90 pixels remain.
    readTop = showWrite ? 2 * sectionPitch : sectionPitch;
    vshowBox (writeBox, showWrite, writeText);
    vshowBox (readBox, showRead, readText);

    const int shownSections = (showWrite ? 1 : 0) + (showRead ? 1 : 0);
    setSize (getWidth(), sectionPitch + sectionPitch * shownSections);
    // setSize calls resized only when the size changes, so the boxes are placed here in any case.
    resized();
    repaint();
}

void VConsoleNativeControlStringScreen::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll (VConsolePreferenceLook::panelBackground);
    g.setColour (juce::Colours::black);
    g.setFont (juce::Font (gUIFontHeight15));
    g.drawFittedText (VUtility::VgetCaptionText (663), 50, 20, w - 100, 80, juce::Justification::topLeft, 2);

    auto section = [&g, w] (int top, const juce::String& title)
    {
        const juce::Rectangle<int> frame (50, top, w - 100, 80);
        g.setColour (VConsolePreferenceLook::frameColour);
        g.drawRoundedRectangle (frame.toFloat(), 5.0f, 1.0f);
        g.setColour (VConsolePreferenceLook::titleColour);
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawText (title, 55, top + 2, w - 100, 15, juce::Justification::centredLeft);
    };
    if (showWrite)
        section (writeTop, VUtility::VgetCaptionText (661));
    if (showRead)
        section (readTop, VUtility::VgetCaptionText (662));
}

void VConsoleNativeControlStringScreen::resized()
{
    // At width 580 a box spans 75 to 510, inside the frame's 50 to 530; it starts 20 below the
    // section top to leave room for the title.
    const int boxWidth = juce::jmax (0, getWidth() - 145);
    writeBox.setBounds (75, writeTop + 20, boxWidth, 40);
    readBox.setBounds (75, readTop + 20, boxWidth, 40);
}
