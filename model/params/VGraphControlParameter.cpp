/*
 * Turns one GRAPH_CONTROL element into a record of module and parameter IDs, and back. Loading
 * looks at the type first: 0 to 9 picks a table row that says which ID attributes to read, while a
 * type outside that range goes to a fallback steered by the type the record already holds. Writing
 * goes by the IDs instead of the type and puts out those that are not negative.
 */
#include "model/params/VGraphControlParameter.h"

#include "core/VXmlEnvelope.h"
#include "model/object/VXmlAttribute.h"
#include "model/params/VParamXml.h"

namespace
{
/** Which parameter IDs each graph type reads: gain, frequency, band, slope, angle,
    bypass, type. */
constexpr bool typeReads[10][7] = {
    {1, 1, 1, 0, 0, 1, 0},
    {1, 1, 1, 0, 0, 1, 0},
    {1, 1, 1, 0, 0, 1, 0},
    {0, 1, 0, 0, 1, 1, 0},
    {0, 1, 1, 0, 0, 1, 0},
    {0, 1, 0, 1, 0, 1, 1},
    {0, 1, 0, 1, 0, 1, 1},
    {1, 0, 0, 0, 0, 1, 0},
    {0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0},
};

// Index i must mean the same parameter here, in the columns of `typeReads`, in `targets` and in
// `ids`; reordering one alone would store IDs under the wrong names.
const char* const parameterAttributes[7] = {
    "GRAPH_GAIN_PARAM_ID", "GRAPH_FREQ_PARAM_ID", "GRAPH_BAND_PARAM_ID", "GRAPH_SLOPE_PARAM_ID",
    "GRAPH_ANGLE_PARAM_ID", "GRAPH_BYPASS_PARAM_ID", "GRAPH_TYPE_PARAM_ID"};

// An absent attribute gives -1, the mark for an unused ID. The number is cut to 16 bits, so 65535
// also ends up as -1.
int16_t readID (const juce::XmlElement& element, const char* name)
{
    return (int16_t)VParamXml::VgetInt64Attribute (element, name, -1);
}
} // namespace

VGraphControlParameter::VGraphControlParameter()
{
    for (auto& id : fixedParamIDs)
        id = -1;
}

bool VGraphControlParameter::VloadXML (const juce::XmlElement& element)
{
    const auto type = (int32_t)VParamXml::VgetInt64Attribute (element, "GRAPH_TYPE");
    moduleID = (uint16_t)VParamXml::VgetInt64Attribute (element, "GRAPH_MODULE_ID");
    moduleDefinitionName = element.getStringAttribute ("GRAPH_MODULE_DEF_NAME");

    // Must come before `type` indexes the ten-row table. `graphType` is not yet assigned, so the
    // fallback sees the earlier type, which is 0 in a fresh record.
    if (type < 0 || type > 9)
    {
        vreadFallbackForm (element);
        return true;
    }

    graphType = type;
    int16_t* targets[7] = {&gainParamID, &freqParamID, &bandParamID, &slopeParamID, &angleParamID, &bypassParamID, &typeParamID};
    // Columns the type does not read keep their old IDs: type 3 takes frequency, angle and bypass
    // only.
    for (int i = 0; i < 7; ++i)
        if (typeReads[type][i])
            *targets[i] = readID (element, parameterAttributes[i]);

    // These IDs follow from the type alone, so VwriteXML does not store them. Type 8 fills slots 0
    // to 3 and type 9 slot 4.
    if (type == 8)
    {
        fixedParamIDs[0] = 0;
        fixedParamIDs[1] = 1;
        fixedParamIDs[2] = 3;
        fixedParamIDs[3] = 4;
    }
    else if (type == 9)
    {
        fixedParamIDs[4] = 6;
    }
    // Types 5 and 6 have one band whatever the attribute says. For the others an absent attribute
    // gives 0, which VwriteXML leaves out again.
    numBands = (type == 5 || type == 6) ? 1 : (uint8_t)VParamXml::VgetInt64Attribute (element, "GRAPH_NUM_BAND");
    return true;
}

void VGraphControlParameter::vreadFallbackForm (const juce::XmlElement& element)
{
    // An unknown type keeps the record's type and reads the older attribute sets.
    if (graphType == 0)
    {
        gainParamID = readID (element, "GRAPH_GAIN_PARAM_ID");
        freqParamID = readID (element, "GRAPH_FREQ_PARAM_ID");
        bandParamID = readID (element, "GRAPH_BAND_PARAM_ID");
        bypassParamID = readID (element, "GRAPH_BYPASS_PARAM_ID");
        numBands = 8;
    }
    else if (graphType == 5 || graphType == 6)
    {
        const juce::String prefix (graphType == 5 ? "GRAPH_HP_" : "GRAPH_LP_");
        // The joined name is a temporary that lives until the end of the full expression, so the
        // raw pointer stays valid throughout readID.
        freqParamID = readID (element, (prefix + "FREQ_PARAM_ID").toRawUTF8());
        slopeParamID = readID (element, (prefix + "SLOPE_PARAM_ID").toRawUTF8());
        bypassParamID = readID (element, (prefix + "BYPASS_PARAM_ID").toRawUTF8());
        typeParamID = readID (element, (prefix + "TYPE_PARAM_ID").toRawUTF8());
        numBands = 1;
    }
}

bool VGraphControlParameter::VwriteXML (juce::OutputStream& stream) const
{
    if (! VUtility::VwriteToStream (stream, "\n<GRAPH_CONTROL") || ! VXmlAttribute::Vwrite (stream, "GRAPH_TYPE", juce::String (graphType)) || ! VXmlAttribute::Vwrite (stream, "GRAPH_MODULE_ID", juce::String ((int)moduleID)) || ! VXmlAttribute::VwriteEscaped (stream, "GRAPH_MODULE_DEF_NAME", moduleDefinitionName))
        return false;
    const int16_t ids[7] = {gainParamID, freqParamID, bandParamID, slopeParamID, angleParamID, bypassParamID, typeParamID};
    for (int i = 0; i < 7; ++i)
        if (ids[i] >= 0 && ! VXmlAttribute::Vwrite (stream, parameterAttributes[i], juce::String ((int)ids[i])))
            return false;
    if (numBands != 0 && ! VXmlAttribute::Vwrite (stream, "GRAPH_NUM_BAND", juce::String ((int)numBands)))
        return false;
    return VUtility::VwriteToStream (stream, ">\n</GRAPH_CONTROL>");
}
