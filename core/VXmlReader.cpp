#include "core/VXmlReader.h"

#include "core/VFileUtil.h"
#include "core/VLog.h"
#include "core/VUTF8.h"
#include "core/VXmlEnvelope.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
bool isAsciiSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/** Where `pattern` first occurs in [from, size), or size. Candidates are found with
    memchr by the pattern's byte at `anchor`: a project file of tens of megabytes is
    scanned a few times on every load, and a pattern opening with '<' is best found
    by a byte that is rare in markup ('?', '!'), not by its '<' of every tag. */
size_t findText (const char* text, size_t size, size_t from, const char* pattern, size_t anchor = 0)
{
    const auto patternLength = std::strlen (pattern);
    if (anchor >= patternLength || from > size || size - from < patternLength)
        return size;
    const auto last = size - patternLength; // the last position a match can start at
    for (auto i = from + anchor; i <= last + anchor;)
    {
        const auto* hit = static_cast<const char*> (std::memchr (text + i, pattern[anchor], last + anchor + 1 - i));
        if (hit == nullptr)
            return size;
        i = (size_t) (hit - text);
        if (std::memcmp (hit - anchor, pattern, patternLength) == 0)
            return i - anchor;
        ++i;
    }
    return size;
}

/** The bytes the structure walk must look at in each of its states; every other
    byte is stepped over without a decision. */
struct StructureStops
{
    bool content[256] {}, tag[256] {}, quoted[256] {};
    /** Content up to its first byte that is not white space: such a byte makes a text. */
    bool blankContent[256] {};

    StructureStops()
    {
        for (auto c : { '<', '&' })
            content[(unsigned char) c] = true;
        for (int c = 0; c < 256; ++c)
            blankContent[c] = ! isAsciiSpace ((char) c);
        for (auto c : { '<', '&', '"', '\'', '/', '>' })
            tag[(unsigned char) c] = true;
        for (auto c : { '<', '&', '"', '\'' })
            quoted[(unsigned char) c] = true;
    }
};

const StructureStops& structureStops()
{
    static const StructureStops stops;
    return stops;
}

bool startsWith (const char* text, size_t size, size_t position, const char* pattern)
{
    const auto patternLength = std::strlen (pattern);
    return position + patternLength <= size && std::memcmp (text + position, pattern, patternLength) == 0;
}

/** The length of the entity reference at `position` (on its '&') when it is one the
    parser expands without a document type: amp, lt, gt, quot, apos (in any case) or
    a decimal or hexadecimal character reference to a Unicode code point other than
    a surrogate (the parser stores any number it reads as a character, so a text
    would hold ill-formed UTF-8 and be written out so), in no more digits than the
    parser reads (8 hexadecimal, 12 decimal); 0 for anything else. */
