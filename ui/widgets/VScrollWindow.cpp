/*
 * Extends the JUCE viewport with an optional background and with reports of resizing and
 * scrolling. Opaqueness depends on the colour and on both scroll bars, so it is worked out again
 * when a colour is set and when a bar shows or hides.
 */
#include "ui/widgets/VScrollWindow.h"

VScrollWindow::VScrollWindow()
    : juce::Viewport (juce::String())
{
    setScrollBarThickness (scrollBarThickness);
    getVerticalScrollBar().addComponentListener (&scrollBarWatch);
    getHorizontalScrollBar().addComponentListener (&scrollBarWatch);
}

VScrollWindow::~VScrollWindow()
{
    // The bars belong to the base class and outlive scrollBarWatch, so they must not keep a
    // pointer to it.
    getVerticalScrollBar().removeComponentListener (&scrollBarWatch);
    getHorizontalScrollBar().removeComponentListener (&scrollBarWatch);
}

void VScrollWindow::vupdateOpaque()
{
    // What lies beneath an opaque component is left unpainted.
    setOpaque (paintBackground && backgroundColour.isOpaque()
               && ! getVerticalScrollBar().isVisible() && ! getHorizontalScrollBar().isVisible());
}

void VScrollWindow::VsetBackgroundColour (juce::Colour colour)
{
    backgroundColour = colour;
    paintBackground = true;
    vupdateOpaque();
    repaint();
}

void VScrollWindow::VshowVerticalScrollBarOnly()
{
    setScrollBarsShown (true, false, true, true);
}

void VScrollWindow::resized()
{
    // The base lays out first, so a scroll report caused by the new size comes before the resize
    // report.
    juce::Viewport::resized();
    listeners.VcallNewestFirst ([this] (VScrollWindowListener& l) { l.VscrollWindowResized (this); });
}

void VScrollWindow::visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea)
{
    const int x = newVisibleArea.getX();
    const int y = newVisibleArea.getY();
    listeners.VcallNewestFirst ([this, x, y] (VScrollWindowListener& l) { l.VscrollWindowScrolled (this, x, y); });
}

void VScrollWindow::paint (juce::Graphics& g)
{
    if (! paintBackground)
        return;

    g.setColour (backgroundColour);
    g.fillRect (0, 0, getMaximumVisibleWidth(), getMaximumVisibleHeight());
}
