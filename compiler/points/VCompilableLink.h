#pragma once

#include "model/connectivity/VLink.h"

class VCompilableComponent;

/**
    A link between two points of compilable modules. During a compile it carries the
    IO buffer its source output writes and is pending from the moment that buffer is
    set until its destination module has been served; then it is released.

    The plain class serves object types 90001 and 90003; each typed link below writes
    its own element (`LA_LNK`, `LL_LNK`, `LC_LNK`, `CL_LNK`, `CN_LNK`, `CB_LNK`):

        <LA_LNK DEF_ID="290000" SRCID="11" DSTID="21" SX="260" SY="80" EX="290" EY="80" T="1">
        </LA_LNK>

    Owned by its source point, like every link. Message thread only.
*/
class VCompilableLink : public VLink
{
public:
    static constexpr Family family = compilableLinkFamily;

    VCompilableLink();
    ~VCompilableLink() override;

    /** The link part, then released and no buffer. */
    void VobjectInitialize() override;
    /** The element around the link's attributes, when the class names one. */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;

    //==============================================================================
    /** The link carries the buffer; with a compilable destination module it becomes
        pending and the destination input takes the buffer too. */
    void VsetLinkIOBuffer (uint16_t bufferID);
    uint16_t VgetLinkIOBuffer() const noexcept          { return ioBuffer; }
    /** Gives the destination input point the hop count. */
    void VsetDestInputHopCount (int32_t hopCount);
    /** Asks the destination module for its hop count; true for a destination that
        is not compilable (logged). */
    bool VcompileDestinationObject();
    /** The destination module's core; 0 when it is not compilable. */
    int32_t VgetDestinationCoreNumber() const;

    bool VisReleased() const noexcept                   { return released; }
    /** Marks the link released; true. */
    bool VsetReleased() noexcept;
    /** Marks the link pending. */
    void VsetPending() noexcept                         { released = false; }
    /** Marks the link released and lets its source module give back what it can. */
    void VreleaseSourceBuffers();

    /** The buffer a physical IO card module at the destination gives the link's
        destination point; 0xFFFF for other modules. */
    uint16_t VgetDestinationCardIOBuffer() const;
    /** The same for the source module and the link's source point. */
    uint16_t VgetSourceCardIOBuffer() const;

    /** The destination and source modules when they are compilable, else null. */
    VCompilableComponent* VgetCompilableDestination() const;
    VCompilableComponent* VgetCompilableSource() const;

    /** The element tag of the class; null for the plain link. */
    const char* VgetElementTag() const noexcept         { return elementTag; }

protected:
    explicit VCompilableLink (const char* tag);

private:
    const char* elementTag = nullptr;
    bool released = true;
    uint16_t ioBuffer = 0xFFFF;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VCompilableLink)
};

//==============================================================================
/** Audio link between DSP modules (`LA_LNK`, 290000). */
class VLocalAudioLink : public VCompilableLink { public: VLocalAudioLink(); };
/** Logic link between DSP modules (`LL_LNK`, 290001). */
class VLocalLogicLink : public VCompilableLink { public: VLocalLogicLink(); };
/** Control link between DSP modules (`LC_LNK`, 290006). */
class VLocalControlLink : public VCompilableLink { public: VLocalControlLink(); };
/** Logic link between control-logic modules (`CL_LNK`, 290014). */
class VCtlLogicLink : public VCompilableLink { public: VCtlLogicLink(); };
/** Numeric link between control-logic modules (`CN_LNK`, 290015). */
class VCtlNumericLink : public VCompilableLink { public: VCtlNumericLink(); };
/** Byte-stream link between control-logic modules (`CB_LNK`, 290016). */
class VCtlByteStreamLink : public VCompilableLink { public: VCtlByteStreamLink(); };
