#include "devices/VMarwenBinaryMessage.h"

#include "core/VLog.h"

namespace
{
constexpr uint8_t stuffing = 0x0D;
} // namespace

bool VMarwenBinaryMessage::VvalidateMessageCommandType (int commandNumber)
{
    return vvalidateForKind (commandNumber, kindBinary, "VMarwenBinaryMessage::VvalidateMessageCommandType: Invalid Command!");
}

int VMarwenBinaryMessage::vencodeBuffer (const uint8_t* input, int length, juce::MemoryBlock& output)
{
    output.setSize ((size_t) (length + length / 254 + 1));
    auto* out = static_cast<uint8_t*> (output.getData());
    int codePosition = 0;
    int position = 1;
    int code = 1;
    for (int i = 0; i < length; ++i)
    {
        if (input[i] != 0)
        {
            out[position++] = (uint8_t) (input[i] ^ stuffing);
            if (++code == 255)
            {
                out[codePosition] = (uint8_t) (255 ^ stuffing);
                codePosition = position++;
                code = 1;
            }
        }
        else
        {
            out[codePosition] = (uint8_t) (code ^ stuffing);
            codePosition = position++;
            code = 1;
        }
    }
    out[codePosition] = (uint8_t) (code ^ stuffing);
    output.setSize ((size_t) position);
    return position;
}

bool VMarwenBinaryMessage::vdecodeBuffer (const uint8_t* input, int length, juce::MemoryBlock& output)
{
    output.setSize ((size_t) length + 1);
    auto* out = static_cast<uint8_t*> (output.getData());
    int count = 0;
    int position = 0;
    while (position < length)
    {
        const int code = input[position] ^ stuffing;
        if (code == 0 || position + code > length)
        {
            VUtility::VlogMessage (1, "VMarwenBinaryMessage::vdecodeBuffer: Got unexpected encoded message! message chopped");
            output.setSize (0);
            return false;
        }
        for (int i = 1; i < code; ++i)
            out[count++] = (uint8_t) (input[position + i] ^ stuffing);
        position += code;
        if (code < 255)
            out[count++] = 0;
    }
    output.setSize ((size_t) (count >= 2 ? count - 1 : count));
    return true;
}

bool VMarwenBinaryMessage::vreadData (const uint8_t*& value, int& length)
{
    value = nullptr;
    length = 0;
    if (receivedSize <= 0 || received[receivedSize - 1] != endByte)
    {
        VUtility::VlogMessage (1, "VMarwenBinaryMessage::vreadData: Cannot find message Stop byte! Abort read");
        return false;
    }

    const int last = receivedSize - 1;
    if (readPosition >= last)
        return true;

    encodedValue.replaceAll (received + readPosition, (size_t) (last - readPosition));
    readPosition = last;
    if (! vdecodeBuffer (static_cast<const uint8_t*> (encodedValue.getData()), (int) encodedValue.getSize(), rawValue))
        return false;

    value = rawValue.isEmpty() ? nullptr : static_cast<const uint8_t*> (rawValue.getData());
    length = (int) rawValue.getSize();
    return true;
}

bool VMarwenBinaryMessage::vwriteRawData (const void* bytes, int length)
{
    if (bytes != nullptr && length > 0)
    {
        rawValue.replaceAll (bytes, (size_t) length);
        const int encodedLength = vencodeBuffer (static_cast<const uint8_t*> (rawValue.getData()), length, encodedValue);
        vappend (encodedValue.getData(), encodedLength);
    }
    vappendByte (endByte);
    return true;
}

bool VMarwenBinaryMessage::vwriteData (const juce::String&)
{
    VUtility::VlogMessage (1, "VMarwenBinaryMessage::vwriteData: Binary message does not support string data");
    return false;
}
