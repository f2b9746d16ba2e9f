#include "ui/views/controls/VGUIControlMeterComponent.h"

#include "control/panel/VControlMeterComponent.h"

namespace
{
constexpr int meterMinimumWidth = 20;
constexpr int meterMinimumHeight = 40;
constexpr int meterMargin = 5;
constexpr int segmentGap = 2;

juce::Colour meterColourOf (const juce::String& name, juce::Colour fallback)
{
    return name.trim().isEmpty() ? fallback : VGUISizableComponent::VcolourFromName (name, fallback);
}
} // namespace

VBaseObject* VcreateGUIControlMeterComponentObject (void* context)
{
    return new VGUIControlMeterComponent (static_cast<VComponent*> (context));
}

VGUIControlMeterComponent::VGUIControlMeterComponent (VComponent* model) : VGUIControlComponent (model)
{
    baseMinimumWidth = minimumWidth = meterMinimumWidth;
    baseMinimumHeight = minimumHeight = meterMinimumHeight;
}

VGUIControlMeterComponent::~VGUIControlMeterComponent()
{
    stopTimer();
}

VControlMeterComponent* VGUIControlMeterComponent::vgetMeterModel() const
{
    return dynamic_cast<VControlMeterComponent*> (VgetControlModel());
}

bool VGUIControlMeterComponent::VisVertical() const noexcept
{
    return meterType == VControlMeterComponent::verticalMeter || meterType == VControlMeterComponent::verticalPeakMeter;
}

bool VGUIControlMeterComponent::VhasPeak() const noexcept
{
    return meterType == VControlMeterComponent::verticalPeakMeter
        || meterType == VControlMeterComponent::horizontalPeakMeter;
}

void VGUIControlMeterComponent::VobjectInitialize()
{
    meterType = 0;
    maxLabel.clear();
    minLabel.clear();
    VGUIControlComponent::VobjectInitialize();
    litCount = peak = -1;
    onColour = juce::Colour (defaultOnColour);
    offColour = juce::Colour (defaultOffColour);
}

void VGUIControlMeterComponent::VobtainDataFromModel()
{
    auto* meter = vgetMeterModel();
    bool layoutChanged = false;
    if (meter != nullptr)
    {
        const int leds = juce::jmin ((int) meter->VgetNumLed(), (int) VControlMeterComponent::maxLoadedLeds);
        layoutChanged = leds != ledSetting || (int) meter->VgetMeterType() != meterType;
        ledSetting = leds;
        meterType = (int) meter->VgetMeterType();
        maxLabel = meter->VgetMaxLabel();
        minLabel = meter->VgetMinLabel();
        onColour = meterColourOf (meter->VgetLedColor(), juce::Colour (defaultOnColour));
        offColour = meterColourOf (meter->VgetLedOffColor(), juce::Colour (defaultOffColour));
    }
    VGUIControlComponent::VobtainDataFromModel();
    if (meter == nullptr)
        return;
    if (layoutChanged)
        resized();
    litCount = peak = -1;
    lastShownValue = noShownValue;
    repaint();
}

void VGUIControlMeterComponent::resized()
{
    VGUIControlComponent::resized();
    if (vgetMeterModel() != nullptr)
        vlayoutMeter();
}

void VGUIControlMeterComponent::vlayoutMeter()
{
    areaWidth = getWidth() - 2 * meterMargin;
    areaHeight = getHeight() - labelHeight - 2 * meterMargin;
    int n = ledSetting > 0 ? ledSetting : VControlMeterComponent::defaultLedCount;
    if (VisVertical())
    {
        segmentWidth = areaWidth;
        segmentHeight = (areaHeight - segmentGap * n + segmentGap) / n;
        if (segmentHeight < 2)
        {
            segmentHeight = 2;
            n = juce::jmax (0, areaHeight / 4);
        }
    }
    else
    {
        segmentHeight = areaHeight;
        segmentWidth = (areaWidth - segmentGap * n + segmentGap) / n;
        if (segmentWidth < 2)
        {
            segmentWidth = 2;
            n = juce::jmax (0, areaWidth / 4);
        }
    }
    segmentCount = n;
}

int VGUIControlMeterComponent::VlitCountOf (int32_t value) const
{
    const auto lo = (juce::int64) minimum, hi = (juce::int64) maximum;
    if (hi <= lo || segmentCount <= 0)
        return 0;
    const auto lit = (juce::int64) segmentCount * ((juce::int64) value - lo) / (hi - lo);
    return (int) juce::jlimit ((juce::int64) 0, (juce::int64) segmentCount, lit);
}

