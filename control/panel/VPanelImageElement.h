#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

class VBorelinePanelImageConfig;

/**
    A panel item that shows pictures of its own (image elements, page and logout
    buttons, image buttons). When a second-line device writes its panel files, the
    page asks each such item to register its pictures with the device's panel image
    list. Message thread only.
*/
class VPanelImageElement
{
public:
    virtual ~VPanelImageElement() = default;

    /** Adds each picture whose bytes are there to the list and takes the name the
        list gives it ("PanelImage_" and a number), marking it as a panel image. A
        picture with a name but no bytes is not added: `warning` becomes 1 when it
        is 0, and message 84, the name and a line feed are appended to `report`.
        Answers true in both cases; false stops the page's collection. */
    virtual bool VregisterPanelImage (VBorelinePanelImageConfig& images, int32_t& warning, juce::String& report) = 0;
};
