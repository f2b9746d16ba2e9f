/*
 * Numbers the logic, control and trigger buffers of a compile, with its own current-allocator
 * pointer, independent of the audio one. General IDs are taken and released through the class-wide
 * functions and that pointer; per-kind IDs come from the instance itself. The device counts fix
 * the layout at construction, so the per-kind ranges, the two empty buffers and the general range
 * follow one another without overlap as long as the sums stay within 16 bits.
 */
#include "model/ids/VUniqueLogicIOBufferID.h"

#include "core/VLog.h"

namespace
{
// Not owned; it must be set before a general ID is requested and is null between compiles.
VUniqueLogicIOBufferID* currentLogicAllocator = nullptr;

// The vector order differs from the numeric order: logic outputs sit directly after logic inputs,
// ahead of the control inputs. With l = 4, c = 2 and t = 3, logic inputs get 0..3, logic outputs
// 4..7, control inputs 8..9, control outputs 10..11 and trigger outputs 12..14. Swapping entries
// here would give a kind another kind's numbers.
std::vector<VIOBufferIDRange> borelineLogicRanges (uint16_t l, uint16_t c, uint16_t t)
{
    // Indexed by Kind: logic in, control in, logic out, control out, trigger out.
    return { VIOBufferIDRange (0, l),
             VIOBufferIDRange ((uint16_t) (2 * l), c),
             VIOBufferIDRange (l, l),
             VIOBufferIDRange ((uint16_t) (2 * l + c), c),
             VIOBufferIDRange ((uint16_t) (2 * l + 2 * c), t) };
}

// First number after the trigger outputs. With l = 4, c = 2 and t = 3 it is 15, which becomes the
// empty input; 16 is the empty output and general IDs start at 17.
uint16_t borelineLogicEnd (uint16_t l, uint16_t c, uint16_t t)
{
    return (uint16_t) (2 * l + 2 * c + t);
}
} // namespace

VUniqueLogicIOBufferID::VUniqueLogicIOBufferID (uint16_t emptyInput, uint16_t emptyOutput,
                                                uint16_t generalStart,
                                                std::vector<VIOBufferIDRange> kindRanges)
    : VIOBufferIDAllocator ("VUniqueLogicIOBufferID", emptyInput, emptyOutput, generalStart,
                            std::move (kindRanges))
{
}

VUniqueLogicIOBufferID::~VUniqueLogicIOBufferID()
{
    // Clears the pointer only if it refers to this object, so destroying another allocator leaves
    // the current one in place.
    if (currentLogicAllocator == this)
        currentLogicAllocator = nullptr;
}

void VUniqueLogicIOBufferID::VsetCurrentAllocator (VUniqueLogicIOBufferID* allocator) noexcept
{
    currentLogicAllocator = allocator;
}

VUniqueLogicIOBufferID* VUniqueLogicIOBufferID::VgetCurrentAllocator() noexcept
{
    return currentLogicAllocator;
}

uint16_t VUniqueLogicIOBufferID::VgetNextIOBufferID()
{
    // Asking without a current allocator is logged and answers 0xFFFF, whereas a release in that
    // state is silent.
    if (currentLogicAllocator == nullptr)
    {
        VUtility::VlogMessage (1, "VUniqueLogicIOBufferID::VgetNextIOBufferID: No current allocator");
        return noBufferID;
    }
    return currentLogicAllocator->VtakeGeneralID();
}

void VUniqueLogicIOBufferID::VreleaseIOBufferID (uint16_t id)
{
    // An ID that is not taken, or lies outside the general range, leaves the allocator unchanged.
    if (currentLogicAllocator != nullptr)
        currentLogicAllocator->VreleaseGeneralID (id);
}

//==============================================================================
VUniqueBorelineLogicIOBufferID::VUniqueBorelineLogicIOBufferID (uint16_t l, uint16_t c, uint16_t t)
    : VUniqueLogicIOBufferID (borelineLogicEnd (l, c, t),
                              (uint16_t) (borelineLogicEnd (l, c, t) + 1),
                              (uint16_t) (borelineLogicEnd (l, c, t) + 2),
                              borelineLogicRanges (l, c, t))
{
}

// With l = 4, four calls answer 0 to 3 and the fifth logs and answers 0xFFFF.
uint16_t VUniqueBorelineLogicIOBufferID::VgetNextLogicInputID()
{
    return vtakeKindID (logicInput, "VUniqueBorelineLogicIOBufferID", "VgetNextLogicInputID");
}

uint16_t VUniqueBorelineLogicIOBufferID::VgetNextControlInputID()
{
    return vtakeKindID (controlInput, "VUniqueBorelineLogicIOBufferID", "VgetNextControlInputID");
}

uint16_t VUniqueBorelineLogicIOBufferID::VgetNextLogicOutputID()
{
    return vtakeKindID (logicOutput, "VUniqueBorelineLogicIOBufferID", "VgetNextLogicOutputID");
}

uint16_t VUniqueBorelineLogicIOBufferID::VgetNextControlOutputID()
{
    return vtakeKindID (controlOutput, "VUniqueBorelineLogicIOBufferID", "VgetNextControlOutputID");
}

// A device with t = 0 has an empty range here, so the first call already fails.
uint16_t VUniqueBorelineLogicIOBufferID::VgetNextTriggerOutputID()
{
    return vtakeKindID (triggerOutput, "VUniqueBorelineLogicIOBufferID", "VgetNextTriggerOutputID");
}

//==============================================================================
VUniqueMarwenLogicIOBufferID::VUniqueMarwenLogicIOBufferID (uint16_t s)
    : VUniqueLogicIOBufferID (s, (uint16_t) (s + 1), (uint16_t) (s + 2), {})
{
}

// The base class gets no per-kind ranges from this constructor, so each of these overrides refuses
// without touching any state.
uint16_t VUniqueMarwenLogicIOBufferID::VgetNextLogicInputID()
{
    return vrefuseKindID ("VUniqueMarwenLogicIOBufferID", "VgetNextLogicInputID");
}

uint16_t VUniqueMarwenLogicIOBufferID::VgetNextControlInputID()
{
    return vrefuseKindID ("VUniqueMarwenLogicIOBufferID", "VgetNextControlInputID");
}

uint16_t VUniqueMarwenLogicIOBufferID::VgetNextLogicOutputID()
{
    return vrefuseKindID ("VUniqueMarwenLogicIOBufferID", "VgetNextLogicOutputID");
}

uint16_t VUniqueMarwenLogicIOBufferID::VgetNextControlOutputID()
{
    return vrefuseKindID ("VUniqueMarwenLogicIOBufferID", "VgetNextControlOutputID");
}

uint16_t VUniqueMarwenLogicIOBufferID::VgetNextTriggerOutputID()
{
    return vrefuseKindID ("VUniqueMarwenLogicIOBufferID", "VgetNextTriggerOutputID");
}
