/*
 * Holds the IO-buffer cells as three parallel vectors of equal length, indexed by buffer ID:
 * values, valid bytes and updated bytes, with writes outside the range dropped.
 */
#include "control/logic/VCTLIOBuffers.h"

#include <algorithm>

VCTLIOBuffers::VCTLIOBuffers (int count)
{
    Vresize (count);
}

void VCTLIOBuffers::Vresize (int count)
{
    // A negative count gives no cells; cast unclamped, -1 would become a huge size.
    const auto size = (size_t) std::max (0, count);
    values.assign (size, juce::var());
    valid.assign (size, 0);
    updated.assign (size, 0);
}

const juce::var& VCTLIOBuffers::VgetValue (int id) const noexcept
{
    // Static because the method returns a reference, which must outlive the call.
    static const juce::var none;
    return VisInRange (id) ? values[(size_t) id] : none;
}

bool VCTLIOBuffers::VwriteValue (int id, const juce::var& value)
{
    if (! VsetValueOnly (id, value))
        return false;
    valid[(size_t) id] = 1;
    updated[(size_t) id] = 1;
    return true;
}

bool VCTLIOBuffers::VsetValueOnly (int id, const juce::var& value)
{
    if (! VisInRange (id))
        return false;
    values[(size_t) id] = value;
    return true;
}

void VCTLIOBuffers::VsetValid (int id, bool flag) noexcept
{
    if (VisInRange (id))
        valid[(size_t) id] = flag ? 1 : 0;
}

void VCTLIOBuffers::VsetUpdated (int id, bool flag) noexcept
{
    if (VisInRange (id))
        updated[(size_t) id] = flag ? 1 : 0;
}

void VCTLIOBuffers::VclearUpdated() noexcept
{
    // Values and valid bytes stay, so a buffer remains readable in later cycles.
    std::fill (updated.begin(), updated.end(), (uint8_t) 0);
}

bool VCTLIOBuffers::VanyUpdated() const noexcept
{
    return std::any_of (updated.begin(), updated.end(), [] (uint8_t b) { return b != 0; });
}
