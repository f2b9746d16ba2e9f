#pragma once

#include "net/VMarwenMessage.h"

/**
    A first-line message with one binary value that runs to the final 0x0D. The value
    is byte-stuffed (COBS with every output byte XOR 0x0D), so 0x0D never occurs inside
    it. Carries "Ok", "ProjectGroup", "Upload", "Download", "UploadFile", "DownloadFile".

    A received value that is cut short or malformed is refused.
*/
class VMarwenBinaryMessage : public VMarwenMessage
{
public:
    VMarwenBinaryMessage() = default;

    bool VvalidateMessageCommandType (int command) override;

    /** Encodes `length` bytes into `output` (resized); returns the encoded length. */
    static int vencodeBuffer (const uint8_t* input, int length, juce::MemoryBlock& output);

    /** The most bytes `length` raw bytes can take once encoded. */
    static int vgetMaximumEncodedLength (int length) noexcept   { return length + length / 254 + 1; }

    /** Encodes into `output`, which must hold `vgetMaximumEncodedLength (length)` bytes;
        returns the encoded length. */
    static int vencodeInto (const uint8_t* input, int length, uint8_t* output) noexcept;

    /** The most bytes one group takes encoded: its code and 254 data bytes. */
    static constexpr int maximumGroupLength = 255;

    /** Encodes the value a part at a time: whole groups from `read` on into `output`
        while one more group surely fits in `room` bytes (`maximumGroupLength`). Returns
        the bytes written; `read` moves on and `finished` is set once the last group is
        out. The parts of successive calls, joined, are exactly `vencodeInto`'s bytes.
        Start with `read` 0 and `finished` false; `input` stays the same throughout. */
    static int vencodeGroups (const uint8_t* input, int length, int& read, bool& finished, uint8_t* output,
                              int room) noexcept;

    /** The length `vencodeInto` gives for these bytes, found without writing them. */
    static int vgetEncodedLength (const uint8_t* input, int length) noexcept;

    /** Decodes an encoded value into `output` (resized to the value); false when the
        encoded bytes are cut short or malformed. */
    static bool vdecodeBuffer (const uint8_t* input, int length, juce::MemoryBlock& output);

protected:
    bool vreadData (const uint8_t*& value, int& length) override;
    bool vwriteRawData (const void* bytes, int length) override;
    bool vwriteData (const juce::String& text) override;

private:
    juce::MemoryBlock rawValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenBinaryMessage)
};
