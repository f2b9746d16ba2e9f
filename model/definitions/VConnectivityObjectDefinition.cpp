/*
 * Turns the IO children of a definition element into point counts, point names and channel
 * choices, which the getters then look up. Attribute names and their codes come from one shared
 * table, built on first use. Loading first collects the values of the known names, then walks the
 * dimensions in number order and files counts and names under integer keys. The getters compute
 * the same keys, so both sides must keep the same numbering. A missing entry reads as zero, false
 * or a shared empty text.
 */
#include "model/definitions/VConnectivityObjectDefinition.h"

#include "core/VLog.h"
#include "core/VVarConversion.h"
#include "model/definitions/VAttributeIndex.h"
#include "model/definitions/VDefinitionXml.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace
{
// Codes below 1000 are dimensions, 1001 to 1128 inputs and 2001 to 2128 outputs, so one map serves
// the three kinds.
struct NameTables
{
    juce::StringArray dimensions, inputs, outputs;
    // Every dimension and channel name with its code (`ioNameCode`), and the texts of
    // the numbers 0 to 256.
    std::unordered_map<juce::String, int> codes;
    juce::StringArray numberTexts;

    NameTables()
    {
        const char* const directionWords[] = { "IN", "OUT", "INOUT" };
        for (int d = 0; d < VConnectivityObjectDefinition::numDimensions; ++d)
        {
            // Undoes D = (group * 21 + type) * 3 + direction: 65 gives direction 2, type 21 % 21 =
            // 0 and group 65 / 63 = 1, hence G_1_T_0_INOUT.
            const int direction = d % 3;
            const int type = (d / 3) % VConnectivityObjectDefinition::numPointTypes;
            const int group = d / (3 * VConnectivityObjectDefinition::numPointTypes);
            dimensions.add ("G_" + juce::String (group) + "_T_" + juce::String (type) + "_" + directionWords[direction]);
        }
        for (int n = 1; n <= 256; ++n)
        {
            // Names stop at 128, but empty entries keep the lists 256 long, so n - 1 stays a valid
            // index up to 256.
            inputs.add (n <= 128 ? "IN_" + juce::String (n) : juce::String());
            outputs.add (n <= 128 ? "OUT_" + juce::String (n) : juce::String());
        }
        for (int n = 0; n <= 256; ++n)
            numberTexts.add (juce::String (n));
        for (int d = 0; d < dimensions.size(); ++d)
            codes.emplace (dimensions[d], d);
        for (int n = 1; n <= 256; ++n)
        {
            if (inputs[n - 1].isNotEmpty())
                codes.emplace (inputs[n - 1], inputCode + n);
            if (outputs[n - 1].isNotEmpty())
                codes.emplace (outputs[n - 1], outputCode + n);
        }
    }

    // A dimension's code is its number; a channel's is its number past one of these.
    static constexpr int inputCode = 1000, outputCode = 2000;
};

/** What an IO element gives each dimension and channel name: its value, or null. */
struct IOElementValues
{
    // The pointers are borrowed from the element's attributes, so they are used only while it is
    // being loaded. The channel arrays have 257 entries so that n indexes them directly; entry 0
    // stays null.
    const juce::String* dimensions[VConnectivityObjectDefinition::numDimensions] {};
    const juce::String* inputs[257] {};
    const juce::String* outputs[257] {};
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
    // A 1-based caller passing 0 arrives here as -1 and gets the empty text.
    return index >= 0 && index < table.size() ? table.getReference (index) : emptyText();
}

juce::int64 pinKey (int dimension, int index)
{
    // Each dimension owns 256 consecutive keys: dimension 2, index 5 gives 517. Index 256 would
    // give 768, which is dimension 3, index 0.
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

    // Several IO children add up: choices are appended, while a dimension keeps the count it got
    // first.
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

    // The element holds few of the hundreds of names: with its attributes indexed,
    // each of them is looked up among the names instead of each name among them.
    const auto& tables = nameTables();
    IOElementValues values;
    if (attributes.VisIndexed())
    {
        attributes.VforEach ([&tables, &values] (const juce::String& name, const juce::String& value)
        {
            const auto found = tables.codes.find (name);
            if (found == tables.codes.end())
                return;
            const int code = found->second;
            // The highest range is tested first because an output code also passes the input test:
            // 2005 goes to outputs[5], 1005 to inputs[5] and 65 to dimensions[65].
            if (code >= NameTables::outputCode)
                values.outputs[code - NameTables::outputCode] = &value;
            else if (code >= NameTables::inputCode)
                values.inputs[code - NameTables::inputCode] = &value;
            else
                values.dimensions[code] = &value;
        });
    }
    else
    {
        for (int d = 0; d < numDimensions; ++d)
            values.dimensions[d] = attributes.Vfind (tables.dimensions[d]);
        for (int n = 1; n <= 256; ++n)
        {
            if (tables.inputs[n - 1].isNotEmpty())
                values.inputs[n] = attributes.Vfind (tables.inputs[n - 1]);
            if (tables.outputs[n - 1].isNotEmpty())
                values.outputs[n] = attributes.Vfind (tables.outputs[n - 1]);
        }
    }

    for (int d = 0; d < numDimensions; ++d)
    {
        const auto& dimensionName = tables.dimensions.getReference (d);
        const auto* countText = values.dimensions[d];
        if (countText == nullptr)
            continue;
        const int count = VDefinitionXml::VparseDecimal (*countText);
        // A zero or negative count leaves the presence flags untouched, so they tell of dimensions
        // that have points.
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

        // The loop visits a dimension once, so an existing entry comes from an earlier call. The
        // first count and its names stay together; the later set is dropped whole.
        if (pinCounts.count (d) != 0)
        {
            VUtility::VlogMessageString (1, "VConnectivityObjectDefinition->VloadXML: Duplicate IO dimension data for :" + dimensionName + ". Skipping!");
            continue;
        }

        pinCounts[d] = count;
        // The pin names are the dimension's name, '_' and the pin index.
        char pinName[64];
        // The longest name, G_3_T_20_INOUT, has 14 characters; with '_', three digits and the
        // terminator that makes 19 of the 64 bytes. Only the digits are rewritten for each point.
        const auto prefixLength = std::strlen (dimensionName.toRawUTF8());
        jassert (prefixLength + 12 < sizeof (pinName));
        std::memcpy (pinName, dimensionName.toRawUTF8(), prefixLength);
        pinName[prefixLength] = '_';
        for (int i = 0; i < count; ++i)
        {
            std::snprintf (pinName + prefixLength + 1, sizeof (pinName) - prefixLength - 1, "%d", i);
            const auto* value = attributes.Vfind (juce::StringRef (pinName));
            // Empty names need no entry, because VgetPinName returns the empty text for a missing
            // key anyway.
            if (value != nullptr && value->isNotEmpty())
                pinNames.emplace (pinKey (d, i), *value);
        }
    }

    auto addChoice = [&tables] (juce::Array<int>& numbers, juce::StringArray& texts, int n)
    {
        numbers.add (n);
        texts.add (tables.numberTexts[n]);
    };

    // The range flags win over the single channel flags, and only one branch runs, so one element
    // cannot add a number twice.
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
        // The loop runs to 256, but values past 128 are null because those channels have no name.
        for (int n = 1; n <= 256; ++n)
            if (values.inputs[n] != nullptr && VUtility::VparseFlag (*values.inputs[n]))
                addChoice (inputChoices, inputTexts, n);
    }

    if (attributes.VreadFlag ("OUT_1_TO_64"))
    {
        for (int n = 1; n <= 64; ++n)
            addChoice (outputChoices, outputTexts, n);
    }
    else
    {
        for (int n = 1; n <= 256; ++n)
            if (values.outputs[n] != nullptr && VUtility::VparseFlag (*values.outputs[n]))
                addChoice (outputChoices, outputTexts, n);
    }
}

//==============================================================================
int VConnectivityObjectDefinition::VgetPinCount (int group, int type, int direction) const
{
    // The same key as d in vloadIOElement: group 1, type 2, direction 1 gives 63 + 6 + 1 = 70.
    // Arguments must be in range, since type 21 of group 0 would read group 1, type 0.
    const auto it = pinCounts.find ((juce::int64) group * 63 + type * 3 + direction);
    return it != pinCounts.end() ? it->second : 0;
}

const juce::String& VConnectivityObjectDefinition::VgetPinName (int group, int type, int direction, int index) const
{
    // Only the low 16 bits count, so -1 becomes 65535 and is refused below, while 65539 reads as
    // 3.
    const int pinIndex = index & 0xffff;
    if (pinIndex >= maxPinsPerDimension)
        return emptyText();

    const auto it = pinNames.find (pinKey ((group * numPointTypes + type) * 3 + direction, pinIndex));
    return it != pinNames.end() ? it->second : emptyText();
}

bool VConnectivityObjectDefinition::VhasPointGroup (int group) const noexcept
{
    // The range test must come before the array read; an unknown group simply counts as absent.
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