size_t entityLength (const char* text, size_t size, size_t position)
{
    for (const char* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
    {
        const auto length = std::strlen (name);
        if (position + 1 + length > size)
            continue;
        size_t i = 0;
        while (i < length && std::tolower ((unsigned char) text[position + 1 + i]) == name[i])
            ++i;
        if (i == length)
            return length + 1;
    }
    if (! startsWith (text, size, position, "&#"))
        return 0;
    auto p = position + 2;
    const bool hex = p < size && (text[p] == 'x' || text[p] == 'X');
    if (hex)
        ++p;
    const auto digitsStart = p;
    uint64_t value = 0;
    while (p < size && (hex ? std::isxdigit ((unsigned char) text[p]) != 0 : std::isdigit ((unsigned char) text[p]) != 0))
    {
        if (p - digitsStart == (hex ? 8u : 12u))
            return 0;
        const auto c = (unsigned char) text[p];
        const auto digit = (uint64_t) (std::isdigit (c) != 0 ? c - '0' : std::tolower (c) - 'a' + 10);
        value = value * (hex ? 16u : 10u) + digit;
        ++p;
    }
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return p > digitsStart && p < size && text[p] == ';' ? p + 1 - position : 0;
}

/** Walks the markup as the parser will, counting how deep elements nest: the parser
    recurses once per level and a few hundred kilobytes of start tags overflow the
    stack. The count never falls below the parser's depth: an element is counted as
    soon as its start tag begins, and only end tags and "/>" outside attribute values
    close one. What could hide markup from this count is refused: a '<' inside a tag
    or an attribute value, and an entity the parser would look up by name (it reads a
    name up to the next ';', across any markup). Entities are checked inside tags too:
    the parser reads the rest of a tag it cannot parse as text, and a character
    reference cut short there ("&#x" and no ';') makes it step over the end of its
    text. */
juce::String checkStructure (const char* text, size_t size, size_t position, bool& holdsTexts)
{
    enum class State { content, tag, quoted };
    auto state = State::content;
    char quote = 0;
    size_t depth = 0;
    const auto& stops = structureStops();
    holdsTexts = false;

    while (position < size)
    {
        // Text, names and attribute values run on without a decision up to the next
        // byte that can change the state or needs a check. Until a text is found,
        // content stops at its first byte that is not white space too.
        const bool* stop = state == State::content ? (holdsTexts ? stops.content : stops.blankContent)
                         : state == State::tag     ? stops.tag
                                                   : stops.quoted;
        while (position < size && ! stop[(unsigned char) text[position]])
            ++position;
        if (position >= size)
            break;

        const char c = text[position];
        if (state == State::content && c != '<')
            holdsTexts = true;
        if (c == '&')
        {
            const auto length = entityLength (text, size, position);
            if (length == 0)
                return "unknown entity at byte " + juce::String ((juce::uint64) position);
            position += length;
            continue;
        }

        switch (state)
        {
            case State::content:
                if (c != '<')
                    break;
                if (startsWith (text, size, position, "<!--"))
                {
                    const auto end = findText (text, size, position + 4, "-->");
                    position = end == size ? size : end + 3;
                    continue;
                }
                if (startsWith (text, size, position, "<![CDATA["))
                {
                    holdsTexts = true;
                    const auto end = findText (text, size, position + 9, "]]>");
                    position = end == size ? size : end + 3;
                    continue;
                }
                if (startsWith (text, size, position, "</"))
                {
                    depth = depth > 0 ? depth - 1 : 0;
                    const auto end = findText (text, size, position + 2, ">");
                    position = end == size ? size : end + 1;
                    continue;
                }
                if (++depth > VUtility::maxXmlDepth)
                    return "elements nested deeper than " + juce::String ((int) VUtility::maxXmlDepth) + " at byte " + juce::String ((juce::uint64) position);
                state = State::tag;
                break;

            case State::tag:
                if (c == '"' || c == '\'')
                {
                    quote = c;
                    state = State::quoted;
                }
                else if (c == '/' && startsWith (text, size, position, "/>"))
                {
                    depth = depth > 0 ? depth - 1 : 0;
                    state = State::content;
                    ++position;
                }
                else if (c == '>')
                    state = State::content;
                else if (c == '<')
                    return "'<' inside a tag at byte " + juce::String ((juce::uint64) position);
                break;

            case State::quoted:
                if (c == quote)
                    state = State::tag;
                else if (c == '<')
                    return "'<' in an attribute value at byte " + juce::String ((juce::uint64) position);
                break;
        }
        ++position;
    }
    return {};
}

/** The checks of `checkXmlBytes` before the structure walk; `position` ends where the
    walk starts (after the XML declaration). */
juce::String checkXmlPrelude (const char* text, size_t length, size_t& start, size_t& position)
{
    start = 0;
    position = 0;
    if (length > VUtility::maxXmlBytes)
        return "larger than " + juce::String ((juce::uint64) VUtility::maxXmlBytes) + " bytes";

    if (length >= 3 && std::memcmp (text, "\xEF\xBB\xBF", 3) == 0)
        start = 3;

    const auto invalid = VUtility::VfindInvalidUTF8 (text, length);
    if (invalid >= 0)
        return "not valid UTF-8 at byte " + juce::String (invalid);

    // The XML declaration may open the text; any other processing instruction is refused.
    position = start;
    while (position < length && isAsciiSpace (text[position]))
        ++position;
    if (length - position >= 6 && std::memcmp (text + position, "<?xml", 5) == 0
        && (isAsciiSpace (text[position + 5]) || text[position + 5] == '?'))
    {
        const auto end = findText (text, length, position + 5, "?>");
        if (end == length)
            return "unterminated XML declaration";
        position = end + 2;
    }

    const auto instruction = findText (text, length, position, "<?", 1);
    if (instruction < length)
        return "processing instruction at byte " + juce::String ((juce::uint64) instruction);

    const auto doctype = findText (text, length, position, "<!DOCTYPE", 1);
    if (doctype < length)
        return "document type declaration at byte " + juce::String ((juce::uint64) doctype);
    return {};
}

/** Why the bytes may not reach the parser; empty when they may. `length` ends at the
    first zero byte. */
juce::String checkXmlBytes (const char* text, size_t length, size_t& start, bool& holdsTexts)
{
    holdsTexts = true;
    size_t position = 0;
    const auto refusal = checkXmlPrelude (text, length, start, position);
    return refusal.isNotEmpty() ? refusal : checkStructure (text, length, position, holdsTexts);
}

/** A text child as writing it and reading it back gives it: the writer puts a carriage
    return out as it is, and the parser reads a line end of any kind as one line feed. */
juce::String textAsReadBack (const juce::String& text)
{
    return text.containsChar ('\r') ? text.replace ("\r\n", "\n").replace ("\r", "\n") : text;
}

/** Gives the text children of every element the form they take after the document is
    written and read again, so that a loaded document and its saved copy agree. The
    writer puts neighbouring text children (a CDATA section and the text after it)
    one after the other, which reads back as one text; the parser drops a text of
    white space only, which it reads only from a CDATA section; and line ends read
    back as line feeds. */
void settleTexts (juce::XmlElement& element)
{
    // One walk settles the children that are elements and finds whether the texts
    // need settling: the parsed tree of a large file is walked once, not twice.
    bool settled = true, previousWasText = false;
    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        const bool isText = child->isTextElement();
        if (! isText)
            settleTexts (*child);
        else if (previousWasText || child->getText().containsChar ('\r') || ! child->getText().containsNonWhitespaceChars())
            settled = false;
        previousWasText = isText;
    }

    if (! settled)
    {
        std::vector<juce::XmlElement*> children;
        while (auto* child = element.getFirstChildElement())
        {
            element.removeChildElement (child, false);
            children.push_back (child);
        }

        std::vector<juce::XmlElement*> kept;
        kept.reserve (children.size());
        for (size_t i = 0; i < children.size();)
        {
            if (! children[i]->isTextElement())
            {
                kept.push_back (children[i++]);
                continue;
            }
            // A run of neighbouring texts becomes its first element, holding all of them.
            juce::MemoryOutputStream joined;
            auto* first = children[i];
            for (; i < children.size() && children[i]->isTextElement(); ++i)
            {
                VUtility::VwriteToStream (joined, children[i]->getText());
                if (children[i] != first)
                    delete children[i];
            }
            const auto text = textAsReadBack (joined.toUTF8());
            if (text.containsNonWhitespaceChars())
            {
                first->setText (text);
                kept.push_back (first);
            }
            else
            {
                delete first;
            }
        }
        // Prepending from the back keeps the order without walking the list each time.
        for (auto it = kept.rbegin(); it != kept.rend(); ++it)
            element.prependChildElement (*it);
    }
}

