#pragma once

#include "model/connectivity/VLink.h"

/**
    A cable of the system view between two system-view points: a link that also
    describes the physical cable with five texts (identifier, type, length,
    description, colour name). The cables appear in the bill of materials, in the
    property display (rows 34 and 38 to 41), in the project XML and, with a yellow
    label box, in DXF drawings. Each kind of connection has a small subclass that
    names its element tag. Message thread only.
*/
class VSystemLink : public VLink
{
public:
    /** Drawn colour of a cable without a colour name (ARGB). */
    static constexpr uint32_t defaultCableColour = 0xff2020a0u;

    VSystemLink();
    ~VSystemLink() override;

    /** The link initialisation with empty cable texts. */
    void VobjectInitialize() override;
    /** The link part, then the five texts. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The element "\n<TAG", the attributes, ">\n</TAG>"; a base cable has no tag and
        writes only the attributes and ">". */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    /** The link attributes, then `CABLE`, `CABLE_TYPE`, `CABLE_LENGTH`, `CABLE_DESC`,
        `CABLE_COLOR`, each only when not empty. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    /** Rows 34, 38, 39, 40 and 41 set a cable text; the colour names "DEFAULT" and
        "TransparentBlack" store the empty (default) colour. */
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;
    /** The wire in the cable colour, then the label "<type> ID:<id>" on a yellow box. */
    bool VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                 int* handleCounter, uint32_t colour) override;
    /** Copies the cable texts into the row, then counts it as a link does. */
    void VfillBOMList (VBOMData* entry, bool create, bool& added, juce::OwnedArray<VBOMData>& list,
                       bool counterChoice, int32_t& counterA, int32_t& counterB) override;

    //==============================================================================
    /** The element tag of the kind; empty for the base cable. */
    virtual juce::String VgetElementTag() const     { return {}; }

    /** The colour the cable is drawn in: the default for an empty name, transparent
        black for a name that is not a known colour. */
    uint32_t VgetDrawingColour() const;
    /** The DXF label: the type, then "ID:" and the identifier when there is one. */
    juce::String VgetLabel() const;

    const juce::String& VgetCableID() const noexcept            { return cableID; }
    const juce::String& VgetCableType() const noexcept          { return cableType; }
    const juce::String& VgetCableLength() const noexcept        { return cableLength; }
    const juce::String& VgetCableDescription() const noexcept   { return cableDescription; }
    const juce::String& VgetCableColour() const noexcept        { return cableColour; }
    void VsetCableTexts (const juce::String& id, const juce::String& type, const juce::String& length,
                         const juce::String& description, const juce::String& colour);

private:
    juce::String cableID, cableType, cableLength, cableDescription, cableColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSystemLink)
};

//==============================================================================
/** A network audio channel between two network-audio points. */
class VSystemNetworkAudioLink : public VSystemLink
{
public:
    juce::String VgetElementTag() const override    { return "NA_LNK"; }

    /** For a source point of class `VSystemNetworkAudioIO` on a device: the Dante name
        that the device's physical device reports (empty without one) and the source
        point's display label. Otherwise two empty texts. */
    void VgetSourceDanteChannel (juce::String& deviceName, juce::String& channelName) const;
};

/** A network logic channel. */
class VSystemNetworkLogicLink : public VSystemLink
{
public:
    juce::String VgetElementTag() const override    { return "NL_LNK"; }

    /** For a source point of class `VSystemNetworkLogicIO` on a device: the device's
        mapped 64-bit device ID and the source point's auxiliary value; otherwise 0
        and 0. */
    void VgetSourceDevice (uint64_t& deviceID, int32_t& auxValue) const;
};

/** An analog audio cable. */
class VSystemAudioLink : public VSystemLink
{
public:
    juce::String VgetElementTag() const override    { return "SA_LNK"; }
};

/** A logic (contact) cable. */
class VSystemLogicLink : public VSystemLink
{
public:
    juce::String VgetElementTag() const override    { return "SL_LNK"; }
};

/** A network control channel. */
class VSystemNetworkControlLink : public VSystemLink
{
public:
    juce::String VgetElementTag() const override    { return "NC_LNK"; }

    /** The network logic cable's question for a `VSystemNetworkControlIO` source. */
    void VgetSourceDevice (uint64_t& deviceID, int32_t& auxValue) const;
};

/** A control voltage cable. */
class VSystemControlLink : public VSystemLink
{
public:
    juce::String VgetElementTag() const override    { return "SC_LNK"; }
};

/** An Ethernet cable. */
class VSystemEthernetLink : public VSystemLink
{
public:
    juce::String VgetElementTag() const override    { return "SE_LNK"; }
};

/** An RS-232 cable. */
class VSystemRS232Link : public VSystemLink
{
public:
    juce::String VgetElementTag() const override    { return "S232_LNK"; }
};

/** An RS-485 cable. */
class VSystemRS485Link : public VSystemLink
{
public:
    juce::String VgetElementTag() const override    { return "S485_LNK"; }
};

/** A potentiometer cable. */
class VSystemPotLink : public VSystemLink
{
public:
    juce::String VgetElementTag() const override    { return "SPOT_LNK"; }
};

/** A USB cable. */
class VSystemUSBLink : public VSystemLink
{
public:
    juce::String VgetElementTag() const override    { return "SUSB_LNK"; }
};


/**
    A connection of the Dante connection view (`DD_LNK`): never editable by the user
    and never copied.
*/
class VSystemDanteConnectionDetailLink : public VSystemLink
{
public:
    /** Clears the further value, the cable initialisation, then marks it not editable. */
    void VobjectInitialize() override;
    /** Refuses (logged); the target is left unchanged. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    juce::String VgetElementTag() const override    { return "DD_LNK"; }

    int32_t detailValue = 0;
    /** Set when the user asked to unsubscribe; the link shows it until it is removed. */
    bool removalPending = false;
};
