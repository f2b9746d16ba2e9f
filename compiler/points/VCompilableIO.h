#pragma once

#include "model/connectivity/VIO.h"

class VCompilableComponent;
class VCompilableLink;

/**
    A point of a compilable module. During a compile it knows its hop count (an
    input's is the hop count of the module feeding it, an output's its own module's)
    and the IO buffer it reads or writes, whether that buffer has been given back or
    consumed, and whether an output has asked its destination modules for their hop
    counts in this run.

    The plain class serves object types 80001 and 80003. The six typed classes below
    carry their point kind, write their element by direction, read their links from
    child elements of their link element and draw their marker in DXF exports:

        class             kind  elements                      link
        VLocalAudioIO       0   LA_IN / LA_OUT / LA_INOUT     LA_LNK  290000
        VLocalLogicIO       1   LL_IN / LL_OUT / LL_INOUT     LL_LNK  290001
        VLocalControlIO     6   LC_IN / LC_OUT / LC_INOUT     LC_LNK  290006
        VCtlLogicIO        17   CL_IN / CL_OUT / CL_INOUT     CL_LNK  290014
        VCtlNumericIO      18   CN_IN / CN_OUT / CN_INOUT     CN_LNK  290015
        VCtlByteStreamIO   19   CB_IN / CB_OUT / CB_INOUT     CB_LNK  290016

    Owned by its module like every point. Message thread only.
*/
class VCompilableIO : public VIO
{
public:
    /** The DXF marker of a kind. */
    enum class Marker
    {
        none,
        roundedBox,     ///< audio: a 13 x 6 box, also on in-out points
        arrow,          ///< logic and control-logic kinds: a 13 x 6 triangle by direction
        boxAndArrow     ///< control: a box and a small triangle
    };

    /** What tells the typed classes apart. */
    struct Kind
    {
        const char* className;
        const char* inputTag;
        const char* outputTag;
        const char* inOutTag;
        const char* linkTag;
        int32_t pointKind;
        int32_t linkTypeID;
        Marker marker;
    };

    /** Marker colours of connected and unconnected points. */
    static constexpr uint32_t connectedColour = 0xFFB8C4;
    static constexpr uint32_t unconnectedColour = 0x93777B;
    static constexpr Family family = compilablePointFamily;

    VCompilableIO();
    ~VCompilableIO() override;

    //==============================================================================
    /** The point initialisation, then the kind's point kind; compile state reset. */
    void VobjectInitialize() override;
    /** The point load; then, for an output or in-out point of a typed class, every
        link element child (those without a `DEF_ID`, or 9999999, are skipped). False
        when a link cannot be created, loaded or attached. */
    bool VloadXML (const juce::XmlElement& element) override;
    /** The element chosen by direction around the point's attributes and links. */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    /** The label in black, then the kind's marker in the connected or unconnected colour. */
    bool VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                 int* handleCounter, uint32_t colour) override;
    int32_t VgetLinkTypeID() override;

    //==============================================================================
    // Compile state

    /** Hop count -1, no buffer, released, destinations not compiled, every output
        link released; false (logged) when an output link is not compilable. */
    bool VcompileInitialization();

    /** Sets an input's hop count (logged for another direction). */
    void VsetInputHopCount (int32_t count);
    /** An input's hop count; -1 (logged) for another direction. */
    int32_t VgetInputHopCount() const;
    /** Sets an output's hop count and passes it to the input at the end of each
        link (logged for another direction). */
    void VsetOutputHopCount (int32_t count);
    int32_t VgetHopCount() const noexcept                   { return hopCount; }

    /** Asks each destination module not yet in the list for its hop count, adding
        its component ID; true when all answered true. A second call is a no-op until
        a destination answered false. */
    bool VcompileDestinations (juce::Array<uint16_t>& destinations);

    /** Sets the buffer (not released); an output passes it on through its links. */
    void VsetIOBuffer (uint16_t bufferID);
    uint16_t VgetIOBuffer() const noexcept                  { return ioBuffer; }
    void VsetBufferReleased() noexcept                      { bufferReleased = true; }
    bool VisBufferReleased() const noexcept                 { return bufferReleased; }
    /** True when no link of an output is pending (true, logged, for another direction). */
    bool VisAllOutputLinkReleased() const;
    /** True when a link of an output leads to a module on another core (false,
        logged, for another direction). */
    bool VisConnectedToDifferentCore (int32_t coreNumber) const;
    /** An input: marks its link released and lets the source module give back what
        it can; another direction: its own module. */
    void VreleaseInput();

    /** The module that owns the point, when compilable. */
    VCompilableComponent* VgetOwnerModule() const;
    /** The element name for the point's direction; empty for the plain class. */
    juce::String VgetElementTag() const override;
    const Kind* VgetKind() const noexcept                   { return kind; }

protected:
    explicit VCompilableIO (const Kind& kindOfPoint);

    /** The tag of this point's element by its kind (a kind is set). */
    const char* velementTagText() const noexcept;

private:
    bool vdrawMarker (juce::OutputStream& stream, juce::Point<int> origin, int32_t& counter);
    /** The output link at `index` when it is a compilable one (no list built: the
        compile asks for every link of every point several times). */
    VCompilableLink* vgetCompilableOutputLink (int index) const;

    const Kind* kind = nullptr;
    int32_t hopCount = -1;
    uint16_t ioBuffer = 0xFFFF;
    bool bufferReleased = true;
    bool destinationsCompiled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VCompilableIO)
};

//==============================================================================
/** Audio point of a DSP module (kind 0). */
class VLocalAudioIO : public VCompilableIO { public: VLocalAudioIO(); };
/** Logic point of a DSP module (kind 1). */
class VLocalLogicIO : public VCompilableIO { public: VLocalLogicIO(); };
/** Control point of a DSP module (kind 6). */
class VLocalControlIO : public VCompilableIO { public: VLocalControlIO(); };
/** Logic point of a control-logic module (kind 17). */
class VCtlLogicIO : public VCompilableIO { public: VCtlLogicIO(); };
/** Numeric point of a control-logic module (kind 18). */
class VCtlNumericIO : public VCompilableIO { public: VCtlNumericIO(); };
/** Byte-stream point of a control-logic module (kind 19). */
class VCtlByteStreamIO : public VCompilableIO { public: VCtlByteStreamIO(); };