/** `holdsTexts` false: the text has no character data (no CDATA section and nothing
    but white space between tags), so the parsed tree has no text children to settle. */
std::unique_ptr<juce::XmlElement> parseChecked (const juce::String& text, juce::String* reason, bool holdsTexts)
{
    juce::XmlDocument document (text);
    auto root = document.getDocumentElement();
    if (root == nullptr && reason != nullptr)
    {
        *reason = document.getLastParseError();
        if (reason->isEmpty())
            *reason = "no XML element";
    }
    if (root != nullptr && holdsTexts)
        settleTexts (*root);
    return root;
}

/** The bytes before the first zero byte: where the text ends for the parser. */
size_t lengthBeforeZero (const char* data, size_t size)
{
    const auto* zero = data != nullptr ? static_cast<const char*> (std::memchr (data, 0, size)) : nullptr;
    return data == nullptr ? 0 : (zero != nullptr ? (size_t) (zero - data) : size);
}

std::unique_ptr<juce::XmlElement> parseBytes (const char* data, size_t size, const juce::String& source, juce::String* reason)
{
    if (reason != nullptr)
        reason->clear();

    const auto length = lengthBeforeZero (data, size);

    size_t start = 0;
    bool holdsTexts = true;
    const auto refusal = checkXmlBytes (data, length, start, holdsTexts);
    if (refusal.isNotEmpty())
    {
        VUtility::VlogMessageString (1, "VUtility::VparseXml: Refused " + source + ": " + refusal);
        if (reason != nullptr)
            *reason = refusal;
        return {};
    }
    return parseChecked (juce::String::fromUTF8 (data + start, (int) (length - start)), reason, holdsTexts);
}
/** Reads a file for the parser, refusing what `VparseXmlFile` refuses before reading. */
bool readXmlFile (const juce::File& file, juce::MemoryBlock& data, juce::String* reason)
{
    if (reason != nullptr)
        reason->clear();
    const auto source = file.getFullPathName();

    auto fail = [&] (const juce::String& why, bool log)
    {
        if (log)
            VUtility::VlogMessageString (1, "VUtility::VparseXml: Refused " + source + ": " + why);
        if (reason != nullptr)
            *reason = why;
        return false;
    };

    if (! file.existsAsFile())
        return fail ("file not found", false);
    // A named pipe (or a device) would block the open until a writer comes.
    if (! VUtility::VisRegularFile (file))
        return fail ("not a regular file", true);
    if (file.getSize() > (juce::int64) VUtility::maxXmlBytes)
        return fail ("larger than " + juce::String ((juce::uint64) VUtility::maxXmlBytes) + " bytes", true);

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return fail ("cannot open the file", false);
    in.readIntoMemoryBlock (data, (ssize_t) VUtility::maxXmlBytes + 1);
    return true;
}

