#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    One entry of the design-template list: texts from "DSPTemplateList.xml", the
    local cache files in the "DSPDesignTemplate" folder, the preview image and the
    download state. Owned by `VDSPDesignInfo`.
*/
class VDSPDesignTemplate
{
public:
    juce::String name;              // NAME
    juce::String description;       // DESC
    juce::String supportedModel;    // SUPPORTED_MODEL, "(model)" pieces
    juce::File designCacheFile;     // DSPDesignTemplate / DESIGN_CACHE_LOCATION
    juce::File imageCacheFile;      // DSPDesignTemplate / IMAGE_CACHE_LOCATION
    juce::String designDownloadURL; // DESIGN_DOWNLOAD_URL
    juce::Image previewImage;
    bool downloaded = false;        // both cache files exist as files
    bool queued = false;            // a download was requested and has not ended

    /** Loads the preview from the image cache file, else the embedded
        "TemplateNotLoaded_png" (a null image when that is missing too). */
    void VloadImage();

    /** True when `SUPPORTED_MODEL` contains "(" + model + ")". */
    bool VsupportsModel (const juce::String& model) const;
};
