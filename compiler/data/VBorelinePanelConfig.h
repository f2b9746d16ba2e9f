#pragma once

#include <cstdint>
#include <juce_core/juce_core.h>

/**
    The compiled panel configuration of a second-line panel or console device: the
    generated panel description (main buffer), an optional second buffer used by the
    wall controller and the first line's touch-screen control device, and the MD5
    hash text of the main buffer by which a loaded design is recognised.

    The compile step allocates the buffers, fills them and calls `VgenerateHash`.
    Reference counted; message thread.
*/
class VBorelinePanelConfig : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VBorelinePanelConfig>;

    VBorelinePanelConfig() = default;

    /** The stored hash text; empty until `VgenerateHash` ran. */
    const juce::String& VgetHash() const noexcept { return hashText; }

    /** MD5 of the first data-size bytes of the main buffer as 32 lower-case hex
        digits; stored as the hash text and returned. */
    juce::String VgenerateHash();

    /** Replaces the main buffer with a new one of n bytes (contents undefined) and
        returns it; null, with size 0, for n <= 0 or when memory runs out. */
    uint8_t* VallocateData (int32_t n);
    /** The same for the second buffer. */
    uint8_t* VallocateSecondaryData (int32_t n);
    /** Frees the second buffer; its size becomes 0. */
    void VclearSecondaryData();

    int32_t VgetDataSize() const noexcept { return dataSize; }
    uint8_t* VgetData() const noexcept { return data.get(); }
    int32_t VgetSecondaryDataSize() const noexcept { return secondaryDataSize; }
    uint8_t* VgetSecondaryData() const noexcept { return secondaryData.get(); }

    const juce::String& VgetSecondText() const noexcept { return secondText; }
    void VsetSecondText (const juce::String& text) { secondText = text; }

private:
    static uint8_t* allocate (juce::HeapBlock<uint8_t>& block, int32_t& size, int32_t n);

    juce::String hashText;
    juce::String secondText;
    int32_t dataSize = 0;
    juce::HeapBlock<uint8_t> data;
    int32_t secondaryDataSize = 0;
    juce::HeapBlock<uint8_t> secondaryData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelinePanelConfig)
};
