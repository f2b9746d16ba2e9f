/*
 * Reads and writes values as plain text, with the end style chosen once at construction.
 */
#include "net/VMarwenTextMessage.h"

VMarwenTextMessage::VMarwenTextMessage (bool valuesEndWithNul)
    : nulTerminated (valuesEndWithNul)
{
}

bool VMarwenTextMessage::vreadData (const uint8_t*& value, int& length)
{
    const auto isValueEnd = [this] (uint8_t byte)
    {
        return nulTerminated ? byte == 0 : (byte == ';' || byte == endByte);
    };

    value = nullptr;
    length = 0;
    int p = readPosition;
    while (p < receivedSize && ! isValueEnd (received[p]))
        ++p;
    // No end byte was found: the rest is consumed and the value stays null, yet the call succeeds.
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
    // Stepping over the end byte moves the position even for an empty value.
    readPosition = p + 1;
    return true;
}

bool VMarwenTextMessage::vwriteRawData (const void* bytes, int length)
{
    if (bytes != nullptr && length > 0)
        vappend (bytes, length);
    if (nulTerminated)
        vappendByte (0);
    // "5" becomes 0x35 0x00 0x0D when nul-terminated, otherwise 0x35 0x0D.
    vappendByte (endByte);
    return true;
}

bool VMarwenTextMessage::vwriteData (const juce::String& text)
{
    return vwriteRawData (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
}
