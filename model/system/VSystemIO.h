#pragma once

#include "model/connectivity/VIO.h"

/**
    A connector of a device or system component in the system view. The base class
    adds nothing to `VIO` and creates plain system cables (90002); each kind below
    (audio, logic, control, the three network kinds, Ethernet, RS-232, RS-485,
    potentiometer, USB and the Dante connection-detail point) sets its point type,
    writes its element as a tag prefix plus "IN", "OUT" or "INOUT", reads its cables
    from child elements of its link tag and leaves its symbol in DXF drawings.
    Message thread only.
*/
class VSystemIO : public VIO
{
public:
    /** The symbol a kind leaves in DXF drawings beside its label. */
    enum class Symbol
    {
        none,
        rectangle,      ///< audio and network audio
        arrow,          ///< logic, network logic, network control
        controlArrow,   ///< control: a rectangle with an arrow head
        picture         ///< RS-485, RS-232, USB, potentiometer, Ethernet
    };

    /** What tells one kind from another. */
    struct Kind
    {
        const char* className;
        const char* tagPrefix;
        const char* linkTag;
        int32_t pointType;
        int32_t linkTypeID;
        Symbol symbol;
        bool networkColours;        ///< grey symbols instead of blue
        const char* picture;        ///< embedded picture of a picture symbol
        bool lineFeedBeforeEndTag;
    };

    VSystemIO();
    ~VSystemIO() override;

    /** The point initialisation, then the kind's point type. */
    void VobjectInitialize() override;
    /** The point load; then, for an output or in-out point of a kind, its cable
        elements. False when a cable cannot be created, loaded or attached. */
    bool VloadXML (const juce::XmlElement& element) override;
    /** The kind's element around the point's attributes and cable elements. */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    /** The label, then the kind's symbol (blue or grey, lighter when unconnected). */
    bool VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                 int* handleCounter, uint32_t colour) override;
    int32_t VgetLinkTypeID() override;

    /** The kind's element tag for the point's current kind; empty for the base. */
    juce::String VgetElementTag() const override;
    /** The kind, or nullptr for the base class. */
    const Kind* VgetKind() const noexcept       { return kind; }

protected:
    explicit VSystemIO (const Kind& kindOfPoint);

private:
    bool vdrawSymbol (juce::OutputStream& stream, juce::Point<int> origin, int32_t& counter);

    const Kind* kind = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSystemIO)
};

//==============================================================================
/** Analog audio connector (`SA_`). */
class VSystemAudioIO : public VSystemIO { public: VSystemAudioIO(); };
/** Logic (contact) connector (`SL_`). */
class VSystemLogicIO : public VSystemIO { public: VSystemLogicIO(); };
/** Control voltage connector (`SC_`). */
class VSystemControlIO : public VSystemIO { public: VSystemControlIO(); };
/** Network logic channel (`NL_`). */
class VSystemNetworkLogicIO : public VSystemIO
{
public:
    VSystemNetworkLogicIO();

    /** For an input point fed by a network logic cable from a network logic point of
        a device: that device's 64-bit ID and the source point's auxiliary value;
        otherwise 0 and 0. */
    void VgetConnectedSourceDevice (uint64_t& deviceID, int32_t& auxValue) const;
};

/** Network control channel (`NC_`). */
class VSystemNetworkControlIO : public VSystemIO
{
public:
    VSystemNetworkControlIO();

    /** The same question as the network logic point's, for network control cables. */
    void VgetConnectedSourceDevice (uint64_t& deviceID, int32_t& auxValue) const;
};
/** Ethernet port (`SE_`). */
class VSystemEthernetIO : public VSystemIO { public: VSystemEthernetIO(); };
/** RS-232 port (`S232_`). */
class VSystemRS232IO : public VSystemIO { public: VSystemRS232IO(); };
/** RS-485 port (`S485_`). */
class VSystemRS485IO : public VSystemIO { public: VSystemRS485IO(); };
/** Potentiometer input (`SPOT_`). */
class VSystemPotIO : public VSystemIO { public: VSystemPotIO(); };
/** USB port (`SUSB_`). */
class VSystemUSBIO : public VSystemIO { public: VSystemUSBIO(); };

/**
    Network audio channel (`NA_`). Its component numbers the network-audio points
    of each list after loading; the number is saved as `DANTE_IDX` when not 0.
*/
class VSystemNetworkAudioIO : public VSystemIO
{
public:
    VSystemNetworkAudioIO();

    /** Clears the Dante index, then the point initialisation. */
    void VobjectInitialize() override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The point attributes, then `DANTE_IDX` when not 0. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    /** For an input point fed by a network audio cable from a network-audio point:
        the Dante name the source device's physical device reports and the source
        point's display label (the transmitting device and channel); otherwise two
        empty texts. */
    void VgetConnectedDanteSource (juce::String& deviceName, juce::String& channelName) const;

    bool VhasDanteIndex() const override                    { return true; }
    void VsetDanteIndex (int32_t index) override            { danteIndex = index; }
    int32_t VgetDanteIndex() const noexcept                 { return danteIndex; }

private:
    int32_t danteIndex = 0;
};

/**
    A point of the Dante connection view (`DD_`). Its view sets the highlight and a
    view marker; it cannot be copied.

    An input stands for a receive channel, which is subscribed by device name: when
    several devices carry that name, each of their matching channels feeds it. So an
    input takes every link that ends at it; the first is its input link, the others
    wait in order and the first of them becomes the input link when that one goes.
*/
class VSystemDanteConnectionDetailIO : public VSystemIO
{
public:
    VSystemDanteConnectionDetailIO();

    void VobjectInitialize() override;
    /** Refuses (logged); the target is left unchanged. */
    void VobjectClone (VBaseObject* target, bool deep) override;

    /** An input that is fed already keeps the further link beside its input link. */
    bool VaddInputLink (VLink* link) override;
    bool VremoveInputLink (VLink* link) override;
    /** Also detaches and deletes the further links that feed the point. */
    void VdisconnectAll() override;
    /** The links that feed the input beside its input link, in the order they came. */
    const juce::Array<VLink*>& VgetFurtherInputLinks() const noexcept  { return furtherInputLinks; }

    /** An unchanged value changes nothing and sends nothing. */
    void VsetHighlight (bool flag);
    bool VisHighlighted() const noexcept                    { return highlight; }
    void VsetViewMarker (int32_t marker);
    int32_t VgetViewMarker() const noexcept                 { return viewMarker; }

private:
    bool highlight = false;
    int32_t viewMarker = -1;
    juce::Array<VLink*> furtherInputLinks;   // not owned: each belongs to its source point
};
