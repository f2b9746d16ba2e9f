#pragma once

#include "ui/widgets/VPropertyInputBox.h"

#include <memory>

/**
    A bar that shows a percentage as text ("%4.2f" and "%") and as a fill, held below
    the full bar at 0.9999. The fill is grey, yellow from the warning level on and red
    from the alarm level on (levels as fractions of 1; 0 turns a level off). It only
    shows; it never notifies. Message thread only.
*/
class VBasePercentageBar : public VPropertyInputBox
{
public:
    static constexpr double maximumProgress = 0.9999;
    static constexpr juce::uint32 normalColour = 0xff808080;
    static constexpr juce::uint32 warningColour = 0xffffff00;
    static constexpr juce::uint32 alarmColour = 0xffff0000;

    VBasePercentageBar();
    ~VBasePercentageBar() override;

    void VsetEnabled (bool enabled) override                { bar->setEnabled (enabled); }
    juce::Component* VgetComponent() override               { return bar.get(); }
    /** Empties the bar. */
    void VshowMixedValues() override                        { progress = 0.0; }

    void VsetThresholds (double newWarningLevel, double newAlarmLevel) noexcept
    {
        warningLevel = newWarningLevel;
        alarmLevel = newAlarmLevel;
    }

    /** Shows `percent` (100 = full) as text, fill and colour. */
    void VsetValue (double percent);

    double VgetProgress() const noexcept                    { return progress; }
    const juce::String& VgetText() const noexcept           { return text; }
    juce::Colour VgetBarColour() const                      { return bar->findColour (juce::ProgressBar::foregroundColourId); }
    juce::ProgressBar& VgetProgressBar() noexcept           { return *bar; }

private:
    double progress = 0.0;
    double warningLevel = 0.0;
    double alarmLevel = 0.0;
    juce::String text;
    std::unique_ptr<juce::ProgressBar> bar; // reads `progress`, so it goes first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBasePercentageBar)
};
