#pragma once

#include "ui/views/controls/VControlComboBox.h"
#include "ui/views/controls/VControlSliderThumb.h"
#include "ui/views/controls/VGUIControlComponent.h"
#include "ui/widgets/VClickableLabel.h"

#include <memory>

class VControlDialComponent;

/**
    The view of a dial control: one integer value between the control's minimum and
    maximum, shown in one of twelve styles (`DIAL_TYPE`): round knob, vertical and
    horizontal sliders, level bar, up/down buttons (with scale buttons), option box,
    compact bar, the custom sliders and knob, and a radio button painted by the view.

    The style's widgets (value label, thumbs, option box) are children of the view,
    rebuilt when the style or the option texts change. Thumb gestures become values
    that go to the model through `VupdateNetworkDSPValue`; value changes from the
    model repaint only the strip the thumb moved over. Every mapping between a
    position and a value answers the minimum when the range is empty (minimum equal
    to maximum), so no division by zero happens.

    Property 146 "Detail Config" opens the raw-command editor (dialog 4) or the
    generic control editor (dialog 5). Message thread only; owns its widgets.
*/
class VGUIControlDialComponent : public VGUIControlComponent,
                                 public juce::Label::Listener,
                                 public juce::ComboBox::Listener,
                                 public VClickableLabelListener
{
public:
    enum Style
    {
        roundDial = 1,
        verticalSlider = 2,
        horizontalSlider = 3,
        textDial = 4,
        upDownDial = 5,
        upDownScaleDial = 6,
        optionBox = 7,
        compactDial = 8,
        customVerticalSlider = 9,
        customHorizontalSlider = 10,
        customRoundDial = 11,
        radioButton = 12
    };

    /** The option box's first entry when the range has more than 500 steps. */
    static constexpr int tooManyItemsID = -99999999;
    /** The most steps the option box lists (501 values). */
    static constexpr int maximumOptionSteps = 500;
    static constexpr int noPosition = 0x7fffffff;

    explicit VGUIControlDialComponent (VComponent* model);
    ~VGUIControlDialComponent() override;

    void VobjectInitialize() override;
    void VobtainDataFromModel() override;
    void VrefreshOnlineMode() override;
    void VperformThumbAction (int thumbType, int action, double dx, double dy, int thumbIndex) override;
    void VcontrolValueChanged (VControlBaseComponent* control) override;
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Online press and release: the pressed mark; a radio button's release sends
        its stored value. A non-controllable control ignores both. */
    void vcontrolMouseDown (const juce::MouseEvent& event) override;
    void vcontrolMouseUp (const juce::MouseEvent& event) override;

    void labelTextChanged (juce::Label* label) override;
    void editorShown (juce::Label* label, juce::TextEditor& editor) override;
    void editorHidden (juce::Label* label, juce::TextEditor& editor) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void VclickableLabelMouseDown (const juce::MouseEvent& event) override;
    void VclickableLabelMouseUp (const juce::MouseEvent& event) override;

    //==============================================================================
    // State

    VControlDialComponent* VgetDialModel() const;
    int VgetDialStyle() const noexcept                      { return dialStyle; }
    int VgetScale() const noexcept                          { return scale; }
    bool VisPressed() const noexcept                        { return pressed; }
    bool VisDragging() const noexcept                       { return dragging; }
    int VgetLastPosition() const noexcept                   { return lastPosition; }
    const juce::StringArray& VgetOptions() const noexcept   { return options; }
    juce::Rectangle<int> VgetArea() const noexcept          { return area; }
    juce::Rectangle<int> VgetThumbBounds() const noexcept   { return thumbBounds; }
    juce::Rectangle<int> VgetLabelBounds() const noexcept   { return labelBounds; }
    juce::Colour VgetKnobColour() const noexcept            { return knobColour; }
    juce::Colour VgetRailColour() const noexcept            { return railColour; }
    VClickableLabel* VgetValueLabel() const noexcept        { return valueLabel.get(); }
    VControlSliderThumb* VgetMainThumb() const noexcept     { return mainThumb.get(); }
    VControlComboBox* VgetOptionBox() const noexcept        { return optionBoxWidget.get(); }
    VControlSliderThumb* VgetUpThumb() const noexcept       { return upThumb.get(); }
    VControlSliderThumb* VgetDownThumb() const noexcept     { return downThumb.get(); }
    VControlSliderThumb* VgetScaleThumb (int index) const noexcept;
    VControlSliderThumb* VgetCompactThumb() const noexcept  { return compactThumb.get(); }

    /** The text the value label shows for the model's value: the maximum (minimum)
        label at or beyond that end when set, else the model's value text. */
    juce::String VgetLabelTextForValue();

private:
    /** The model's value limited to [minimum, maximum]. */
    int32_t vvalue() const;
    /** The range, 0 when empty (or reversed): every mapping then answers the minimum. */
    int64_t vrange() const noexcept;
    void vsend (int32_t value);
    void vdeleteWidgets();
    void vrefreshValueLabel (bool force);
    void vsyncOptionBox();
    void vnotifyValue();
    void vapplyLabelEditable();
    void vapplyOptionBoxState();
    VControlSliderThumb* vaddThumb (std::unique_ptr<VControlSliderThumb>& holder, int type);
    std::unique_ptr<VControlSliderThumb>* vthumbsOfStyle (int& count);

    int32_t dialStyle = 0;
    bool pressed = false;
    juce::String maxLabel, minLabel, optionLabel;
    bool noTextInput = false;
    int scale = 1;
    juce::StringArray options;
    int lastPosition = noPosition;
    juce::Rectangle<int> labelBounds, area, thumbBounds;
    bool dragging = false;
    int dragStartX = 0, dragStartY = 0;
    juce::Colour knobColour { 0xff555555 };
    juce::Colour railColour { 0xffffffff };

    std::unique_ptr<VClickableLabel> valueLabel;
    std::unique_ptr<VControlSliderThumb> mainThumb;
    std::unique_ptr<VControlComboBox> optionBoxWidget;
    std::unique_ptr<VControlSliderThumb> upThumb, downThumb;
    std::unique_ptr<VControlSliderThumb> scaleThumbs[3];
    std::unique_ptr<VControlSliderThumb> compactThumb;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIControlDialComponent)
};

/** The creator of the dial view for the object factory (context: the model). */
VBaseObject* VcreateGUIControlDialComponentObject (void* context);
