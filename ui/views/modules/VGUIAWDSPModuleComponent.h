#pragma once

#include "ui/views/core/VGUINamedComponent.h"

/**
    The view of an AW DSP module (`VAWDSPModuleComponent`, type 500008) in a DSP
    schematic: a grey named block, 100 x 50 to 300 x 400, that shows under its name
    bar the type name of its definition and its channel count ("\nChannel: " and the
    count, at least 1). A double click asks the editor for the module's AW parameter
    editor, as every view's edit request does.

    The type name is the `NAME` of a `VAWDSPModuleDefinition`, empty for a definition
    of another class; both are re-read with the model. The block keeps its grey and
    black whatever colour names the model carries. Message thread only.
*/
class VGUIAWDSPModuleComponent : public VGUINamedComponent
{
public:
    static constexpr int defaultWidth = 100, defaultHeight = 50;
    static constexpr int maximumBlockWidth = 300, maximumBlockHeight = 400;
    static constexpr juce::uint32 blockColour = 0xFF555555;
    static constexpr juce::uint32 blockBorderColour = 0xFF000000;
    static constexpr float infoFontHeight = 12.0f;

    /** The named view of the model with the block's sizes. */
    explicit VGUIAWDSPModuleComponent (VComponent* model);
    ~VGUIAWDSPModuleComponent() override;

    /** The sizable initialisation, then the grey block with its black border. */
    void VobjectInitialize() override;
    /** The sizable re-read, then the type name and the channel count. */
    void VobtainDataFromModel() override;

    const juce::String& VgetTypeName() const noexcept   { return typeName; }
    int VgetChannelCount() const noexcept               { return channelCount; }
    /** What the block shows below its name: the type name, "\nChannel: " and the count. */
    juce::String VgetInfoText() const;

    /** The named view's painting, then the text in white, fitted into at most five
        lines below the name bar. */
    void paint (juce::Graphics& g) override;

private:
    void applyBlockColours();

    juce::String typeName;
    int channelCount = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIAWDSPModuleComponent)
};

/** The factory's creator of the view (registered by `VregisterUIKinds`); the context
    is the module it shows. */
VBaseObject* VcreateGUIAWDSPModuleComponentObject (void* context);
