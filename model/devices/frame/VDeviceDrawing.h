#pragma once

#include <juce_graphics/juce_graphics.h>

class VSizableComponent;

/** What the device classes share when they draw themselves into a DXF drawing. */
namespace VDeviceDrawing
{
    /** The device's picture inside its block: at origin x + left + 3, origin y - top - 19,
        as wide as the block less 4. A picture without bytes is left out (true), since an
        image entity without its definition is rejected by drawing programs. */
    bool VdrawDeviceImage (juce::OutputStream& stream, int32_t& handleCounter, const juce::String& imageName,
                           const VSizableComponent& device, juce::Point<int> origin);
}
