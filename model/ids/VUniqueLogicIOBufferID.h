#pragma once

#include "model/ids/VIOBufferIDAllocator.h"

/**
    The logic IO-buffer allocator of one compile, for logic and control signals:
    per-kind ranges for logic and control inputs and outputs and trigger outputs,
    two empty buffers and the general range.

    Like the audio allocator, one logic allocator is current process-wide while a
    schematic compiles; the class-wide `VgetNextIOBufferID` and `VreleaseIOBufferID`
    work on it. Message thread only.
*/
class VUniqueLogicIOBufferID : public VIOBufferIDAllocator
{
public:
    ~VUniqueLogicIOBufferID() override;

    //==============================================================================
    /** Per-kind IDs of the device's physical points: the next ID of that kind, or 0xFFFF. */
    virtual uint16_t VgetNextLogicInputID() = 0;
    virtual uint16_t VgetNextControlInputID() = 0;
    virtual uint16_t VgetNextLogicOutputID() = 0;
    virtual uint16_t VgetNextControlOutputID() = 0;
    virtual uint16_t VgetNextTriggerOutputID() = 0;

    //==============================================================================
    /** Makes an allocator current (nullptr empties the reference). */
    static void VsetCurrentAllocator (VUniqueLogicIOBufferID* allocator) noexcept;
    static VUniqueLogicIOBufferID* VgetCurrentAllocator() noexcept;

    /** The next general ID of the current allocator, or 0xFFFF (also when none is current). */
    static uint16_t VgetNextIOBufferID();
    /** Gives a general ID back to the current allocator; ignored when none is current. */
    static void VreleaseIOBufferID (uint16_t id);

protected:
    enum Kind : size_t { logicInput, controlInput, logicOutput, controlOutput, triggerOutput, numKinds };

    VUniqueLogicIOBufferID (uint16_t emptyInput, uint16_t emptyOutput, uint16_t generalStart,
                            std::vector<VIOBufferIDRange> kindRanges);
};

//==============================================================================
/**
    The second product line's logic allocator, built from the device's logic count
    L, control count C and trigger count T:
    logic in 0..L-1, logic out L..2L-1, control in 2L..2L+C-1,
    control out 2L+C..2L+2C-1, trigger out 2L+2C..2L+2C+T-1, then the empty input,
    the empty output and the general range.
*/
class VUniqueBorelineLogicIOBufferID : public VUniqueLogicIOBufferID
{
public:
    VUniqueBorelineLogicIOBufferID (uint16_t logicCount, uint16_t controlCount, uint16_t triggerCount);

    uint16_t VgetNextLogicInputID() override;
    uint16_t VgetNextControlInputID() override;
    uint16_t VgetNextLogicOutputID() override;
    uint16_t VgetNextControlOutputID() override;
    uint16_t VgetNextTriggerOutputID() override;
};

//==============================================================================
/**
    The first product line's logic allocator: no per-kind ranges, empty input S,
    empty output S+1, general IDs from S+2.
*/
class VUniqueMarwenLogicIOBufferID : public VUniqueLogicIOBufferID
{
public:
    explicit VUniqueMarwenLogicIOBufferID (uint16_t start);

    /** Each refuses with "...: Should not be called. Error" and answers 0xFFFF. */
    uint16_t VgetNextLogicInputID() override;
    uint16_t VgetNextControlInputID() override;
    uint16_t VgetNextLogicOutputID() override;
    uint16_t VgetNextControlOutputID() override;
    uint16_t VgetNextTriggerOutputID() override;
};
