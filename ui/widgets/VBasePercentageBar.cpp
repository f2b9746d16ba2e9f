/*
 * Derives text, fill and colour together from one percentage, so they change as a set on each
 * VsetValue.
 */
#include "ui/widgets/VBasePercentageBar.h"

VBasePercentageBar::VBasePercentageBar()
    : bar (std::make_unique<juce::ProgressBar> (progress))
{
    bar->setColour (juce::ProgressBar::foregroundColourId, juce::Colour (normalColour));
    bar->setPercentageDisplay (false);
}

VBasePercentageBar::~VBasePercentageBar() = default;

void VBasePercentageBar::VsetValue (double percent)
{
    text = juce::String::formatted ("%4.2f", percent) + "%";
    bar->setTextToDisplay (text);

    progress = percent / 100.0;
    if (progress >= 1.0)
        progress = maximumProgress;

    auto colour = normalColour;
    // The alarm is tested first because a value past both levels must turn red: with levels 0.8
    // and 0.9, 95 gives 0.95 and red, 85 gives 0.85 and yellow.
    if (alarmLevel > 0.0 && progress >= alarmLevel)
        colour = alarmColour;
    else if (warningLevel > 0.0 && progress >= warningLevel)
        colour = warningColour;
    bar->setColour (juce::ProgressBar::foregroundColourId, juce::Colour (colour));
}
