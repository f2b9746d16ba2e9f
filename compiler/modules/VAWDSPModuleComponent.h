#pragma once

#include "compiler/modules/VCompilableComponent.h"
#include "model/containers/VAWModuleChannelCount.h"

/**
    A module of the AW DSP module library (definitions of class
    `VAWDSPModuleDefinition`). It is placed and linked like any compilable module
    but takes no IO buffers and writes no netlist record of its own; it keeps a
    channel count (`NUM_CH`, default 1, written only when it differs).
    Message thread only.
*/
class VAWDSPModuleComponent : public VCompilableComponent,
                              public VAWModuleChannelCount
{
public:
    VAWDSPModuleComponent();
    ~VAWDSPModuleComponent() override;

    void VobjectInitialize() override;
    void VobjectClone (VBaseObject* target, bool deep) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    /** No buffers: each answers 0 and does nothing. */
    uint16_t VgetNextIOBuffer (int32_t, uint16_t&, uint16_t&) override          { return 0; }
    void VreleaseIOBuffer (int32_t, uint16_t) override                          {}
    uint16_t VgetEmptyInputIOBuffer (int32_t, uint16_t&, uint16_t&) override    { return 0; }
    uint16_t VgetEmptyOutputIOBuffer (int32_t, uint16_t&, uint16_t&) override   { return 0; }
    int32_t VgetParameterProcessorType (int32_t) override                       { return 0; }
    VComponentEditingAttributes* VobtainEditingAttributes() override;
    /** The `NAME` of the module's AW definition (its parameter panel is named
        after it), or empty without a definition. */
    juce::String VgetDefinitionName() override;

    int32_t VgetChannelCount() const noexcept               { return channelCount; }
    void VsetChannelCount (int32_t count) override          { channelCount = count; }

private:
    int32_t channelCount = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VAWDSPModuleComponent)
};
