#pragma once

#include "core/VEmbeddedResources.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace VUtility
{
/** A built-in image resource, decoded once and kept by the toolkit's image cache;
    an invalid image when the name is unknown or the bytes are no image. */
inline juce::Image VgetEmbeddedImage (const char* name)
{
    int size = 0;
    const void* data = VgetEmbeddedResource (name, size);
    return data != nullptr && size > 0 ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
}

/** An image button drawn from one image: whole when idle, at 80 % when the mouse is
    over it or it is pressed. */
inline void VsetPlainButtonImage (juce::ImageButton& button, const juce::Image& image)
{
    const juce::Colour noOverlay = juce::Colours::transparentBlack;
    button.setImages (false, true, true, image, 1.0f, noOverlay, image, 0.8f, noOverlay, image, 0.8f, noOverlay);
}
} // namespace VUtility
