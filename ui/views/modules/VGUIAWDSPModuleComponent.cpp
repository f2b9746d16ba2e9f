/*
 * Shows a DSP module as a block of fixed colours with two facts about it below the name. A refresh
 * copies the type name and the channel count into the view, and the painted text is built from
 * these copies, so a change in the model appears after the next refresh. The colours are set after
 * the base step, both at initialisation and at a refresh, so that they win over what the base put
 * there.
 */
#include "ui/views/modules/VGUIAWDSPModuleComponent.h"

#include "compiler/modules/VAWDSPModuleComponent.h"
#include "model/definitions/VAWDSPModuleDefinition.h"

namespace
{
/** Where the text starts: below the name bar. */
constexpr int awInfoTop = 15;
constexpr int awInfoLines = 5;
} // namespace

VBaseObject* VcreateGUIAWDSPModuleComponentObject (void* context)
{
    // The context must be a VComponent pointer passed as void*, because static_cast checks
    // nothing. The caller gets an object made with new; nothing here keeps it.
    return new VGUIAWDSPModuleComponent (static_cast<VComponent*> (context));
}

VGUIAWDSPModuleComponent::VGUIAWDSPModuleComponent (VComponent* model)
    : VGUINamedComponent (model)
{
    width = defaultWidth;
    height = defaultHeight;
    baseMinimumWidth = defaultWidth;
    baseMinimumHeight = defaultHeight;
    VsetMinimumSize (defaultWidth, defaultHeight);
    VsetMaximumSize (maximumBlockWidth, maximumBlockHeight);
}

VGUIAWDSPModuleComponent::~VGUIAWDSPModuleComponent() = default;

void VGUIAWDSPModuleComponent::applyBlockColours()
{
    componentColour = juce::Colour (blockColour);
    borderColour = juce::Colour (blockBorderColour);
    // The white text needs the grey under it.
    bodyFillColour = juce::Colour (blockColour);
}

void VGUIAWDSPModuleComponent::VobjectInitialize()
{
    VGUINamedComponent::VobjectInitialize();
    applyBlockColours();
}

void VGUIAWDSPModuleComponent::VobtainDataFromModel()
{
    VGUINamedComponent::VobtainDataFromModel();
    applyBlockColours();

    auto* module = dynamic_cast<VAWDSPModuleComponent*> (VgetModelObject());
    if (module == nullptr)
        return;
    auto* definition = dynamic_cast<VAWDSPModuleDefinition*> (module->VgetDefinition());
    typeName = definition != nullptr ? definition->VgetName() : juce::String();
    // A count of 0 or less is shown as 1.
    channelCount = juce::jmax (1, (int) module->VgetChannelCount());
}

juce::String VGUIAWDSPModuleComponent::VgetInfoText() const
{
    return typeName + "\nChannel: " + juce::String (channelCount);
}

void VGUIAWDSPModuleComponent::paint (juce::Graphics& g)
{
    VGUINamedComponent::paint (g);

    const auto size = vgetPaintSize();
    g.setColour (juce::Colours::white);
    g.setFont (infoFontHeight);
    // With a paint height of 50 the text has 50 - 15 = 35 pixels; 0.0f selects JUCE's default
    // limit for squeezing text.
    g.drawFittedText (VgetInfoText(), 0, awInfoTop, size.x, size.y - awInfoTop, juce::Justification::centred, awInfoLines, 0.0f);
}
