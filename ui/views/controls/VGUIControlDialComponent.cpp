/*
 * Shows a dial control's value in one of several styles (knobs, sliders, text bar, up/down
 * buttons, option box, radio button) and turns mouse and keyboard input into raw values for the
 * model. A re-read of the model takes over style, texts and colours and, when the widgets no
 * longer fit, has them rebuilt and laid out again. Input goes through `vsend` to the model, and
 * the display is then brought up to date from the model's value by `vnotifyValue` or a repaint.
 * Painting is also what moves a slider's thumb, so the stored thumb bounds, which the next drag
 * starts from, are as of the last paint. `lastPosition` and `lastShownValue` remember what was
 * shown last and must be reset whenever the layout or texts may have changed.
 */
#include "ui/views/controls/VGUIControlDialComponent.h"

#include "control/panel/VControlDialComponent.h"
#include "core/VLog.h"
#include "core/VTextUtil.h"
#include "model/connectivity/VExpandableComponent.h"
#include "ui/views/core/VGUISizableComponent.h"
#include "ui/views/core/VSharedDrawingResources.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The context must point to a `VComponent`: the cast from a void pointer is unchecked. The caller
// takes over the new view.
VBaseObject* VcreateGUIControlDialComponentObject (void* context)
{
    return new VGUIControlDialComponent (static_cast<VComponent*> (context));
}

namespace
{
constexpr int dialMinimumWidth = 40;
constexpr int dialMinimumHeight = 30;

/** Whether a thumb type belongs to the dial rather than to the sizable view. */
bool isDialThumbType (int thumbType)
{
    // 17 is left out on purpose of the ranges: it goes, like the types below 7, to the sizable
    // view's own handling. A type added here also needs a case in each switch of
    // `VperformThumbAction`.
    return (thumbType >= 7 && thumbType <= 16) || (thumbType >= 18 && thumbType <= 20);
}

// Splits at commas, except inside single quotes, and then strips the quotes: `'Low, soft',High`
// gives the two texts "Low, soft" and "High". The position of a text matters, since the option box
// matches it to the step of the same index.
juce::StringArray splitOptionTexts (const juce::String& text)
{
    juce::StringArray parts;
    if (text.isNotEmpty())
        parts.addTokens (text, ",", "'");
    for (auto& part : parts)
        part = part.unquoted();
    return parts;
}
} // namespace

VGUIControlDialComponent::VGUIControlDialComponent (VComponent* model) : VGUIControlComponent (model)
{
    baseMinimumWidth = dialMinimumWidth;
    baseMinimumHeight = dialMinimumHeight;
    minimumWidth = dialMinimumWidth;
    minimumHeight = dialMinimumHeight;
}

// The widgets hold this view as their owner or listener, so they go first, while the view is still
// whole.
VGUIControlDialComponent::~VGUIControlDialComponent()
{
    vdeleteWidgets();
}

// Null without a model or when the model is another kind of control; the methods here test for
// that before using it.
VControlDialComponent* VGUIControlDialComponent::VgetDialModel() const
{
    return dynamic_cast<VControlDialComponent*> (VgetControlModel());
}

// Null for an index outside 0 to 2, and also in the styles without scale buttons.
VControlSliderThumb* VGUIControlDialComponent::VgetScaleThumb (int index) const noexcept
{
    return index >= 0 && index < 3 ? scaleThumbs[index].get() : nullptr;
}

//==============================================================================
int32_t VGUIControlDialComponent::vvalue() const
{
    auto* dial = VgetDialModel();
    if (dial == nullptr)
        return minimum;
    return std::max (minimum, std::min (maximum, dial->VgetCurrentValue()));
}

// Computed in 64 bits because the limits may span all of int32: -2147483648 to 2147483647 gives
// 4294967295. Empty or reversed limits give 0, and callers test for that before they divide by the
// range.
int64_t VGUIControlDialComponent::vrange() const noexcept
{
    const int64_t range = (int64_t) maximum - (int64_t) minimum;
    return range > 0 ? range : 0;
}

// Hands the value to the model and stores nothing in the view. Callers therefore follow it with
// `vnotifyValue` or a repaint, which read the value back; a value the control did not take is then
// not shown as if it had.
void VGUIControlDialComponent::vsend (int32_t value)
{
    if (auto* dial = VgetDialModel())
        dial->VupdateNetworkDSPValue (value);
}

// Leaves each holder null, which the layout, painting and re-read code relies on: they test the
// holders to learn which widgets the current style has.
void VGUIControlDialComponent::vdeleteWidgets()
{
    auto drop = [this] (auto& holder)
    {
        if (holder != nullptr)
        {
            removeChildComponent (holder.get());
            holder.reset();
        }
    };
    drop (compactThumb);
    for (auto& t : scaleThumbs)
        drop (t);
    drop (upThumb);
    drop (downThumb);
    drop (optionBoxWidget);
    drop (mainThumb);
    drop (valueLabel);
}

