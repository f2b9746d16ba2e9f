#pragma once

#include "model/object/VComponentDestroyedListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VControlBaseComponent;

/**
    Shows the native command strings (hex text) of the parameter a panel control is
    bound to: the command that writes the control's current value and the command
    that reads the value, as the control's first DSP proxy builds them. The write
    section is left out for a parameter of module type 1 (values the device only
    reports). The texts are taken once, at loading; the screen changes nothing.

    Both boxes are disabled and read-only: their text shows but takes no input and
    no selection. The control is borrowed and forgotten when it is destroyed.
    Message thread only.
*/
class VConsoleNativeControlStringScreen : public juce::Component,
                                          private VComponentDestroyedListener
{
public:
    static constexpr int sectionPitch = 90;
    static constexpr juce::uint32 boxColour = 0xff9a9a9a;

    VConsoleNativeControlStringScreen();
    ~VConsoleNativeControlStringScreen() override;

    /** Loads the screen for the control (null hides both sections): the texts come
        from the control's first DSP proxy, empty without one; the height becomes
        90 plus 90 per shown section. */
    void VsetControlObject (VControlBaseComponent* control);

    VControlBaseComponent* VgetControl() const noexcept      { return control; }
    const juce::String& VgetWriteText() const noexcept       { return writeText; }
    const juce::String& VgetReadText() const noexcept        { return readText; }
    bool VisWriteShown() const noexcept                      { return showWrite; }
    bool VisReadShown() const noexcept                       { return showRead; }
    int VgetWriteTop() const noexcept                        { return writeTop; }
    int VgetReadTop() const noexcept                         { return readTop; }
    juce::TextEditor& VgetWriteBox() noexcept                { return writeBox; }
    juce::TextEditor& VgetReadBox() noexcept                 { return readBox; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void VcomponentDestroyed (VComponent* component) override;
    void vreleaseControl();
    void vshowBox (juce::TextEditor& box, bool shown, const juce::String& text);

    VControlBaseComponent* control = nullptr;
    juce::String writeText, readText;
    bool showWrite = false, showRead = false;
    juce::TextEditor writeBox, readBox;
    int writeTop = 10, readTop = 100;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleNativeControlStringScreen)
};
