/*
 * Adds a channel count to the base component and carries it through initialising, cloning, loading
 * and saving. The base class handles everything else, and a failure there makes loading or saving
 * answer false.
 */
#include "compiler/modules/VAWDSPModuleComponent.h"

#include "compiler/modules/VDSPModuleComponent.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/connectivity/VIOElementNameTables.h"
#include "model/definitions/VObjectDefinition.h"
#include "model/object/VXmlAttribute.h"

VAWDSPModuleComponent::VAWDSPModuleComponent() = default;
VAWDSPModuleComponent::~VAWDSPModuleComponent() = default;

void VAWDSPModuleComponent::VobjectInitialize()
{
    VCompilableComponent::VobjectInitialize();
    VsetElementNames (VIOElementNames::VgetDSPModuleNames());
    channelCount = 1;
}

// The base copy runs before the type test, so a target of another type has already been through it
// when the error is logged.
void VAWDSPModuleComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VCompilableComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VAWDSPModuleComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VAWDSPModuleComponent::VobjectClone: Invalid object type!");
        return;
    }
    other->channelCount = channelCount;
}

bool VAWDSPModuleComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VCompilableComponent::VloadXMLAttribute (element))
        return false;
    // The default of 1 matches the saving side, which leaves the attribute out for 1.
    channelCount = VXmlAttribute::VreadInt (element, "NUM_CH", 1);
    return true;
}

// A count of 1 adds nothing, while 8 writes NUM_CH as 8.
bool VAWDSPModuleComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    return VCompilableComponent::VsaveXMLAttribute (stream, contextA, contextB)
        && (channelCount == 1 || VXmlAttribute::VwriteInt (stream, "NUM_CH", channelCount));
}

// The chain stops at the first failed write, so a false result can leave an unclosed element in
// the stream.
bool VAWDSPModuleComponent::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    return VUtility::VwriteToStream (stream, "\n<COMPONENT") && VCompilableComponent::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, "\n</COMPONENT>");
}

// Uses the same attributes type as VDSPModuleComponent.
VComponentEditingAttributes* VAWDSPModuleComponent::VobtainEditingAttributes()
{
    return vobtainEditingAttributes (VDSPModuleComponent::editingAttributesType);
}

juce::String VAWDSPModuleComponent::VgetDefinitionName()
{
    const auto* definition = VgetDefinition();
    return definition != nullptr ? definition->VgetName() : juce::String();
}
