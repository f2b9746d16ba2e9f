#pragma once

#include "ui/widgets/VListenerArray.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What a work area reports: a left click into its empty space. */
class VWorkAreaWindowListener
{
public:
    virtual ~VWorkAreaWindowListener() = default;
    virtual void VworkAreaClicked() = 0;
};

/**
    A plain work area: paints a background once a colour is set and reports left
    clicks into empty space (clicks on children go to the children) to its
    listeners, the most recently added first. Message thread only.
*/
class VWorkAreaWindow : public juce::Component
{
public:
    VWorkAreaWindow();
    ~VWorkAreaWindow() override;

    /** Sets the colour and turns background painting on. */
    void VsetBackgroundColour (juce::Colour colour);

    void VaddListener (VWorkAreaWindowListener* listener)       { listeners.Vadd (listener); }
    void VremoveListener (VWorkAreaWindowListener* listener)    { listeners.Vremove (listener); }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    bool paintBackground = false;
    juce::Colour backgroundColour;
    VListenerArray<VWorkAreaWindowListener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VWorkAreaWindow)
};
