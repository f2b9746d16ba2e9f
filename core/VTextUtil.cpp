/*
 * Checks, formats and takes apart short texts such as numbers, byte dumps, names and addresses.
 * The functions keep no state between calls, so order matters only inside each one. The hex
 * formatters share one digit table and come in two styles: one puts blanks between bytes, the
 * other puts a blank after every byte so that dumps can be chained. Results come back as new
 * strings or through reference parameters, and bad input gives false or an empty or unchanged
 * text.
 */
#include "core/VTextUtil.h"

#include "core/VUTF8.h"

namespace VUtility
{
static bool onlyMinusFirst (const juce::String& text)
{
    // The last index is -1 without a minus and 0 with a single leading one; "5-3" and "--5" both
    // give 1 and fail.
    return text.lastIndexOfChar ('-') <= 0;
}

bool VisDecimalIntegerText (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789-") && onlyMinusFirst (text);
}

bool VisDecimalNumberText (const juce::String& text)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789.-") || ! onlyMinusFirst (text))
        return false;
    // Without a point both searches give -1 and match; "1.2.3" gives 1 and 3 and fails.
    return text.indexOfChar ('.') == text.lastIndexOfChar ('.');
}

bool VisHexByteListText (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789AaBbCcDdEeFf ");
}
} // namespace VUtility

namespace VUtility
{
static const char* const hexDigits = "0123456789abcdef";

static juce::String spacedHex (const uint8_t* data, size_t count)
{
    juce::String text;
    if (data == nullptr)
        return text;
    text.preallocateBytes (count * 3);
    for (size_t i = 0; i < count; ++i)
    {
        if (i > 0)
            text << ' ';
        text << hexDigits[data[i] >> 4] << hexDigits[data[i] & 15];
    }
    return text;
}

juce::String VgetSpacedHexTextFromData (const uint8_t* data, int count)
{
    // The sign is tested before the cast, since a negative count would turn into a huge size_t.
    return count > 0 ? spacedHex (data, (size_t) count) : juce::String();
}

juce::String VgetSpacedHexText (const juce::MemoryBlock& block)
{
    return spacedHex (static_cast<const uint8_t*> (block.getData()), block.getSize());
}

juce::String VgetSpacedHexTextFromString (const juce::String& text)
{
    return spacedHex (reinterpret_cast<const uint8_t*> (text.toRawUTF8()), text.getNumBytesAsUTF8());
}

// Existing text is kept and each byte adds two digits and a blank, so bytes 01 and AB append "01
// ab " with the blank at the end.
juce::String VappendHexBytes (const juce::String& text, const uint8_t* bytes, int length)
{
    juce::String result (text);
    if (bytes == nullptr || length <= 0)
        return result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + (size_t) length * 3);
    for (int i = 0; i < length; ++i)
        result << hexDigits[bytes[i] >> 4] << hexDigits[bytes[i] & 15] << ' ';
    return result;
}

juce::String VgetHexBytes (int count, const uint8_t* bytes)
{
    return VappendHexBytes ({}, bytes, count);
}

juce::String VgetPrintableText (const juce::MemoryBlock& block)
{
    juce::String text;
    text.preallocateBytes (block.getSize());
    for (size_t i = 0; i < block.getSize(); ++i)
    {
        const auto b = (uint8_t) block[i];
        // One character per byte keeps positions aligned with the block; control characters other
        // than 0, 10 and 13 pass through unchanged.
        text << (b > 0x7F || b == 13 || b == 10 || b == 0 ? (juce::juce_wchar) '.' : (juce::juce_wchar) b);
    }
    return text;
}

bool VisPrintableText (const juce::MemoryBlock& block)
{
    for (size_t i = 0; i < block.getSize(); ++i)
    {
        const auto b = (uint8_t) block[i];
        if (b > 0x7F || b == 13 || b == 10)
            return false;
    }
    return true;
}

juce::String VgetStringFromBuffer (int maxLength, const uint8_t* bytes)
{
    if (bytes == nullptr || maxLength <= 0)
        return {};
    int length = 0;
    // The limit is tested before the byte is read. 0xFF also ends the text and cannot cut valid
    // UTF-8, where that byte does not occur.
    while (length < maxLength && bytes[length] != 0 && bytes[length] != 0xFF)
        ++length;
    return VstringFromUTF8 (bytes, (size_t) length);
}

juce::String VescapeJavaScriptString (const juce::String& text)
{
    juce::String escaped;
    escaped.preallocateBytes (text.getNumBytesAsUTF8() + 8);
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        switch (c)
        {
            case '\\':  escaped << "\\\\"; break;
            case '"':   escaped << "\\\""; break;
            case '\'':  escaped << "\\'"; break;
            case '\n':  escaped << "\\n"; break;
            case '\r':  escaped << "\\r"; break;
            case '\t':  escaped << "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f || c == '<' || c == '>' || c == '&' || c == 0x2028 || c == 0x2029)
                    escaped << "\\u" << juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 4);
                else
                    escaped << juce::String::charToString (c);
                break;
        }
    }
    return escaped;
}

juce::String VunquoteString (const juce::String& text)
{
    // The length test rejects a lone quote, which would otherwise count as both the opening and
    // the closing one.
    if (text.length() < 2 || ! text.startsWithChar ('"') || ! text.endsWithChar ('"'))
        return text;
    return text.substring (1, text.length() - 1).replace ("\\\"", "\"");
}

void VsplitChannelAndDevice (const juce::String& text, juce::String& device, juce::String& channel)
{
    // The first '@' splits, so "a@b@c" gives channel "a" and device "b@c".
    const int at = text.indexOfChar ('@');
    if (at < 0)
    {
        device = text;
        channel.clear();
    }
    else if (at == 0)
    {
        channel.clear();
    }
    else
    {
        channel = text.substring (0, at);
        device = text.substring (at + 1);
    }
}

bool VfindInvalidNameCharacters (const juce::String& text, juce::String& found)
{
    // Clearing first means `found` must not be the same object as `text`. Each character is
    // reported once, in the order of the loop's list.
    found.clear();
    for (auto c : { (juce::juce_wchar) '=', (juce::juce_wchar) '"', (juce::juce_wchar) ' ' })
        if (text.containsChar (c))
            found << c;
    return found.isEmpty();
}

bool VcheckNameCharacters (const juce::String& text, juce::String& invalid)
{
    invalid.clear();
    for (auto c : text)
    {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        // Unlike VfindInvalidNameCharacters, repeats are kept and the order is that of the text.
        if (! ok)
            invalid << c;
    }
    return invalid.isEmpty();
}

bool VisMACAddressText (const juce::String& text)
{
    // Six pairs and five dashes make 17; this also keeps the indexes below in range.
    if (text.length() != 17)
        return false;
    for (int i : { 2, 5, 8, 11, 14 })
        if (text[i] != '-')
            return false;
    return true;
}

void VsnapPointToGrid (int& x, int& y)
{
    // Integer division drops the remainder towards zero: 27 becomes 20 and -27 becomes -20.
    x = x / 10 * 10;
    y = y / 10 * 10;
}

void VsnapRectangleToGrid (int& x, int& y, int& width, int& height)
{
    VsnapPointToGrid (x, y);
    // Sizes are cut the same way, so a width of 9 becomes 0.
    VsnapPointToGrid (width, height);
}
} // namespace VUtility
