#pragma once

#include "model/connectivity/VIO.h"

/**
    A physical IO point of a DSP IO module: the module side of a hardware channel,
    linked to a point of an option-card module (first product line). The netlist
    asks it for the hardware buffer of the card point at the other end of its link.

    Three classes tell the point kinds apart: audio (14, "PA_IN"/"PA_OUT"/"PA_INOUT",
    old links "LA_LNK", link class 290000), logic (15, "PL_…", "LL_LNK", 290001) and
    control (16, "PC_…", "LC_LNK", 290006). Older files keep a point's links as its
    children; they are read as links of the point.

    Owned by its module like every point. Message thread only.
*/
class VDSPPhysicalIO : public VIO
{
public:
    /** What tells the three classes apart. */
    struct Kind
    {
        const char* className;
        const char* inputTag;
        const char* outputTag;
        const char* inOutTag;
        const char* linkTag;
        int32_t pointKind;
        int32_t linkTypeID;
    };

    static constexpr uint32_t connectedColour = 0x2020A0;
    static constexpr uint32_t unconnectedColour = 0x0C0C40;

    ~VDSPPhysicalIO() override;

    void VobjectInitialize() override;
    /** The point, then (outputs and in-out points) the old-format link children. */
    bool VloadXML (const juce::XmlElement& element) override;
    /** The point as an element named for its direction. */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    /** The point, then the kind's symbol in the connected or unconnected colour. */
    bool VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                 int* handleCounter, uint32_t colour) override;
    int32_t VgetLinkTypeID() override;

    /** For an output point with a link: the hardware buffer the card at the link's
        destination gives that card point; 0xFFFF otherwise. */
    uint16_t VgetOutputCardIOBuffer() const;
    /** For an input point: the buffer the card at its input link's source gives; 0xFFFF otherwise. */
    uint16_t VgetInputCardIOBuffer() const;

    const Kind& VgetKind() const noexcept                   { return kind; }
    juce::String VgetElementTag() const override;

protected:
    explicit VDSPPhysicalIO (const Kind& kindOfPoint);

private:
    const Kind& kind;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPPhysicalIO)
};

class VDSPPhysicalAudioIO : public VDSPPhysicalIO { public: VDSPPhysicalAudioIO(); };
class VDSPPhysicalLogicIO : public VDSPPhysicalIO { public: VDSPPhysicalLogicIO(); };
class VDSPPhysicalControlIO : public VDSPPhysicalIO { public: VDSPPhysicalControlIO(); };
