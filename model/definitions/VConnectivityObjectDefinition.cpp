#include "model/definitions/VConnectivityObjectDefinition.h"

#include "core/VLog.h"
#include "core/VVarConversion.h"
#include "model/definitions/VAttributeIndex.h"
#include "model/definitions/VDefinitionXml.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
struct NameTables
{
    juce::StringArray dimensions, inputs, outputs;
    // Each name's hash in the attribute index, and the texts of the numbers 0 to 256.
    std::vector<uint32_t> dimensionHashes, inputHashes, outputHashes;
    juce::StringArray numberTexts;

    NameTables()
    {
        const char* const directionWords[] = { "IN", "OUT", "INOUT" };
        for (int d = 0; d < VConnectivityObjectDefinition::numDimensions; ++d)
        {
            const int direction = d % 3;
            const int type = (d / 3) % VConnectivityObjectDefinition::numPointTypes;
            const int group = d / (3 * VConnectivityObjectDefinition::numPointTypes);
            dimensions.add ("G_" + juce::String (group) + "_T_" + juce::String (type) + "_" + directionWords[direction]);
        }
        for (int n = 1; n <= 256; ++n)
        {
            inputs.add (n <= 128 ? "IN_" + juce::String (n) : juce::String());
            outputs.add (n <= 128 ? "OUT_" + juce::String (n) : juce::String());
        }
        for (int n = 0; n <= 256; ++n)
            numberTexts.add (juce::String (n));
        for (auto& name : dimensions)
            dimensionHashes.push_back (VAttributeIndex::VhashName (name));
        for (auto& name : inputs)
            inputHashes.push_back (VAttributeIndex::VhashName (name));
        for (auto& name : outputs)
            outputHashes.push_back (VAttributeIndex::VhashName (name));
    }
};

const NameTables& nameTables()
{
    static const NameTables tables;
    return tables;
}

const juce::String& emptyText()
{
    static const juce::String empty;
    return empty;
}

const juce::String& entryOrEmpty (const juce::StringArray& table, int index)
{
    return index >= 0 && index < table.size() ? table.getReference (index) : emptyText();
}

juce::int64 pinKey (int dimension, int index)
{
    return (juce::int64) dimension * 256 + index;
}
} // namespace

const juce::String& VConnectivityObjectDefinition::VgetDimensionName (int dimension)
{
    return entryOrEmpty (nameTables().dimensions, dimension);
}

const juce::String& VConnectivityObjectDefinition::VgetInputChannelName (int n)
{
    return entryOrEmpty (nameTables().inputs, n - 1);
}

const juce::String& VConnectivityObjectDefinition::VgetOutputChannelName (int n)
{
    return entryOrEmpty (nameTables().outputs, n - 1);
}

//==============================================================================
int VConnectivityObjectDefinition::VloadXML (const juce::XmlElement* element)
{
    const int definitionID = VDragableDefinition::VloadXML (element);
    if (definitionID == 0)
        return 0;

    for (auto* child : element->getChildIterator())
        if (VDefinitionXml::VhasTag (*child, "IO"))
            vloadIOElement (*child);
    return definitionID;
}

