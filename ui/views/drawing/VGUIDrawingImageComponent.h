#pragma once

#include "ui/views/drawing/VGUIDrawingComponent.h"

/**
    A picture item (type 501305): its picture stretched over the whole view.

    At initialisation the picture is a file of the application data folder named by
    the model's picture name (at most 2 MiB), else the embedded picture of that
    name, else the blank picture. The name comes from a project file, so only its
    last path part is used, it must be a plain file name, and only a file inside the
    data folder is read. At every refresh the model's own bytes are shown while its
    name is unchanged, else what the model's loader fills, else the blank picture.
    Every picture from a file or a project goes through the checked decoding
    (`VUtility::VdecodeCheckedPicture`), never the toolkit's own readers. Message
    thread only.
*/
class VGUIDrawingImageComponent : public VGUIDrawingInactiveComponent
{
public:
    static constexpr juce::int64 maximumPictureFileSize = 2097152;

    explicit VGUIDrawingImageComponent (VComponent* model);

    void VobjectInitialize() override;
    void VobtainDataFromModel() override;
    void paint (juce::Graphics& g) override;

    /** The data folder's file that a picture name may stand for: the name's last
        part after '/' or '\\', when that is a plain file name; else none. */
    static juce::File VgetPictureFile (const juce::File& dataFolder, const juce::String& name);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDrawingImageComponent)
};
