#include "core/VDSPDesignTemplate.h"

#include "core/VEmbeddedResources.h"
#include "core/VPictureDecoder.h"
#include "core/VPictureFile.h"

void VDSPDesignTemplate::VloadImage()
{
    previewImage = {};
    // The preview was downloaded: read whole only up to the picture limit, and measured
    // before it is decoded.
    juce::MemoryBlock bytes;
    if (imageCacheFile.existsAsFile() && imageCacheFile.getSize() <= VUtility::maxPictureFileBytes
        && imageCacheFile.loadFileAsData (bytes))
        previewImage = VUtility::VdecodeCheckedPicture (bytes.getData(), bytes.getSize(), false);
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
