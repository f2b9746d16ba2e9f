#pragma once

#include "support/VTestEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

namespace VDrawingViewTest
{
/** A left-button event on the component at (x, y). */
inline juce::MouseEvent leftEvent (juce::Component& target, float x = 5.0f, float y = 5.0f)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, left,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, { x, y }, now, 1, false);
}

/** A PNG of one colour. */
inline juce::MemoryBlock solidPNG (juce::Colour colour, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** Opens the model and view as a display would: initialise, mode, refresh. */
template <class View, class Model>
std::unique_ptr<View> openView (Model& model, int onlineMode = 0, bool superUser = true)
{
    auto view = std::make_unique<View> (&model);
    view->VobjectInitialize();
    // The flag travels only with a change of mode, so pass through the other mode.
    view->VsetDisplayMode (onlineMode == 0 ? 1 : 0, superUser);
    view->VsetDisplayMode (onlineMode, superUser);
    view->VrefreshFromDataModel();
    return view;
}
} // namespace VDrawingViewTest