//==============================================================================
void VGUIControlDialComponent::VobjectInitialize()
{
    // Without widgets and with style 0, the next re-read of the model finds nothing to keep and
    // builds the widgets anew.
    vdeleteWidgets();
    dialStyle = 0;
    maxLabel = minLabel = optionLabel = {};
    options.clear();
    noTextInput = false;
    knobColour = juce::Colour (0xff555555);
    railColour = juce::Colours::white;
    VGUIControlComponent::VobjectInitialize();

    // `lastPosition` has a different meaning per style: the thumb's pixel position for sliders,
    // the bar's edge for the text and compact styles, the value itself for the option box.
    lastPosition = noPosition;
    pressed = false;
    labelBounds = area = thumbBounds = {};
    dragging = false;
    dragStartX = dragStartY = 0;
    scale = 1;
    if (auto* dial = VgetDialModel())
    {
        knobColour = VGUISizableComponent::VcolourFromName (dial->VgetKnobColor(), juce::Colour (0xff555555));
        railColour = VGUISizableComponent::VcolourFromName (dial->VgetRailColor(), juce::Colours::white);
    }
}

void VGUIControlDialComponent::vapplyLabelEditable()
{
    // Editing starts with a double click, not a single one, and losing the focus commits the typed
    // text instead of discarding it.
    if (valueLabel != nullptr)
        valueLabel->setEditable (false, ! noTextInput && ! nonControllable, false);
}

