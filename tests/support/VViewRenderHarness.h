#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Paints a component into an ARGB image of its own size without any window: the
    image starts transparent black, and only the given area (the component's whole
    area by default) is handed to `paint` as the clip, as a repaint of that area
    would be.
*/
namespace VViewRenderHarness
{
    inline juce::Image Vrender (juce::Component& component, juce::Rectangle<int> area = {})
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
        juce::Graphics g (image);
        g.reduceClipRegion (area.isEmpty() ? component.getLocalBounds() : area);
        component.paint (g);
        return image;
    }

    /** The pixel's colour as 0xAARRGGBB. */
    inline juce::uint32 Vargb (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getARGB();
    }

    /** How many pixels are not fully transparent. */
    inline int VcountPainted (const juce::Image& image)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    ++n;
        return n;
    }
}