juce::Rectangle<int> VGUIControlMeterComponent::VgetSegmentBounds (int k) const
{
    const int h = getHeight();
    if (VisVertical())
        return { meterMargin, h - (k - 1) * (segmentHeight + segmentGap) - labelHeight - segmentHeight - meterMargin,
                 segmentWidth, segmentHeight };
    return { (k - 1) * (segmentWidth + segmentGap) + meterMargin, h - labelHeight - segmentHeight, segmentWidth,
             segmentHeight };
}

juce::Rectangle<int> VGUIControlMeterComponent::vstripBounds() const
{
    return { meterMargin, getHeight() - labelHeight - 1, getWidth() - 2 * meterMargin, labelHeight };
}

void VGUIControlMeterComponent::paint (juce::Graphics& g)
{
    VsetBodyFillColour (VgetComponentColour());
    VGUIControlComponent::paint (g);
    auto* meter = vgetMeterModel();
    if (meter == nullptr)
        return;

    const int32_t value = meter->VgetCurrentValue();
    const int lit = VlitCountOf (value);
    const auto clip = g.getClipBounds();
    for (int k = 1; k <= segmentCount; ++k)
    {
        const auto segment = VgetSegmentBounds (k);
        if (! segment.intersects (clip))
            continue;
        g.setColour (k <= lit ? onColour : offColour);
        g.fillRoundedRectangle (segment.toFloat(), 2.0f);
    }
    if (VhasPeak() && peak > 0 && peak <= segmentCount)
    {
        g.setColour (juce::Colours::red);
        g.fillRoundedRectangle (VgetSegmentBounds (peak).toFloat(), 2.0f);
    }
    litCount = lit;

    juce::String text;
    double shown = 0.0;
    if (value > maximum)
    {
        text = meter->VgetValueText (maximum);
        shown = meter->VconvertToDisplayValue (maximum);
    }
    else if (value < minimum)
    {
        text = meter->VgetValueText (minimum);
        shown = meter->VconvertToDisplayValue (minimum);
    }
    else
    {
        text = meter->VgetCurrentValueText();
        shown = meter->VgetDisplayValue();
    }
    const auto strip = vstripBounds();
    if (shown != lastShownValue || clip.intersects (juce::Rectangle<int> (0, getHeight() - labelHeight, getWidth(), labelHeight)))
    {
        lastShownValue = shown;
        if (value >= maximum && maxLabel.isNotEmpty())
            text = maxLabel;
        else if (value <= minimum && minLabel.isNotEmpty())
            text = minLabel;
        g.setColour (VgetTextColour());
        g.setFont ((float) meter->VgetFontSize());
        g.drawText (text, strip, juce::Justification::centred, true);
    }
}

void VGUIControlMeterComponent::VcontrolValueChanged (VControlBaseComponent* control)
{
    auto* meter = vgetMeterModel();
    if (meter == nullptr || control != meter)
        return;
    const int lit = VlitCountOf (meter->VgetCurrentValue());
    if (VhasPeak() && lit > litCount && lit > peak)
    {
        peak = lit;
        startTimer (peakHoldMilliseconds);
    }
    if (lastShownValue == noShownValue || lastShownValue != meter->VgetDisplayValue())
        repaint (vstripBounds());
    if (lit != litCount)
    {
        const int lo = juce::jmax (0, juce::jmin (lit, litCount)), hi = juce::jmax (lit, litCount);
        const int h = getHeight();
        if (VisVertical())
            repaint (meterMargin, h - hi * (segmentHeight + segmentGap) - labelHeight - 3, segmentWidth,
                     (hi - lo + 1) * (segmentHeight + segmentGap));
        else
            repaint ((lo - 1) * (segmentWidth + segmentGap) + meterMargin, h - labelHeight - segmentHeight,
                     (hi - lo + 1) * (segmentWidth + segmentGap), segmentHeight);
    }
}

void VGUIControlMeterComponent::timerCallback()
{
    stopTimer();
    if (peak <= 0)
        return;
    const int h = getHeight();
    if (VisVertical())
        repaint (meterMargin, h - peak * (segmentHeight + segmentGap) - labelHeight - meterMargin, segmentWidth,
                 segmentHeight + segmentGap);
    else
        repaint ((peak - 1) * (segmentWidth + segmentGap) + meterMargin, h - labelHeight - segmentHeight,
                 segmentWidth + segmentGap, segmentHeight);
    peak = -1;
}

bool VGUIControlMeterComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    const bool filled = VGUIControlComponent::VfillObjectProperties (table, allowEdit, allowEdit2);
    vfillDetailConfigProperty (table);
    return filled;
}

bool VGUIControlMeterComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    if (propertyNumber == detailConfigProperty && vhasDetailConfig())
        return vopenDetailConfig (true, false);
    return VGUIControlComponent::VupdateObjectProperty (propertyNumber, value);
}