// Called after a build and after every re-read, because the non-controllable flag and the colours
// can change while the box stays. A missing stop cursor falls back to the pointing hand.
void VGUIControlDialComponent::vapplyOptionBoxState()
{
    if (optionBoxWidget == nullptr)
        return;
    optionBoxWidget->setEnabled (! nonControllable);
    const juce::MouseCursor* stop = nonControllable ? VSharedDrawingResources::VgetStopCursor() : nullptr;
    optionBoxWidget->setMouseCursor (stop != nullptr ? *stop : juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    optionBoxWidget->setColour (juce::ComboBox::backgroundColourId, VgetComponentColour());
    optionBoxWidget->setColour (juce::ComboBox::textColourId, VgetTextColour());
}

void VGUIControlDialComponent::VobtainDataFromModel()
{
    auto* dial = VgetDialModel();
    if (dial == nullptr)
    {
        VGUIControlComponent::VobtainDataFromModel();
        return;
    }

    // No widgets at all means they were not built yet. The radio button is excepted because it is
    // painted without widgets; otherwise each re-read would rebuild it for nothing.
    bool rebuild = valueLabel == nullptr && mainThumb == nullptr && optionBoxWidget == nullptr
                   && upThumb == nullptr && compactThumb == nullptr && dialStyle != radioButton;
    if (dial->VgetDialType() != dialStyle)
    {
        dialStyle = dial->VgetDialType();
        rebuild = true;
    }
    // The limit texts need no rebuild: `VgetLabelTextForValue` looks at them whenever the label is
    // refreshed.
    if (dial->VgetMaxLabel() != maxLabel)
        maxLabel = dial->VgetMaxLabel();
    if (dial->VgetMinLabel() != minLabel)
        minLabel = dial->VgetMinLabel();
    if (dial->VgetOptionLabelText() != optionLabel)
    {
        optionLabel = dial->VgetOptionLabelText();
        rebuild = true;
    }
    options = splitOptionTexts (optionLabel);
    noTextInput = dial->VisTextInputDisabled();

    // With dynamic limits or names the items can change while the option text stays the same, so
    // the box is rebuilt on every re-read.
    if (dialStyle == optionBox)
        if (auto* expandable = dynamic_cast<VExpandableComponent*> (dial))
            if (expandable->VisDynamicInputMaximum() || expandable->VisDynamicOutputMaximum()
                || expandable->VisDynamicFrequencyMaximum() || expandable->VhasDynamicNames())
                rebuild = true;

    knobColour = VGUISizableComponent::VcolourFromName (dial->VgetKnobColor(), juce::Colour (0xff555555));
    railColour = VGUISizableComponent::VcolourFromName (dial->VgetRailColor(), juce::Colours::white);
    // Must come before the rebuild: it fetches the limits and the non-controllable flag that the
    // new widgets are made with. The colours above are read earlier for the same reason.
    VGUIControlComponent::VobtainDataFromModel();
    vapplyLabelEditable();

    if (valueLabel != nullptr)
        valueLabel->setColour (juce::Label::textColourId, VgetTextColour());

    if (rebuild)
    {
        VrefreshOnlineMode();
        resized();
    }
    else if (valueLabel != nullptr)
    {
        valueLabel->setFont (juce::Font ((float) dial->VgetFontSize()));
    }

    // Forgetting what was shown makes the next paint write the label and select the option again,
    // even when the value is the same but its text, limits or layout changed.
    lastPosition = noPosition;
    lastShownValue = noShownValue;
    vapplyOptionBoxState();

    if (dialStyle == customVerticalSlider || dialStyle == customHorizontalSlider || dialStyle == customRoundDial)
        if (mainThumb != nullptr)
            mainThumb->VsetColours (knobColour, railColour);

    for (auto* thumb : { mainThumb.get(), upThumb.get(), downThumb.get(), scaleThumbs[0].get(),
                         scaleThumbs[1].get(), scaleThumbs[2].get(), compactThumb.get() })
        if (thumb != nullptr)
            thumb->VsetNonControllable (nonControllable);
    repaint();
}

// The holder owns the thumb; the returned pointer is for setup only. The thumb is not yet a child
// of the view: `VrefreshOnlineMode` adds it later, above the value label.
VControlSliderThumb* VGUIControlDialComponent::vaddThumb (std::unique_ptr<VControlSliderThumb>& holder, int type)
{
    holder = std::make_unique<VControlSliderThumb> (type, this, nonControllable);
    return holder.get();
}

// Builds from scratch the widgets of the model's style: thumbs, then label or option box, then the
// stacking order. Calling it again is harmless, since the old widgets are deleted first.
void VGUIControlDialComponent::VrefreshOnlineMode()
{
    vdeleteWidgets();
    auto* dial = VgetDialModel();
    if (dial != nullptr)
        dialStyle = dial->VgetDialType();

    // Thumb types indexed by the number of the dial style, so the table depends on the order of
    // the style enum. Only the styles that pass the range test below read it; the other entries
    // are not used.
    static const int mainThumbTypes[] = { 0, 9, 7, 8, 10, 0, 0, 0, 11, 18, 19, 20, 0 };
    if (dialStyle == compactDial)
        vaddThumb (compactThumb, VControlSliderThumb::compactBar);
    else if ((dialStyle >= roundDial && dialStyle <= textDial) || (dialStyle >= customVerticalSlider && dialStyle <= customRoundDial))
        vaddThumb (mainThumb, mainThumbTypes[dialStyle])->VsetColours (knobColour, railColour);
    else if (dialStyle == upDownDial || dialStyle == upDownScaleDial)
    {
        vaddThumb (upThumb, VControlSliderThumb::upButton);
        vaddThumb (downThumb, VControlSliderThumb::downButton);
        if (dialStyle == upDownScaleDial)
        {
            vaddThumb (scaleThumbs[0], VControlSliderThumb::scaleOne)->VsetSelected (true);
            vaddThumb (scaleThumbs[1], VControlSliderThumb::scaleFive);
            vaddThumb (scaleThumbs[2], VControlSliderThumb::scaleTen);
        }
    }

    if (dial != nullptr && dialStyle != optionBox && dialStyle != radioButton)
    {
        valueLabel = std::make_unique<VClickableLabel>();
        valueLabel->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        valueLabel->setColour (juce::Label::textColourId, VgetTextColour());
        valueLabel->setJustificationType (juce::Justification::centred);
        valueLabel->setFont (juce::Font ((float) dial->VgetFontSize()));
        vapplyLabelEditable();
        // Two separate listeners: the first reports edited text, the second the mouse clicks that
        // are passed on to the view while Ctrl is held.
        valueLabel->addListener (this);
        valueLabel->VaddListener (this);
        valueLabel->setText (dial->VgetCurrentValueText(), juce::dontSendNotification);
        addAndMakeVisible (valueLabel.get());
    }

    if (dial != nullptr && dialStyle == optionBox)
    {
        optionBoxWidget = std::make_unique<VControlComboBox> (this);
        const int32_t lo = dial->VgetControlMinValue();
        const int32_t hi = dial->VgetControlMaxValue();
        // A step of 0 or less would divide by zero or run backwards, so it counts as 1.
        const int64_t stepSize = std::max<int64_t> (1, dial->VgetControlStepValue());
        // Rounds down, so a maximum that is no whole number of steps away gets no item: 0 to 10
        // with step 4 gives 2 steps and the items 0, 4 and 8.
        int64_t steps = hi > lo ? ((int64_t) hi - lo) / stepSize : 0;
        // A wide range would fill the menu with a huge number of items. The list is cut off, with
        // a notice as its first entry; `comboBoxChanged` ignores the notice's ID.
        if (steps > maximumOptionSteps)
        {
            optionBoxWidget->addItem ("Too many items", tooManyItemsID);
            steps = maximumOptionSteps;
        }
        for (int64_t i = 0; i <= steps; ++i)
        {
            const auto v = (int32_t) (lo + i * stepSize);
            // Option texts are matched by step index, not by value. Steps beyond the list take the
            // control's own text for the value, and an empty text becomes the plain number because
            // a combo box item may not be empty.
            juce::String text = i < options.size() ? options[(int) i] : dial->VgetValueText (v);
            if (text.isEmpty())
                text = juce::String (v);
            // The ID is the distance from the minimum plus 1, as a combo box keeps 0 for "nothing
            // selected". With a minimum of -10 the value 0 has ID 11, and `comboBoxChanged` turns
            // it back: 11 - 10 - 1 = 0.
            optionBoxWidget->addItem (text, (int) ((int64_t) v - lo + 1));
        }
        optionBoxWidget->setSelectedId ((int) ((int64_t) vvalue() - minimum + 1), juce::dontSendNotification);
        vapplyOptionBoxState();
        optionBoxWidget->addListener (this);
        addAndMakeVisible (optionBoxWidget.get());
    }

    // Added after the label, so the thumbs lie above it. This matters in the compact style, where
    // bar and label fill the same area.
    for (auto* thumb : { mainThumb.get(), compactThumb.get(), upThumb.get(), downThumb.get(),
                         scaleThumbs[0].get(), scaleThumbs[1].get(), scaleThumbs[2].get() })
        if (thumb != nullptr)
            addAndMakeVisible (thumb);

    // The new widgets take their places even when the view keeps its size.
    resized();
    // Last, because the widgets just added lie in front of the covers until this call raises them
    // again.
    VGUIControlComponent::VrefreshOnlineMode();
}

//==============================================================================
void VGUIControlDialComponent::resized()
{
    // Comes first because it sets `labelHeight` back to the height of the font, which the next
    // line reads. Some styles overwrite that height at the end of this method, and it must not
    // leak into the next layout.
    VGUIControlComponent::resized();
    const int W = getWidth(), H = getHeight(), LH = labelHeight;

    switch (dialStyle)
    {
        case roundDial:
        case customRoundDial:
        {
            // The area starts at 3 and ends at H - LH, exactly where the label begins. The knob is
            // the largest square that fits, set at the top left.
            area = { 3, 3, W - 6, H - LH - 3 };
            const int s = std::min (area.getWidth(), area.getHeight());
            thumbBounds = { 3, 3, s, s };
            labelBounds = { 0, H - LH, W, LH };
            break;
        }
        case verticalSlider:
        case customVerticalSlider:
        {
            area = { 3, 3, W - 6, H - LH - 3 };
            const int aw = area.getWidth(), ah = area.getHeight();
            // The thumb takes 60 % of the width but leaves 6 to 30 pixels free in all. An area 100
            // wide first gives 60, which leaves 40, so the width becomes 70 and x is (100 - 70) /
            // 2 + 3 = 18.
            int w = (int) (0.6 * aw);
            if (aw - w < 6)
                w = aw - 6;
            else if (aw - w > 30)
                w = aw - 30;
            // The height follows the width, flatter in the custom style: a custom thumb 70 wide is
            // 28 high. It is at least 15, and an area lower than that shrinks it to the area less
            // 2. The y set below is a start value that paint replaces.
            int h = (int) ((dialStyle == verticalSlider ? 0.7 : 0.4) * w);
            h = std::max (15, h);
            if (h > ah)
                h = ah - 2;
            thumbBounds = { (aw - w) / 2 + 3, ah - h, w, h };
            labelBounds = { 0, H - LH, W, LH };
            break;
        }
        case horizontalSlider:
        case customHorizontalSlider:
        {
            area = { 3, 3, W - 6, H - LH - 3 };
            const int aw = area.getWidth(), ah = area.getHeight();
            // The vertical slider's rule turned round: the width follows the area's height, is at
            // least 15 and gives way when the area is narrower. Paint sets the x.
            int w = (int) ((dialStyle == horizontalSlider ? 0.7 : 0.4) * ah);
            w = std::max (15, w);
            if (w > aw)
                w = aw - 2;
            thumbBounds = { 3, 6, w, ah - 6 };
            labelBounds = { 0, H - LH, W, LH };
            break;
        }
        case textDial:
            // A bar 10 pixels wide at the right edge, with the label in the rest: at a width of 80
            // the bar runs from 67 to 77 and the label from 3 to 67.
            area = { W - 13, 3, 10, H - 6 };
            thumbBounds = area;
            labelBounds = { 3, 3, W - 16, H - 6 };
            break;
        case upDownDial:
        case upDownScaleDial:
        {
            // The scale buttons take the lower 30 %. At 106 x 57 the upper row is 35 high, the up
            // and down buttons are 20 wide with a label of 60 between them, and the three scale
            // buttons are 33 x 16 at y 38, ending 3 pixels above the edge.
            const int ah = dialStyle == upDownDial ? H - 6 : (int) (0.7 * (H - 6));
            area = { 3, 3, W - 6, ah };
            const int aw = area.getWidth();
            const int t = (int) (0.2 * aw);
            thumbBounds = { 3, 3, t, ah };
            if (upThumb != nullptr)
            {
                upThumb->VsetSize (t, ah);
                upThumb->VsetPosition (3, 3);
            }
            if (downThumb != nullptr)
            {
                downThumb->VsetSize (t, ah);
                downThumb->VsetPosition (aw - t + 3, 3);
            }
            for (int i = 0; i < 3; ++i)
                if (scaleThumbs[i] != nullptr)
                {
                    scaleThumbs[i]->VsetSize (aw / 3, H - ah - 6);
                    scaleThumbs[i]->VsetPosition (i * (aw / 3) + 3, ah + 3);
                }
            labelBounds = { t + 3, 3, aw - 2 * t, ah };
            break;
        }
        case optionBox:
            area = { 3, 3, W - 6, H - 6 };
            if (optionBoxWidget != nullptr)
                optionBoxWidget->setBounds (area);
            labelBounds = {};
            break;
        case compactDial:
            area = { 3, 3, W - 6, H - 6 };
            thumbBounds = area;
            labelBounds = area;
            break;
        default:
            break;
    }

    // In these styles the label's height comes from the layout and not from the font.
    if (dialStyle == textDial || dialStyle == upDownDial || dialStyle == upDownScaleDial || dialStyle == compactDial)
        labelHeight = labelBounds.getHeight();

    if (auto* thumb = dialStyle == compactDial ? compactThumb.get() : mainThumb.get())
    {
        thumb->VsetSize (thumbBounds.getWidth(), thumbBounds.getHeight());
        thumb->VsetPosition (thumbBounds.getX(), thumbBounds.getY());
    }
    if (valueLabel != nullptr)
        valueLabel->setBounds (labelBounds);
}

//==============================================================================
juce::String VGUIControlDialComponent::VgetLabelTextForValue()
{
    auto* dial = VgetDialModel();
    if (dial == nullptr)
        return {};
    const int32_t raw = dial->VgetCurrentValue();
    if (raw >= maximum && maxLabel.isNotEmpty())
        return maxLabel;
    if (raw <= minimum && minLabel.isNotEmpty())
        return minLabel;
    return dial->VgetCurrentValueText();
}

void VGUIControlDialComponent::vrefreshValueLabel (bool force)
{
    auto* dial = VgetDialModel();
    if (dial == nullptr || valueLabel == nullptr)
        return;
    const double current = (double) dial->VgetCurrentValue();
    // The last test covers a real value that happens to equal `noShownValue`: without it the label
    // would not be written for that value after a reset.
    if (force || current != lastShownValue || lastShownValue == noShownValue)
    {
        lastShownValue = current;
        // Set without notification, so that showing a value does not come back through
        // `labelTextChanged` as if the user had typed it.
        valueLabel->setText (VgetLabelTextForValue(), juce::dontSendNotification);
    }
}

// Selects the item of the current value without notification; otherwise `comboBoxChanged` would
// send a value that came from the control straight back to it. The selection is touched only when
// the value differs from the last one synchronised.
void VGUIControlDialComponent::vsyncOptionBox()
{
    if (optionBoxWidget == nullptr)
        return;
    const int32_t value = vvalue();
    if (lastPosition == noPosition || lastPosition != value)
    {
        lastPosition = value;
        if ((int64_t) optionBoxWidget->getSelectedId() - 1 + minimum != value)
            optionBoxWidget->setSelectedId ((int) ((int64_t) value - minimum + 1), juce::dontSendNotification);
    }
}

void VGUIControlDialComponent::paint (juce::Graphics& g)
{
    VsetBodyFillColour (VgetComponentColour());
    VGUIControlComponent::paint (g);
    auto* dial = VgetDialModel();
    if (dial == nullptr)
        return;

    const int32_t value = vvalue();
    const int64_t range = vrange();
    const int aw = area.getWidth(), ah = area.getHeight();
    const int tw = thumbBounds.getWidth(), th = thumbBounds.getHeight();
    // The share of the range from the minimum up, 0 for an empty range. The subtraction is done in
    // 64 bits because the difference of two int32 values may not fit in one.
    const float fraction = range > 0 ? std::max (0.0f, (float) ((double) (value - (int64_t) minimum) / (double) range)) : 0.0f;

    switch (dialStyle)
    {
        case roundDial:
        case customRoundDial:
            // The knob takes the share measured from the maximum down, unlike the text and compact
            // bars: in 0 to 100 the value 25 gives 0.75 here and 0.25 there.
            if (mainThumb != nullptr)
                mainThumb->VsetFraction (range > 0 ? (float) ((double) ((int64_t) maximum - value) / (double) range) : 0.0f);
            break;
        case verticalSlider:
        case customVerticalSlider:
        {
            g.setColour (railColour);
            // The rail runs from half a thumb below the top to half a thumb above the bottom,
            // which is the path of the thumb's centre.
            g.fillRoundedRectangle ((float) ((aw - 3) / 2 + area.getX()), (float) (th / 2 + area.getY()), 3.0f, (float) (ah - th), 2.0f);
            // The maximum is at the top. With a range of 0 to 100, a value of 25 and 60 pixels of
            // travel, y is 75 * 60 / 100 + 3 = 48. An empty range puts the thumb at the bottom.
            const int y = range > 0 ? (int) ((double) ((int64_t) maximum - value) * (ah - th) / (double) range + 3.0) : ah - th + 3;
            // Kept in `thumbBounds` too, because a drag takes its starting point from there, and
            // in `lastPosition`, from which `vnotifyValue` works out what to repaint.
            thumbBounds.setY (y);
            lastPosition = y;
            if (mainThumb != nullptr)
                mainThumb->VsetPosition (thumbBounds.getX(), y);
            break;
        }
        case horizontalSlider:
        case customHorizontalSlider:
        {
            g.setColour (railColour);
            g.fillRoundedRectangle ((float) (tw / 2 + area.getX()), (float) ((ah - 3) / 2 + area.getY()), (float) (aw - tw), 3.0f, 2.0f);
            const int x = range > 0 ? (int) ((double) (value - (int64_t) minimum) * (aw - tw) / (double) range + 3.0) : 3;
            thumbBounds.setX (x);
            lastPosition = x;
            if (mainThumb != nullptr)
                mainThumb->VsetPosition (x, thumbBounds.getY());
            break;
        }
        case textDial:
            lastPosition = (int) ((float) (th - 2) * (1.0f - fraction));
            if (mainThumb != nullptr)
                mainThumb->VsetFraction (fraction);
            break;
        case compactDial:
            lastPosition = (int) ((float) th * (1.0f - fraction));
            if (compactThumb != nullptr)
                compactThumb->VsetFraction (fraction);
            break;
        case optionBox:
            // Returns rather than breaks: the option box has no value label to refresh.
            vsyncOptionBox();
            return;
        case radioButton:
        {
            const auto border = VgetBorderColour();
            const bool framed = border != juce::Colours::transparentBlack && border != juce::Colours::transparentWhite;
            const auto box = framed ? juce::Rectangle<int> (1, 1, getWidth() - 2, getHeight() - 2) : getLocalBounds();
            // The button whose stored value is the current one stays bright; the others are
            // darkened. A press adds a tint on top until the mouse is released.
            if (dial->VgetCurrentValue() != storedValue)
            {
                g.setColour (juce::Colours::black.withAlpha (0.5f));
                g.fillRoundedRectangle (box.toFloat(), 5.0f);
            }
            if (pressed)
            {
                g.setColour (juce::Colour (0xffffc0cb).withAlpha (0.4f));
                g.fillRoundedRectangle (box.toFloat(), 5.0f);
            }
            const juce::String text = dial->VgetRadioLabel().isNotEmpty() ? dial->VgetRadioLabel() : dial->VgetOptionLabel (storedValue);
            g.setColour (VgetTextColour());
            g.setFont (juce::Font ((float) dial->VgetFontSize()));
            g.drawFittedText (text, box, juce::Justification::centred, 10);
            return;
        }
        default:
            break;
    }
    vrefreshValueLabel (false);
}

// Brings the view up to date after a possible change with as little repainting as it can. It does
// not move a thumb itself: it works out where paint will put it and marks that region as dirty.
void VGUIControlDialComponent::vnotifyValue()
{
    auto* dial = VgetDialModel();
    if (dial == nullptr)
        return;
    if (dialStyle == optionBox)
    {
        vsyncOptionBox();
        return;
    }
    if (dialStyle == radioButton)
    {
        repaint();
        return;
    }
    vrefreshValueLabel (false);

    const int32_t value = vvalue();
    const int64_t range = vrange();
    const int aw = area.getWidth(), ah = area.getHeight();
    const int tw = thumbBounds.getWidth(), th = thumbBounds.getHeight();
    const float fraction = range > 0 ? std::max (0.0f, (float) ((double) (value - (int64_t) minimum) / (double) range)) : 0.0f;

    switch (dialStyle)
    {
        case roundDial:
        case customRoundDial:
            repaint (area);
            break;
        case verticalSlider:
        case customVerticalSlider:
        {
            // The same position as in paint, so an unchanged pixel means nothing to draw even if
            // the value moved a little.
            const int p = range > 0 ? (int) ((int64_t) (ah - th) * ((int64_t) maximum - value) / range + 3) : ah - th + 3;
            if (p != lastPosition)
            {
                const int last = lastPosition == noPosition ? p : lastPosition;
                // One strip covers the old and the new place. Going from 48 to 33 with a thumb 20
                // high repaints from 33 over 35 pixels, down to 68, the old lower edge. With no
                // known old place, only the new one is repainted.
                repaint (thumbBounds.getX(), std::min (p, last), tw, th + std::abs (p - last));
            }
            break;
        }
        case horizontalSlider:
        case customHorizontalSlider:
        {
            const int p = range > 0 ? (int) ((int64_t) (aw - tw) * (value - (int64_t) minimum) / range + 3) : 3;
            if (p != lastPosition)
            {
                const int last = lastPosition == noPosition ? p : lastPosition;
                repaint (std::min (p, last), thumbBounds.getY(), tw + std::abs (p - last), th);
            }
            break;
        }
        case textDial:
            if ((float) lastPosition != (float) (th - 2) * (1.0f - fraction))
                repaint (area);
            break;
        case compactDial:
            if ((float) lastPosition != (float) th * (1.0f - fraction))
                repaint (area);
            break;
        default:
            break;
    }
}

// Replaces the base's repaint of the whole view by the narrower refresh of `vnotifyValue`.
void VGUIControlDialComponent::VcontrolValueChanged (VControlBaseComponent*)
{
    vnotifyValue();
}

//==============================================================================
void VGUIControlDialComponent::VperformThumbAction (int thumbType, int action, double dx, double dy, int thumbIndex)
{
    if (! isDialThumbType (thumbType))
    {
        VGUISizableComponent::VperformThumbAction (thumbType, action, dx, dy, thumbIndex);
        return;
    }
    auto* dial = VgetDialModel();
    if (dial == nullptr)
        return;

    const int32_t value = vvalue();
    const int64_t range = vrange();
    const int aw = area.getWidth(), ah = area.getHeight();

    if (action == 0)
    {
        switch (thumbType)
        {
            case 7: case 8: case 18: case 19:
                dragStartX = thumbBounds.getX();
                dragStartY = thumbBounds.getY();
                dragging = true;
                break;
            case 9: case 20:
                // The knob does not move, so a drag uses an imagined position with the full area
                // height as its travel. With 0 to 100, value 25 and a height of 50 the start is 37
                // + 3 = 40; the 3 is taken off again while dragging.
                dragStartY = range > 0 ? (int) (((int64_t) maximum - value) * ah / range + 3) : ah + 3;
                dragging = true;
                break;
            case 10:
                // The text and compact bars work without the offset of 3, here and in the drag
                // below; the two places must agree or the value jumps when a drag starts.
                dragStartY = range > 0 ? (int) (((int64_t) maximum - value) * (ah - 2) / range) : ah - 2;
                dragging = true;
                break;
            case 11:
                dragStartX = range > 0 ? (int) ((value - (int64_t) minimum) * aw / range) : 0;
                dragging = true;
                break;
            case 12:
                // Calculated in 64 bits and then held to the limit, so a large step cannot wrap
                // around: value 95, step 2 and scale 5 would give 105 and send a maximum of 100.
                vsend ((int32_t) std::min<int64_t> (maximum, (int64_t) value + (int64_t) scale * step));
                break;
            case 13:
                vsend ((int32_t) std::max<int64_t> (minimum, (int64_t) value - (int64_t) scale * step));
                break;
            default:
            {
                // What is left for this case is types 14 to 16, which choose the factors 1, 5 and
                // 10 for later presses of the up and down buttons. Nothing is sent.
                const int index = thumbType - 14;
                scale = index == 0 ? 1 : (index == 1 ? 5 : 10);
                if (scaleThumbs[0] != nullptr && scaleThumbs[1] != nullptr && scaleThumbs[2] != nullptr)
                    for (int i = 0; i < 3; ++i)
                        scaleThumbs[i]->VsetSelected (i == index);
                break;
            }
        }
        vnotifyValue();
        return;
    }
    if (action == 1)
    {
        dragging = false;
        VGUISizableComponent::VperformThumbAction (thumbType, action, dx, dy, thumbIndex);
        vnotifyValue();
        return;
    }
    if (action != 2)
    {
        VUtility::VlogMessageString (1, "VGUIControlDialComponent->VperformThumbAction : Invalid Thumb action:" + juce::String (action));
        return;
    }
    // The buttons have done their work on the press; moving the mouse afterwards changes nothing.
    if (thumbType >= 12 && thumbType <= 16)
        return;

    const int tw = thumbBounds.getWidth(), th = thumbBounds.getHeight();
    double travel = 0.0, distance = 0.0;
    auto clampTo = [] (double v, double length) { return std::min (length, std::max (0.0, v)); };
    switch (thumbType)
    {
        case 7: case 18:
            travel = ah - th;
            // Screen y grows downwards while the value grows upwards, so the distance is counted
            // from the bottom. Clamping to the travel keeps a mouse that leaves the area at the
            // limit.
            distance = travel - clampTo (dragStartY + dy - 3.0, travel);
            break;
        case 8: case 19:
            travel = aw - tw;
            distance = clampTo (dragStartX + dx - 3.0, travel);
            break;
        case 9: case 20:
            travel = ah;
            distance = travel - clampTo (dragStartY + dy - 3.0, travel);
            break;
        case 10:
            travel = ah - 2;
            distance = travel - clampTo (dragStartY + dy, travel);
            break;
        case 11:
            travel = aw;
            distance = clampTo (dragStartX + dx, travel);
            break;
        default:
            break;
    }
    // An empty range or a thumb as large as its area has no travel: stay at the minimum.
    const double sent = range > 0 && travel > 0.0 ? std::trunc (distance * (double) range / travel + minimum) : (double) minimum;
    // Clamped while still a double, so the conversion to int32 cannot go out of range.
    vsend ((int32_t) std::max<double> (minimum, std::min<double> (maximum, sent)));
    vnotifyValue();
}

//==============================================================================
void VGUIControlDialComponent::vcontrolMouseDown (const juce::MouseEvent&)
{
    if (nonControllable)
        return;
    pressed = true;
    repaint();
}

void VGUIControlDialComponent::vcontrolMouseUp (const juce::MouseEvent&)
{
    if (nonControllable)
        return;
    pressed = false;
    // The radio button sends its stored value on release, not on press.
    if (dialStyle == radioButton)
        vsend (storedValue);
    repaint();
}

//==============================================================================
void VGUIControlDialComponent::labelTextChanged (juce::Label* label)
{
    auto* dial = VgetDialModel();
    if (dial == nullptr || label != valueLabel.get())
        return;
    const auto text = label->getText();
    if (VUtility::VisDecimalNumberText (text))
    {
        const int32_t v = std::max (minimum, std::min (maximum, dial->VconvertToRawValue (text.getDoubleValue())));
        if (v != dial->VgetCurrentValue())
            vsend (v);
        vnotifyValue();
        // A number the control refused leaves the value as it was: show that value
        // again rather than the typed text.
        vrefreshValueLabel (true);
    }
    else
    {
        // Text that is no number sends nothing; the current value's text takes its place, without
        // a notification that would call this method again.
        label->setText (dial->VgetCurrentValueText(), juce::dontSendNotification);
    }
}

void VGUIControlDialComponent::editorShown (juce::Label*, juce::TextEditor& editor)
{
    if (auto* dial = VgetDialModel())
        editor.applyFontToAllText (juce::Font ((float) dial->VgetFontSize()));
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, VgetTextColour());
    editor.setColour (juce::TextEditor::highlightedTextColourId, VgetTextColour());
}

