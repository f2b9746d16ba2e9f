#pragma once

#include "model/ids/VIOBufferIDAllocator.h"

/**
    The audio IO-buffer allocator of one compile: per-kind ranges for analog and
    network inputs and outputs, two empty buffers and the general range.

    While a schematic compiles, one audio allocator is current process-wide (set
    and emptied by whoever compiles, see `VScopedIOBufferAllocators`); the
    class-wide `VgetNextIOBufferID` and `VreleaseIOBufferID` work on it. Only one
    compile may be under way at a time; message thread only.
*/
class VUniqueAudioIOBufferID : public VIOBufferIDAllocator
{
public:
    ~VUniqueAudioIOBufferID() override;

    //==============================================================================
    /** Per-kind IDs of the device's physical points: the next ID of that kind, or 0xFFFF. */
    virtual uint16_t VgetNextAnalogInputID() = 0;
    virtual uint16_t VgetNextNetworkInputID() = 0;
    virtual uint16_t VgetNextAnalogOutputID() = 0;
    virtual uint16_t VgetNextNetworkOutputID() = 0;

    //==============================================================================
    /** Makes an allocator current (nullptr empties the reference). */
    static void VsetCurrentAllocator (VUniqueAudioIOBufferID* allocator) noexcept;
    static VUniqueAudioIOBufferID* VgetCurrentAllocator() noexcept;

    /** The next general ID of the current allocator, or 0xFFFF (also when none is current). */
    static uint16_t VgetNextIOBufferID();
    /** Gives a general ID back to the current allocator; ignored when none is current. */
    static void VreleaseIOBufferID (uint16_t id);

protected:
    enum Kind : size_t { analogInput, networkInput, analogOutput, networkOutput, numKinds };

    VUniqueAudioIOBufferID (uint16_t emptyInput, uint16_t emptyOutput, uint16_t generalStart,
                            std::vector<VIOBufferIDRange> kindRanges);
};

//==============================================================================
/**
    The second product line's audio allocator, built from the device's analog count
    A, network count N and reserved count R:
    analog in 0..A-1, network in A..A+N-1, analog out A+N..2A+N-1,
    network out 2A+N..2A+2N-1, R reserved IDs, then the empty input, the empty output
    and the general range.
*/
class VUniqueBorelineAudioIOBufferID : public VUniqueAudioIOBufferID
{
public:
    VUniqueBorelineAudioIOBufferID (uint16_t audioCount, uint16_t networkCount, uint16_t reservedCount);

    uint16_t VgetNextAnalogInputID() override;
    uint16_t VgetNextNetworkInputID() override;
    uint16_t VgetNextAnalogOutputID() override;
    uint16_t VgetNextNetworkOutputID() override;
};

//==============================================================================
/**
    The first product line's audio allocator: no per-kind ranges (physical points
    take general IDs), empty input S, empty output S+1, general IDs from S+2.
*/
class VUniqueMarwenAudioIOBufferID : public VUniqueAudioIOBufferID
{
public:
    explicit VUniqueMarwenAudioIOBufferID (uint16_t start);

    /** Each refuses with "...: Should not be called. Error" and answers 0xFFFF. */
    uint16_t VgetNextAnalogInputID() override;
    uint16_t VgetNextNetworkInputID() override;
    uint16_t VgetNextAnalogOutputID() override;
    uint16_t VgetNextNetworkOutputID() override;
};
