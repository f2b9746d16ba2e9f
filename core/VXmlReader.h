#pragma once

#include <juce_core/juce_core.h>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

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

    /**
        A file read in pieces: the large children of one element are left out of the
        parsed document, and each is parsed when its reader comes to it. A file of many
        large parts (a project of many devices) is then parsed and built one part at a
        time, while the part's elements are still in the processor's cache.

        The file is checked and refused as `VparseXmlFile` checks it, with the same
        reasons and log lines. It is cut only where a strict walk of its markup is sure
        how the parser reads it: no byte order mark, no encoding but UTF-8, tags and
        attributes in their plain form, each end tag naming its element, and nothing
        but comments and white space around the root element. Any other file is parsed
        whole. Either way the elements read are the ones `VparseXmlFile` gives.

        A child that was cut stays in the document as a placeholder: its element with
        its tag and attributes and no children. `VtakePiece` parses the whole element.
        The reader keeps the file's bytes until it is destroyed. One thread at a time.
    */
    class VXmlPieces
    {
    public:
        /** Which children are cut. */
        struct Cut
        {
            /** The tag of the element, a child of the root, whose children may be cut
                (the first such element). */
            juce::String parentTag;
            /** Whether a child element of that tag may be cut; none when empty. */
            std::function<bool (const juce::String& tag)> accepts;
            /** The fewest bytes of the file a child spans to be cut. */
            size_t minimumBytes = 64 * 1024;
        };

        ~VXmlPieces();

        /** The file's document, cut as asked where it can be; null when the file is
            refused or does not parse, and then `reason` (when given) says why. */
        static std::unique_ptr<VXmlPieces> Vread (const juce::File& file, const Cut& cut, juce::String* reason = nullptr);

        /** The document's root element, owned by the reader. */
        juce::XmlElement* VgetDocument() const noexcept     { return document.get(); }

        /** Hands over, for the caller to free, one element that owns the document and
            every piece given back: freeing hundreds of thousands of elements takes
            long enough to be done off the loading thread. The reader keeps nothing. */
        std::unique_ptr<juce::XmlElement> VreleaseAllElements();

        /** How many children were cut. */
        int VgetNumPieces() const noexcept                  { return (int) pieces.size(); }

        /** The whole element that a placeholder stands for, parsed now (the caller
            owns and frees it); null for an element that is no placeholder. When the
            bytes do not read back as the placeholder's element, null with `failed` set,
            and the log says so: the file is then not what the walk took it for. */
        std::unique_ptr<juce::XmlElement> VtakePiece (const juce::XmlElement& placeholder, bool& failed);

        /** Takes back a piece from `VtakePiece` once its reader is done with it; it is
            freed with the document. */
        void VputBack (std::unique_ptr<juce::XmlElement> piece);

        /** Whether a piece failed to read back. */
        bool VhasFailed() const noexcept                    { return failedPiece; }

        /** A placeholder and the bytes of the element it stands for. */
        struct Piece
        {
            const juce::XmlElement* placeholder = nullptr;
            size_t begin = 0, end = 0;
        };

    private:
        VXmlPieces() = default;

        juce::MemoryBlock bytes;
        juce::String source;
        std::unique_ptr<juce::XmlElement> document;
        std::vector<Piece> pieces;
        std::vector<char> wrapped;
        std::vector<std::unique_ptr<juce::XmlElement>> spent;
        size_t nextPiece = 0;
        bool holdsTexts = true;
        bool failedPiece = false;

        JUCE_DECLARE_NON_COPYABLE (VXmlPieces)
    };
}
