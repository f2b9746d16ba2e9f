#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

/** Conversions and checks of texts typed by users or read from files. */
namespace VUtility
{
    /** Every byte as two lower-case hex digits, separated by one blank; empty for no data. */
    juce::String VgetSpacedHexTextFromData (const uint8_t* data, int count);

    /** Non-empty, only "0123456789-", '-' only first. */
    bool VisDecimalIntegerText (const juce::String& text);
    /** Non-empty, only "0123456789.-", '-' only first, at most one '.'. */
    bool VisDecimalNumberText (const juce::String& text);
    /** Non-empty, only hex digits and blanks. */
    bool VisHexByteListText (const juce::String& text);
}

/** Hex dumps, printable texts, quoting and name checks. */
namespace VUtility
{
    /** The block's bytes as "%02x" pairs separated by single blanks; empty for no data. */
    juce::String VgetSpacedHexText (const juce::MemoryBlock& block);
    /** The text's UTF-8 bytes as "%02x" pairs separated by single blanks. */
    juce::String VgetSpacedHexTextFromString (const juce::String& text);
    /** Each byte as "%02x " (two lower-case digits and a blank); empty for no bytes. */
    juce::String VgetHexBytes (int count, const uint8_t* bytes);
    /** The text followed by each byte as "%02x ". */
    juce::String VappendHexBytes (const juce::String& text, const uint8_t* bytes, int length);

    /** One character per byte; bytes above 0x7F, CR, LF and zero (which a text
        cannot hold) become '.'. */
    juce::String VgetPrintableText (const juce::MemoryBlock& block);
    /** True when every byte is at most 0x7F and none is CR or LF. */
    bool VisPrintableText (const juce::MemoryBlock& block);

    /** At most `maxLength` bytes, ending before the first 0x00 or 0xFF, as UTF-8. */
    juce::String VgetStringFromBuffer (int maxLength, const uint8_t* bytes);

    /** The text made safe as the inside of a quoted JavaScript string, also where the
        script stands in an HTML page's script element: backslash, both quotes,
        line breaks and every other control character, U+2028 and U+2029 become
        escapes, and so do '<', '>' and '&', so that neither "</script>" nor "<!--"
        can end or change the script. The quotes around it are the caller's. */
    juce::String VescapeJavaScriptString (const juce::String& text);

    /** Removes one pair of enclosing double quotes and turns each \" inside into ";
        other texts come back unchanged. */
    juce::String VunquoteString (const juce::String& text);

    /** Splits "channel@device" at the first '@'. Without '@' the whole text is the
        device and the channel is empty; with '@' first the channel becomes empty and
        the device is left as passed. */
    void VsplitChannelAndDevice (const juce::String& text, juce::String& device, juce::String& channel);

    /** True when the text holds none of '=', '"' and ' '; otherwise false with the
        characters found, each once, in that order. */
    bool VfindInvalidNameCharacters (const juce::String& text, juce::String& found);

    /** True when every character is a letter A-Z, a-z, a digit or '-' (empty passes);
        otherwise false with the offending characters in text order. */
    bool VcheckNameCharacters (const juce::String& text, juce::String& invalid);

    /** Exactly 17 characters with '-' at 2, 5, 8, 11 and 14 (others not examined). */
    bool VisMACAddressText (const juce::String& text);

    /** Each value divided by 10 (truncating toward zero) times 10. */
    void VsnapPointToGrid (int& x, int& y);
    void VsnapRectangleToGrid (int& x, int& y, int& width, int& height);
}
