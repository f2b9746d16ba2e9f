/*
 * Hands out IO-buffer numbers from ranges built once in the constructor, and turns a failed
 * request into one log line plus 0xFFFF. General IDs come and go through a single range, whose
 * lowest free index also yields the largest-ID answer. Per-kind requests index the vector the
 * derived class passed in, so its order must match that class's kind numbers.
 */
#include "model/ids/VIOBufferIDAllocator.h"

#include "core/VLog.h"

namespace
{
void logError (const char* className, const char* operation, const char* text)
{
    VUtility::VlogMessageString (1, juce::String (className) + "::" + operation + ": " + text);
}
} // namespace

VIOBufferIDAllocator::VIOBufferIDAllocator (const char* baseClassName, uint16_t emptyInput,
                                            uint16_t emptyOutput, uint16_t generalStart,
                                            std::vector<VIOBufferIDRange> kindRanges)
    : baseName (baseClassName),
      emptyInputID (emptyInput),
      emptyOutputID (emptyOutput),
      generalStartID (generalStart),
      kinds (std::move (kindRanges)),
      general (generalStart, generalStart < generalLimitID ? (uint32_t) (generalLimitID - generalStart) : 0u)
{
}

uint16_t VIOBufferIDAllocator::VtakeGeneralID()
{
    uint16_t id = noBufferID;
    if (general.VtakeLowestFree (id))
        return id;

    // The logged name is the class-wide function that forwards here, not this method.
    logError (baseName, "VgetNextIOBufferID", "Object ID exceed maximum count");
    return noBufferID;
}

uint16_t VIOBufferIDAllocator::VgetLargestIOBufferID() const
{
    const auto index = general.VfindLowestFreeIndex();
    if (index < 0)
    {
        logError (baseName, "VgetLargestIOBufferID", "Object ID exceed maximum count");
        return noBufferID;
    }
    // Stops at the first gap: with start 100 and IDs 100 and 102 taken, index 1 gives 100.
    return (uint16_t) (generalStartID + (uint32_t) index - 1u);
}

uint16_t VIOBufferIDAllocator::vtakeKindID (size_t kind, const char* className, const char* operation)
{
    uint16_t id = noBufferID;
    // The size check comes first, so an unknown kind fails like an exhausted one.
    if (kind < kinds.size() && kinds[kind].VtakeLowestFree (id))
        return id;

    logError (className, operation, "Object ID exceed maximum count");
    return noBufferID;
}

uint16_t VIOBufferIDAllocator::vrefuseKindID (const char* className, const char* operation)
{
    logError (className, operation, "Should not be called. Error");
    return noBufferID;
}
