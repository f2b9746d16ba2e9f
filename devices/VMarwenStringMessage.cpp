/*
 * Reads and writes message values as zero-ended texts, with `readPosition` moving past one text
 * per read.
 */
#include "devices/VMarwenStringMessage.h"

bool VMarwenStringMessage::VvalidateMessageCommandType (int commandNumber)
{
    return vvalidateForKind (commandNumber, kindString, "VMarwenStringMessage::VvalidateMessageCommandType: Invalid Command!");
}

// Hands out a pointer into `received`, not a copy. An empty text, or a rest without its zero byte,
// gives null and length 0, still with true.
bool VMarwenStringMessage::vreadData (const uint8_t*& value, int& length)
{
    value = nullptr;
    length = 0;
    int p = readPosition;
    while (p < receivedSize && received[p] != 0)
        ++p;
    if (p >= receivedSize)
    {
        readPosition = receivedSize;
        return true;
    }
    if (p > readPosition)
    {
        value = received + readPosition;
        length = p - readPosition;
    }
    readPosition = p + 1;
    return true;
}

bool VMarwenStringMessage::vwriteRawData (const void* bytes, int length)
{
    if (bytes != nullptr && length > 0)
        vappend (bytes, length);
    // Written even for an empty value, so the reader still finds its end.
    vappendByte (0);
    vappendByte (endByte);
    return true;
}

bool VMarwenStringMessage::vwriteData (const juce::String& text)
{
    return vwriteRawData (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
}
