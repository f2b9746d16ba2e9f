/*
 * Holds graph records in an array indexed by each record's own graph type and moves them between
 * XML and memory. Both loaders build a record outside the array and move it in only once it has
 * loaded and its slot is known to be free. Neither loader empties the array first, so a record
 * left by an earlier load counts as a duplicate.
 */
#include "control/panel/VControlGraphSlots.h"

#include "core/VLog.h"
#include "model/object/VXmlAttribute.h"
#include "model/params/VGraphControlParameter.h"

VControlGraphSlots::VControlGraphSlots() = default;
VControlGraphSlots::~VControlGraphSlots() = default;

VGraphControlParameter* VControlGraphSlots::Vget (int type) const noexcept
{
    return juce::isPositiveAndBelow (type, numSlots) ? records[(size_t) type].get() : nullptr;
}

// Every slot is reset, even where the other side is empty, so pointers obtained earlier from Vget
// on this object dangle afterwards.
void VControlGraphSlots::VcopyFrom (const VControlGraphSlots& other)
{
    for (size_t i = 0; i < records.size(); ++i)
    {
        records[i].reset();
        if (other.records[i] != nullptr)
            records[i] = std::make_unique<VGraphControlParameter> (*other.records[i]);
    }
}

bool VControlGraphSlots::VloadChildren (const juce::XmlElement& element)
{
    for (auto* child : element.getChildWithTagNameIterator ("GRAPH_CONTROL"))
    {
        auto record = std::make_unique<VGraphControlParameter>();
        if (! record->VloadXML (*child))
        {
            // Records stored from earlier children stay in their slots when a later child fails.
            VUtility::VlogMessage (1, "VControlBaseComponent->VloadXML: Error loading graph ID from XML. XML read aborted!");
            return false;
        }
        const auto type = record->VgetGraphType();
        // The range test must come first, because it keeps a type such as -1 or 10 from indexing
        // the array. The first record of a type in document order wins.
        if (! juce::isPositiveAndBelow (type, numSlots) || records[(size_t) type] != nullptr)
        {
            VUtility::VlogMessageString (1, "VControlBaseComponent->VloadXML: Duplicate graph type definition ID:" + juce::String (type));
            continue;
        }
        records[(size_t) type] = std::move (record);
    }
    return true;
}

bool VControlGraphSlots::VloadOnElement (const juce::XmlElement& element)
{
    const auto graphType = VXmlAttribute::VreadInt (element, "GRAPH_TYPE", -1);
    if (graphType == -1)
        return true;

    const auto moduleName = element.getStringAttribute ("MOD_DEF_NAME");
    // Only the low 16 bits survive the casts: 70000 becomes 4464, and -1 becomes 65535.
    const auto permID = (uint16_t) (int16_t) VXmlAttribute::VreadInt (element, "DEVICE_PERM_ID", 0);

    if (graphType == loudspeakerGraphType)
    {
        // The loudspeaker graph fills slots 0, 5 and 6; a taken slot (7 included, which
        // older files reserved for it) refuses the whole graph rather than replace a curve.
        for (int slot : { 0, 5, 6, 7 })
            if (records[(size_t) slot] != nullptr)
            {
                VUtility::VlogMessage (1, "VControlBaseComponent->VloadXML: Error loading BorConsole LoudSpeaker Graph ID: Duplicate ID");
                return false;
            }

        // All three curves load into temporaries first, so a failure on the last one leaves the
        // slots untouched.
        std::unique_ptr<VGraphControlParameter> loaded[3];
        const int types[3] = { 0, 5, 6 };
        for (int i = 0; i < 3; ++i)
        {
            loaded[i] = std::make_unique<VGraphControlParameter>();
            loaded[i]->VsetGraphType (types[i]);
            if (! loaded[i]->VloadXML (element))
            {
                VUtility::VlogMessage (1, "VControlBaseComponent->VloadXML: Error loading BorConsole LoudSpeaker Graph ID:");
                return false;
            }
        }
        for (int i = 0; i < 3; ++i)
        {
            // Set after the load, so the values read from the element above replace whatever
            // VloadXML stored.
            loaded[i]->VsetModuleDefinitionName (moduleName);
            loaded[i]->VsetModuleID (permID);
            records[(size_t) types[i]] = std::move (loaded[i]);
        }
        return true;
    }

    auto record = std::make_unique<VGraphControlParameter>();
    if (! record->VloadXML (element))
    {
        VUtility::VlogMessage (1, "VControlBaseComponent->VloadXML: Error loading BorConsole graph ID from XML. XML read aborted!");
        return false;
    }
    const auto type = record->VgetGraphType();
    if (! juce::isPositiveAndBelow (type, numSlots) || records[(size_t) type] != nullptr)
    {
        VUtility::VlogMessageString (1, "VControlBaseComponent->VloadXML: Duplicate BorConsole graph type definition ID:" + juce::String (type));
        // A taken slot is no failure here, unlike for the loudspeaker graph: the held record stays
        // and the load goes on.
        return true;
    }
    record->VsetModuleDefinitionName (moduleName);
    record->VsetModuleID (permID);
    records[(size_t) type] = std::move (record);
    return true;
}

bool VControlGraphSlots::VwriteXML (juce::OutputStream& stream) const
{
    // Stops at the first failed write, with the earlier records already in the stream.
    for (auto& record : records)
        if (record != nullptr && ! record->VwriteXML (stream))
            return false;
    return true;
}
