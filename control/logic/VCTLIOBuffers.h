#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/**
    The IO-buffer cells of one running control schematic: per IO-buffer ID one value
    (a `juce::var`: a boolean for logic, a double for numbers, a `juce::MemoryBlock`
    for byte streams), a valid byte (the buffer has held a value since the run began)
    and an updated byte (the buffer was written in the current cycle).

    Modules read input i from the cell of their `IN_BUF_i` and write output j into the
    cell of their `OUT_BUF_j` with `VwriteValue`, which also sets both bytes. IDs come
    from files and compiles, so every access is bounded: an ID outside the cells
    reads as an absent, never updated, void value and a write to it is dropped.

    The cells belong to whoever runs the schematic (`VCTLProcessRunner`); one thread
    at a time uses them (the runner's), so they take no lock.
*/
class VCTLIOBuffers
{
public:
    /** `count` cells, IDs 0 to count - 1; every cell void, invalid and not updated. */
    explicit VCTLIOBuffers (int count = 0);

    /** Drops every value and sizes the cells anew. */
    void Vresize (int count);
    int VgetSize() const noexcept                       { return (int) values.size(); }
    bool VisInRange (int id) const noexcept             { return id >= 0 && id < VgetSize(); }

    //==============================================================================
    /** The value of the cell; a void value for an ID outside the cells. */
    const juce::var& VgetValue (int id) const noexcept;
    bool VisValid (int id) const noexcept               { return VisInRange (id) && valid[(size_t) id] != 0; }
    bool VisUpdated (int id) const noexcept             { return VisInRange (id) && updated[(size_t) id] != 0; }
    /** Valid and updated: the input a module acts on in this cycle. */
    bool VisFresh (int id) const noexcept               { return VisValid (id) && VisUpdated (id); }

    /** Replaces the value and sets the valid and the updated byte; false (nothing
        changed) for an ID outside the cells. */
    bool VwriteValue (int id, const juce::var& value);
    /** Replaces the value only, leaving both bytes as they are. */
    bool VsetValueOnly (int id, const juce::var& value);
    void VsetValid (int id, bool flag) noexcept;
    void VsetUpdated (int id, bool flag) noexcept;

    /** Clears every updated byte: the end of a cycle. */
    void VclearUpdated() noexcept;

    /** Whether any updated byte is set. */
    bool VanyUpdated() const noexcept;

private:
    std::vector<juce::var> values;
    std::vector<uint8_t> valid;
    std::vector<uint8_t> updated;

    JUCE_LEAK_DETECTOR (VCTLIOBuffers)
};