//==============================================================================
/** A child element of the cut element: where it begins, where its start tag ends,
    where its end tag begins and where it ends, and its place among the cut element's
    child elements. */
struct PieceSpan
{
    size_t begin = 0, startTagEnd = 0, endTagBegin = 0, end = 0;
    int ordinal = 0;
};

/** The bytes the parser takes into a name, of those the piece walk accepts in one:
    ASCII letters and digits, '_', '-', ':' and '.'. */
struct PieceNameBytes
{
    bool name[256] {};

    PieceNameBytes()
    {
        for (int c = 0; c < 256; ++c)
            name[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                   || c == '_' || c == '-' || c == ':' || c == '.';
    }
};

const PieceNameBytes& pieceNameBytes()
{
    static const PieceNameBytes bytes;
    return bytes;
}

/** Whether the XML declaration before `end` names no encoding or UTF-8. */
bool declaresOnlyUTF8 (const char* text, size_t end)
{
    const auto at = findText (text, end, 0, "encoding");
    if (at == end)
        return true;
    auto p = at + 8;
    while (p < end && (isAsciiSpace (text[p]) || text[p] == '=' || text[p] == '"' || text[p] == '\''))
        ++p;
    return end - p >= 5 && juce::String (text + p, 5).equalsIgnoreCase ("utf-8")
        && (p + 5 < end && (text[p + 5] == '"' || text[p + 5] == '\''));
}

/** Steps `position` over the character there, or over the entity it opens; false for
    an entity the parser does not know. */
bool stepOverCharacter (const char* text, size_t size, size_t& position)
{
    if (text[position] != '&')
    {
        ++position;
        return true;
    }
    const auto length = entityLength (text, size, position);
    position += length;
    return length != 0;
}

/** Walks the markup from `position` and finds the children to cut. It accepts only
    markup it is sure the parser reads as it does: start tags of an ASCII name and
    attributes of the form name="value" (or 'value') apart by white space, end tags
    naming the open element, comments, CDATA sections inside the root, texts inside
    the root, and nothing after the root but comments and white space. Anything else
    answers false, and so does what the structure walk would refuse (an unknown
    entity, '<' in a value, nesting deeper than the limit): when the walk answers true
    the structure walk finds nothing to refuse, and `holdsTexts` is what it gives. */
bool findPieceSpans (const char* text, size_t size, size_t position, const VUtility::VXmlPieces::Cut& cut,
                     std::vector<PieceSpan>& spans, bool& holdsTexts)
{
    const auto& stops = structureStops();
    const bool* names = pieceNameBytes().name;
    const auto parentTag = cut.parentTag.toStdString();

    struct Open { size_t name, length; };
    std::vector<Open> open;
    open.reserve (64);
    bool rootClosed = false, parentFound = false, parentOpen = false;
    int ordinal = 0;
    PieceSpan candidate;
    holdsTexts = false;

    auto skipSpace = [&] (size_t p)
    {
        while (p < size && isAsciiSpace (text[p]))
            ++p;
        return p;
    };

    while (position < size)
    {
        const bool* stop = holdsTexts ? stops.content : stops.blankContent;
        while (position < size && ! stop[(unsigned char) text[position]])
            ++position;
        if (position >= size)
            break;

        if (text[position] != '<')
        {
            if (open.empty())
                return false;
            holdsTexts = true;
            if (! stepOverCharacter (text, size, position))
                return false;
            continue;
        }

        if (startsWith (text, size, position, "<!--"))
        {
            const auto end = findText (text, size, position + 4, "-->");
            if (end == size)
                return false;
            position = end + 3;
            continue;
        }
        if (rootClosed)
            return false;
        if (startsWith (text, size, position, "<![CDATA["))
        {
            const auto end = findText (text, size, position + 9, "]]>");
            if (open.empty() || end == size)
                return false;
            holdsTexts = true;
            position = end + 3;
            continue;
        }

        if (position + 1 < size && text[position + 1] == '/')
        {
            if (open.empty())
                return false;
            const auto element = open.back();
            auto p = position + 2;
            if (size - p < element.length || std::memcmp (text + p, text + element.name, element.length) != 0)
                return false;
            p += element.length;
            if (p < size && names[(unsigned char) text[p]])
                return false;
            p = skipSpace (p);
            if (p >= size || text[p] != '>')
                return false;
            ++p;
            if (open.size() == 3 && parentOpen && candidate.begin != 0)
            {
                candidate.endTagBegin = position;
                candidate.end = p;
                if (candidate.end - candidate.begin >= cut.minimumBytes
                    && cut.accepts (juce::String::fromUTF8 (text + element.name, (int) element.length)))
                    spans.push_back (candidate);
                candidate = {};
            }
            if (open.size() == 2)
                parentOpen = false;
            open.pop_back();
            rootClosed = open.empty();
            position = p;
            continue;
        }

        // A start tag.
        const auto begin = position;
        auto p = position + 1;
        const auto nameStart = p;
        while (p < size && names[(unsigned char) text[p]])
            ++p;
        const auto nameLength = p - nameStart;
        if (nameLength == 0 || open.size() + 1 > VUtility::maxXmlDepth)
            return false;

        bool empty = false;
        for (;;)
        {
            const auto before = p;
            p = skipSpace (p);
            if (p >= size)
                return false;
            if (text[p] == '>')
            {
                ++p;
                break;
            }
            if (text[p] == '/')
            {
                if (p + 1 >= size || text[p + 1] != '>')
                    return false;
                p += 2;
                empty = true;
                break;
            }
            if (p == before || ! names[(unsigned char) text[p]])
                return false;
            while (p < size && names[(unsigned char) text[p]])
                ++p;
            p = skipSpace (p);
            if (p >= size || text[p] != '=')
                return false;
            p = skipSpace (p + 1);
            if (p >= size || (text[p] != '"' && text[p] != '\''))
                return false;
            const char quote = text[p++];
            for (;;)
            {
                while (p < size && ! stops.quoted[(unsigned char) text[p]])
                    ++p;
                if (p >= size || text[p] == '<')
                    return false;
                if (text[p] == quote)
                {
                    ++p;
                    break;
                }
                if (! stepOverCharacter (text, size, p))
                    return false;
            }
        }

        const auto depth = open.size() + 1;
        if (depth == 2 && ! parentFound && nameLength == parentTag.size()
            && std::memcmp (text + nameStart, parentTag.data(), nameLength) == 0)
        {
            parentFound = true;
            parentOpen = ! empty;
        }
        else if (depth == 3 && parentOpen)
        {
            if (! empty)
            {
                candidate.begin = begin;
                candidate.startTagEnd = p;
                candidate.ordinal = ordinal;
            }
            ++ordinal;
        }
        if (! empty)
            open.push_back ({ nameStart, nameLength });
        else if (open.empty())
            rootClosed = true;
        position = p;
    }
    return rootClosed;
}

/** Finds each span's placeholder in the parsed document: the cut element's child
    element of the span's place, which must be empty. */
bool placePieces (const juce::XmlElement& document, const juce::String& parentTag, const std::vector<PieceSpan>& spans,
                  std::vector<VUtility::VXmlPieces::Piece>& pieces)
{
    pieces.clear();
    auto* parent = document.getChildByName (parentTag);
    if (parent == nullptr)
        return false;
    auto span = spans.begin();
    int ordinal = 0;
    for (auto* child = parent->getFirstChildElement(); child != nullptr && span != spans.end(); child = child->getNextElement())
    {
        if (child->isTextElement())
            continue;
        if (ordinal++ != span->ordinal)
            continue;
        if (child->getFirstChildElement() != nullptr)
            return false;
        pieces.push_back ({ child, span->begin, span->end });
        ++span;
    }
    return span == spans.end();
}
} // namespace

