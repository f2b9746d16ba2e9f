/*
 * Loads an AW DSP module definition and answers look-ups of its parameters. VloadXML fills one map
 * that owns the parameters by number, and a second map from handle hash to raw pointers into the
 * first, so the two must be cleared and filled together. Both look-up methods reduce their
 * argument exactly as loading did, which is what makes the keys match.
 */
#include "model/definitions/VAWDSPModuleDefinition.h"

#include "core/VLog.h"
#include "model/definitions/VDefinitionXml.h"

VAWDSPModuleDefinition::~VAWDSPModuleDefinition() = default;

// The sum wraps modulo 2^64. For the text AB it is 101 * 65 + 66 = 6631; an empty handle gives 0.
juce::uint64 VAWDSPModuleDefinition::VgetHandleHash (const juce::String& handle)
{
    juce::uint64 h = 0;
    for (auto c : handle)
        h = 101 * h + (juce::uint64)c;
    return h;
}

int VAWDSPModuleDefinition::VloadXML (const juce::XmlElement* element)
{
    const int definitionID = VObjectDefinition::VloadXML (element);
    // A null element leaves the parameters of an earlier load in place.
    if (element == nullptr)
        return definitionID;
    if (definitionID != 0)
        channelParameter = VDefinitionXml::VreadText (*element, "CHANNEL_PARAM");

    parameters.clear();
    parametersByHandle.clear();
    parameterNumbers.clear();

    for (auto* child : element->getChildIterator())
    {
        if (! VDefinitionXml::VhasTag (*child, "AW_DSP_PARAMETER"))
            continue;

        auto parameter = std::make_unique<VAWDSPParameterDefinition>();
        // Only the low byte counts, read as signed: 257 becomes 1, while 200 becomes -56 and is
        // skipped below like a repeated number.
        const auto number = (juce::int8) (parameter->VloadXML (child) & 0xff);
        if (number < 0 || parameters.count (number) != 0)
        {
            VUtility::VlogMessageString (1, "VAWDSPModuleDefinition->VloadXML: Duplicate parameter ID :" + juce::String ((int)number));
            continue;
        }

        auto* held = parameter.get();
        parameters.emplace ((int)number, std::move (parameter));
        parameterNumbers.add (number);
        // A later parameter with the same hash stays reachable by number only.
        parametersByHandle.emplace (VgetHandleHash (held->VgetHandle()), held); // first one wins
    }
    return definitionID;
}

VAWDSPParameterDefinition* VAWDSPModuleDefinition::VgetParameterByHandle (const juce::String& handle) const
{
    const auto it = parametersByHandle.find (VgetHandleHash (handle));
    return it != parametersByHandle.end() ? it->second : nullptr;
}

VAWDSPParameterDefinition* VAWDSPModuleDefinition::VgetParameterDefinition (int number) const
{
    const auto key = (int)(juce::int8) (number & 0xff);
    if (key < 0)
        return nullptr;
    const auto it = parameters.find (key);
    return it != parameters.end() ? it->second.get() : nullptr;
}
