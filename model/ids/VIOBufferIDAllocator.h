#pragma once

#include "model/ids/VIOBufferIDRange.h"

#include <juce_core/juce_core.h>

#include <vector>

/**
    What the audio and the logic IO-buffer allocators share: per-kind ranges for a
    device's physical points, two shared empty buffers for unconnected inputs and
    outputs, and a general range, from the general start ID up to 0xFFF3, from
    which module-to-module buffers are taken and given back as a compile walks the
    schematic.

    Every failing operation answers 0xFFFF (no buffer) after one error log line.
    An allocator lives for one compile; message thread only.
*/
class VIOBufferIDAllocator
{
public:
    /** The ID that means "no buffer". */
    static constexpr uint16_t noBufferID = 0xFFFF;
    /** General IDs stay below this value. */
    static constexpr uint16_t generalLimitID = 0xFFF4;

    virtual ~VIOBufferIDAllocator() = default;

    uint16_t VgetEmptyInputID() const noexcept      { return emptyInputID; }
    uint16_t VgetEmptyOutputID() const noexcept     { return emptyOutputID; }
    uint16_t VgetGeneralStartID() const noexcept    { return generalStartID; }

    /** The lowest free general ID, now taken; 0xFFFF with a log line when none is left. */
    uint16_t VtakeGeneralID();

    /** Gives a general ID back; an ID that is not taken is ignored. */
    void VreleaseGeneralID (uint16_t id) noexcept   { general.Vrelease (id); }

    bool VisGeneralIDTaken (uint16_t id) const noexcept { return general.VisTaken (id); }

    /** One below the lowest free general ID (the empty-output ID while none is
        taken); 0xFFFF with a log line when no general ID is free. */
    uint16_t VgetLargestIOBufferID() const;

protected:
    VIOBufferIDAllocator (const char* baseClassName, uint16_t emptyInput, uint16_t emptyOutput,
                          uint16_t generalStart, std::vector<VIOBufferIDRange> kindRanges);

    /** The next ID of one per-kind range; 0xFFFF and "<class>::<operation>: Object
        ID exceed maximum count" when the range is exhausted or empty. */
    uint16_t vtakeKindID (size_t kind, const char* className, const char* operation);

    /** For allocators without per-kind ranges: logs "<class>::<operation>: Should
        not be called. Error" and answers 0xFFFF. */
    static uint16_t vrefuseKindID (const char* className, const char* operation);

    const VIOBufferIDRange& vgetKindRange (size_t kind) const { return kinds[kind]; }

private:
    const char* baseName;
    uint16_t emptyInputID;
    uint16_t emptyOutputID;
    uint16_t generalStartID;
    std::vector<VIOBufferIDRange> kinds;
    VIOBufferIDRange general;

    JUCE_DECLARE_NON_COPYABLE (VIOBufferIDAllocator)
};