// The editor may have left other text in the label, so the next refresh must write it even if the
// value is unchanged.
void VGUIControlDialComponent::editorHidden (juce::Label*, juce::TextEditor&)
{
    lastShownValue = noShownValue;
}

void VGUIControlDialComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != optionBoxWidget.get() || VgetDialModel() == nullptr)
        return;
    const int id = box->getSelectedId();
    // Neither the notice of a shortened list nor an empty selection stands for a value.
    if (id == tooManyItemsID || id == 0)
        return;
    // Reverses the ID rule of `VrefreshOnlineMode`, in 64 bits so that an extreme minimum cannot
    // overflow.
    const int64_t v = (int64_t) id + minimum - 1;
    vsend ((int32_t) std::max<int64_t> (minimum, std::min<int64_t> (maximum, v)));
    repaint();
}

// Only Ctrl clicks are passed on to the view, with their position converted to its coordinates;
// plain clicks stay with the label, whose double click starts editing. The 1 here marks the press
// and the 0 in the next method the release.
void VGUIControlDialComponent::VclickableLabelMouseDown (const juce::MouseEvent& event)
{
    if (nonControllable || ! event.mods.isCtrlDown())
        return;
    VhandleChildMouseEvent (1, event.getEventRelativeTo (this));
}

void VGUIControlDialComponent::VclickableLabelMouseUp (const juce::MouseEvent& event)
{
    if (nonControllable || ! event.mods.isCtrlDown())
        return;
    VhandleChildMouseEvent (0, event.getEventRelativeTo (this));
}

//==============================================================================
bool VGUIControlDialComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    const bool result = VGUIControlComponent::VfillObjectProperties (table, allowEdit, allowEdit2);
    // Added after the base's properties and only for a dial model, the same condition under which
    // `VupdateObjectProperty` answers that property.
    if (VgetDialModel() != nullptr)
        vfillDetailConfigProperty (table);
    return result;
}

bool VGUIControlDialComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    // This property stores no value: setting it opens a dialog, and the result tells whether one
    // was opened.
    if (propertyNumber == detailConfigProperty && VgetDialModel() != nullptr)
        return vopenDetailConfig();
    return VGUIControlComponent::VupdateObjectProperty (propertyNumber, value);
}