void VConnectivityObjectDefinition::vloadIOElement (const juce::XmlElement& io)
{
    // Every dimension and channel name is asked for, and an element holds few of them.
    const VAttributeIndex attributes (io);

    supportsPropagation = VUtility::VreadFlagAttribute (io, "SUPPORT_PROPAGATE", true);
    ioOffset = VDefinitionXml::VreadInt (io, "INPUTOUTPUT_OFFSET", 0);

    const auto& tables = nameTables();
    for (int d = 0; d < numDimensions; ++d)
    {
        const auto& dimensionName = tables.dimensions.getReference (d);
        const auto* countText = attributes.Vfind (dimensionName, tables.dimensionHashes[(size_t) d]);
        if (countText == nullptr)
            continue;
        const int count = VDefinitionXml::VparseDecimal (*countText);
        if (count <= 0)
            continue;

        // More than 256 points would file their names under the next dimension.
        if (count > maxPinsPerDimension)
        {
            VUtility::VlogMessageString (1, "VConnectivityObjectDefinition->VloadXML: Too many IO points for :" + dimensionName
                                                + " (" + juce::String (count) + "). Skipping!");
            continue;
        }

        groupPresent[d / (3 * numPointTypes)] = true;
        typePresent[(d / 3) % numPointTypes] = true;
        directionPresent[d % 3] = true;

        if (pinCounts.count (d) != 0)
        {
            VUtility::VlogMessageString (1, "VConnectivityObjectDefinition->VloadXML: Duplicate IO dimension data for :" + dimensionName + ". Skipping!");
            continue;
        }

        pinCounts[d] = count;
        // The pin names are the dimension's name, '_' and the pin index.
        char pinName[64];
        const auto prefixLength = std::strlen (dimensionName.toRawUTF8());
        jassert (prefixLength + 12 < sizeof (pinName));
        std::memcpy (pinName, dimensionName.toRawUTF8(), prefixLength);
        pinName[prefixLength] = '_';
        for (int i = 0; i < count; ++i)
        {
            std::snprintf (pinName + prefixLength + 1, sizeof (pinName) - prefixLength - 1, "%d", i);
            const auto* value = attributes.Vfind (juce::StringRef (pinName));
            if (value != nullptr && value->isNotEmpty())
                pinNames.emplace (pinKey (d, i), *value);
        }
    }

    auto addChoice = [&tables] (juce::Array<int>& numbers, juce::StringArray& texts, int n)
    {
        numbers.add (n);
        texts.add (tables.numberTexts[n]);
    };

    if (attributes.VreadFlag ("IN_1_TO_64"))
    {
        for (int n = 1; n <= 64; ++n)
            addChoice (inputChoices, inputTexts, n);
    }
    else if (attributes.VreadFlag ("IN_2_TO_64"))
    {
        for (int n = 2; n <= 64; ++n)
            addChoice (inputChoices, inputTexts, n);
    }
    else
    {
        for (int n = 1; n <= 256; ++n)
        {
            const auto& channelName = tables.inputs.getReference (n - 1);
            if (channelName.isEmpty())
                continue;
            const auto* flag = attributes.Vfind (channelName, tables.inputHashes[(size_t) n - 1]);
            if (flag != nullptr && VUtility::VparseFlag (*flag))
                addChoice (inputChoices, inputTexts, n);
        }
    }

    if (attributes.VreadFlag ("OUT_1_TO_64"))
    {
        for (int n = 1; n <= 64; ++n)
            addChoice (outputChoices, outputTexts, n);
    }
    else
    {
        for (int n = 1; n <= 256; ++n)
        {
            const auto& channelName = tables.outputs.getReference (n - 1);
            if (channelName.isEmpty())
                continue;
            const auto* flag = attributes.Vfind (channelName, tables.outputHashes[(size_t) n - 1]);
            if (flag != nullptr && VUtility::VparseFlag (*flag))
                addChoice (outputChoices, outputTexts, n);
        }
    }
}

//==============================================================================
int VConnectivityObjectDefinition::VgetPinCount (int group, int type, int direction) const
{
    const auto it = pinCounts.find ((juce::int64) group * 63 + type * 3 + direction);
    return it != pinCounts.end() ? it->second : 0;
}

const juce::String& VConnectivityObjectDefinition::VgetPinName (int group, int type, int direction, int index) const
{
    const int pinIndex = index & 0xffff;
    if (pinIndex >= maxPinsPerDimension)
        return emptyText();

    const auto it = pinNames.find (pinKey ((group * numPointTypes + type) * 3 + direction, pinIndex));
    return it != pinNames.end() ? it->second : emptyText();
}

bool VConnectivityObjectDefinition::VhasPointGroup (int group) const noexcept
{
    return group >= 0 && group < numPointGroups && groupPresent[group];
}

bool VConnectivityObjectDefinition::VhasPointType (int type) const noexcept
{
    return type >= 0 && type < numPointTypes && typePresent[type];
}

bool VConnectivityObjectDefinition::VhasDirection (int direction) const noexcept
{
    return direction >= 0 && direction < numDirections && directionPresent[direction];
}
