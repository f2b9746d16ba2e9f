/*
 * Fills a work area with a colour and reports left presses on it to listeners.
 */
#include "ui/widgets/VWorkAreaWindow.h"

VWorkAreaWindow::VWorkAreaWindow() = default;
VWorkAreaWindow::~VWorkAreaWindow() = default;

void VWorkAreaWindow::VsetBackgroundColour (juce::Colour colour)
{
    backgroundColour = colour;
    // Until this is set, paint() draws nothing and whatever lies behind stays visible.
    paintBackground = true;
    repaint();
}

void VWorkAreaWindow::paint (juce::Graphics& g)
{
    if (paintBackground)
        g.fillAll (backgroundColour);
}

void VWorkAreaWindow::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
        listeners.VcallNewestFirst ([] (VWorkAreaWindowListener& l) { l.VworkAreaClicked(); });
}
