#include "core/VDSPDesignTemplate.h"

#include "core/VEmbeddedResources.h"

void VDSPDesignTemplate::VloadImage()
{
    previewImage = {};
    if (imageCacheFile.existsAsFile())
        previewImage = juce::ImageFileFormat::loadFrom (imageCacheFile);
    if (previewImage.isNull())
    {
        int size = 0;
        if (auto* data = VUtility::VgetEmbeddedResource ("TemplateNotLoaded_png", size))
            previewImage = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    }
}

bool VDSPDesignTemplate::VsupportsModel (const juce::String& model) const
{
    return supportedModel.contains ("(" + model + ")");
}
