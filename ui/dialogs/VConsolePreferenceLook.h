#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look the preference tabs share: their background, and a framed section with
    its title (a rounded outline, corner 5, line width 1; the title at the frame's
    top left). */
namespace VConsolePreferenceLook
{
    inline const juce::Colour panelBackground { 0xffe6e6e6 };
    inline const juce::Colour frameColour { 0xff9a9a9a };
    inline const juce::Colour titleColour { 0xff494949 };

    inline void VdrawSection (juce::Graphics& g, juce::Rectangle<int> frame, const juce::String& title)
    {
        g.setColour (frameColour);
        g.drawRoundedRectangle (frame.toFloat(), 5.0f, 1.0f);
        g.setColour (titleColour);
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawText (title, frame.getX() + 5, frame.getY() + 2, 400, 15, juce::Justification::centredLeft);
    }
}
