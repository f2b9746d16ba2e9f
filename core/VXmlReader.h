#pragma once

#include <juce_core/juce_core.h>
#include <cstddef>
#include <memory>

/**
    The one way the system reads XML: every settings file, list, definition library,
    project and driver file goes through these functions, never straight to JUCE's
    parser.

    JUCE's parser trusts its input: ill-formed UTF-8 makes it read past the end of its
    buffer, and a processing instruction followed by text inside an element makes it
    loop for ever. So the bytes are checked first and refused when
    - they are larger than `maxXmlBytes`,
    - they are not well-formed UTF-8 (`VUtility::VisValidUTF8`; a UTF-8 byte order
      mark is allowed and skipped),
    - they hold a processing instruction ("<?") other than the XML declaration at
      the start, or a document type declaration ("<!DOCTYPE": its entities could
      bring a processing instruction back in, and no file of the system has one),
    - their elements nest deeper than `maxXmlDepth` (the parser recurses once per
      level and would overflow the stack), or they hold what could hide nesting from
      that count and no well-formed file holds: '<' inside a tag or an attribute
      value, or an entity other than amp, lt, gt, quot, apos and complete character
      references (anywhere outside comments and CDATA sections, inside tags too).
    The text ends at its first zero byte, as the parser sees it. The text children of
    what is read take the form that writing the document (as JUCE writes it) and
    reading it back gives them: neighbouring texts (a CDATA section and the text after
    it) become one, a text of white space only goes, and line ends become line feeds;
    so a document read, saved and read again is the one first read. A refused text gets
    one error line in the log naming the reason, and a null result: the caller goes
    its usual "cannot read" way. Safe from any thread.
*/
namespace VUtility
{
    /** The largest XML text read (256 MiB). */
    inline constexpr size_t maxXmlBytes = (size_t) 256 * 1024 * 1024;

    /** The deepest nesting of elements read. */
    inline constexpr size_t maxXmlDepth = 1000;

    /** The root element of the bytes, or null when they are refused or do not parse;
        then `reason` (when given) says why: the refusal or the parser's message. */
    std::unique_ptr<juce::XmlElement> VparseXml (const juce::MemoryBlock& data, juce::String* reason = nullptr);

    /** The same for a text (its UTF-8 bytes are checked as they are stored). */
    std::unique_ptr<juce::XmlElement> VparseXml (const juce::String& text, juce::String* reason = nullptr);

    /** The same for a file's content; a file above the limit is refused before it is
        read, and the log line names the file. */
    std::unique_ptr<juce::XmlElement> VparseXmlFile (const juce::File& file, juce::String* reason = nullptr);
}
