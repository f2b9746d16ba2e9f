#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VGUISizableComponent;

/**
    The option box of a dial view in its option-box style: a plain combo box whose
    control-key mouse gestures go to the owner's `VhandleChildMouseEvent` (press 1,
    drag 3, release 0), so that a control-click selects and moves the dial view
    instead of opening the list. Without the control key it behaves as a standard
    combo box. The owner (not owned) creates and deletes it and outlives it.
    Message thread only.
*/
class VControlComboBox : public juce::ComboBox
{
public:
    /** An unnamed combo box. */
    explicit VControlComboBox (VGUISizableComponent* owner);
    ~VControlComboBox() override;

    VGUISizableComponent* VgetOwner() const noexcept    { return owner; }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    /** True when the event went to the owner. */
    bool vforwardControlKey (int kind, const juce::MouseEvent& event);

    VGUISizableComponent* owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlComboBox)
};
