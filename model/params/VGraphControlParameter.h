#pragma once

#include <cstdint>
#include <juce_core/juce_core.h>

/**
    Names the module and the parameters that feed one curve type of a graph control
    (a panel item drawing a filter or equaliser response). Stored as `GRAPH_CONTROL`.

    The graph type (0 to 9) decides which parameter IDs are read; types 8 and 9 set
    fixed IDs of their own. A parameter ID of -1 is not used. A plain, copyable value.
*/
class VGraphControlParameter
{
public:
    /** Number of fixed parameter IDs that types 8 and 9 set. */
    static constexpr int numFixedIDs = 5;

    VGraphControlParameter();

    /** Reads one element; always true. */
    bool VloadXML (const juce::XmlElement& element);
    /** Writes the element; false at the first failed write. */
    bool VwriteXML (juce::OutputStream& stream) const;
    /** Copies every field (a plain copy). */
    void VcopyFrom (const VGraphControlParameter& other) { *this = other; }

    int32_t VgetGraphType() const noexcept { return graphType; }
    uint16_t VgetModuleID() const noexcept { return moduleID; }
    const juce::String& VgetModuleDefinitionName() const noexcept { return moduleDefinitionName; }
    int16_t VgetGainParamID() const noexcept { return gainParamID; }
    int16_t VgetFreqParamID() const noexcept { return freqParamID; }
    int16_t VgetBandParamID() const noexcept { return bandParamID; }
    int16_t VgetSlopeParamID() const noexcept { return slopeParamID; }
    int16_t VgetAngleParamID() const noexcept { return angleParamID; }
    int16_t VgetBypassParamID() const noexcept { return bypassParamID; }
    int16_t VgetTypeParamID() const noexcept { return typeParamID; }
    int16_t VgetFixedParamID (int index) const noexcept { return juce::isPositiveAndBelow (index, numFixedIDs) ? fixedParamIDs[index] : -1; }
    uint8_t VgetNumBands() const noexcept { return numBands; }

    void VsetGraphType (int32_t type) noexcept { graphType = type; }
    void VsetModuleID (uint16_t id) noexcept { moduleID = id; }
    void VsetModuleDefinitionName (const juce::String& name) { moduleDefinitionName = name; }
    void VsetGainParamID (int16_t id) noexcept { gainParamID = id; }
    void VsetFreqParamID (int16_t id) noexcept { freqParamID = id; }
    void VsetBandParamID (int16_t id) noexcept { bandParamID = id; }
    void VsetSlopeParamID (int16_t id) noexcept { slopeParamID = id; }
    void VsetAngleParamID (int16_t id) noexcept { angleParamID = id; }
    void VsetBypassParamID (int16_t id) noexcept { bypassParamID = id; }
    void VsetTypeParamID (int16_t id) noexcept { typeParamID = id; }
    void VsetNumBands (uint8_t count) noexcept { numBands = count; }

private:
    int32_t graphType = 0;
    uint16_t moduleID = 0;
    juce::String moduleDefinitionName;
    int16_t gainParamID = -1, freqParamID = -1, bandParamID = -1, slopeParamID = -1;
    int16_t angleParamID = -1, bypassParamID = -1, typeParamID = -1;
    int16_t fixedParamIDs[numFixedIDs];
    uint8_t numBands = 0;

    void vreadFallbackForm (const juce::XmlElement& element);
};
