#pragma once

#include "model/definitions/VManufacturerDefinition.h"
#include "protocols/VGenericProtocolDescription.h"

/**
    A generic protocol as a definition: found by ID (2000000 to 3999999) and name
    like every definition, it owns the protocol description read from the same
    `DEFINITION` element. Built-in protocols come from the library resource; user
    protocols are marked custom (`CUSTOM="TRUE"`) and kept in the user file.
*/
class VGenericProtocolDefinition : public VManufacturerDefinition
{
public:
    static constexpr int firstProtocolID = 2000000;
    static constexpr int lastProtocolID = 3999999;

    VGenericProtocolDefinition() = default;

    /** The manufacturer part, the custom flag (a custom ID raises the largest user
        protocol ID) and the description; returns the ID, 0 when refused. */
    int VloadXML (const juce::XmlElement* element) override;
    /** The whole `DEFINITION` element: start tag, attributes, `CUSTOM`, the
        description and the end tag; false at the first failed write. */
    bool VsaveXML (juce::OutputStream& stream) const override;
    /** The manufacturer part, and for a protocol target the custom flag and a copy
        of the description. */
    void VcopyTo (VObjectDefinition* target) const override;

    //==============================================================================
    VGenericProtocolDescription& VgetProtocolDescription() noexcept { return description; }
    const VGenericProtocolDescription& VgetProtocolDescription() const noexcept { return description; }
    bool VisCustom() const noexcept { return custom; }
    void VsetCustom (bool isCustom) noexcept { custom = isCustom; }

    void VinitializeDeviceKeyAttributes (VDeviceGenericParameterID* attributes) const;
    void VinitializeDSPKeyAttributes (VDSPGenericParameterID* parameter) const;

    /** Every message's ID and name, in the message map's order (lists emptied first). */
    void VgetMessageIDAndNameLists (juce::Array<int>& ids, juce::StringArray& names) const;
    /** Every message's ID and `DESC`, in the message map's order (lists emptied first). */
    void VgetMessageIDAndDescriptionLists (juce::Array<int>& ids, juce::StringArray& descriptions) const;

    VGenericMessageDefinition* VfindMessage (int messageID) const { return description.VfindMessage (messageID); }

    /** The value table of the first of the write message, read message, write reply
        and read reply (0 skipped) that names a table the protocol holds; null when
        none does. */
    const VGenericValueTable* VgetValueTableForMessages (int writeMsgID, int writeReplyID,
                                                         int readMsgID, int readReplyID) const;

private:
    VGenericProtocolDescription description;
    bool custom = false;

    JUCE_LEAK_DETECTOR (VGenericProtocolDefinition)
};
