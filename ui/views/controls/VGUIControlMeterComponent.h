#pragma once

#include "ui/views/controls/VGUIControlComponent.h"

#include <juce_events/juce_events.h>

class VControlMeterComponent;

/**
    The view of a meter control: a bar of rounded segments, vertical or horizontal,
    lit from the start up to the value, with an optional red peak segment that stays
    lit for two seconds after the last rise, and a text strip at the bottom with the
    value (or the fixed labels at the ends of the range).

    Values arrive repeatedly while online, so a new value repaints only the segments
    between the old and the new lit count and the strip only when the shown value
    changed; paint draws only the segments that meet the repaint area.

    The lit count is n * (v - min) / (max - min), worked in 64 bits so that the unset
    limits of a control without definition cannot overflow, and 0 when max <= min.
    Offers "Detail Config" for 3rd-party and generic parameters. Message thread only.
*/
class VGUIControlMeterComponent : public VGUIControlComponent,
                                  private juce::Timer
{
public:
    static constexpr juce::uint32 defaultOnColour = 0xff00a0dc;
    static constexpr juce::uint32 defaultOffColour = 0xff003232;
    static constexpr int peakHoldMilliseconds = 2000;

    explicit VGUIControlMeterComponent (VComponent* model);
    ~VGUIControlMeterComponent() override;

    void VobjectInitialize() override;
    void VobtainDataFromModel() override;
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    void VcontrolValueChanged (VControlBaseComponent* control) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The lit segments for a raw value: 0 .. segment count. */
    int VlitCountOf (int32_t value) const;
    /** Segment k (1 = bottom or left). */
    juce::Rectangle<int> VgetSegmentBounds (int k) const;

    int VgetSegmentCount() const noexcept       { return segmentCount; }
    int VgetSegmentWidth() const noexcept       { return segmentWidth; }
    int VgetSegmentHeight() const noexcept      { return segmentHeight; }
    int VgetLitCount() const noexcept           { return litCount; }
    int VgetPeak() const noexcept               { return peak; }
    juce::Colour VgetOnColour() const noexcept  { return onColour; }
    juce::Colour VgetOffColour() const noexcept { return offColour; }
    bool VisVertical() const noexcept;
    bool VhasPeak() const noexcept;

    /** The peak timer's work: stops it and clears the peak. */
    void timerCallback() override;

private:
    VControlMeterComponent* vgetMeterModel() const;
    void vlayoutMeter();
    juce::Rectangle<int> vstripBounds() const;

    int ledSetting = 0;
    int meterType = 0;
    juce::String maxLabel, minLabel;
    int litCount = -1;
    int peak = -1;
    int segmentWidth = 0, segmentHeight = 0;
    int areaWidth = 0, areaHeight = 0;
    int segmentCount = 0;
    juce::Colour onColour { defaultOnColour };
    juce::Colour offColour { defaultOffColour };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIControlMeterComponent)
};

/** The creator of type 501302 (context: the model). */
VBaseObject* VcreateGUIControlMeterComponentObject (void* context);
