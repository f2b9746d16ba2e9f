/*
 * Handles segment values as plain text: reading cuts the received bytes at ';' or the end byte,
 * writing appends the bytes and closes with the end byte.
 */
#include "devices/VMarwenNumericMessage.h"

bool VMarwenNumericMessage::VvalidateMessageCommandType (int commandNumber)
{
    return vvalidateForKind (commandNumber, kindNumeric, "VMarwenNumericMessage::VvalidateMessageCommandType: Invalid Command!");
}

bool VMarwenNumericMessage::vreadData (const uint8_t*& value, int& length)
{
    value = nullptr;
    length = 0;
    int p = readPosition;
    while (p < receivedSize && received[p] != ';' && received[p] != endByte)
        ++p;
    // Without a terminator the rest is consumed and the value stays null, even if bytes remained.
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
    // Steps over the terminator, so the next read starts behind it.
    readPosition = p + 1;
    return true;
}

bool VMarwenNumericMessage::vwriteRawData (const void* bytes, int length)
{
    if (bytes != nullptr && length > 0)
        vappend (bytes, length);
    vappendByte (endByte);
    return true;
}

bool VMarwenNumericMessage::vwriteData (const juce::String& text)
{
    return vwriteRawData (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
}
