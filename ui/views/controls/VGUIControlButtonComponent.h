#pragma once

#include "ui/views/controls/VGUIControlComponent.h"

#include <memory>

class VControlButtonComponent;
class VNetworkClock;

/**
    The view of a button control, painted by itself (no child widgets). Push types
    send the control's stored `VALUE` on release, toggle types switch between the
    control's minimum and maximum, momentary types hold the on value while pressed,
    for at least the hold time, and with a repeat time pulse on and off while held.

    On and off: without `REVERSE` the button is on when its value differs from the
    minimum, with it when the value equals the minimum; the on value is the maximum
    (the minimum with `REVERSE`), the off value the other end.

    The hold and repeat pulses are measured on a monotonic clock (the system's, or one
    a test hands in), so setting the wall clock while a button is held neither
    stretches nor cuts a pulse. The pulse timer runs on the message thread; it is
    stopped at the start of every callback and restarted only where needed.

    Property 146 "Detail Config" opens the detail dialogs; toggle and momentary
    types may read from the device there. Owns its pictures.
*/
class VGUIControlButtonComponent : public VGUIControlComponent,
                                   private juce::Timer
{
public:
    /** The blank picture shown when a picture cannot be had. */
    static constexpr const char* blankImageName = "BlankImage_png";

    explicit VGUIControlButtonComponent (VComponent* model);
    ~VGUIControlButtonComponent() override;

    void VobjectInitialize() override;
    void VobtainDataFromModel() override;
    void vcontrolMouseDown (const juce::MouseEvent& event) override;
    void vcontrolMouseUp (const juce::MouseEvent& event) override;
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;
    void paint (juce::Graphics& g) override;

    /** Types 7, 8 and 12: the normal picture from the model's bytes, else its loader,
        else the blank picture; 8 and 12 likewise the on picture. */
    void VloadButtonImages();

    /** The clock of the pulses (the system clock unless a test hands in its own). */
    void VsetClock (std::shared_ptr<VNetworkClock> clock);
    /** Runs the pulse engine once, as the timer would. */
    void VrunPulseStep()                                     { timerCallback(); }

    //==============================================================================
    // State

    VControlButtonComponent* VgetButtonModel() const;
    int VgetButtonType() const noexcept                     { return buttonType; }
    bool VisPressed() const noexcept                        { return pressed; }
    bool VisOn() const;
    int32_t VgetOnValue() const;
    int32_t VgetOffValue() const;
    int VgetHoldTime() const noexcept                       { return holdTime; }
    int VgetRepeatTime() const noexcept                     { return repeatTime; }
    juce::int64 VgetReleaseTime() const noexcept            { return releaseTime; }
    juce::int64 VgetNextOnTime() const noexcept             { return nextOnTime; }
    juce::int64 VgetOffTime() const noexcept                { return offTime; }
    /** The clock time at which the running pulse timer is due; 0 when it is stopped. */
    juce::int64 VgetTimerDue() const noexcept               { return isTimerRunning() ? timerDue : 0; }
    const juce::Image& VgetImage() const noexcept           { return image; }
    const juce::Image& VgetOnImage() const noexcept         { return onImage; }
    juce::Colour VgetOffColour() const noexcept             { return offColour; }
    /** The text drawn for the current state (empty for picture types). */
    juce::String VgetShownText() const;
    /** Whether the current look is dimmed (push types away from `VALUE`, an off toggle). */
    bool VisDimmed() const;

private:
    void timerCallback() override;
    void vstartTimer (juce::int64 milliseconds);
    juce::int64 vnow();
    void vsend (int32_t value);
    void vapplyCursor();
    /** The pulse period and the on time of one pulse. */
    void vpulseTimes (juce::int64& period, juce::int64& pulse) const;
    static juce::Image vdecode (const juce::MemoryBlock& bytes);

    int buttonType = 0;
    bool pressed = false;
    juce::Image image, onImage;
    int holdTime = 50;
    int repeatTime = 0;
    juce::Colour offColour;
    juce::int64 releaseTime = 0;
    juce::int64 nextOnTime = 0;
    juce::int64 offTime = 0;
    juce::int64 timerDue = 0;
    std::shared_ptr<VNetworkClock> clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIControlButtonComponent)
};

/** The creator of the button view for the object factory (context: the model). */
VBaseObject* VcreateGUIControlButtonComponentObject (void* context);
