#pragma once

#include <juce_core/juce_core.h>

/**
    What a site-master device of the project asks of the physical device it is bound
    to: that it is a site manager at all (a physical device without this face is of
    another kind, and the device compiles as unmapped), and the load of its web-server
    file set.

    The site managers' physical device (above the model) implements it beside
    `VPhysicalDeviceFace`; the model finds it with a `dynamic_cast` from that face.
    Message thread only; the upload itself runs on a proxy processor thread.
*/
class VSiteMasterPhysicalFace
{
public:
    virtual ~VSiteMasterPhysicalFace() = default;

    /** Hands the web file list, the panel image list (reference counted, in generic
        values) and the device name to a site-manager proxy as remote command 20 on a
        worker, and marks the device data changed once the command is accepted. False
        when the device has no site-manager proxy or the command is refused. */
    virtual bool VloadWebServerFiles (const juce::var& webFiles, const juce::var& images, const juce::String& name) = 0;
};
