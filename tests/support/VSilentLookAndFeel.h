#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The default look-and-feel while it lives, one that rings nothing. A click on a
    window a modal window blocks rings the alert sound, a bell written to the terminal
    that runs into the test's result line. It draws as JUCE's own; at its end it makes
    `restored` the default again, which must outlive it (the default from before a
    console that sets its own is made, say: the console's goes with it).
*/
struct VSilentLookAndFeel final : juce::LookAndFeel_V4
{
    explicit VSilentLookAndFeel (juce::LookAndFeel& restored = juce::LookAndFeel::getDefaultLookAndFeel())
        : before (restored)
    {
    }
    ~VSilentLookAndFeel() override { juce::LookAndFeel::setDefaultLookAndFeel (&before); }

    /** Makes this the default: at once, or after a console set its own. */
    void VmakeDefault() { juce::LookAndFeel::setDefaultLookAndFeel (this); }

    void playAlertSound() override {}

    juce::LookAndFeel& before;
};