namespace VUtility
{
std::unique_ptr<juce::XmlElement> VparseXml (const juce::MemoryBlock& data, juce::String* reason)
{
    return parseBytes (static_cast<const char*> (data.getData()), data.getSize(), "XML text", reason);
}

std::unique_ptr<juce::XmlElement> VparseXml (const juce::String& text, juce::String* reason)
{
    // A text built from ill-formed bytes keeps them as they were; check what it holds.
    const auto* raw = text.toRawUTF8();
    return parseBytes (raw, std::strlen (raw), "XML text", reason);
}

std::unique_ptr<juce::XmlElement> VparseXmlFile (const juce::File& file, juce::String* reason)
{
    juce::MemoryBlock data;
    if (! readXmlFile (file, data, reason))
        return {};
    return parseBytes (static_cast<const char*> (data.getData()), data.getSize(), file.getFullPathName(), reason);
}

//==============================================================================
VXmlPieces::~VXmlPieces() = default;

std::unique_ptr<VXmlPieces> VXmlPieces::Vread (const juce::File& file, const Cut& cut, juce::String* reason)
{
    std::unique_ptr<VXmlPieces> reader (new VXmlPieces());
    if (! readXmlFile (file, reader->bytes, reason))
        return {};
    reader->source = file.getFullPathName();
    if (reason != nullptr)
        reason->clear();

    const auto* data = static_cast<const char*> (reader->bytes.getData());
    const auto size = reader->bytes.getSize();
    const auto length = lengthBeforeZero (data, size);

    auto refuse = [&] (const juce::String& refusal) -> std::unique_ptr<VXmlPieces>
    {
        VlogMessageString (1, "VUtility::VparseXml: Refused " + reader->source + ": " + refusal);
        if (reason != nullptr)
            *reason = refusal;
        return {};
    };

    size_t start = 0, position = 0;
    const auto prelude = checkXmlPrelude (data, length, start, position);
    if (prelude.isNotEmpty())
        return refuse (prelude);

    // The walk that finds the pieces checks all that the structure walk checks where it
    // is sure; where it is not, the structure walk decides and the document is whole.
    std::vector<PieceSpan> spans;
    bool holdsTexts = false;
    bool cutDone = start == 0 && cut.accepts != nullptr && declaresOnlyUTF8 (data, position)
                && findPieceSpans (data, length, position, cut, spans, holdsTexts);
    if (! cutDone)
    {
        const auto refusal = checkStructure (data, length, position, holdsTexts);
        if (refusal.isNotEmpty())
            return refuse (refusal);
    }
    reader->holdsTexts = holdsTexts;

    if (cutDone && ! spans.empty())
    {
        // The document with each piece's content left out: its start and end tags stay.
        std::vector<char> outer;
        size_t from = 0;
        for (const auto& span : spans)
        {
            outer.insert (outer.end(), data + from, data + span.startTagEnd);
            from = span.endTagBegin;
        }
        outer.insert (outer.end(), data + from, data + length);
        reader->document = parseChecked (juce::String::fromUTF8 (outer.data(), (int) outer.size()), nullptr, holdsTexts);
        cutDone = reader->document != nullptr && placePieces (*reader->document, cut.parentTag, spans, reader->pieces);
    }
    if (! cutDone || spans.empty())
    {
        reader->pieces.clear();
        reader->document = parseChecked (juce::String::fromUTF8 (data + start, (int) (length - start)), reason, holdsTexts);
    }
    if (reader->document == nullptr)
        return {};
    if (reader->pieces.empty())
        reader->bytes.reset();
    return reader;
}

namespace
{
/* A piece is parsed framed by an element before and one after it, so that its parse
   shows whether the parser read exactly the piece: the frame holds the piece's element
   and then the empty closing mark, nothing else. */
constexpr char pieceFrameOpen[] = "<piece_frame>";
constexpr char pieceFrameClose[] = "<piece_end/></piece_frame>";

bool sameAttributes (const juce::XmlElement& a, const juce::XmlElement& b)
{
    const auto count = a.getNumAttributes();
    if (count != b.getNumAttributes())
        return false;
    for (int i = 0; i < count; ++i)
        if (a.getAttributeName (i) != b.getAttributeName (i) || a.getAttributeValue (i) != b.getAttributeValue (i))
            return false;
    return true;
}
} // namespace

void VXmlPieces::VputBack (std::unique_ptr<juce::XmlElement> piece)
{
    // Freeing each piece here, before the next is parsed, costs the loading thread
    // more than the cache saves: the pieces go with the document.
    if (piece != nullptr)
        spent.push_back (std::move (piece));
}

std::unique_ptr<juce::XmlElement> VXmlPieces::VreleaseAllElements()
{
    auto all = std::make_unique<juce::XmlElement> ("released");
    if (document != nullptr)
        all->addChildElement (document.release());
    for (auto& piece : spent)
        all->addChildElement (piece.release());
    spent.clear();
    pieces.clear();
    bytes.reset();
    return all;
}

std::unique_ptr<juce::XmlElement> VXmlPieces::VtakePiece (const juce::XmlElement& placeholder, bool& failed)
{
    failed = false;
    // The loader takes the pieces in document order: look from the last one on.
    const Piece* piece = nullptr;
    for (size_t n = 0; n < pieces.size() && piece == nullptr; ++n)
    {
        const auto& candidate = pieces[(nextPiece + n) % pieces.size()];
        if (candidate.placeholder == &placeholder)
        {
            piece = &candidate;
            nextPiece = (nextPiece + n + 1) % pieces.size();
        }
    }
    if (piece == nullptr)
        return {};

    const auto* data = static_cast<const char*> (bytes.getData());
    wrapped.clear();
    wrapped.insert (wrapped.end(), pieceFrameOpen, pieceFrameOpen + sizeof (pieceFrameOpen) - 1);
    wrapped.insert (wrapped.end(), data + piece->begin, data + piece->end);
    wrapped.insert (wrapped.end(), pieceFrameClose, pieceFrameClose + sizeof (pieceFrameClose) - 1);

    auto frame = parseChecked (juce::String::fromUTF8 (wrapped.data(), (int) wrapped.size()), nullptr, false);
    auto* element = frame != nullptr ? frame->getFirstChildElement() : nullptr;
    auto* mark = element != nullptr ? element->getNextElement() : nullptr;
    const bool exact = mark != nullptr && mark->getNextElement() == nullptr && mark->hasTagName ("piece_end")
                    && mark->getNumAttributes() == 0 && mark->getFirstChildElement() == nullptr
                    && element->hasTagName (placeholder.getTagName()) && sameAttributes (*element, placeholder);
    if (! exact)
    {
        failedPiece = failed = true;
        VlogMessageString (1, "VUtility::VparseXml: Refused " + source + ": the element at byte "
                                  + juce::String ((juce::uint64) piece->begin) + " does not read as one element");
        return {};
    }
    frame->removeChildElement (element, false);
    std::unique_ptr<juce::XmlElement> whole (element);
    if (holdsTexts)
        settleTexts (*whole);
    return whole;
}
} // namespace VUtility
