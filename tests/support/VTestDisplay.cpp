// Kept apart from the other helpers: the X headers define macros (None, Bool, Status)
// that clash with ordinary code.
#include "support/VTestEnvironment.h"

#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdlib>

namespace
{
int ignoreProtocolError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

bool VTestEnvironment::VopenTestDisplay()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return false;
    static const bool installed = [] { XSetErrorHandler (ignoreProtocolError); return true; }();
    return installed;
}

juce::Image VTestEnvironment::VcaptureScreenArea (juce::Rectangle<int> area)
{
    // A connection of its own: what the X server shows, not what the application
    // believes it painted.
    static ::Display* display = std::getenv ("DISPLAY") != nullptr ? XOpenDisplay (nullptr) : nullptr;
    if (display == nullptr || area.isEmpty())
        return {};

    const auto root = DefaultRootWindow (display);
    XWindowAttributes rootAttributes;
    XGetWindowAttributes (display, root, &rootAttributes);
    area = area.getIntersection ({ 0, 0, rootAttributes.width, rootAttributes.height });
    if (area.isEmpty())
        return {};

    auto* shot = XGetImage (display, root, area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(),
                            AllPlanes, ZPixmap);
    if (shot == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto pixel = XGetPixel (shot, x, y);
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) ((pixel & shot->red_mask) >> 16),
                                                  (juce::uint8) ((pixel & shot->green_mask) >> 8),
                                                  (juce::uint8) (pixel & shot->blue_mask)));
        }
    XDestroyImage (shot);
    return image;
}
