/*
 * Lays out the audio buffer numbers of a compile and keeps the process-wide pointer to the current
 * allocator. The class-wide take and release functions go through that pointer to the general
 * range, while the per-kind methods work on the instance they are called on. An allocator must
 * therefore be made current before general IDs are requested. One derived class fills the per-kind
 * ranges from device counts; the other passes none and refuses per-kind requests.
 */
#include "model/ids/VUniqueAudioIOBufferID.h"

#include "core/VLog.h"

namespace
{
// Not owned: whoever sets it keeps the allocator alive, and the destructor clears it.
VUniqueAudioIOBufferID* currentAudioAllocator = nullptr;

// With a = 8 and n = 4, analog inputs get 0..7, network inputs 8..11, analog outputs 12..19 and
// network outputs 20..23.
std::vector<VIOBufferIDRange> borelineAudioRanges (uint16_t a, uint16_t n)
{
    // The number plan wraps modulo 65536; the order of the vector is the Kind order.
    return { VIOBufferIDRange (0, a),
             VIOBufferIDRange ((uint16_t) a, n),
             VIOBufferIDRange ((uint16_t) (a + n), a),
             VIOBufferIDRange ((uint16_t) (2 * a + n), n) };
}

// First number after the ranges and the r reserved IDs. With a = 8, n = 4 and r = 2 it is 26, so
// the empty input is 26, the empty output 27, and general IDs start at 28.
uint16_t borelineAudioEnd (uint16_t a, uint16_t n, uint16_t r)
{
    return (uint16_t) (2 * a + 2 * n + r);
}
} // namespace

VUniqueAudioIOBufferID::VUniqueAudioIOBufferID (uint16_t emptyInput, uint16_t emptyOutput,
                                                uint16_t generalStart,
                                                std::vector<VIOBufferIDRange> kindRanges)
    : VIOBufferIDAllocator ("VUniqueAudioIOBufferID", emptyInput, emptyOutput, generalStart,
                            std::move (kindRanges))
{
}

VUniqueAudioIOBufferID::~VUniqueAudioIOBufferID()
{
    // A destroyed allocator must never stay current.
    if (currentAudioAllocator == this)
        currentAudioAllocator = nullptr;
}

void VUniqueAudioIOBufferID::VsetCurrentAllocator (VUniqueAudioIOBufferID* allocator) noexcept
{
    currentAudioAllocator = allocator;
}

VUniqueAudioIOBufferID* VUniqueAudioIOBufferID::VgetCurrentAllocator() noexcept
{
    return currentAudioAllocator;
}

uint16_t VUniqueAudioIOBufferID::VgetNextIOBufferID()
{
    if (currentAudioAllocator == nullptr)
    {
        VUtility::VlogMessage (1, "VUniqueAudioIOBufferID::VgetNextIOBufferID: No current allocator");
        return noBufferID;
    }
    return currentAudioAllocator->VtakeGeneralID();
}

void VUniqueAudioIOBufferID::VreleaseIOBufferID (uint16_t id)
{
    // IDs outside the general range are ignored, 0xFFFF among them. With general IDs from 28, the
    // range holds 65496 IDs; per-kind ID 5 wraps to index 65513 and changes nothing.
    if (currentAudioAllocator != nullptr)
        currentAudioAllocator->VreleaseGeneralID (id);
}

//==============================================================================
VUniqueBorelineAudioIOBufferID::VUniqueBorelineAudioIOBufferID (uint16_t a, uint16_t n, uint16_t r)
    : VUniqueAudioIOBufferID (borelineAudioEnd (a, n, r),
                              (uint16_t) (borelineAudioEnd (a, n, r) + 1),
                              (uint16_t) (borelineAudioEnd (a, n, r) + 2),
                              borelineAudioRanges (a, n))
{
}

// Each call uses up one ID of the range; once all a are taken, it logs and answers 0xFFFF.
uint16_t VUniqueBorelineAudioIOBufferID::VgetNextAnalogInputID()
{
    return vtakeKindID (analogInput, "VUniqueBorelineAudioIOBufferID", "VgetNextAnalogInputID");
}

uint16_t VUniqueBorelineAudioIOBufferID::VgetNextNetworkInputID()
{
    return vtakeKindID (networkInput, "VUniqueBorelineAudioIOBufferID", "VgetNextNetworkInputID");
}

uint16_t VUniqueBorelineAudioIOBufferID::VgetNextAnalogOutputID()
{
    return vtakeKindID (analogOutput, "VUniqueBorelineAudioIOBufferID", "VgetNextAnalogOutputID");
}

uint16_t VUniqueBorelineAudioIOBufferID::VgetNextNetworkOutputID()
{
    return vtakeKindID (networkOutput, "VUniqueBorelineAudioIOBufferID", "VgetNextNetworkOutputID");
}

//==============================================================================
VUniqueMarwenAudioIOBufferID::VUniqueMarwenAudioIOBufferID (uint16_t s)
    : VUniqueAudioIOBufferID (s, (uint16_t) (s + 1), (uint16_t) (s + 2), {})
{
}

// Takes nothing, and leaves the general range as it was.
uint16_t VUniqueMarwenAudioIOBufferID::VgetNextAnalogInputID()
{
    return vrefuseKindID ("VUniqueMarwenAudioIOBufferID", "VgetNextAnalogInputID");
}

uint16_t VUniqueMarwenAudioIOBufferID::VgetNextNetworkInputID()
{
    return vrefuseKindID ("VUniqueMarwenAudioIOBufferID", "VgetNextNetworkInputID");
}

uint16_t VUniqueMarwenAudioIOBufferID::VgetNextAnalogOutputID()
{
    return vrefuseKindID ("VUniqueMarwenAudioIOBufferID", "VgetNextAnalogOutputID");
}

uint16_t VUniqueMarwenAudioIOBufferID::VgetNextNetworkOutputID()
{
    return vrefuseKindID ("VUniqueMarwenAudioIOBufferID", "VgetNextNetworkOutputID");
}
